// The layout of the message text, as the installer reads it and dosinst-pack checks and lists it:
// lines ended by NUL (the last may end with the text instead); a line whose first byte is
// MESSAGE_SECTION_MARK names the section whose body is the lines after it, and the next mark,
// wherever it stands, ends that body. The text lies in a block of its own (platform/far_memory.h)
// and is read through a small window in the program's own memory that moves on with the reading.
#pragma once

#include <stdint.h>

#include "platform/far_memory.h"

enum : uint8_t {
    MESSAGE_SECTION_MARK = 0xFF,
};

enum : uint16_t {
    MESSAGE_TEXT_MAX_SIZE = 32767,
    MESSAGE_TEXT_WINDOW = 256,
};

// The text and the piece of it at hand: window[0, length) holds the bytes from offset start on.
struct MessageText {
    const FarBlock* block;
    int16_t size;   // what is read of the text: at most MESSAGE_TEXT_MAX_SIZE bytes
    int16_t start;
    int16_t length;
    uint8_t window[MESSAGE_TEXT_WINDOW];
};

// The text of the block's bytes [0, size); an empty block is an empty text. Offsets are signed
// 16-bit: the format caps the text at 32,767 bytes and the header check refuses longer ones, so
// the cap here only keeps the arithmetic in range.
void openMessageText(MessageText* text, const FarBlock* block, uint16_t size);

// Moves the window so that it starts at offset, which is below the text's size.
void moveMessageWindow(MessageText* text, int16_t offset);

// The byte at offset, which is below the text's size. Inline, because the scans read every byte
// of the text through it and the DOS build counts every instruction.
inline __attribute__((always_inline)) uint8_t messageByte(MessageText* text, int16_t offset) {
    if ((uint16_t)(offset - text->start) >= (uint16_t)text->length) {
        moveMessageWindow(text, offset);
    }
    return text->window[offset - text->start];
}

// Where the line at offset ends: the offset of its NUL, or the text's size for a last line
// without one.
int16_t messageLineEnd(MessageText* text, int16_t offset);

// Offset of the line after the one at offset; the text's size if that line has no NUL.
int16_t nextMessageLine(MessageText* text, int16_t offset);

// Whether the line at offset (below the text's size) names a section: the name is the rest of
// the line.
bool isSectionLine(MessageText* text, int16_t offset);
