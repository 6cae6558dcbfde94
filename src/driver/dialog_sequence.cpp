// The dialog sequence: decodes the message text and version table, then leads the user from
// "welcome" through the directory prompt, the update check, the free-space warning and the
// copying to the configuration prompt, one state of the machine per procedure.
#include "driver/dialog_sequence.h"

#include <stdint.h>
#include <string.h>

#include "archive/checksum_block.h"
#include "archive/install_header.h"
#include "archive/lzw.h"
#include "archive/version_record.h"
#include "dialogs/line_editor.h"
#include "dialogs/message_renderer.h"
#include "dialogs/screen_layout.h"
#include "driver/file_extraction.h"
#include "driver/free_space.h"
#include "driver/run_state.h"
#include "driver/staged_files.h"
#include "driver/wait_keys.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/far_memory.h"
#include "target_dir/previous_version.h"
#include "target_dir/target_path.h"

const char* const DIALOG_SECTION_NAMES[DIALOG_SECTION_COUNT] = {
    "welcome", "dir", "nodir", "rev", "norev", "nospace", "copyinfo", "installing", "done", "config",
};

namespace {

enum DialogState : int16_t {
    DIALOG_WELCOME,
    DIALOG_DIRECTORY,
    DIALOG_NO_DIRECTORY,
    DIALOG_VERSION_CHECK,
    DIALOG_REVISION_FOUND,
    DIALOG_NO_REVISION,
    DIALOG_SPACE_CHECK,
    DIALOG_NO_SPACE,
    DIALOG_CONFIRM,
    DIALOG_INSTALLING,
    DIALOG_DONE,
    DIALOG_CONFIG,
    DIALOG_END,
};

enum : int {
    DONE_PAUSE_MS = 250,
    KEY_SWITCH_UPPER = 'S',   // also the scan code of Del, which therefore counts as S
    KEY_SWITCH_LOWER = 's',
};

int show(InstallState* state, const char* section) {
    return showSection(&state->blocks[RUN_BLOCK_MESSAGE], state->header.messageSize, section,
                       &state->shown, &state->field);
}

// A screen that shows one section and then waits for Enter (goes to next) or Esc (ends).
DialogState showAndWait(InstallState* state, const char* section, DialogState next) {
    conClear();
    (void)show(state, section);   // a missing section leaves the screen blank; its keys still work
    return waitEnterOrEsc() == CON_KEY_ENTER ? next : DIALOG_END;
}

DialogState welcomeScreen(InstallState* state) {
    conWindow(LAYOUT_WINDOW_LEFT, LAYOUT_WINDOW_TOP, LAYOUT_WINDOW_RIGHT, LAYOUT_WINDOW_BOTTOM);
    conSetAttr(ATTR_TEXT);
    conClear();
    (void)show(state, DIALOG_SECTION_NAMES[DIALOG_SECTION_WELCOME]);
    if (waitEnterOrEsc() != CON_KEY_ENTER) {
        return DIALOG_END;
    }
    takeDefaultDirectory(state);
    return DIALOG_DIRECTORY;
}

DialogState directoryScreen(InstallState* state) {
    conClear();
    (void)show(state, DIALOG_SECTION_NAMES[DIALOG_SECTION_DIR]);
    conSetAttr(ATTR_FIELD);
    if (editLine(state->field.x, state->field.y, state->targetDir, LAYOUT_FIELD_WIDTH,
                 TARGET_PATH_REFUSED) != CON_KEY_ENTER) {
        return DIALOG_END;
    }
    conSetAttr(ATTR_TEXT);
    // Which refusal it was is not shown: every negative code leads to "nodir".
    // An update goes only into a directory that is there; a new installation makes it.
    if (prepareTargetPath(state->targetDir, state->header.versionCount == 0) < 0) {
        return DIALOG_NO_DIRECTORY;
    }
    // An update whose final step was cut short here gets its earlier version back first, so
    // that the check below finds it again.
    recoverInterruptedUpdate();
    return state->header.versionCount != 0 ? DIALOG_VERSION_CHECK : DIALOG_SPACE_CHECK;
}

DialogState spaceCheck(InstallState* state) {
    uint16_t clusters = 0;
    uint16_t sectorsPerCluster = 0;
    uint16_t bytesPerSector = 0;
    // A drive that cannot be asked leaves the figures at 0: no free space, so the warning shows.
    (void)dosDiskFree((int16_t)(dosGetDrive() + 1), &clusters, &sectorsPerCluster,
                      &bytesPerSector);
    state->shown.freeKb = freeSpaceKb(clusters, sectorsPerCluster, bytesPerSector);
    // The screens show the package's own figure; an update needs the room of its earlier
    // version's files as well, which go only after the last new file is complete.
    int32_t required = (int32_t)state->header.requiredKb;
    int32_t kept = state->keptKb;
    if (required > 0 && kept > 0x7FFFFFFF - required) {
        kept = 0x7FFFFFFF - required;
    }
    return required + kept > state->shown.freeKb ? DIALOG_NO_SPACE : DIALOG_CONFIRM;
}

DialogState installingScreen(InstallState* state) {
    conClear();
    (void)show(state, DIALOG_SECTION_NAMES[DIALOG_SECTION_INSTALLING]);
    // The block is looked for only now, while the transfer buffer is free to sum it in.
    ChecksumBlock checksums;
    findChecksumBlock(state->archive.source, state->archiveStart, state->archiveAreaEnd,
                      transferBuffer, TRANSFER_BUFFER_SIZE, &checksums);
    // False: Esc between two files, or a file or the archive failed (state->failure says which).
    // An update replaces the earlier version only once every new file is complete.
    int16_t mode = state->header.versionCount != 0 ? EXTRACT_ALL_AT_ONCE : EXTRACT_EACH_FILE;
    return extractFiles(&state->archive, &state->failure, &checksums, mode) ? DIALOG_DONE : DIALOG_END;
}

DialogState doneScreen(InstallState* state) {
    // Not cleared: "done" follows the file list directly.
    (void)show(state, DIALOG_SECTION_NAMES[DIALOG_SECTION_DONE]);
    conDelay(DONE_PAUSE_MS);
    return DIALOG_CONFIG;
}

DialogState configScreen(InstallState* state) {
    conClear();
    (void)show(state, DIALOG_SECTION_NAMES[DIALOG_SECTION_CONFIG]);
    int key;
    do {
        key = conGetKey();
    } while (key != CON_KEY_ENTER && key != CON_KEY_ESC && key != KEY_SWITCH_UPPER &&
             key != KEY_SWITCH_LOWER);
    // Both flags come from the one key: every accepted key but Esc runs the program, every one
    // but Enter passes the switch (which has no effect after Esc).
    state->runConfig = key != CON_KEY_ESC ? 1 : 0;
    state->withSwitch = key != CON_KEY_ENTER ? 1 : 0;
    return DIALOG_END;
}

DialogState nextState(InstallState* state, DialogState current) {
    switch (current) {
    case DIALOG_WELCOME:
        return welcomeScreen(state);
    case DIALOG_DIRECTORY:
        return directoryScreen(state);
    case DIALOG_NO_DIRECTORY:
        return showAndWait(state, DIALOG_SECTION_NAMES[DIALOG_SECTION_NODIR], DIALOG_DIRECTORY);
    case DIALOG_VERSION_CHECK:
        return findPreviousVersion(&state->blocks[RUN_BLOCK_VERSIONS], state->header.versionCount,
                                   state->shown.versionLabel, transferBuffer,
                                   TRANSFER_BUFFER_SIZE, &state->keptKb)
                   ? DIALOG_REVISION_FOUND
                   : DIALOG_NO_REVISION;
    case DIALOG_REVISION_FOUND:
        return showAndWait(state, DIALOG_SECTION_NAMES[DIALOG_SECTION_REV], DIALOG_SPACE_CHECK);
    case DIALOG_NO_REVISION:
        return showAndWait(state, DIALOG_SECTION_NAMES[DIALOG_SECTION_NOREV], DIALOG_DIRECTORY);
    case DIALOG_SPACE_CHECK:
        return spaceCheck(state);
    case DIALOG_NO_SPACE:
        // Only a warning: Enter goes on to the confirmation.
        return showAndWait(state, DIALOG_SECTION_NAMES[DIALOG_SECTION_NOSPACE], DIALOG_CONFIRM);
    case DIALOG_CONFIRM:
        return showAndWait(state, DIALOG_SECTION_NAMES[DIALOG_SECTION_COPYINFO], DIALOG_INSTALLING);
    case DIALOG_INSTALLING:
        return installingScreen(state);
    case DIALOG_DONE:
        return doneScreen(state);
    case DIALOG_CONFIG:
        return configScreen(state);
    case DIALOG_END:
        break;
    }
    return DIALOG_END;
}

}  // namespace

bool decodeBlocks(InstallState* state) {
    uint16_t fieldOffset;
    uint16_t fault = headerFault(&state->header, &fieldOffset);
    if (fault != ARCHIVE_SOUND) {
        noteRunFailure(&state->failure, RUN_FAILURE_DAMAGED, "damaged archive: ",
                       archiveFaultText(fault));
        return false;
    }
    uint16_t messageSize = state->header.messageSize;
    // At most 2,978 records: the table stays within the 65,535 bytes one stream can produce.
    uint16_t tableSize = (uint16_t)(state->header.versionCount * VERSION_RECORD_SIZE);
    const uint16_t sizes[RUN_BLOCK_COUNT] = {messageSize, tableSize};
    FarShortfall shortfall;
    if (!dosFarReserve(state->blocks, sizes, RUN_BLOCK_COUNT, &shortfall)) {
        noteMemoryShortfall(&state->failure, &shortfall);
        return false;
    }
    if (decodeLzwToBlock(&state->archive, &state->blocks[RUN_BLOCK_MESSAGE], messageSize) !=
        messageSize) {
        noteRunFailure(&state->failure, RUN_FAILURE_DAMAGED, "damaged archive: ",
                       "the message block cannot be decoded");
        return false;
    }
    if (tableSize != 0 &&
        decodeLzwToBlock(&state->archive, &state->blocks[RUN_BLOCK_VERSIONS], tableSize) !=
            tableSize) {
        noteRunFailure(&state->failure, RUN_FAILURE_DAMAGED, "damaged archive: ",
                       "the version block cannot be decoded");
        return false;
    }
    // The cursor now stands at the first FileRecord and rests there until the copying starts.
    return true;
}

bool sectionCanShow(int section, int16_t versionCount, int16_t requiredKb) {
    switch (section) {
    case DIALOG_SECTION_REV:
    case DIALOG_SECTION_NOREV:
        return versionCount != 0;   // the version check runs only then
    case DIALOG_SECTION_NOSPACE:
        // spaceCheck: more required than free, where an update also needs the room of the
        // earlier version's files, which no header records.
        return requiredKb > 0 || versionCount != 0;
    default:
        return true;
    }
}

void takeDefaultDirectory(InstallState* state) {
    // The header was checked before: defaultDir holds its NUL within the 80 bytes.
    memcpy(state->targetDir, state->header.defaultDir, INSTALL_DIR_SIZE);
}

void runDialogSequence(InstallState* state) {
    if (!decodeBlocks(state)) {
        return;
    }
    state->shown.requiredKb = state->header.requiredKb;
    DialogState current = DIALOG_WELCOME;
    while (current != DIALOG_END) {
        current = nextState(state, current);
    }
}
