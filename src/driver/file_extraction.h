// Writing the package's files into the current directory, with the progress list.
#pragma once

#include <stdint.h>

#include "archive/archive_source.h"
#include "archive/checksum_block.h"

// True when the end record has been read; false when the user pressed Esc between two files, or
// when a file failed or the archive is damaged (then runFailure says which).
// The walk starts at the cursor, on the first FileRecord. With a checksum block (present or
// damaged) every file is checked before it replaces anything; null or an absent block: none is.
bool extractFiles(ArchiveCursor* archive, const ChecksumBlock* checksums = nullptr);
