// Placeholder until the checksum lands.
#include "target/crc32.h"

uint32_t crc32Update(uint32_t reg, const uint8_t*, uint16_t) {
    return reg;
}

uint32_t fileCrc32(const char*) {
    return 0;
}
