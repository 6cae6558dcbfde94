// Table-driven CRC-32, one byte per step.
#include "pack/pack_crc32.h"

#include <array>

namespace {

// Folds each byte into a reflected CRC-32 register through a 256-entry table, built on first use
// and then kept. The one-shot form is the continuing form started from 0.
std::array<uint32_t, 256> makeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t value = n;
        for (int round = 0; round < 8; ++round) {
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        table[n] = value;
    }
    return table;
}

}  // namespace

uint32_t packCrc32(const uint8_t* data, size_t size) {
    return packCrc32Continue(0, data, size);
}

uint32_t packCrc32Continue(uint32_t crc, const uint8_t* data, size_t size) {
    static const std::array<uint32_t, 256> table = makeTable();
    // Undoes the previous call's final complement; a crc of 0 becomes the all-ones start.
    uint32_t reg = ~crc;
    for (size_t i = 0; i < size; ++i) {
        reg = table[(reg ^ data[i]) & 0xFF] ^ (reg >> 8);
    }
    return ~reg;
}
