// ELF headers of either class and byte order, read record by record and decoded field by field.
#include "common/elf_image.h"

#include <string.h>

namespace {

enum : uint32_t {
    ELF_CLASS32 = 1,
    ELF_CLASS64 = 2,
    ELF_DATA_LSB = 1,
    ELF_DATA_MSB = 2,
    SHT_NULL_TYPE = 0,
    SHT_NOBITS_TYPE = 8,
    PT_NULL_TYPE = 0,
    PN_XNUM_COUNT = 0xFFFF,   // e_phnum of a file whose segment count is in section 0's sh_info
};

// Field offsets and record sizes of the two ELF classes.
struct ElfLayout {
    uint32_t headerSize;
    uint32_t phoff, shoff, ehsize, phentsize, phnum, shentsize, shnum;
    uint32_t wordSize;                           // 4 or 8: width of offsets and sizes
    uint32_t shdrSize, shType, shOffset, shSize, shInfo;
    uint32_t phdrSize, phType, phOffset, phFilesz;
};

const ElfLayout ELF32_LAYOUT = {52, 28, 32, 40, 42, 44, 46, 48, 4,
                                40, 4, 16, 20, 28, 32, 0, 4, 16};
const ElfLayout ELF64_LAYOUT = {64, 32, 40, 52, 54, 56, 58, 60, 8,
                                64, 4, 24, 32, 44, 56, 0, 8, 32};

struct ElfReader {
    const ElfSource* source;
    bool bigEndian;
    const ElfLayout* layout;
};

bool lies(const ElfReader& elf, uint64_t offset, uint64_t size) {
    uint64_t fileSize = elf.source->size;
    return offset <= fileSize && size <= fileSize - offset;
}

// Reads the record of `size` bytes at offset; false when it does not lie within the file or
// cannot be read.
bool readRecord(const ElfReader& elf, uint64_t offset, uint32_t size, uint8_t* record) {
    return lies(elf, offset, size) &&
           elf.source->read(elf.source->context, offset, size, record);
}

uint64_t field(const ElfReader& elf, const uint8_t* record, uint32_t offset, uint32_t width) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i) {
        value = (value << 8) | record[offset + (elf.bigEndian ? i : width - 1 - i)];
    }
    return value;
}

// Extends *end by the part [offset, offset + size); false when it reaches past the end of file.
bool coverPart(const ElfReader& elf, uint64_t offset, uint64_t size, uint64_t* end) {
    if (!lies(elf, offset, size)) {
        return false;
    }
    if (offset + size > *end) {
        *end = offset + size;
    }
    return true;
}

bool coverTable(const ElfReader& elf, uint64_t offset, uint64_t count, uint64_t entrySize,
                uint32_t recordSize, uint64_t* end) {
    if (count == 0) {
        return true;
    }
    // Each entry must hold the record we read from it; the count is bounded by the file first,
    // so the product cannot overflow.
    if (entrySize < recordSize || count > elf.source->size / entrySize) {
        return false;
    }
    return coverPart(elf, offset, count * entrySize, end);
}

bool readBytes(const void* context, uint64_t offset, uint32_t length, uint8_t* record) {
    memcpy(record, (const uint8_t*)context + offset, length);
    return true;
}

}  // namespace

ElfFault measureElfImage(const ElfSource& source, uint64_t* end) {
    uint8_t header[64];
    ElfReader elf = {&source, false, nullptr};
    if (!readRecord(elf, 0, 16, header) || header[0] != 0x7F || header[1] != 'E' ||
        header[2] != 'L' || header[3] != 'F' || header[6] != 1) {
        return ELF_NOT_ELF;
    }
    if (header[4] == ELF_CLASS32) {
        elf.layout = &ELF32_LAYOUT;
    } else if (header[4] == ELF_CLASS64) {
        elf.layout = &ELF64_LAYOUT;
    } else {
        return ELF_NOT_ELF;
    }
    if (header[5] != ELF_DATA_LSB && header[5] != ELF_DATA_MSB) {
        return ELF_NOT_ELF;
    }
    elf.bigEndian = header[5] == ELF_DATA_MSB;
    const ElfLayout& l = *elf.layout;
    if (!readRecord(elf, 0, l.headerSize, header)) {
        return ELF_HEADER_CUT_SHORT;
    }
    uint64_t phoff = field(elf, header, l.phoff, l.wordSize);
    uint64_t shoff = field(elf, header, l.shoff, l.wordSize);
    uint64_t ehsize = field(elf, header, l.ehsize, 2);
    uint64_t phentsize = field(elf, header, l.phentsize, 2);
    uint64_t phnum = field(elf, header, l.phnum, 2);
    uint64_t shentsize = field(elf, header, l.shentsize, 2);
    uint64_t shnum = field(elf, header, l.shnum, 2);

    uint64_t result = 0;
    if (ehsize < l.headerSize || !coverPart(elf, 0, ehsize, &result)) {
        return ELF_NOT_ELF;
    }
    // Very large counts live in section 0: sh_size for the sections, sh_info for the segments.
    uint8_t record[64];
    if (shoff != 0 && (shnum == 0 || phnum == PN_XNUM_COUNT)) {
        if (shentsize < l.shdrSize || !readRecord(elf, shoff, l.shdrSize, record)) {
            return ELF_SECTION_TABLE_OUTSIDE;
        }
        if (shnum == 0) {
            shnum = field(elf, record, l.shSize, l.wordSize);
        }
        if (phnum == PN_XNUM_COUNT) {
            phnum = field(elf, record, l.shInfo, 4);
        }
    }
    if (shoff == 0) {
        shnum = 0;
    }
    if (!coverTable(elf, shoff, shnum, shentsize, l.shdrSize, &result) ||
        !coverTable(elf, phoff, phnum, phentsize, l.phdrSize, &result)) {
        return ELF_TABLES_OUTSIDE;
    }
    // The tables lie within the file now, so a record that cannot be read is a read failure.
    for (uint64_t i = 0; i < shnum; ++i) {
        if (!readRecord(elf, shoff + i * shentsize, l.shdrSize, record)) {
            return ELF_UNREADABLE;
        }
        uint64_t type = field(elf, record, l.shType, 4);
        if (type == SHT_NULL_TYPE || type == SHT_NOBITS_TYPE) {
            continue;
        }
        if (!coverPart(elf, field(elf, record, l.shOffset, l.wordSize),
                       field(elf, record, l.shSize, l.wordSize), &result)) {
            return ELF_SECTION_OUTSIDE;
        }
    }
    for (uint64_t i = 0; i < phnum; ++i) {
        if (!readRecord(elf, phoff + i * phentsize, l.phdrSize, record)) {
            return ELF_UNREADABLE;
        }
        if (field(elf, record, l.phType, 4) == PT_NULL_TYPE) {
            continue;
        }
        if (!coverPart(elf, field(elf, record, l.phOffset, l.wordSize),
                       field(elf, record, l.phFilesz, l.wordSize), &result)) {
            return ELF_SEGMENT_OUTSIDE;
        }
    }
    *end = result;
    return ELF_WELL_FORMED;
}

ElfFault measureElfBytes(const uint8_t* bytes, size_t size, uint64_t* end) {
    ElfSource source = {bytes, size, readBytes};
    return measureElfImage(source, end);
}

const char* elfFaultText(ElfFault fault) {
    switch (fault) {
    case ELF_WELL_FORMED: return "a well-formed ELF program";
    case ELF_NOT_ELF: return "not a well-formed ELF program";
    case ELF_HEADER_CUT_SHORT: return "ELF header cut short";
    case ELF_SECTION_TABLE_OUTSIDE: return "ELF section header table outside the file";
    case ELF_TABLES_OUTSIDE: return "ELF header tables outside the file";
    case ELF_SECTION_OUTSIDE: return "ELF section outside the file";
    case ELF_SEGMENT_OUTSIDE: return "ELF segment outside the file";
    case ELF_UNREADABLE: return "ELF file could not be read";
    }
    return "not a well-formed ELF program";
}
