// Little-endian access to archive bytes. Records are always decoded and encoded field by field
// through these helpers, never by laying a struct over the bytes.
#pragma once

#include <stdint.h>

inline uint16_t readLe16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}

inline uint32_t readLe32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

inline void writeLe16(uint8_t* p, uint16_t value) {
    p[0] = (uint8_t)(value & 0xFF);
    p[1] = (uint8_t)(value >> 8);
}

inline void writeLe32(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)(value & 0xFF);
    p[1] = (uint8_t)((value >> 8) & 0xFF);
    p[2] = (uint8_t)((value >> 16) & 0xFF);
    p[3] = (uint8_t)(value >> 24);
}

inline uint64_t readLe64(const uint8_t* p) {
    return (uint64_t)readLe32(p) | ((uint64_t)readLe32(p + 4) << 32);
}

inline void writeLe64(uint8_t* p, uint64_t value) {
    writeLe32(p, (uint32_t)value);
    writeLe32(p + 4, (uint32_t)(value >> 32));
}
