// VersionRecord: one 22-byte entry of an update package's version table, either the label that
// opens a version group or a member file of the current group.
#pragma once

#include <stdint.h>

enum : uint16_t {
    VERSION_RECORD_SIZE = 22,
    VERSION_NAME_SIZE = 13,
    // A label fills the name field but for its NUL.
    VERSION_LABEL_MAX = VERSION_NAME_SIZE - 1,
};

struct VersionRecord {
    uint32_t size;                  // offset 0: member: the installed file's length
    uint32_t crc;                   // offset 4: member: the installed file's CRC-32
    char name[VERSION_NAME_SIZE];   // offset 8: member: file name; label: the version's label
    uint8_t isLabel;                // offset 21: 1 label record, 0 member record
};

void readVersionRecord(const uint8_t* bytes, VersionRecord* record);
void writeVersionRecord(const VersionRecord* record, uint8_t* bytes);
