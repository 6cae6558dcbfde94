// The installer's own image on the host: the DOS image appended to the host executable.
#pragma once

#include <stdint.h>

// Where the ELF image in the file ends: the largest end of its ELF header, program header table,
// section header table, the sections that take file space (not SHT_NOBITS) and the segments'
// file parts. -1 when the file is not a well-formed ELF file: too short, another magic, class or
// byte order, or any of those parts reaching past the end of the file.
int64_t findElfImageEnd(int fd);
