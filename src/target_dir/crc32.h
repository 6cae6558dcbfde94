// CRC-32 (reflected polynomial 0xEDB88320, register starting at all ones, final complement).
#pragma once

#include <stdint.h>

// The register after count bytes; applies neither the initial value nor the final complement.
uint32_t crc32Update(uint32_t reg, const uint8_t* buffer, uint32_t count);

// CRC-32 of size bytes in memory: what the packing tool records for a file that the scan of an
// update package then finds by its checksum.
uint32_t crc32Of(const uint8_t* data, uint32_t size);

