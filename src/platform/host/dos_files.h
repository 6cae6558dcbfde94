// The file handles of the POSIX DOS services: small positive numbers over host descriptors.
#pragma once

#include <stdint.h>

// Takes over fd as a new handle whose offset 0 is byte `base` of the file (0 for a plain file; the
// first byte of the appended DOS image for the installer's own file). -1 when no handle is free,
// in which case fd is closed.
[[nodiscard]] int16_t hostAddHandle(int fd, int64_t base);

// Creates name as a new file, open for reading and writing; -1 when any entry holds the name
// already (matched case-insensitively) or it cannot be created.
[[nodiscard]] int16_t hostCreateNew(const char* name);

// Closes every open handle without setting pending file times.
void hostCloseAllHandles();

// Removes the temporary files of dosCreateTemp that are not yet renamed or removed. Only
// async-signal-safe calls: the terminal device's signal handler calls it.
void hostRemovePendingTemp();
// Lets go of those files without removing them (hostDosReset does this).
void hostForgetPendingTemp();
