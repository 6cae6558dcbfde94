// FileRecord: the 22-byte record in front of each file's data; one with size 0 ends the list.
#pragma once

#include <stdint.h>

enum : uint16_t {
    FILE_RECORD_SIZE = 22,
    FILE_NAME_SIZE = 13,
};

struct FileRecord {
    uint32_t size;               // offset 0: file length, 1 to 2,147,483,647; 0 is the end record
    char name[FILE_NAME_SIZE];   // offset 4: DOS 8.3 name, NUL-terminated within the field
    uint8_t compressed;          // offset 17: 0 stored, otherwise LZW chunks of 16,384 bytes
    uint16_t fileTime;           // offset 18: DOS packed time (seconds / 2, minutes, hours)
    uint16_t fileDate;           // offset 20: DOS packed date (day, month, years since 1980)
};

void readFileRecord(const uint8_t* bytes, FileRecord* record);
void writeFileRecord(const FileRecord* record, uint8_t* bytes);
