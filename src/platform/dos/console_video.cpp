// The console over the text-mode video memory, with the BIOS cursor: the cells and state of the
// console rules it shares with the host (platform/console_rules.cpp).
#include <stdint.h>

#include "platform/console.h"
#include "platform/console_rules.h"
#include "platform/device.h"
#include "platform/dos/real_mode.h"

namespace {

enum : uint16_t {
    VIDEO_COLOUR_SEGMENT = 0xB800,
    VIDEO_MONO_SEGMENT = 0xB000,
    BIOS_DATA_SEGMENT = 0x0040,
    BIOS_VIDEO_MODE = 0x0049,
    VIDEO_MODE_MONO = 7,
    CURSOR_SHAPE_HIDDEN = 0x2000,    // start line with bit 5 set: no cursor
    CURSOR_SHAPE_DEFAULT = 0x0607,   // lines 6 to 7 of a colour text cell
};

struct Console : ConsoleText {
    uint16_t videoSegment;
    uint16_t normalShape;   // the shape the cursor had when the program started
};

Console console;

// Offset of the cell at (x, y) in the video memory: two bytes a cell, row by row.
uint16_t cellOffset(int x, int y) {
    return (uint16_t)(((y - 1) * CON_COLUMNS + (x - 1)) * 2);
}

void biosSetCursorPosition(int x, int y) {
    RealRegs r{};
    r.eax = 0x0200;
    r.edx = (uint32_t)(((y - 1) << 8) | (x - 1));
    (void)realInterrupt<0x10>(r);   // no failure to report
}

void biosSetCursorShape(uint16_t shape) {
    RealRegs r{};
    r.eax = 0x0100;
    r.ecx = shape;
    (void)realInterrupt<0x10>(r);
}

}  // namespace

ConsoleText& conText = console;

uint16_t conReadCell(int x, int y) {
    return farPeek16(console.videoSegment, cellOffset(x, y));
}

void conWriteCell(int x, int y, uint16_t cell) {
    farPoke16(console.videoSegment, cellOffset(x, y), cell);
}

// Runs of cells are moved and filled by string instructions, a word a cell, with ES on the video
// memory for the time of the instruction (the rest of the program keeps ES = DS).
void conCopyCells(int x, int y, int toX, int toY, int count) {
    uint32_t from = cellOffset(x, y);
    uint32_t to = cellOffset(toX, toY);
    uint32_t cells = (uint32_t)count;
    if (to > from && to < from + 2 * cells) {
        // Overlapping with the destination behind the source: from the last cell backwards.
        from += 2 * cells - 2;
        to += 2 * cells - 2;
        asm volatile("pushw %%es\n\t"
                     "movw %w3, %%es\n\t"
                     "movw %w3, %%gs\n\t"
                     "std\n\t"
                     "addr32 rep movsw %%gs:(%%esi), %%es:(%%edi)\n\t"
                     "cld\n\t"
                     "popw %%es"
                     : "+S"(from), "+D"(to), "+c"(cells)
                     : "r"(console.videoSegment)
                     : "memory");
        return;
    }
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "movw %w3, %%gs\n\t"
                 "addr32 rep movsw %%gs:(%%esi), %%es:(%%edi)\n\t"
                 "popw %%es"
                 : "+S"(from), "+D"(to), "+c"(cells)
                 : "r"(console.videoSegment)
                 : "memory");
}

void conFillCells(int x, int y, int count, uint16_t cell) {
    uint32_t to = cellOffset(x, y);
    uint32_t cells = (uint32_t)count;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "addr32 rep stosw\n\t"
                 "popw %%es"
                 : "+D"(to), "+c"(cells)
                 : "a"(cell), "r"(console.videoSegment)
                 : "memory");
}

void conInit() {
    console.videoSegment = farPeek8(BIOS_DATA_SEGMENT, BIOS_VIDEO_MODE) == VIDEO_MODE_MONO
                               ? VIDEO_MONO_SEGMENT
                               : VIDEO_COLOUR_SEGMENT;
    conStartText();
    RealRegs r{};
    r.eax = 0x0300;
    (void)realInterrupt<0x10>(r);
    uint16_t shape = (uint16_t)r.ecx;
    console.normalShape =
        (shape & CURSOR_SHAPE_HIDDEN) != 0 ? (uint16_t)CURSOR_SHAPE_DEFAULT : shape;
    devInit();
}

void conSetCursor(int shape) {
    console.cursorShape = shape;
    if (shape == CON_CURSOR_HIDDEN) {
        biosSetCursorShape(CURSOR_SHAPE_HIDDEN);
    } else {
        biosSetCursorPosition(console.cursorX, console.cursorY);
        biosSetCursorShape(console.normalShape);
    }
}

// The BIOS cursor follows the console's only when a key is awaited, not at every character.
void conShowCursor() {
    if (console.cursorShape != CON_CURSOR_HIDDEN) {
        biosSetCursorPosition(console.cursorX, console.cursorY);
    }
}
