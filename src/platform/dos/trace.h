// Tracing of the DOS calls whose effect an emulator may not keep or the host cannot know: DOSBox
// accepts a file's date and time and drops them, so the test build writes the files it creates
// and the date words it sets to a trace that the tests check, and the free space it was told,
// which the host run is then given. The program's device traces nothing.
#pragma once

#include <stdint.h>

void traceCreate(const char* name);
void traceFileTime(uint16_t time, uint16_t date);
void traceReplace(const char* from, const char* to);
void traceDiskFree(uint16_t availableClusters, uint16_t sectorsPerCluster, uint16_t bytesPerSector);
