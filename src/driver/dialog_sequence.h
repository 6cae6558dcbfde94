// The installation itself: the dialog screens from "welcome" to the configuration prompt.
#pragma once

#include "driver/run_state.h"

// The sections the sequence shows, in the order in which they can appear.
enum : int {
    DIALOG_SECTION_WELCOME,
    DIALOG_SECTION_DIR,
    DIALOG_SECTION_NODIR,
    DIALOG_SECTION_REV,
    DIALOG_SECTION_NOREV,
    DIALOG_SECTION_NOSPACE,
    DIALOG_SECTION_COPYINFO,
    DIALOG_SECTION_INSTALLING,
    DIALOG_SECTION_DONE,
    DIALOG_SECTION_CONFIG,
    DIALOG_SECTION_COUNT,
};
extern const char* const DIALOG_SECTION_NAMES[DIALOG_SECTION_COUNT];

void runDialogSequence(InstallState* state);

// Whether a run of a package with this header's version count and required space can come to
// the section's screen: "rev" and "norev" only in an update, "nospace" only when the package
// needs space or is an update (which also needs the room of the earlier version's files; no drive
// has less than none free); every other screen in every run that goes on.
bool sectionCanShow(int section, int16_t versionCount, int16_t requiredKb);

// The directory text as the prompt first shows it: the header's default directory. The sequence
// takes it when the welcome screen is left.
void takeDefaultDirectory(InstallState* state);

// Decodes the message block and, for an update package, the version block, from the handle that
// stands at the message block; the handle then stands at the first FileRecord. False when the run
// must end at once; a damaged archive, or memory the system cannot give, is noted in
// state->failure.
bool decodeBlocks(InstallState* state);
