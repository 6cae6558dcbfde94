// CRC-32 (reflected polynomial 0xEDB88320, register starting at all ones, final complement).
#pragma once

#include <stdint.h>

// The register after count bytes; applies neither the initial value nor the final complement.
uint32_t crc32Update(uint32_t reg, const uint8_t* buffer, uint16_t count);

// CRC-32 of the whole file, read in pieces through buffer[0, bufferSize); 0 when it cannot be
// opened.
uint32_t fileCrc32(const char* name, uint8_t* buffer, uint16_t bufferSize);
