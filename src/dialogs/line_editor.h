// The one-line directory editor: insertion only, typed letters upper-cased, refusals beeped.
#pragma once

enum : int {
    KEY_BACKSPACE = 8,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    SCAN_HOME = 71,
    SCAN_LEFT = 75,
    SCAN_RIGHT = 77,
    SCAN_END = 79,
    SCAN_DEL = 83,
};

// Edits the NUL-terminated text in buffer in a field of maxLen cells at window column x, row y.
// Returns KEY_ENTER or KEY_ESC; either way the buffer holds the edited text, NUL-terminated.
int editLine(int x, int y, char* buffer, int maxLen);
