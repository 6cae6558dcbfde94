// The con* operations of window, cursor, writing, scrolling and moving text, over the platform's
// console state and cells (platform/console_rules.h).
#include "platform/console_rules.h"

#include <stdarg.h>

#include "platform/console.h"

namespace {

// The edges are inclusive, so a single cell with left equal to right and top equal to bottom
// passes. Since inverted rectangles fail, testing two edges against 1 and two against the screen
// size bounds all four.
bool onScreen(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= CON_COLUMNS && bottom <= CON_ROWS && left <= right &&
           top <= bottom;
}

uint16_t makeCell(uint8_t ch, uint8_t attr) {
    // A blank in attribute 0x07 becomes 0x0720.
    return (uint16_t)(ch | (attr << 8));
}

int windowWidth() {
    return conText.windowRight - conText.windowLeft + 1;
}

void scrollWindowUp() {
    ConsoleText& c = conText;
    // Rows move from the top down, so each is read before the next copy overwrites it. In a window
    // one row high the loop does nothing and the fill below just blanks that row.
    for (int y = c.windowTop; y < c.windowBottom; ++y) {
        conCopyCells(c.windowLeft, y + 1, c.windowLeft, y, windowWidth());
    }
    conFillCells(c.windowLeft, c.windowBottom, windowWidth(), makeCell(' ', c.attr));
}

void writeDecimal(long value) {
    char digits[24];
    int count = 0;
    // Work on the negative magnitude so that the most negative value needs no special case.
    long rest = value < 0 ? value : -value;
    do {
        // The remainder of a value at or below zero is 0 to -9, so subtracting it gives the digit.
        // For -42 the buffer gets '2' then '4', and the last loop writes it backwards after the
        // minus sign. Zero still passes once and gives "0".
        digits[count++] = (char)('0' - (int)(rest % 10));
        rest /= 10;
    } while (rest != 0);
    if (value < 0) {
        conPutChar('-');
    }
    while (count > 0) {
        conPutChar((uint8_t)digits[--count]);
    }
}

}  // namespace

void conStartText() {
    ConsoleText& c = conText;
    c.windowLeft = 1;
    c.windowTop = 1;
    c.windowRight = CON_COLUMNS;
    c.windowBottom = CON_ROWS;
    c.cursorX = 1;
    c.cursorY = 1;
    c.attr = CON_ATTR_START;
    c.cursorShape = CON_CURSOR_NORMAL;
}

void conWindow(int left, int top, int right, int bottom) {
    // Checking before any field changes keeps the window on the screen and at least one cell wide
    // and high, which scrolling and clearing rely on.
    if (!onScreen(left, top, right, bottom)) {
        return;
    }
    ConsoleText& c = conText;
    c.windowLeft = left;
    c.windowTop = top;
    c.windowRight = right;
    c.windowBottom = bottom;
    c.cursorX = left;
    c.cursorY = top;
}

void conSetAttr(uint8_t attr) {
    conText.attr = attr;
}

void conClear() {
    ConsoleText& c = conText;
    for (int y = c.windowTop; y <= c.windowBottom; ++y) {
        conFillCells(c.windowLeft, y, windowWidth(), makeCell(' ', c.attr));
    }
    c.cursorX = c.windowLeft;
    c.cursorY = c.windowTop;
}

void conGoto(int x, int y) {
    ConsoleText& c = conText;
    // The state holds screen coordinates: in a window starting at column 10, x = 1 gives column
    // 10. conWhereX and conWhereY undo this.
    int screenX = c.windowLeft + x - 1;
    int screenY = c.windowTop + y - 1;
    if (x < 1 || y < 1 || screenX > c.windowRight || screenY > c.windowBottom) {
        return;
    }
    c.cursorX = screenX;
    c.cursorY = screenY;
}

int conWhereX() {
    return conText.cursorX - conText.windowLeft + 1;
}

int conWhereY() {
    return conText.cursorY - conText.windowTop + 1;
}

void conPutChar(uint8_t ch) {
    ConsoleText& c = conText;
    switch (ch) {
    case CON_CHAR_CR:
        c.cursorX = c.windowLeft;
        break;
    case CON_CHAR_LF:
        ++c.cursorY;
        break;
    case CON_CHAR_BS:
        if (c.cursorX > c.windowLeft) {
            --c.cursorX;
        }
        break;
    case CON_CHAR_BEL:
        conBell();
        break;
    default:
        conWriteCell(c.cursorX, c.cursorY, makeCell(ch, c.attr));
        ++c.cursorX;
        break;
    }
    // With the window's right edge at column 20, a character written there moves the cursor to 21,
    // and this brings it back before the next write.
    if (c.cursorX > c.windowRight) {
        c.cursorX = c.windowLeft;
    }
    if (c.cursorY > c.windowBottom) {
        scrollWindowUp();
        c.cursorY = c.windowBottom;
    }
}

void conPutString(const char* text) {
    while (*text != 0) {
        conPutChar((uint8_t)*text++);
    }
}

void conPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p != 0; ++p) {
        // The tests stop at the first mismatch, so a '%' that ends the format is written as it
        // stands and nothing after the NUL is read.
        if (p[0] == '%' && p[1] == 's') {
            conPutString(va_arg(args, const char*));
            ++p;
        } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'd') {
            writeDecimal(va_arg(args, long));
            p += 2;
        } else {
            conPutChar((uint8_t)*p);
        }
    }
    va_end(args);
}

void conMoveText(int left, int top, int right, int bottom, int destLeft, int destTop) {
    int destRight = destLeft + (right - left);
    int destBottom = destTop + (bottom - top);
    if (!onScreen(left, top, right, bottom) || !onScreen(destLeft, destTop, destRight, destBottom)) {
        return;
    }
    // Walk the rows away from the destination so that an overlapping source is read before it
    // is overwritten; within a row the cells are copied as through a buffer.
    int height = bottom - top;
    for (int row = 0; row <= height; ++row) {
        // Moving rows 5 to 10 down to row 6 starts with row 10, moving them up to row 4 starts
        // with row 5. For a sideways move either order works.
        int y = destTop <= top ? top + row : bottom - row;
        conCopyCells(left, y, destLeft, destTop + (y - top), right - left + 1);
    }
}
