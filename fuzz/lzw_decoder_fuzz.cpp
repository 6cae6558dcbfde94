// Arbitrary streams and counts into the LZW chunk decoder, through a real file, checked against
// the prefix-chain model: the same result, the same handle position and, on success, the same
// bytes; under ASan nothing is touched outside out[0, count).
//
// Input: count (2 bytes, little-endian), a mode byte, then the payload. Mode bits 0-1: bytes of
// padding before the stream in the file. Bit 2: the payload is data to encode first (count is
// then a bit to flip in the stream when bit 3 is set too), so long valid streams are explored.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/lzw.h"
#include "lzw_oracle.h"
#include "pack/lzw_encoder.h"
#include "platform/dos.h"
#include "platform/host/host_dos.h"
#include "temp_drive.h"

namespace {

void writeFile(const std::vector<uint8_t>& bytes) {
    std::string path = processDriveDir() + "/STREAM.BIN";
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr && errno == ENOENT) {
        // Something outside this process cleaned the temporary folder away; make it again.
        mkdir(processDriveDir().c_str(), 0700);
        file = fopen(path.c_str(), "wb");
    }
    if (file == nullptr || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        fprintf(stderr, "cannot write %s: %s\n", path.c_str(), strerror(errno));
        abort();
    }
    fclose(file);
}

}  // namespace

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
    writeFile(file);

    hostDosReset(processDriveDir().c_str());
    int16_t handle = dosOpenRead("STREAM.BIN");
    if (handle <= 0 || dosSeek(handle, (uint32_t)lead) != (int32_t)lead) {
        abort();
    }
    // Exactly count bytes, so that ASan sees any write past the end.
    uint8_t* out = (uint8_t*)malloc(count > 0 ? count : 1);
    uint16_t result = decodeLzwChunk(handle, out, count);
    int32_t handleAt = dosTell(handle);
    dosClose(handle);

    std::vector<uint8_t> expected(count > 0 ? count : 1);
    OracleResult model = oracleDecodeLzw(file.data(), file.size(), lead, expected.data(), count);
    if (result != model.result || handleAt != (int32_t)model.endPosition) {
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
