// Code page 437, the code page of the text screen and of DOS names: the Unicode character each
// byte shows, shared by the terminal, the name conversion at the host boundary and the tools
// (UTF-8 in common/utf8.h).
#pragma once

#include <stdint.h>

// The character each byte shows on the text screen: 0x01-0x1F and 0x7F as their pictures,
// 0x00 as U+0000 (the screen shows it blank).
extern const uint16_t CP437_TO_UNICODE[256];

// The byte whose character is codePoint (the pictures of 0x01-0x1F and 0x7F included), or -1
// when code page 437 has none.
int cp437FromUnicode(uint32_t codePoint);
