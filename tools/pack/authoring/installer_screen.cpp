// The installer's renderer over the host's screen model.
#include "pack/authoring/installer_screen.h"

#include <algorithm>
#include <cstring>

#include "dialogs/screen_layout.h"
#include "platform/console.h"

// Runs the installer's own section renderer on the host and reports what came of it. A caller
// picks the values and a window, and the probe resets the shared screen model, writes one section
// and returns cursor and field; the written cells stay in the model until the next probe.
ShownValues shownValues(int32_t freeKb, int16_t requiredKb, const std::string& label) {
    ShownValues shown;
    std::memset(&shown, 0, sizeof shown);
    shown.freeKb = freeKb;
    shown.requiredKb = requiredKb;
    std::memcpy(shown.versionLabel, label.data(),
                std::min(label.size(), sizeof shown.versionLabel - 1));
    return shown;
}

ScreenWindow dialogWindow() {
    return ScreenWindow{LAYOUT_WINDOW_LEFT, LAYOUT_WINDOW_TOP, LAYOUT_WINDOW_RIGHT,
                        LAYOUT_WINDOW_BOTTOM};
}

bool untouchedCell(const ScreenCell& cell) {
    return cell.ch == 0 && cell.attr == 0;
}

SectionRender probeSection(const std::vector<uint8_t>& text, const char* name,
                           const ShownValues& values, ScreenWindow window) {
    conInit();
    // Cleared to 0/0, not to blanks, so that a space the section writes can be told from a cell it
    // never reached.
    for (auto& row : screenModel.cells) {
        for (ScreenCell& cell : row) {
            cell = ScreenCell{0, 0};
        }
    }
    conWindow(window.left, window.top, window.right, window.bottom);
    conSetAttr(ATTR_TEXT);
    // 0 is no window position: a field place of 0 afterwards means no %d was met.
    FieldPlace field{0, 0};
    SectionRender result;
    // The size goes in as 16 bits, so the text must be shorter than 64 KB.
    result.found = showSection(text.data(), (uint16_t)text.size(), name, &values, &field) == 0;
    result.cursorX = conWhereX();
    result.cursorY = conWhereY();
    result.fieldX = field.x;
    result.fieldY = field.y;
    return result;
}
