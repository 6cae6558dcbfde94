// CRC-32 of a buffer for the packing tool (reflected polynomial 0xEDB88320, register starting at
// all ones, final complement), as the installer's previous-version scan computes it of a file.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t packCrc32(const uint8_t* data, size_t size);

// The CRC-32 of what crc was computed over followed by data (0 for nothing yet), so that a file
// can be summed a piece at a time.
uint32_t packCrc32Continue(uint32_t crc, const uint8_t* data, size_t size);
