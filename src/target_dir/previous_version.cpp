// The update check: version groups of the version table tested against the current directory,
// by file length first and CRC-32 second.
#include "target_dir/previous_version.h"

#include <string.h>

#include "archive/version_record.h"
#include "platform/dos_services.h"
#include "platform/far_memory.h"
#include "target_dir/file_crc32.h"
#include "target_dir/plain_file_name.h"

// Any isLabel value but 0 opens a group: only 0 and 1 occur in a well-formed table, and this way
// every record is either a label or a member.
static bool recordIsLabel(const FarBlock* table, int16_t i) {
    uint8_t isLabel;
    dosFarGet(table, (uint16_t)((uint16_t)i * VERSION_RECORD_SIZE + 21), &isLabel, 1);
    return isLabel != 0;
}

// At most 2,978 records: every offset in the table is below 65,536.
static void readRecordAt(const FarBlock* table, int16_t i, VersionRecord* record) {
    uint8_t bytes[VERSION_RECORD_SIZE];
    dosFarGet(table, (uint16_t)((uint16_t)i * VERSION_RECORD_SIZE), bytes, VERSION_RECORD_SIZE);
    readVersionRecord(bytes, record);
}

// The label is the field's text up to its NUL, and never more than 12 characters, so a field
// without a NUL gives its first 12 bytes.
static void takeLabel(const VersionRecord* record, char* label) {
    uint16_t length = 0;
    while (length < VERSION_NAME_SIZE - 1 && record->name[length] != 0) {
        ++length;
    }
    memcpy(label, record->name, length);
    label[length] = 0;
}

// A member passes when its file is present with the recorded length and CRC-32. The length is
// compared first, so a file of another length is never read. A name that is not a plain file name
// of the current directory fails without being opened.
static bool memberPasses(const VersionRecord* member, uint8_t* buffer, uint16_t bufferSize) {
    if (!isPlainDosFileName(member->name, VERSION_NAME_SIZE)) {
        return false;
    }
    int16_t handle = dosOpenRead(member->name);
    if (handle <= 0) {
        return false;
    }
    int32_t length = dosFileLength(handle);
    (void)dosClose(handle);   // opened for reading only
    if (length < 0 || (uint32_t)length != member->size) {
        return false;
    }
    return fileCrc32(member->name, buffer, bufferSize) == member->crc;
}

// total plus the member's size in whole KB, held at the largest figure a signed 32-bit count
// takes.
static uint32_t addMemberKb(uint32_t total, const VersionRecord* member) {
    uint32_t kb = member->size / 1024 + (member->size % 1024 != 0 ? 1 : 0);
    return kb > 0x7FFFFFFFu - total ? 0x7FFFFFFFu : total + kb;
}

bool findPreviousVersion(const FarBlock* table, int16_t count, char* label, uint8_t* buffer,
                         uint16_t bufferSize, int32_t* matchedKb) {
    VersionRecord record;
    int16_t i = 0;
    if (matchedKb != nullptr) {
        *matchedKb = 0;
    }
    while (i < count) {
        // Record i opens the group that starts here, whatever its isLabel says.
        readRecordAt(table, i, &record);
        takeLabel(&record, label);
        ++i;
        uint32_t groupKb = 0;   // of the members that have passed
        while (i < count && !recordIsLabel(table, i)) {
            readRecordAt(table, i, &record);
            if (!memberPasses(&record, buffer, bufferSize)) {
                // The group has failed: skip its remaining members untested.
                while (i < count && !recordIsLabel(table, i)) {
                    ++i;
                }
                break;
            }
            groupKb = addMemberKb(groupKb, &record);
            ++i;
            if (i == count || recordIsLabel(table, i)) {
                if (matchedKb != nullptr) {
                    *matchedKb = (int32_t)groupKb;
                }
                return true;   // every member of the group has passed
            }
        }
    }
    return false;
}
