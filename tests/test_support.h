// Helpers shared by the unit tests: reading the screen model back as text.
#pragma once

#include <string>

#include "platform/host/screen_model.h"

// The characters of screen row `row` (from 1), columns `from` to `to`, as a string.
inline std::string screenRowText(int row, int from = 1, int to = 80) {
    std::string text;
    for (int x = from; x <= to; ++x) {
        text.push_back((char)screenModel.cells[row - 1][x - 1].ch);
    }
    return text;
}

// The characters of window row `row` of the dialog window (columns 16 to 65, rows 6 to 20).
inline std::string dialogRowText(int row) {
    return screenRowText(5 + row, 16, 65);
}

inline uint8_t screenAttrAt(int x, int y) {
    return screenModel.cells[y - 1][x - 1].attr;
}
