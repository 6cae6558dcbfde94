// Decoding and encoding of FileRecord.
#include "archive/file_record.h"

#include <string.h>

#include "archive/byte_order.h"

// Copies a file record between its 22 archive bytes and the struct at fixed offsets; the name
// travels as 13 raw bytes, and neither direction checks that it contains a NUL.
void readFileRecord(const uint8_t* bytes, FileRecord* record) {
    record->size = readLe32(bytes + 0);
    memcpy(record->name, bytes + 4, FILE_NAME_SIZE);
    record->compressed = bytes[17];
    record->fileTime = readLe16(bytes + 18);
    record->fileDate = readLe16(bytes + 20);
}

void writeFileRecord(const FileRecord* record, uint8_t* bytes) {
    writeLe32(bytes + 0, record->size);
    memcpy(bytes + 4, record->name, FILE_NAME_SIZE);
    bytes[17] = record->compressed;
    writeLe16(bytes + 18, record->fileTime);
    writeLe16(bytes + 20, record->fileDate);
}
