// Table-driven CRC-32 (reflected polynomial 0xEDB88320) of buffers.
#include "target_dir/crc32.h"


static uint32_t crcTable[256];
static bool crcTableReady = false;

// Entry n is n put through eight rounds of shift right, XOR with the polynomial when the bit
// shifted out was 1.
static void buildCrcTable() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t value = n;
        for (int round = 0; round < 8; ++round) {
            value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        crcTable[n] = value;
    }
    crcTableReady = true;
}

uint32_t crc32Update(uint32_t reg, const uint8_t* buffer, uint32_t count) {
    if (!crcTableReady) {
        buildCrcTable();
    }
    for (uint32_t i = 0; i < count; ++i) {
        reg = crcTable[(reg ^ buffer[i]) & 0xFF] ^ (reg >> 8);
    }
    return reg;
}

uint32_t crc32Of(const uint8_t* data, uint32_t size) {
    return ~crc32Update(0xFFFFFFFFu, data, size);
}
