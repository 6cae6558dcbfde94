// The run's state as a run starts it, the shared transfer buffer, and the noted failure.
#include "driver/run_state.h"

#include <string.h>

#include "dialogs/screen_layout.h"

const char UNKNOWN_VERSION_LABEL[8] = "UNKNOWN";

alignas(16) uint8_t transferBuffer[TRANSFER_BUFFER_SIZE];

void startInstallState(InstallState* state) {
    // Clearing comes first: it leaves the failure kind at RUN_FAILURE_NONE, and the lines after it
    // set what must not be zero.
    memset(state, 0, sizeof *state);
    openHandleSource(&state->archiveFile, -1, 0);
    startArchiveCursor(&state->archive, &state->archiveFile.source, 0);
    memcpy(state->shown.versionLabel, UNKNOWN_VERSION_LABEL, sizeof UNKNOWN_VERSION_LABEL);
    state->field = FieldPlace{LAYOUT_FIELD_X, LAYOUT_FIELD_Y};
}

// Appends at *length and advances it, so successive calls join their parts; the caller writes the
// terminator.
static void appendPart(RunFailure* failure, const char* part, uint16_t* length) {
    if (part == nullptr) {
        return;
    }
    // Stops at 199 characters, which keeps the last byte of text free for the terminating zero.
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
    // Collects the digits last first; testing at the end gives 0 its one digit.
    do {
        digits[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    uint16_t length = 0;
    while (count > 0) {
        to[length++] = digits[--count];
        // A comma goes in where the digits still to come form whole groups: 1234567 has 6 left
        // after the 1 and 3 after the 4, giving 1,234,567.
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
        // Overwrites the zero that ends " bytes", at offset 6; the figure then starts at 17, over
        // the zero of GAVE.
        memcpy(rest + sizeof BYTES - 1, GAVE, sizeof GAVE);
        formatGrouped(shortfall->given, rest + sizeof BYTES + sizeof GAVE - 2);
    }
    noteRunFailure(failure, RUN_FAILURE_MEMORY, "not enough memory: the installation needs ", needed, rest);
}
