// The installer's own image on the host: the DOS image appended to the host executable.
#pragma once

#include <stdint.h>

// Where the ELF image in the file ends (measureElfImage in common/elf_image.h). -1 when
// the file is not a well-formed ELF file or cannot be read.
[[nodiscard]] int64_t findElfImageEnd(int fd);
