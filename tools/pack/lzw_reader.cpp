// A checking reader of the installer's LZW stream format.
//
// Codes are 9 to 12 bits, packed least significant bit first, in generations of 3,840 codes that
// each start with only the 256 literals. Code n of a generation (n from 2) defines entry 254 + n:
// the previous code's string followed by the first byte of this code's string. So code n may be a
// literal, an entry already defined (256 to 253 + n), or exactly 254 + n, the entry it defines
// itself; code 1 must be a literal. The width grows when the next free entry reaches one below
// 2^width. The stream ends with the code whose string ends on the last byte asked for; its length
// is its bit count rounded up to a byte, and it may occupy and produce at most 65,535 bytes.
#include "pack/lzw_reader.h"

#include <array>
#include <vector>

namespace {

struct Entry {
    int16_t prefix;
    uint8_t suffix;
    uint16_t length;
};

std::string describe(const char* what, unsigned code) {
    return std::string(what) + " (code " + std::to_string(code) + ")";
}

}  // namespace

LzwReadResult readLzwStream(const uint8_t* data, size_t available, uint32_t count, uint8_t* out) {
    LzwReadResult result;
    if (count > LZW_STREAM_MAX_BYTES) {
        result.fault = "stream asked to produce more than 65535 bytes";
        return result;
    }
    static thread_local std::array<Entry, 4096> dictionary;
    static thread_local std::vector<uint8_t> scratch;
    if (out == nullptr) {
        scratch.resize(count);
        out = scratch.data();
    }
    for (unsigned i = 0; i < 256; ++i) {
        dictionary[i] = Entry{-1, (uint8_t)i, 1};
    }
    uint64_t bitPos = 0;
    uint64_t availableBits = (uint64_t)available * 8;
    unsigned codeWidth = 9;
    unsigned codeLimit = 512;
    unsigned nextFree = 256;
    int prevCode = -1;
    uint8_t lastChar = 0;
    uint32_t outCount = 0;
    while (outCount < count) {
        size_t codeOffset = (size_t)(bitPos / 8);
        if (bitPos + codeWidth > availableBits) {
            result.faultOffset = codeOffset;
            result.fault = "stream cut short";
            return result;
        }
        if ((bitPos + codeWidth + 7) / 8 > LZW_STREAM_MAX_BYTES) {
            result.faultOffset = codeOffset;
            result.fault = "stream occupies more than 65535 bytes";
            return result;
        }
        // Gather the code's bits from at most three bytes, none beyond the buffer.
        uint32_t window = 0;
        for (unsigned i = 0; i < 3 && codeOffset + i < available; ++i) {
            window |= (uint32_t)data[codeOffset + i] << (8 * i);
        }
        unsigned code = (window >> (bitPos % 8)) & (codeLimit - 1);
        bitPos += codeWidth;

        if (prevCode < 0 && code >= 256) {
            result.faultOffset = codeOffset;
            result.fault = describe("first code of a generation is not a literal", code);
            return result;
        }
        if (code > nextFree) {
            result.faultOffset = codeOffset;
            result.fault = describe("code names an entry not yet defined", code);
            return result;
        }
        unsigned named = code < nextFree ? code : (unsigned)prevCode;
        uint32_t length = dictionary[named].length + (code < nextFree ? 0u : 1u);
        if (length > count - outCount) {
            result.faultOffset = codeOffset;
            result.fault = describe("last string runs past the bytes asked for", code);
            return result;
        }
        // Write the named string from its end back along the prefix chain.
        uint32_t at = outCount + dictionary[named].length;
        for (int e = (int)named; e >= 0; e = dictionary[e].prefix) {
            out[--at] = dictionary[e].suffix;
            lastChar = dictionary[e].suffix;
        }
        if (code >= nextFree) {
            out[outCount + length - 1] = lastChar;
        }
        outCount += length;

        if (prevCode >= 0) {
            dictionary[nextFree] = Entry{(int16_t)prevCode, lastChar,
                                         (uint16_t)(dictionary[prevCode].length + 1)};
            ++nextFree;
            if (nextFree >= codeLimit - 1) {
                ++codeWidth;
                codeLimit *= 2;
                if (codeLimit > 4096) {
                    nextFree = 256;
                    codeLimit = 512;
                    codeWidth = 9;
                    prevCode = -1;
                    continue;
                }
            }
        }
        prevCode = (int)code;
    }
    result.sound = true;
    result.length = (size_t)((bitPos + 7) / 8);
    return result;
}
