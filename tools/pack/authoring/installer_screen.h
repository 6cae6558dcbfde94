// The installer's own renderer, frame and screen model on the host, for the checks of `build`
// and for `preview`: sections are written by showSection into the screen model exactly as the
// installer writes them, with the values its escapes show chosen by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/message_renderer.h"
#include "platform/host/screen_model.h"

// What %f, %k and %v show; the label (code page 437) is cut to 31 bytes.
ShownValues shownValues(int32_t freeKb, int16_t requiredKb, const std::string& label);

struct ScreenWindow {
    int left, top, right, bottom;   // screen columns and rows
};

// The dialog window of the installer (dialogs/screen_layout.h).
ScreenWindow dialogWindow();

// A cell no console operation writes (character 0 in attribute 0): a probe screen starts with
// every cell so, and a cell that differs afterwards was written.
bool untouchedCell(const ScreenCell& cell);

struct SectionRender {
    bool found = false;   // the text has a section of that name
    int cursorX = 0;      // cursor after the section, relative to the window
    int cursorY = 0;
    int fieldX = 0;       // where %d put the field, relative to the window; 0 when no %d
    int fieldY = 0;
};

// Writes the section named `name` of the message text into `window` of an untouched screen
// (screenModel holds the result afterwards).
SectionRender probeSection(const std::vector<uint8_t>& text, const char* name,
                           const ShownValues& values, ScreenWindow window);
