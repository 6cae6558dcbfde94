// The LZW chunk decoder: one stream of the archive (message block, version block or one chunk of
// a compressed file) into bytes.
#pragma once

#include <stdint.h>

#include "archive/archive_source.h"
#include "platform/far_memory.h"

enum : uint16_t {
    LZW_FAILED = 0xFFFF,
    LZW_CHUNK_SIZE = 16384,
};

enum : uint32_t {
    LZW_STREAM_MAX_BYTES = 65535,   // the most bytes one stream may occupy
};

// Decodes the stream at cursor->offset into out[0, count). Returns count and moves the cursor to
// the byte after the stream's last code (a partly used last byte belongs to the stream); or
// returns LZW_FAILED, leaves the cursor's offset and notes the fault of a stream that breaks the
// format. Nothing is ever written outside out[0, count). On DOS out starts on a 16-byte boundary
// (platform/far_memory.h).
[[nodiscard]] uint16_t decodeLzwChunk(ArchiveCursor* cursor, uint8_t* out, uint16_t count);
// The same into the block's bytes [0, count), count at most the block's size.
[[nodiscard]] uint16_t decodeLzwToBlock(ArchiveCursor* cursor, const FarBlock* out,
                                        uint16_t count);
