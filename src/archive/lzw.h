// The LZW chunk decoder: one stream of the archive (message block, version block or one chunk of
// a compressed file) into bytes.
#pragma once

#include <stdint.h>

enum : uint16_t {
    LZW_FAILED = 0xFFFF,
    LZW_CHUNK_SIZE = 16384,
};

// Decodes the stream at the handle's position into out[0, count). Returns count, or LZW_FAILED
// when the dictionary cannot be obtained (nothing read, handle unmoved) or the stream breaks the
// format (nothing written outside out[0, count)). After success the handle stands on the byte
// after the stream's last code.
[[nodiscard]] uint16_t decodeLzwChunk(int16_t handle, uint8_t* out, uint16_t count);
