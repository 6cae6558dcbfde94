// The file handles of the POSIX DOS services: small positive numbers over host descriptors.
#pragma once

#include <stdint.h>

// Takes over fd as a new handle whose offset 0 is byte `base` of the file (0 for a plain file; the
// first byte of the appended DOS image for the installer's own file). -1 when no handle is free,
// in which case fd is closed.
int16_t hostAddHandle(int fd, int64_t base);

// Closes every open handle without setting pending file times.
void hostCloseAllHandles();

// Removes the temporary file of dosCreateTemp that is not yet renamed or removed, if any. Only
// async-signal-safe calls: the terminal device's signal handler calls it.
void hostRemovePendingTemp();
// Lets go of that file without removing it (hostDosReset does this).
void hostForgetPendingTemp();
