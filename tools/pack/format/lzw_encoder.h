// The conforming LZW encoder of the packing side: the greedy parse, generations of 3,840 codes,
// code widths by code number, codes packed least significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr unsigned LZW_GENERATION_CODES = 3840;

// Width in bits of the n-th code of a generation, n counted from 1 (9, 10, 11 or 12).
unsigned lzwCodeWidth(unsigned codeNumber);

// One stream for size bytes (the caller keeps a stream within what one decoder call produces).
std::vector<uint8_t> encodeLzw(const uint8_t* data, size_t size);

// The streams of size bytes cut into chunks of chunkSize bytes (the last one shorter), back to
// back as a compressed file stores them. The chunks are coded on several threads.
std::vector<uint8_t> encodeLzwChunks(const uint8_t* data, size_t size, size_t chunkSize = 16384);

// Packs an explicit code sequence with the width schedule, restarting it every 3,840 codes, so
// that tests can craft conforming and broken streams alike. The spare bits of the last byte are 0.
std::vector<uint8_t> packLzwCodes(const std::vector<uint16_t>& codes);
