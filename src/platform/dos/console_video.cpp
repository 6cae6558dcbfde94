// The console operations over the text-mode video memory, with the BIOS cursor: the same window,
// cursor and writing rules as the host's screen model. Keys, tone and delay go to the device.
#include <stdarg.h>
#include <stdint.h>

#include "platform/console.h"
#include "platform/dos/device.h"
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

struct Console {
    uint16_t videoSegment;
    int windowLeft;    // window edges in screen coordinates, from 1
    int windowTop;
    int windowRight;
    int windowBottom;
    int cursorX;       // cursor in screen coordinates, from 1
    int cursorY;
    uint8_t attr;
    int cursorShape;
    uint16_t normalShape;   // the shape the cursor had when the program started
};

Console console;

bool onScreen(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= CON_COLUMNS && bottom <= CON_ROWS && left <= right &&
           top <= bottom;
}

uint16_t cellOffset(int x, int y) {
    return (uint16_t)(((y - 1) * CON_COLUMNS + (x - 1)) * 2);
}

uint16_t readCell(int x, int y) {
    return farPeek16(console.videoSegment, cellOffset(x, y));
}

void writeCell(int x, int y, uint16_t cell) {
    farPoke16(console.videoSegment, cellOffset(x, y), cell);
}

uint16_t makeCell(uint8_t ch, uint8_t attr) {
    return (uint16_t)(ch | (attr << 8));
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

void scrollWindowUp() {
    Console& c = console;
    for (int y = c.windowTop; y < c.windowBottom; ++y) {
        for (int x = c.windowLeft; x <= c.windowRight; ++x) {
            writeCell(x, y, readCell(x, y + 1));
        }
    }
    for (int x = c.windowLeft; x <= c.windowRight; ++x) {
        writeCell(x, c.windowBottom, makeCell(' ', c.attr));
    }
}

void writeDecimal(long value) {
    char digits[12];
    int count = 0;
    // Work on the negative magnitude so that the most negative value needs no special case.
    long rest = value < 0 ? value : -value;
    do {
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

void conInit() {
    console.videoSegment = farPeek8(BIOS_DATA_SEGMENT, BIOS_VIDEO_MODE) == VIDEO_MODE_MONO
                               ? VIDEO_MONO_SEGMENT
                               : VIDEO_COLOUR_SEGMENT;
    console.windowLeft = 1;
    console.windowTop = 1;
    console.windowRight = CON_COLUMNS;
    console.windowBottom = CON_ROWS;
    console.cursorX = 1;
    console.cursorY = 1;
    console.attr = 0x07;
    console.cursorShape = CON_CURSOR_NORMAL;
    RealRegs r{};
    r.eax = 0x0300;
    (void)realInterrupt<0x10>(r);
    uint16_t shape = (uint16_t)r.ecx;
    console.normalShape =
        (shape & CURSOR_SHAPE_HIDDEN) != 0 ? (uint16_t)CURSOR_SHAPE_DEFAULT : shape;
    devInit();
}

void conWindow(int left, int top, int right, int bottom) {
    if (!onScreen(left, top, right, bottom)) {
        return;
    }
    console.windowLeft = left;
    console.windowTop = top;
    console.windowRight = right;
    console.windowBottom = bottom;
    console.cursorX = left;
    console.cursorY = top;
}

void conSetAttr(uint8_t attr) {
    console.attr = attr;
}

void conClear() {
    Console& c = console;
    for (int y = c.windowTop; y <= c.windowBottom; ++y) {
        for (int x = c.windowLeft; x <= c.windowRight; ++x) {
            writeCell(x, y, makeCell(' ', c.attr));
        }
    }
    c.cursorX = c.windowLeft;
    c.cursorY = c.windowTop;
}

void conGoto(int x, int y) {
    Console& c = console;
    int screenX = c.windowLeft + x - 1;
    int screenY = c.windowTop + y - 1;
    if (x < 1 || y < 1 || screenX > c.windowRight || screenY > c.windowBottom) {
        return;
    }
    c.cursorX = screenX;
    c.cursorY = screenY;
}

int conWhereX() {
    return console.cursorX - console.windowLeft + 1;
}

int conWhereY() {
    return console.cursorY - console.windowTop + 1;
}

void conPutChar(uint8_t ch) {
    Console& c = console;
    switch (ch) {
    case 13:
        c.cursorX = c.windowLeft;
        break;
    case 10:
        ++c.cursorY;
        break;
    case 8:
        if (c.cursorX > c.windowLeft) {
            --c.cursorX;
        }
        break;
    case 7:
        devBell();
        break;
    default:
        writeCell(c.cursorX, c.cursorY, makeCell(ch, c.attr));
        ++c.cursorX;
        break;
    }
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

void conSetCursor(int shape) {
    console.cursorShape = shape;
    if (shape == CON_CURSOR_HIDDEN) {
        biosSetCursorShape(CURSOR_SHAPE_HIDDEN);
    } else {
        biosSetCursorPosition(console.cursorX, console.cursorY);
        biosSetCursorShape(console.normalShape);
    }
}

void conMoveText(int left, int top, int right, int bottom, int destLeft, int destTop) {
    int destRight = destLeft + (right - left);
    int destBottom = destTop + (bottom - top);
    if (!onScreen(left, top, right, bottom) || !onScreen(destLeft, destTop, destRight, destBottom)) {
        return;
    }
    // Walk rows and columns away from the destination so that an overlapping source is read
    // before it is overwritten.
    int dy = destTop <= top ? 1 : -1;
    int dx = destLeft <= left ? 1 : -1;
    int height = bottom - top;
    int width = right - left;
    for (int row = 0; row <= height; ++row) {
        int y = dy > 0 ? top + row : bottom - row;
        for (int column = 0; column <= width; ++column) {
            int x = dx > 0 ? left + column : right - column;
            writeCell(destLeft + (x - left), destTop + (y - top), readCell(x, y));
        }
    }
}

int conGetKey() {
    if (console.cursorShape != CON_CURSOR_HIDDEN) {
        biosSetCursorPosition(console.cursorX, console.cursorY);
    }
    return devGetKey();
}

int conKeyWaiting() {
    return devKeyWaiting();
}

void conSound(unsigned hz) {
    devSound(hz);
}

void conNoSound() {
    devNoSound();
}

void conDelay(unsigned ms) {
    devDelay(ms);
}
