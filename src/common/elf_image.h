// Where an ELF image ends, which is where a host installer's DOS image begins. The host installer
// measures its own file with it and dosinst-pack the installers it wraps, so both agree.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The file being measured: its size and a read of `length` bytes at `offset` (within the size)
// into `record`, false when the bytes cannot be read.
struct ElfSource {
    const void* context;
    uint64_t size;
    bool (*read)(const void* context, uint64_t offset, uint32_t length, uint8_t* record);
};

enum ElfFault {
    ELF_WELL_FORMED,
    ELF_NOT_ELF,                  // too short, another magic, class, byte order or version
    ELF_HEADER_CUT_SHORT,
    ELF_SECTION_TABLE_OUTSIDE,    // section 0, which holds very large counts, outside the file
    ELF_TABLES_OUTSIDE,
    ELF_SECTION_OUTSIDE,
    ELF_SEGMENT_OUTSIDE,
    ELF_UNREADABLE,
};

// The largest end of the ELF header, the program and section header tables, the sections that
// take file space (not SHT_NULL or SHT_NOBITS) and the segments' file parts (not PT_NULL); very
// large counts come from section 0. *end is set only for ELF_WELL_FORMED.
[[nodiscard]] ElfFault measureElfImage(const ElfSource& source, uint64_t* end);

// The same over the bytes of a whole file held in memory.
[[nodiscard]] ElfFault measureElfBytes(const uint8_t* bytes, size_t size, uint64_t* end);

// A short reason for a fault, for messages ("ELF segment outside the file").
const char* elfFaultText(ElfFault fault);
