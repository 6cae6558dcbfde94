// The fault layer under the POSIX DOS services, chosen at link time as the device is: the
// product links no_faults.cpp, where every call goes through; the tests, benchmarks and fuzz
// targets link host_faults.cpp, which refuses the n-th call of an operation, writes short as on a
// full disk, and makes up free-space figures (the controls are in host_dos.h).
#pragma once

#include <stdint.h>

// Counts one call of op (a HOST_OP_ value); true when this call is the one to fail.
bool hostCallFails(int op);

// How many of `wanted` bytes the next write may still write under hostShortWriteAfter.
int64_t hostWriteAllowance(int64_t wanted);
// Charges written bytes against the hostShortWriteAfter allowance.
void hostNoteWritten(int64_t bytes);

// The figures of hostSetDiskFree, when they are set.
bool hostDiskFreeOverride(uint16_t* clusters, uint16_t* sectorsPerCluster,
                          uint16_t* bytesPerSector);

// Cancels every refused call and the short-write limit (hostDosReset does this).
void hostResetFaults();
