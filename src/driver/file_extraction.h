// Writing the package's files into the current directory, with the progress list.
#pragma once

#include <stdint.h>

#include "archive/archive_source.h"

// True when the end record has been read; false when the user pressed Esc between two files, or
// when a file failed or the archive is damaged (then runFailure says which).
// The walk starts at the cursor, on the first FileRecord.
bool extractFiles(ArchiveCursor* archive);
