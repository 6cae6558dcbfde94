// The product's fault layer (platform/host/host_faults.h): every call goes through and the file
// system's figures stand. The tests link host_faults.cpp in its place.
#include "platform/host/host_faults.h"

bool hostCallFails(int) {
    return false;
}

int64_t hostWriteAllowance(int64_t wanted) {
    return wanted;
}

void hostNoteWritten(int64_t) {}

bool hostDiskFreeOverride(uint16_t*, uint16_t*, uint16_t*) {
    return false;
}

void hostResetFaults() {}
