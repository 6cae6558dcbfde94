// Placeholder until the POSIX services land.
#include "platform/host/host_dos.h"

void hostDosReset(const char*) {}
void hostSetSelfPath(const char*) {}
const char* hostCurrentDir() { return ""; }
void hostFailCall(int, int) {}
void hostShortWriteAfter(int64_t) {}
void hostSetDiskFree(int32_t, uint16_t, uint16_t) {}
