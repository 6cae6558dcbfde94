// Storage and reset of the run-wide state.
#include "driver/run_state.h"

#include <string.h>

#include "dialogs/screen_layout.h"

InstallState installState = {
    {{nullptr, ARCHIVE_SIZE_UNKNOWN, nullptr}, -1, 0}, {}, {}, nullptr, nullptr, 0, 0, {0, 0, "UNKNOWN"}, {LAYOUT_FIELD_X, LAYOUT_FIELD_Y}, 0, 0, {}, 0};
uint8_t transferBuffer[TRANSFER_BUFFER_SIZE];
int16_t runFailure;
char runFailureText[RUN_FAILURE_TEXT_SIZE];

void resetRunState() {
    // The message text and version table are held to the end of the run and never freed; a reset
    // (used between test runs) forgets them the same way.
    memset(&installState, 0, sizeof installState);
    openHandleSource(&installState.archiveFile, -1, 0);
    startArchiveCursor(&installState.archive, &installState.archiveFile.source, 0);
    memcpy(installState.shown.versionLabel, "UNKNOWN", 8);
    installState.field = FieldPlace{LAYOUT_FIELD_X, LAYOUT_FIELD_Y};
    runFailure = RUN_FAILURE_NONE;
    runFailureText[0] = 0;
}

static void appendPart(const char* part, uint16_t* length) {
    if (part == nullptr) {
        return;
    }
    while (*part != 0 && *length + 1 < RUN_FAILURE_TEXT_SIZE) {
        runFailureText[(*length)++] = *part++;
    }
}

void noteRunFailure(int16_t kind, const char* part1, const char* part2, const char* part3) {
    if (runFailure != RUN_FAILURE_NONE) {
        return;
    }
    runFailure = kind;
    uint16_t length = 0;
    appendPart(part1, &length);
    appendPart(part2, &length);
    appendPart(part3, &length);
    runFailureText[length] = 0;
}
