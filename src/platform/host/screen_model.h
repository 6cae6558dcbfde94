// The host's screen: 80 x 25 cells of character and attribute with the console's window, cursor,
// attribute and cursor shape (ConsoleText). The console operations work on it;
// the device shows it; tests read it.
#pragma once

#include <stdint.h>

#include "platform/console_rules.h"

struct ScreenCell {
    uint8_t ch;
    uint8_t attr;
};

struct ScreenModel : ConsoleText {
    ScreenCell cells[25][80];   // [row - 1][column - 1]
};

extern ScreenModel screenModel;

// Blank cells (space, 0x07), whole-screen window, cursor at (1, 1) shown, attribute 0x07.
void resetScreenModel();
