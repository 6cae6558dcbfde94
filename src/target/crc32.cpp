// Table-driven CRC-32 (reflected polynomial 0xEDB88320) of buffers and of whole files.
#include "target/crc32.h"

#include "platform/dos.h"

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

uint32_t crc32Update(uint32_t reg, const uint8_t* buffer, uint16_t count) {
    if (!crcTableReady) {
        buildCrcTable();
    }
    for (uint16_t i = 0; i < count; ++i) {
        reg = crcTable[(reg ^ buffer[i]) & 0xFF] ^ (reg >> 8);
    }
    return reg;
}

uint32_t fileCrc32(const char* name, uint8_t* buffer, uint16_t bufferSize) {
    uint32_t reg = 0xFFFFFFFFu;
    int16_t handle = dosOpenRead(name);
    if (handle < 0) {
        return 0;
    }
    // A read error ends the reading like the end of the file: the checksum covers what was read.
    for (;;) {
        int16_t got = dosRead(handle, buffer, bufferSize);
        if (got <= 0) {
            break;
        }
        reg = crc32Update(reg, buffer, (uint16_t)got);
    }
    (void)dosClose(handle);   // opened for reading only: nothing to lose
    return ~reg;
}
