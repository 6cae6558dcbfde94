// The end of an ELF image held in memory, by the host installer's own rule (common/elf_image.h),
// so that both agree on where the DOS image begins.
#include "pack/format/elf_end.h"

#include <cstring>

#include "common/elf_image.h"

bool isElfFile(const uint8_t* bytes, size_t size) {
    return size >= 4 && std::memcmp(bytes, "\x7F" "ELF", 4) == 0;
}

bool elfImageEnd(const uint8_t* bytes, size_t size, uint64_t* end, std::string* why) {
    ElfFault fault = measureElfBytes(bytes, size, end);
    if (fault != ELF_WELL_FORMED) {
        *why = elfFaultText(fault);
        return false;
    }
    return true;
}
