// ELF32 and ELF64 little-endian headers, read field by field.
#include "pack/elf_end.h"

#include <algorithm>
#include <cstring>

namespace {

uint64_t readLe(const uint8_t* p, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        value |= (uint64_t)p[i] << (8 * i);
    }
    return value;
}

enum : uint32_t {
    ELF_SECTION_NOBITS = 8,   // occupies no bytes of the file (.bss)
};

}  // namespace

bool isElfFile(const uint8_t* bytes, size_t size) {
    return size >= 4 && std::memcmp(bytes, "\x7F" "ELF", 4) == 0;
}

bool elfImageEnd(const uint8_t* bytes, size_t size, uint64_t* end, std::string* why) {
    if (!isElfFile(bytes, size) || size < 52) {
        *why = "not an ELF program";
        return false;
    }
    bool wide = bytes[4] == 2;
    if ((bytes[4] != 1 && bytes[4] != 2) || bytes[5] != 1) {
        *why = "not a little-endian ELF program";
        return false;
    }
    unsigned headerSize = wide ? 64 : 52;
    unsigned word = wide ? 8 : 4;
    if (size < headerSize) {
        *why = "ELF header cut short";
        return false;
    }
    uint64_t phoff = readLe(bytes + (wide ? 0x20 : 0x1C), word);
    uint64_t shoff = readLe(bytes + (wide ? 0x28 : 0x20), word);
    uint64_t phentsize = readLe(bytes + (wide ? 0x36 : 0x2A), 2);
    uint64_t phnum = readLe(bytes + (wide ? 0x38 : 0x2C), 2);
    uint64_t shentsize = readLe(bytes + (wide ? 0x3A : 0x2E), 2);
    uint64_t shnum = readLe(bytes + (wide ? 0x3C : 0x30), 2);
    uint64_t result = headerSize;
    auto within = [&](uint64_t offset, uint64_t length) {
        return offset <= size && length <= size - offset;
    };
    if (phnum > 0) {
        if (phentsize < (wide ? 0x28u : 0x18u) || !within(phoff, phnum * phentsize)) {
            *why = "ELF program header table outside the file";
            return false;
        }
        result = std::max(result, phoff + phnum * phentsize);
        for (uint64_t i = 0; i < phnum; ++i) {
            const uint8_t* ph = bytes + phoff + i * phentsize;
            uint64_t offset = readLe(ph + (wide ? 0x08 : 0x04), word);
            uint64_t fileSize = readLe(ph + (wide ? 0x20 : 0x10), word);
            if (fileSize > 0) {
                if (!within(offset, fileSize)) {
                    *why = "ELF segment outside the file";
                    return false;
                }
                result = std::max(result, offset + fileSize);
            }
        }
    }
    if (shnum > 0) {
        if (shentsize < (wide ? 0x40u : 0x28u) || !within(shoff, shnum * shentsize)) {
            *why = "ELF section header table outside the file";
            return false;
        }
        result = std::max(result, shoff + shnum * shentsize);
        for (uint64_t i = 0; i < shnum; ++i) {
            const uint8_t* sh = bytes + shoff + i * shentsize;
            uint32_t type = (uint32_t)readLe(sh + 4, 4);
            uint64_t offset = readLe(sh + (wide ? 0x18 : 0x10), word);
            uint64_t length = readLe(sh + (wide ? 0x20 : 0x14), word);
            if (type == ELF_SECTION_NOBITS || length == 0) {
                continue;
            }
            if (!within(offset, length)) {
                *why = "ELF section outside the file";
                return false;
            }
            result = std::max(result, offset + length);
        }
    }
    *end = result;
    return true;
}
