// A plain model of the LZW stream format for tests and fuzzing: the prefix-chain decoder, over the
// bytes of a whole file in memory, with the same refusals as the installer's decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct OracleResult {
    uint16_t result;     // count, or 0xFFFF for a refused stream
    size_t endPosition;  // where the handle stands afterwards: after the stream, or at its start
};

// Decodes the stream that starts at file[start] into out[0, count), writing each string from its
// end back along the prefix links.
inline OracleResult oracleDecodeLzw(const uint8_t* file, size_t fileSize, size_t start,
                                    uint8_t* out, uint16_t count) {
    struct Entry {
        int16_t prefix;
        uint16_t suffix;
        uint16_t length;
    };
    std::vector<Entry> dictionary(4096);
    for (int i = 0; i < 256; ++i) {
        dictionary[i] = {-1, (uint16_t)i, 1};
    }
    const OracleResult refused{0xFFFF, start};
    size_t available = fileSize > start ? fileSize - start : 0;
    size_t bitPos = 0;
    unsigned codeNumber = 0;  // in the generation, from 1
    int nextFree = 256;
    int prevCode = -1;
    uint8_t lastChar = 0;
    size_t outCount = 0;

    while (outCount < count) {
        ++codeNumber;
        unsigned width = codeNumber <= 256 ? 9 : codeNumber <= 768 ? 10 : codeNumber <= 1792 ? 11 : 12;
        if ((bitPos + width - 1) / 8 >= available) {
            return refused;
        }
        // The code's bits, least significant first, from the bytes that hold them.
        uint32_t bits = 0;
        size_t first = bitPos / 8;
        for (size_t i = 0; first + i <= (bitPos + width - 1) / 8; ++i) {
            bits |= (uint32_t)file[start + first + i] << (8 * i);
        }
        unsigned code = (bits >> (bitPos % 8)) & ((1u << width) - 1);
        bitPos += width;

        int entry;
        bool selfDefined = false;
        if ((int)code < nextFree) {
            entry = (int)code;
        } else if ((int)code == nextFree && prevCode >= 0) {
            entry = prevCode;
            selfDefined = true;
        } else {
            return refused;
        }
        size_t length = dictionary[entry].length + (selfDefined ? 1 : 0);
        if (length > count - outCount) {
            return refused;
        }
        size_t end = outCount + dictionary[entry].length;
        for (int e = entry; e >= 0; e = dictionary[e].prefix) {
            out[--end] = (uint8_t)dictionary[e].suffix;
            lastChar = (uint8_t)dictionary[e].suffix;
        }
        outCount += dictionary[entry].length;
        if (selfDefined) {
            out[outCount++] = lastChar;
        }

        if (prevCode >= 0) {
            dictionary[nextFree] = {(int16_t)prevCode, lastChar,
                                    (uint16_t)(dictionary[prevCode].length + 1)};
            ++nextFree;
        }
        prevCode = (int)code;
        if (codeNumber == 3840) {
            codeNumber = 0;
            nextFree = 256;
            prevCode = -1;
        }
    }
    size_t streamLength = (bitPos + 7) / 8;
    if (streamLength >= 65536) {
        return refused;
    }
    return {count, start + streamLength};
}
