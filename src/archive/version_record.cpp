// Decoding and encoding of VersionRecord.
#include "archive/version_record.h"

#include <string.h>

#include "archive/byte_order.h"

// Moves each field between the struct and its fixed offset in the 22 bytes, so padding in the
// struct never reaches the table.
void readVersionRecord(const uint8_t* bytes, VersionRecord* record) {
    record->size = readLe32(bytes + 0);
    record->crc = readLe32(bytes + 4);
    // All 13 bytes are copied as they stand; no NUL is added or checked for.
    memcpy(record->name, bytes + 8, VERSION_NAME_SIZE);
    record->isLabel = bytes[21];
}

void writeVersionRecord(const VersionRecord* record, uint8_t* bytes) {
    writeLe32(bytes + 0, record->size);
    writeLe32(bytes + 4, record->crc);
    memcpy(bytes + 8, record->name, VERSION_NAME_SIZE);
    bytes[21] = record->isLabel;
}
