// The host's screen: 80 x 25 cells of character and attribute, the window, the cursor and the
// current attribute. The console operations work on it; the device shows it; tests read it.
#pragma once

#include <stdint.h>

struct ScreenCell {
    uint8_t ch;
    uint8_t attr;
};

struct ScreenModel {
    ScreenCell cells[25][80];   // [row - 1][column - 1]
    int windowLeft;             // window edges in screen coordinates, from 1
    int windowTop;
    int windowRight;
    int windowBottom;
    int cursorX;                // cursor in screen coordinates, from 1
    int cursorY;
    uint8_t attr;               // attribute of writing and clearing
    int cursorShape;            // CON_CURSOR_HIDDEN or CON_CURSOR_NORMAL
};

extern ScreenModel screenModel;

// Blank cells (space, 0x07), whole-screen window, cursor at (1, 1) shown, attribute 0x07.
void resetScreenModel();
