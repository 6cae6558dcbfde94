// Greedy LZW encoding into the installer's stream format.
#include "pack/lzw_encoder.h"

#include <array>

namespace {

// Collects codes least significant bit first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint64_t pending = 0;
    unsigned pendingBits = 0;

    void put(uint32_t code, unsigned width) {
        pending |= (uint64_t)code << pendingBits;
        pendingBits += width;
        while (pendingBits >= 8) {
            bytes.push_back((uint8_t)(pending & 0xFF));
            pending >>= 8;
            pendingBits -= 8;
        }
    }

    void finish() {
        if (pendingBits > 0) {
            bytes.push_back((uint8_t)(pending & 0xFF));
        }
        pending = 0;
        pendingBits = 0;
    }
};

// The dictionary of one generation as an open-addressing table from (prefix code, next byte) to
// code. A generation stamp per slot makes starting a generation cost nothing.
struct Dictionary {
    static constexpr unsigned SLOTS = 8192;   // twice the largest number of entries
    std::array<uint32_t, SLOTS> keys{};
    std::array<uint16_t, SLOTS> codes{};
    std::array<uint32_t, SLOTS> stamps{};
    uint32_t generation = 0;

    static unsigned slotOf(uint32_t key) {
        return (unsigned)((key * 2654435761u) >> 19) & (SLOTS - 1);
    }

    void clear() {
        ++generation;
    }

    int find(uint16_t prefix, uint8_t byte) const {
        uint32_t key = ((uint32_t)prefix << 8) | byte;
        for (unsigned slot = slotOf(key);; slot = (slot + 1) & (SLOTS - 1)) {
            if (stamps[slot] != generation) {
                return -1;
            }
            if (keys[slot] == key) {
                return codes[slot];
            }
        }
    }

    void add(uint16_t prefix, uint8_t byte, uint16_t code) {
        uint32_t key = ((uint32_t)prefix << 8) | byte;
        unsigned slot = slotOf(key);
        while (stamps[slot] == generation) {
            slot = (slot + 1) & (SLOTS - 1);
        }
        stamps[slot] = generation;
        keys[slot] = key;
        codes[slot] = code;
    }
};

}  // namespace

unsigned lzwCodeWidth(unsigned codeNumber) {
    if (codeNumber <= 256) {
        return 9;
    }
    if (codeNumber <= 768) {
        return 10;
    }
    if (codeNumber <= 1792) {
        return 11;
    }
    return 12;
}

std::vector<uint8_t> encodeLzw(const uint8_t* data, size_t size) {
    BitWriter out;
    out.bytes.reserve(size + size / 2 + 8);
    static thread_local Dictionary dictionary;   // one per thread: build codes chunks in parallel
    size_t pos = 0;
    while (pos < size) {
        dictionary.clear();
        uint16_t nextIndex = 256;
        unsigned codeNumber = 0;
        while (pos < size) {
            // Longest string in the dictionary at pos: extend while (code, next byte) is known.
            uint16_t code = data[pos++];
            while (pos < size) {
                int longer = dictionary.find(code, data[pos]);
                if (longer < 0) {
                    break;
                }
                code = (uint16_t)longer;
                ++pos;
            }
            ++codeNumber;
            out.put(code, lzwCodeWidth(codeNumber));
            if (codeNumber == LZW_GENERATION_CODES) {
                break;   // the next code opens a new generation; this one defines nothing more
            }
            if (pos < size) {
                dictionary.add(code, data[pos], nextIndex++);
            }
        }
    }
    out.finish();
    return std::move(out.bytes);
}

std::vector<uint8_t> packLzwCodes(const std::vector<uint16_t>& codes) {
    BitWriter out;
    for (size_t i = 0; i < codes.size(); ++i) {
        unsigned width = lzwCodeWidth((unsigned)(i % LZW_GENERATION_CODES) + 1);
        out.put(codes[i] & ((1u << width) - 1), width);
    }
    out.finish();
    return std::move(out.bytes);
}
