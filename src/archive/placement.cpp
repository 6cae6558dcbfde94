// The archive offset rule.
#include "archive/placement.h"

#include "archive/byte_order.h"

// Both bounds are worked out from little-endian header words: a table at 28 with 3 relocations
// puts the archive at 28 + 12 = 40.
uint32_t archiveOffset(const uint8_t* mzHeader) {
    uint32_t relocationCount = readLe16(mzHeader + MZ_RELOCATION_COUNT_OFFSET);
    uint32_t tableOffset = readLe16(mzHeader + MZ_RELOCATION_TABLE_OFFSET);
    return tableOffset + 4u * relocationCount;
}

uint32_t archiveAreaEnd(const uint8_t* mzHeader, uint32_t fileLength) {
    uint32_t headerArea = (uint32_t)readLe16(mzHeader + MZ_HEADER_PARAGRAPHS_OFFSET) * 16u;
    bool isMz = mzHeader[0] == 'M' && mzHeader[1] == 'Z';
    // Both comparisons are strict, so a header area that ends exactly at the archive's start
    // counts as not holding it.
    if (isMz && headerArea > archiveOffset(mzHeader) && headerArea < fileLength) {
        return headerArea;
    }
    return fileLength;
}
