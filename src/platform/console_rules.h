// The text console's rules that the host and DOS share: the window, the cursor, writing with its
// control characters, scrolling and moving text. console_rules.cpp implements the con* operations
// for these; each platform keeps the cells and supplies the operations below.
#pragma once

#include <stdint.h>

struct ConsoleText {
    int windowLeft;    // window edges in screen coordinates, from 1
    int windowTop;
    int windowRight;
    int windowBottom;
    int cursorX;       // cursor in screen coordinates, from 1
    int cursorY;
    uint8_t attr;      // attribute of writing and clearing
    int cursorShape;   // CON_CURSOR_HIDDEN or CON_CURSOR_NORMAL
};

// The platform's console state.
extern ConsoleText& conText;

// The attribute a run starts with, light grey on black, which the host's blank cells hold too.
enum : uint8_t {
    CON_ATTR_START = 0x07,
};

// The state both platforms start in: the whole screen as the window, the cursor at its top left
// and shown, attribute CON_ATTR_START. The cells are the platform's to clear.
void conStartText();

// The cell of the 80 x 25 screen at (x, y) from 1: the character in the low byte, the attribute
// in the high byte, as text-mode video memory holds it.
uint16_t conReadCell(int x, int y);
void conWriteCell(int x, int y, uint16_t cell);
// Runs of count cells (at least 1) within one row each: copied from (x, y) to (toX, toY) as if
// through a buffer, so the two may overlap; or all set to cell. The screen's rows and columns
// are not left.
void conCopyCells(int x, int y, int toX, int toY, int count);
void conFillCells(int x, int y, int count, uint16_t cell);
// Character 7 written: the device's bell (platform/console_device.cpp).
void conBell();
// Before a key is awaited: the visible cursor to the console's cursor, where the platform keeps
// one apart from the cells.
void conShowCursor();
