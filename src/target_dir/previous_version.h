// The update check: does the current directory hold one of the earlier versions that the
// version table accepts?
#pragma once

#include <stdint.h>

#include "platform/far_memory.h"

// Scans the count records of the table's block (22 bytes each). True when a version group matched; leaves the
// label of the last group reached in label, NUL-terminated (it needs 13 bytes). The files' CRC-32
// is read through buffer[0, bufferSize).
// When matchedKb is not null it receives the matched group's files' sizes, each rounded up to
// whole KB (0 without a match).
bool findPreviousVersion(const FarBlock* table, int16_t count, char* label, uint8_t* buffer,
                         uint16_t bufferSize, int32_t* matchedKb = nullptr);
