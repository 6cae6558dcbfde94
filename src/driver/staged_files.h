// The installer's own temporary files: created under fresh names, and for an update held until
// every new file is complete, then put in place in one final step that undoes itself on failure.
#pragma once

#include <stdint.h>

#include "archive/file_record.h"
#include "platform/far_memory.h"

// A file whose complete data waits under a temporary name for the final step. Held in the
// staging block as STAGED_FILE_SIZE bytes: the name, the two numbers (little-endian), the flags.
struct StagedFile {
    char name[FILE_NAME_SIZE];   // the name it takes, NUL-terminated
    uint16_t temp;               // number of the temporary file holding its data
    uint16_t kept;               // number of the temporary name its earlier file takes meanwhile
    bool hadEarlier;             // an earlier file of the name went to `kept`
    bool placed;                 // the final step gave it its name
    bool keeps;                  // `kept` is reserved: its name was held when the step began
};

enum : uint16_t {
    STAGED_FILE_SIZE = FILE_NAME_SIZE + 2 + 2 + 1,
    // Taken names skipped in a row before a temporary file counts as impossible to create: that
    // many are left only by runs that ended without cleaning up (a kill, a power cut).
    TEMP_TRIES = 256,
};

// The files of one run, in archive order; a name given twice keeps the later data. Only an
// update stages its files: its block is reserved when the copying starts, as large as DOS gives
// (up to 3,640 files), and given back after the final step.
struct StagedFiles {
    FarBlock block;
    uint16_t capacity;   // files the block holds
    uint16_t count;
    uint16_t nextTemp;   // the number tried first for the next temporary file
    char failedName[FILE_NAME_SIZE];   // the name the final step could not give its file
};

// With staging false no block is reserved: the files only get their temporary names here.
void startStagedFiles(StagedFiles* files, bool staging);

// Creates a temporary file that no one else has written: the first number from nextTemp on whose
// name is free (create-new), at most TEMP_TRIES of them. The handle (open for writing, its number
// in *number), or negative.
[[nodiscard]] int16_t createOwnTemp(StagedFiles* files, uint16_t* number);

// Removes the temporary file of this number, whatever it holds: nothing depends on it any more.
void deleteOwnTemp(uint16_t number);

// Adds the complete temporary file `temp` for `name`; a temporary file staged for the name before
// is removed. False when the block has no room for it (the caller removes `temp`).
[[nodiscard]] bool stageFile(StagedFiles* files, const char* name, uint16_t temp);

// Removes every staged temporary file and forgets them: nothing outside them was changed.
void discardStagedFiles(StagedFiles* files);

// Undoes a final step that was interrupted (its journal is in the current directory), so that
// the directory holds the earlier version again; nothing when there is no journal.
void recoverInterruptedUpdate();

// The final step: every staged file takes its name, the earlier files of those names going only
// when all have. True when done; otherwise files->failedName holds the name that could not take
// its file, after every name already taken got its earlier file back and every temporary file
// was removed.
[[nodiscard]] bool commitStagedFiles(StagedFiles* files);
