// ELF headers of either class and byte order, read field by field from a buffer. The rules are
// the host installer's own (it measures /proc/self/exe the same way), so that both agree on
// where the DOS image begins: the ELF header, the program and section header tables, the
// sections that take file space (not SHT_NULL or SHT_NOBITS) and the segments' file parts
// (not PT_NULL); very large counts come from section 0.
#include "pack/elf_end.h"

#include <cstring>

namespace {

enum : uint32_t {
    SECTION_NULL = 0,
    SECTION_NOBITS = 8,
    SEGMENT_NULL = 0,
    EXTENDED_COUNT = 0xFFFF,   // e_phnum of a file whose segment count is in section 0's sh_info
};

// Field offsets and record sizes of the two ELF classes.
struct ElfLayout {
    uint32_t headerSize;
    uint32_t phoff, shoff, ehsize, phentsize, phnum, shentsize, shnum;
    uint32_t wordSize;
    uint32_t shdrSize, shType, shOffset, shSize, shInfo;
    uint32_t phdrSize, phType, phOffset, phFilesz;
};

const ElfLayout ELF32 = {52, 28, 32, 40, 42, 44, 46, 48, 4, 40, 4, 16, 20, 28, 32, 0, 4, 16};
const ElfLayout ELF64 = {64, 32, 40, 52, 54, 56, 58, 60, 8, 64, 4, 24, 32, 44, 56, 0, 8, 32};

struct Elf {
    const uint8_t* bytes;
    uint64_t size;
    bool bigEndian;
    const ElfLayout* layout;

    // The record at offset, or null when it does not lie wholly inside the file.
    const uint8_t* record(uint64_t offset, uint32_t length) const {
        return offset <= size && length <= size - offset ? bytes + offset : nullptr;
    }

    uint64_t field(const uint8_t* record, uint32_t offset, uint32_t width) const {
        uint64_t value = 0;
        for (uint32_t i = 0; i < width; ++i) {
            value = (value << 8) | record[offset + (bigEndian ? i : width - 1 - i)];
        }
        return value;
    }

    bool cover(uint64_t offset, uint64_t length, uint64_t* end) const {
        if (offset > size || length > size - offset) {
            return false;
        }
        if (offset + length > *end) {
            *end = offset + length;
        }
        return true;
    }

    bool coverTable(uint64_t offset, uint64_t count, uint64_t entrySize, uint32_t recordSize,
                    uint64_t* end) const {
        if (count == 0) {
            return true;
        }
        if (entrySize < recordSize || count > size / entrySize) {
            return false;
        }
        return cover(offset, count * entrySize, end);
    }
};

}  // namespace

bool isElfFile(const uint8_t* bytes, size_t size) {
    return size >= 4 && std::memcmp(bytes, "\x7F" "ELF", 4) == 0;
}

bool elfImageEnd(const uint8_t* bytes, size_t size, uint64_t* end, std::string* why) {
    Elf elf{bytes, size, false, nullptr};
    *why = "not a well-formed ELF program";
    if (size < 16 || !isElfFile(bytes, size) || bytes[6] != 1) {
        return false;
    }
    elf.layout = bytes[4] == 1 ? &ELF32 : bytes[4] == 2 ? &ELF64 : nullptr;
    if (elf.layout == nullptr || (bytes[5] != 1 && bytes[5] != 2)) {
        return false;
    }
    elf.bigEndian = bytes[5] == 2;
    const ElfLayout& l = *elf.layout;
    const uint8_t* header = elf.record(0, l.headerSize);
    if (header == nullptr) {
        *why = "ELF header cut short";
        return false;
    }
    uint64_t phoff = elf.field(header, l.phoff, l.wordSize);
    uint64_t shoff = elf.field(header, l.shoff, l.wordSize);
    uint64_t ehsize = elf.field(header, l.ehsize, 2);
    uint64_t phentsize = elf.field(header, l.phentsize, 2);
    uint64_t phnum = elf.field(header, l.phnum, 2);
    uint64_t shentsize = elf.field(header, l.shentsize, 2);
    uint64_t shnum = elf.field(header, l.shnum, 2);
    uint64_t result = 0;
    if (ehsize < l.headerSize || !elf.cover(0, ehsize, &result)) {
        return false;
    }
    if (shoff != 0 && (shnum == 0 || phnum == EXTENDED_COUNT)) {
        const uint8_t* first = elf.record(shoff, l.shdrSize);
        if (shentsize < l.shdrSize || first == nullptr) {
            *why = "ELF section header table outside the file";
            return false;
        }
        if (shnum == 0) {
            shnum = elf.field(first, l.shSize, l.wordSize);
        }
        if (phnum == EXTENDED_COUNT) {
            phnum = elf.field(first, l.shInfo, 4);
        }
    }
    if (shoff == 0) {
        shnum = 0;
    }
    if (!elf.coverTable(shoff, shnum, shentsize, l.shdrSize, &result) ||
        !elf.coverTable(phoff, phnum, phentsize, l.phdrSize, &result)) {
        *why = "ELF header tables outside the file";
        return false;
    }
    for (uint64_t i = 0; i < shnum; ++i) {
        const uint8_t* section = elf.record(shoff + i * shentsize, l.shdrSize);
        uint64_t type = elf.field(section, l.shType, 4);
        if (type == SECTION_NULL || type == SECTION_NOBITS) {
            continue;
        }
        if (!elf.cover(elf.field(section, l.shOffset, l.wordSize),
                       elf.field(section, l.shSize, l.wordSize), &result)) {
            *why = "ELF section outside the file";
            return false;
        }
    }
    for (uint64_t i = 0; i < phnum; ++i) {
        const uint8_t* segment = elf.record(phoff + i * phentsize, l.phdrSize);
        if (elf.field(segment, l.phType, 4) == SEGMENT_NULL) {
            continue;
        }
        if (!elf.cover(elf.field(segment, l.phOffset, l.wordSize),
                       elf.field(segment, l.phFilesz, l.wordSize), &result)) {
            *why = "ELF segment outside the file";
            return false;
        }
    }
    *end = result;
    return true;
}
