// Where a host program's ELF image ends, which is where a host installer's DOS image begins (the
// rule of common/elf_image.h, with a reason for messages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

bool isElfFile(const uint8_t* bytes, size_t size);

// The end of the ELF image in bytes[0, size), or false with the reason when the ELF headers are
// not usable (cut short, tables or parts outside the file).
bool elfImageEnd(const uint8_t* bytes, size_t size, uint64_t* end, std::string* why);
