// CRC-32 of a file, as the update check compares it with the version table's.
#pragma once

#include <stdint.h>

// CRC-32 (target/crc32.h) of the whole file, read in pieces through buffer[0, bufferSize); 0 when
// it cannot be opened.
uint32_t fileCrc32(const char* name, uint8_t* buffer, uint16_t bufferSize);
