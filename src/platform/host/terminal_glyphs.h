// Code page 437 on a Unicode terminal: the glyph every byte shows, and the byte a typed
// character stands for.
#pragma once

#include <stdint.h>

// The Unicode code point of the glyph that byte ch shows in IBM text mode. Every byte has one:
// 0x00 shows blank, 0x01-0x1F and 0x7F have their pictures (smileys, arrows, the house).
uint32_t cp437Glyph(uint8_t ch);

// The code page 437 byte whose glyph is codePoint, or -1 when there is none. ASCII (0x20-0x7E)
// stands for itself; control characters and the pictures of 0x01-0x1F and 0x7F are not typed
// characters and give -1.
int cp437TypedByte(uint32_t codePoint);

// A stand-in for terminals whose locale is not UTF-8: 'A'-'~' letters name a VT100 line-drawing
// character (the shades, blocks and box lines), other values are a plain ASCII character.
struct AsciiStandIn {
    char ch;
    bool lineDrawing;
};
AsciiStandIn cp437AsciiStandIn(uint8_t ch);
