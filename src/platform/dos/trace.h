// Tracing of the DOS calls whose effect an emulator may not keep: DOSBox accepts a file's date
// and time and drops them, so the test build writes the files it creates and the date words it
// sets to a trace that the tests check. The program's device traces nothing.
#pragma once

#include <stdint.h>

void traceCreate(const char* name);
void traceFileTime(uint16_t time, uint16_t date);
