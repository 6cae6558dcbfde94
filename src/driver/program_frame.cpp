// The installer's run from start to end: the parameter check, the painted frame, finding the
// archive behind the MZ relocation table, and the one shutdown path with the configuration launch.
#include "driver/program_frame.h"

#include <string.h>

#include "archive/install_header.h"
#include "archive/placement.h"
#include "dialogs/screen_layout.h"
#include "driver/dialog_sequence.h"
#include "driver/run_state.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/far_memory.h"

const char CONFIG_PROGRAM[] = "CONFIG.EXE";

namespace {

const char PARAMETER_COMPLAINT[] = "This install program does not need any parameters.\n";

// Both lines fill their screen row exactly; the console wraps to the same row's left column
// after the 80th character, so writing them never scrolls the screen.
const char TITLE_LINE[] =
    "                    "
    "dosinst Install  (C) the dosinst authors"
    "                    ";
const char HELP_LINE[] =
    " Enter - Continue  ESC - Exit"
    "                                                   ";
static_assert(sizeof TITLE_LINE == CON_COLUMNS + 1, "the title line fills row 1");
static_assert(sizeof HELP_LINE == CON_COLUMNS + 1, "the key-help line fills row 25");

const uint8_t BACKDROP_CHAR = 0xB1;   // medium shade
const unsigned WIPE_STEP_MS = 10;
const int WIPE_DIAGONALS = CON_COLUMNS + CON_ROWS - 1;

const char FAILURE_PREFIX[] = "dosinst: ";

// Fills the whole screen with ch in the current attribute, diagonal by diagonal, 10 ms a step.
void wipeScreen(uint8_t ch) {
    for (int diagonal = 1; diagonal <= WIPE_DIAGONALS; ++diagonal) {
        for (int row = 1; row <= CON_ROWS; ++row) {
            int column = diagonal - row + 1;
            if (column >= 1 && column <= CON_COLUMNS) {
                conGoto(column, row);
                conPutChar(ch);
            }
        }
        conDelay(WIPE_STEP_MS);
    }
}

}  // namespace

void paintFrame() {
    conSetCursor(CON_CURSOR_HIDDEN);
    conSetAttr(ATTR_BACKDROP);
    wipeScreen(BACKDROP_CHAR);
    conGoto(1, 1);
    conSetAttr(ATTR_TITLE);
    conPutString(TITLE_LINE);
    conGoto(1, CON_ROWS);
    conSetAttr(ATTR_HELP);
    conPutString(HELP_LINE);
}

// Reads the MZ words and the InstallHeader behind the relocation table. An executable that
// cannot be opened, read or positioned leaves zeros where the bytes would be, and the magic test
// then fails: no archive.
void readInstallHeaderOf(InstallState* state, const char* ownPath) {
    openHandleSource(&state->archiveFile, dosOpenSelf(ownPath), 0);
    const ArchiveSource* source = &state->archiveFile.source;

    uint8_t mzHeader[MZ_FIXED_HEADER_SIZE];
    memset(mzHeader, 0, sizeof mzHeader);
    // A failed or short read leaves zeros, which is what the rule below expects of them.
    (void)readArchiveBytes(source, 0, mzHeader, MZ_FIXED_HEADER_SIZE);
    state->archiveStart = archiveOffset(mzHeader);
    // A length that cannot be had leaves an area that holds no checksum block.
    int32_t length = dosFileLength(state->archiveFile.handle);
    state->archiveAreaEnd = archiveAreaEnd(mzHeader, length < 0 ? 0 : (uint32_t)length);
    startArchiveCursor(&state->archive, source, state->archiveStart);
    (void)readInstallHeaderAt(&state->archive, &state->header);   // a short one is all zeros
}

namespace {

void reportRunFailure(const RunFailure* failure) {
    char line[sizeof FAILURE_PREFIX + RUN_FAILURE_TEXT_SIZE + 1];
    size_t prefixLength = strlen(FAILURE_PREFIX);
    size_t textLength = strlen(failure->text);
    memcpy(line, FAILURE_PREFIX, prefixLength);
    memcpy(line + prefixLength, failure->text, textLength);
    line[prefixLength + textLength] = '\n';
    line[prefixLength + textLength + 1] = 0;
    dosWriteStderr(line);
}

int shutDown(InstallState* state, const char* ownPath) {
    (void)dosClose(state->archiveFile.handle);   // an invalid handle fails harmlessly
    // Nothing reads the message text or the version table any more; CONFIG.EXE gets the memory.
    dosFarRelease(state->blocks, RUN_BLOCK_COUNT);
    conWindow(1, 1, CON_COLUMNS, CON_ROWS);
    conSetAttr(ATTR_PLAIN);
    wipeScreen(' ');
    conGoto(1, 1);
    conSetCursor(CON_CURSOR_NORMAL);

    if (state->failure.kind != RUN_FAILURE_NONE) {
        reportRunFailure(&state->failure);
        return 2;
    }
    if (state->runConfig != 0) {
        // Argument 0 is the installer's own path and is not passed on.
        const char* withoutSwitch[] = {ownPath, nullptr};
        const char* withSwitch[] = {ownPath, "-s", nullptr};
        // Returns only when the program could not be started; the installer then simply ends.
        (void)dosExecInPlace(CONFIG_PROGRAM, state->withSwitch != 0 ? withSwitch : withoutSwitch);
    }
    return 0;
}

}  // namespace

int runInstallerWith(InstallState* state, int argc, const char* const* argv) {
    // The count includes the program's own path, so anything above 1 is a parameter.
    if (argc > 1) {
        dosWriteStdout(PARAMETER_COMPLAINT);
        return 1;
    }
    // A process started with an empty argument list still has an own path to hand on.
    const char* ownPath = (argc > 0 && argv[0] != nullptr) ? argv[0] : "";

    conInit();
    paintFrame();
    readInstallHeaderOf(state, ownPath);
    if (headerHasMagic(&state->header)) {
        // The archive cursor stands on the first byte of the message block.
        runDialogSequence(state);
    }
    return shutDown(state, ownPath);
}

int runInstaller(int argc, const char* const* argv) {
    // Static rather than on the stack, which on DOS is small; the one run of the process.
    static InstallState state;
    startInstallState(&state);
    return runInstallerWith(&state, argc, argv);
}
