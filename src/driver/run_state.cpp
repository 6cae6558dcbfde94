// Storage and reset of the run-wide state.
#include "driver/run_state.h"

#include <string.h>

#include "dialogs/screen_layout.h"

const char UNKNOWN_VERSION_LABEL[8] = "UNKNOWN";

InstallState installState = {
    {{nullptr, ARCHIVE_SIZE_UNKNOWN, nullptr}, -1, 0}, {}, {}, {}, 0, 0, {0, 0, "UNKNOWN"}, {LAYOUT_FIELD_X, LAYOUT_FIELD_Y}, 0, 0, {}, 0, {}};
alignas(16) uint8_t transferBuffer[TRANSFER_BUFFER_SIZE];

void resetRunState() {
    // The blocks of the message text and version table are not given back here: a run gives
    // them back at its end, and a test that runs parts of one gives back what it reserved.
    memset(&installState, 0, sizeof installState);
    openHandleSource(&installState.archiveFile, -1, 0);
    startArchiveCursor(&installState.archive, &installState.archiveFile.source, 0);
    memcpy(installState.shown.versionLabel, UNKNOWN_VERSION_LABEL, sizeof UNKNOWN_VERSION_LABEL);
    installState.field = FieldPlace{LAYOUT_FIELD_X, LAYOUT_FIELD_Y};
}

static void appendPart(RunFailure* failure, const char* part, uint16_t* length) {
    if (part == nullptr) {
        return;
    }
    while (*part != 0 && *length + 1 < RUN_FAILURE_TEXT_SIZE) {
        failure->text[(*length)++] = *part++;
    }
}

void noteRunFailure(RunFailure* failure, int16_t kind, const char* part1, const char* part2,
                    const char* part3) {
    if (failure->kind != RUN_FAILURE_NONE) {
        return;
    }
    failure->kind = kind;
    uint16_t length = 0;
    appendPart(failure, part1, &length);
    appendPart(failure, part2, &length);
    appendPart(failure, part3, &length);
    failure->text[length] = 0;
}

// Writes value in decimal with a comma between groups of three digits; to needs 14 bytes.
static void formatGrouped(uint32_t value, char* to) {
    char digits[10];
    uint16_t count = 0;
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    uint16_t length = 0;
    while (count > 0) {
        to[length++] = digits[--count];
        if (count > 0 && count % 3 == 0) {
            to[length++] = ',';
        }
    }
    to[length] = 0;
}

void noteMemoryShortfall(RunFailure* failure, const FarShortfall* shortfall) {
    static const char BYTES[] = " bytes";
    static const char GAVE[] = ", DOS gave ";
    char needed[14];
    char rest[sizeof BYTES + sizeof GAVE + 14];
    formatGrouped(shortfall->needed, needed);
    memcpy(rest, BYTES, sizeof BYTES);
    if (shortfall->given != 0) {
        memcpy(rest + sizeof BYTES - 1, GAVE, sizeof GAVE);
        formatGrouped(shortfall->given, rest + sizeof BYTES + sizeof GAVE - 2);
    }
    noteRunFailure(failure, RUN_FAILURE_MEMORY, "not enough memory: the installation needs ", needed, rest);
}
