// The console operations over the screen model; keys, tone, delay and showing go to the device.
#include <stdarg.h>
#include <string.h>

#include "platform/console.h"
#include "platform/host/device.h"
#include "platform/host/screen_model.h"

ScreenModel screenModel;

namespace {

bool onScreen(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= CON_COLUMNS && bottom <= CON_ROWS && left <= right &&
           top <= bottom;
}

ScreenCell& cellAt(int x, int y) {
    return screenModel.cells[y - 1][x - 1];
}

void scrollWindowUp() {
    ScreenModel& s = screenModel;
    for (int y = s.windowTop; y < s.windowBottom; ++y) {
        for (int x = s.windowLeft; x <= s.windowRight; ++x) {
            cellAt(x, y) = cellAt(x, y + 1);
        }
    }
    for (int x = s.windowLeft; x <= s.windowRight; ++x) {
        cellAt(x, s.windowBottom) = ScreenCell{' ', s.attr};
    }
}

void writeDecimal(long value) {
    char digits[24];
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

void resetScreenModel() {
    for (auto& row : screenModel.cells) {
        for (auto& cell : row) {
            cell = ScreenCell{' ', 0x07};
        }
    }
    screenModel.windowLeft = 1;
    screenModel.windowTop = 1;
    screenModel.windowRight = CON_COLUMNS;
    screenModel.windowBottom = CON_ROWS;
    screenModel.cursorX = 1;
    screenModel.cursorY = 1;
    screenModel.attr = 0x07;
    screenModel.cursorShape = CON_CURSOR_NORMAL;
}

void conInit() {
    resetScreenModel();
    devInit();
}

void conWindow(int left, int top, int right, int bottom) {
    if (!onScreen(left, top, right, bottom)) {
        return;
    }
    screenModel.windowLeft = left;
    screenModel.windowTop = top;
    screenModel.windowRight = right;
    screenModel.windowBottom = bottom;
    screenModel.cursorX = left;
    screenModel.cursorY = top;
}

void conSetAttr(uint8_t attr) {
    screenModel.attr = attr;
}

void conClear() {
    ScreenModel& s = screenModel;
    for (int y = s.windowTop; y <= s.windowBottom; ++y) {
        for (int x = s.windowLeft; x <= s.windowRight; ++x) {
            cellAt(x, y) = ScreenCell{' ', s.attr};
        }
    }
    s.cursorX = s.windowLeft;
    s.cursorY = s.windowTop;
}

void conGoto(int x, int y) {
    ScreenModel& s = screenModel;
    int screenX = s.windowLeft + x - 1;
    int screenY = s.windowTop + y - 1;
    if (x < 1 || y < 1 || screenX > s.windowRight || screenY > s.windowBottom) {
        return;
    }
    s.cursorX = screenX;
    s.cursorY = screenY;
}

int conWhereX() {
    return screenModel.cursorX - screenModel.windowLeft + 1;
}

int conWhereY() {
    return screenModel.cursorY - screenModel.windowTop + 1;
}

void conPutChar(uint8_t ch) {
    ScreenModel& s = screenModel;
    switch (ch) {
    case 13:
        s.cursorX = s.windowLeft;
        break;
    case 10:
        ++s.cursorY;
        break;
    case 8:
        if (s.cursorX > s.windowLeft) {
            --s.cursorX;
        }
        break;
    case 7:
        devBell();
        break;
    default:
        cellAt(s.cursorX, s.cursorY) = ScreenCell{ch, s.attr};
        ++s.cursorX;
        break;
    }
    if (s.cursorX > s.windowRight) {
        s.cursorX = s.windowLeft;
    }
    if (s.cursorY > s.windowBottom) {
        scrollWindowUp();
        s.cursorY = s.windowBottom;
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
    screenModel.cursorShape = shape;
}

void conMoveText(int left, int top, int right, int bottom, int destLeft, int destTop) {
    int destRight = destLeft + (right - left);
    int destBottom = destTop + (bottom - top);
    if (!onScreen(left, top, right, bottom) || !onScreen(destLeft, destTop, destRight, destBottom)) {
        return;
    }
    // Copy through a snapshot so that overlapping rectangles move as a whole.
    static ScreenCell snapshot[25][80];
    memcpy(snapshot, screenModel.cells, sizeof snapshot);
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            cellAt(destLeft + (x - left), destTop + (y - top)) = snapshot[y - 1][x - 1];
        }
    }
}

int conGetKey() {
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
