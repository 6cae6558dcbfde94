// CRC-32 of a buffer for the packing tool (reflected polynomial 0xEDB88320, register starting at
// all ones, final complement), as the installer's previous-version scan computes it of a file.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t packCrc32(const uint8_t* data, size_t size);
