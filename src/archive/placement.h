// Where the archive lies in an MZ executable: directly behind the relocation table.
#pragma once

#include <stdint.h>

enum : uint16_t {
    MZ_FIXED_HEADER_SIZE = 28,
    MZ_RELOCATION_COUNT_OFFSET = 6,
    MZ_RELOCATION_TABLE_OFFSET = 24,
};

// Archive offset from the first 28 bytes of the executable: relocation table offset plus four
// bytes per relocation, both words unsigned, summed in 32 bits. The "MZ" signature is not tested.
uint32_t archiveOffset(const uint8_t* mzHeader);

enum : uint16_t {
    MZ_HEADER_PARAGRAPHS_OFFSET = 8,
};

// Where the archive area ends, for readers that look behind the end record: at the end of the
// MZ header area when the executable is an MZ one whose header area holds the archive's start
// and ends before the file does, otherwise at the end of the file (fileLength bytes).
uint32_t archiveAreaEnd(const uint8_t* mzHeader, uint32_t fileLength);
