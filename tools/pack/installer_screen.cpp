// The installer's renderer over the host's screen model, with the run-wide values it shows set
// for one rendering and put back afterwards.
#include "pack/installer_screen.h"

#include <cstring>

#include "archive/run_state.h"
#include "dialogs/message_renderer.h"
#include "driver/dialog_sequence.h"
#include "platform/console.h"

ScreenWindow dialogWindow() {
    return ScreenWindow{DIALOG_WINDOW_LEFT, DIALOG_WINDOW_TOP, DIALOG_WINDOW_RIGHT,
                        DIALOG_WINDOW_BOTTOM};
}

bool untouchedCell(const ScreenCell& cell) {
    return cell.ch == 0 && cell.attr == 0;
}

SectionRender probeSection(const std::vector<uint8_t>& text, const char* name,
                           const ShownValues& values, ScreenWindow window) {
    resetRunState();
    installState.messageText = const_cast<uint8_t*>(text.data());
    installState.header.messageSize = (uint16_t)text.size();
    installState.header.requiredKb = values.requiredKb;
    std::memset(versionLabel, 0, sizeof versionLabel);
    std::memcpy(versionLabel, values.label.data(),
                std::min(values.label.size(), sizeof versionLabel - 1));
    freeKb = values.freeKb;
    // 0 is no window position: a field position of 0 afterwards means no %d was met.
    fieldX = 0;
    fieldY = 0;

    conInit();
    for (auto& row : screenModel.cells) {
        for (ScreenCell& cell : row) {
            cell = ScreenCell{0, 0};
        }
    }
    conWindow(window.left, window.top, window.right, window.bottom);
    conSetAttr(ATTR_TEXT);
    SectionRender result;
    result.found = showSection(name) == 0;
    result.cursorX = conWhereX();
    result.cursorY = conWhereY();
    result.fieldX = fieldX;
    result.fieldY = fieldY;
    resetRunState();   // the text belongs to the caller
    return result;
}
