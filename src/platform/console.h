// Text console services: an 80 x 25 screen of character and attribute cells, a text window that
// bounds all output, the keyboard, the speaker and a millisecond clock.
//
// Coordinates count from 1. Window edges are screen coordinates; cursor positions (conGoto,
// conWhereX, conWhereY) are relative to the window. Attributes are IBM text attributes:
// foreground in the low four bits, background in the high four.
#pragma once

#include <stdint.h>

enum : int {
    CON_COLUMNS = 80,
    CON_ROWS = 25,
};

enum : int {
    CON_CURSOR_HIDDEN = 0,
    CON_CURSOR_NORMAL = 2,
};

// Key codes conGetKey returns that the installer acts on. Every device (the terminal, the BIOS,
// the test scripts) delivers keys in these codes.
enum : int {
    CON_KEY_EXTENDED = 0,   // the next code is the scan code of an extended key
    CON_KEY_BACKSPACE = 8,
    CON_KEY_ENTER = 13,
    CON_KEY_ESC = 27,
};

// Scan codes of the extended keys, as the code after CON_KEY_EXTENDED.
enum : int {
    CON_SCAN_F1 = 59,   // F2 to F10 follow in order
    CON_SCAN_HOME = 71,
    CON_SCAN_UP = 72,
    CON_SCAN_PAGE_UP = 73,
    CON_SCAN_LEFT = 75,
    CON_SCAN_RIGHT = 77,
    CON_SCAN_END = 79,
    CON_SCAN_DOWN = 80,
    CON_SCAN_PAGE_DOWN = 81,
    CON_SCAN_INSERT = 82,
    CON_SCAN_DELETE = 83,
};

// The control bytes conPutChar acts on.
enum : uint8_t {
    CON_CHAR_BEL = 7,
    CON_CHAR_BS = 8,
    CON_CHAR_LF = 10,
    CON_CHAR_CR = 13,
};

// First console call of the run: window = whole screen, attribute 0x07, cursor at (1, 1).
void conInit();

// Sets the window and puts the cursor at its top-left corner. A rectangle that is inverted or
// does not lie on the screen is ignored.
void conWindow(int left, int top, int right, int bottom);

// Attribute of all later writing and clearing.
void conSetAttr(uint8_t attr);

// Fills the window with blanks in the current attribute; cursor to (1, 1).
void conClear();

// Cursor to window column x, row y; a position outside the window is ignored.
void conGoto(int x, int y);
int conWhereX();
int conWhereY();

// Writing at the cursor, byte by byte: CR to the window's left column, LF one row down, BS one
// column left (unless at the left column; nothing erased), BEL a beep, every other byte its glyph
// in the current attribute. A cursor right of the window goes to the left column of the same row
// (no line advance); a cursor below the window (only LF puts it there) scrolls the window up one
// row, the new last row blank in the current attribute.
void conPutChar(uint8_t ch);
void conPutString(const char* text);
// Formats understand only %s and %ld (a signed 32-bit value passed as long); other bytes are
// written as they stand.
void conPrintf(const char* format, ...);

// CON_CURSOR_HIDDEN or CON_CURSOR_NORMAL.
void conSetCursor(int shape);

// Copies characters and attributes of the screen rectangle so that its top-left lands on
// (destLeft, destTop); overlap allowed; cells not overwritten keep their content; the cursor does
// not move. Ignored if either rectangle does not lie on the screen.
void conMoveText(int left, int top, int right, int bottom, int destLeft, int destTop);

// Waits for a key, no echo: 1 to 255 (Ctrl-C is 3), or 0 for an extended key, whose scan code
// the next call returns.
int conGetKey();
// Non-zero while a key code is waiting.
int conKeyWaiting();

void conSound(unsigned hz);
void conNoSound();
void conDelay(unsigned ms);
