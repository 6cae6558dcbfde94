// The packing tool's own reader of one LZW stream over an in-memory buffer. Unlike the installer's
// decoder it tests every rule of the stream format, so that a broken stream is named with the
// offset of the code that breaks it, and it tells where a sound stream ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum : uint32_t {
    LZW_STREAM_MAX_BYTES = 65535,   // bytes one stream may produce and occupy
};

struct LzwReadResult {
    bool sound = false;       // the stream conforms and produced exactly the bytes asked for
    size_t length = 0;        // bytes occupied (bits rounded up to a byte); valid when sound
    size_t faultOffset = 0;   // stream offset of the byte holding the offending code's first bit
    std::string fault;        // what breaks the format; empty when sound
};

// Reads the stream at data[0, available) that must produce count bytes into out (room for count
// bytes; may be null to decode without keeping the bytes). Never reads beyond available bytes or
// writes beyond out[count).
LzwReadResult readLzwStream(const uint8_t* data, size_t available, uint32_t count, uint8_t* out);
