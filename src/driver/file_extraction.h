// Writing the package's files into the current directory, with the progress list.
#pragma once

#include <stdint.h>

#include "archive/archive_source.h"
#include "archive/checksum_block.h"
#include "driver/run_state.h"

// How the files take their names: each as soon as it is complete (a new installation: what is
// written stays when a later file fails or Esc stops the copying), or all in one final step after
// the end record (an update: until then the earlier version stays as it was, so that a failed or
// stopped update can be run again).
enum : int16_t {
    EXTRACT_EACH_FILE = 0,
    EXTRACT_ALL_AT_ONCE = 1,
};

// True when the end record has been read; false when the user pressed Esc between two files, or
// when a file failed or the archive is damaged (then that is noted in *failure).
// The walk starts at the cursor, on the first FileRecord. With a checksum block (present or
// damaged) every file is checked before it replaces anything; null or an absent block: none is.
// mode: EXTRACT_EACH_FILE or EXTRACT_ALL_AT_ONCE.
bool extractFiles(ArchiveCursor* archive, RunFailure* failure,
                  const ChecksumBlock* checksums = nullptr, int16_t mode = EXTRACT_EACH_FILE);
