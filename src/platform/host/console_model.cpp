// The console over the screen model: the cells and state of the shared console rules
// (platform/console_rules.cpp). The device (platform/device.h) shows the model.
#include <string.h>

#include "platform/console.h"
#include "platform/console_rules.h"
#include "platform/device.h"
#include "platform/host/screen_model.h"

ScreenModel screenModel;
ConsoleText& conText = screenModel;

uint16_t conReadCell(int x, int y) {
    const ScreenCell& cell = screenModel.cells[y - 1][x - 1];
    return (uint16_t)(cell.ch | (cell.attr << 8));
}

void conWriteCell(int x, int y, uint16_t cell) {
    screenModel.cells[y - 1][x - 1] = ScreenCell{(uint8_t)cell, (uint8_t)(cell >> 8)};
}

void conCopyCells(int x, int y, int toX, int toY, int count) {
    memmove(&screenModel.cells[toY - 1][toX - 1], &screenModel.cells[y - 1][x - 1],
            (size_t)count * sizeof(ScreenCell));
}

void conFillCells(int x, int y, int count, uint16_t cell) {
    for (int i = 0; i < count; ++i) {
        conWriteCell(x + i, y, cell);
    }
}

void resetScreenModel() {
    for (auto& row : screenModel.cells) {
        for (auto& cell : row) {
            cell = ScreenCell{' ', CON_ATTR_START};
        }
    }
    conStartText();
}

void conInit() {
    resetScreenModel();
    devInit();
}

void conSetCursor(int shape) {
    screenModel.cursorShape = shape;
}

// The device shows the cursor with the model.
void conShowCursor() {}
