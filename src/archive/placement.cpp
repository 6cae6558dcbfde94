// The archive offset rule.
#include "archive/placement.h"

#include "archive/byte_order.h"

uint32_t archiveOffset(const uint8_t* mzHeader) {
    uint32_t relocationCount = readLe16(mzHeader + MZ_RELOCATION_COUNT_OFFSET);
    uint32_t tableOffset = readLe16(mzHeader + MZ_RELOCATION_TABLE_OFFSET);
    return tableOffset + 4u * relocationCount;
}
