// Writing the package's files into the current directory, with the progress list.
#pragma once

#include <stdint.h>

// True when the end record has been read; false when the user pressed Esc between two files, or
// when a file failed or the archive is damaged (then runFailure says which).
bool extractFiles(int16_t archiveHandle);
