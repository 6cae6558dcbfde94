// Arbitrary streams and counts into the LZW chunk decoder, read from memory, checked against the
// prefix-chain model: the same result, the same end of the stream and, on success, the same
// bytes; under ASan nothing is touched outside out[0, count).
//
// Input: count (2 bytes, little-endian), a mode byte, then the payload. Mode bits 0-1: bytes of
// padding before the stream. Bit 2: the payload is data to encode first (count is then a bit to
// flip in the stream when bit 3 is set too), so long valid streams are explored.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "archive/archive_source.h"
#include "archive/lzw.h"
#include "lzw_oracle.h"
#include "pack/format/lzw_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    uint16_t count = (uint16_t)(data[0] | (data[1] << 8));
    uint8_t mode = data[2];
    const uint8_t* payload = data + 3;
    size_t payloadSize = size - 3;

    size_t lead = mode & 3;
    std::vector<uint8_t> file(lead, 0xEE);
    bool encoded = (mode & 4) != 0;
    bool flipped = false;
    bool fits = true;   // an encoded stream within the 65,535 bytes one call reads
    if (encoded) {
        if (payloadSize > 65535) {
            return 0;
        }
        std::vector<uint8_t> stream = encodeLzw(payload, payloadSize);
        if ((mode & 8) != 0 && !stream.empty()) {
            stream[(count / 8) % stream.size()] ^= (uint8_t)(1 << (count % 8));
            flipped = true;
        }
        count = (uint16_t)payloadSize;
        fits = stream.size() <= 65535;
        file.insert(file.end(), stream.begin(), stream.end());
    } else {
        file.insert(file.end(), payload, payload + payloadSize);
    }

    MemorySource memory;
    openMemorySource(&memory, file.data(), (uint32_t)file.size());
    ArchiveCursor cursor;
    startArchiveCursor(&cursor, &memory.source, (uint32_t)lead);
    // Exactly count bytes, so that ASan sees any write past the end.
    uint8_t* out = (uint8_t*)malloc(count > 0 ? count : 1);
    uint16_t result = decodeLzwChunk(&cursor, out, count);

    std::vector<uint8_t> expected(count > 0 ? count : 1);
    OracleResult model = oracleDecodeLzw(file.data(), file.size(), lead, expected.data(), count);
    if (result != model.result || cursor.offset != model.endPosition) {
        abort();
    }
    if ((result == LZW_FAILED) != (cursor.fault.kind != ARCHIVE_SOUND)) {
        abort();
    }
    if (result == LZW_FAILED && (cursor.fault.offset < lead || cursor.fault.offset > file.size())) {
        abort();
    }
    if (result != LZW_FAILED && memcmp(out, expected.data(), count) != 0) {
        abort();
    }
    if (encoded && !flipped && fits && (result != count || memcmp(out, payload, count) != 0)) {
        abort();
    }
    free(out);
    return 0;
}
