// The archive's fixed records byte by byte, the archive offset rule and the magic test.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "archive/file_record.h"
#include "archive/install_header.h"
#include "archive/placement.h"
#include "archive/version_record.h"

namespace {

// The size is passed in because the expected records hold zero bytes, where a length taken from
// the text would stop. It may count the literal's own terminator but must not reach past it.
std::vector<uint8_t> bytesOf(const char* text, size_t size) {
    return std::vector<uint8_t>(text, text + size);
}

TEST(ArchiveRecords, InstallHeaderFieldsSitWhereTheFormatPutsThem) {
    InstallHeader header;
    // Zeroing first gives the tail of defaultDir behind its terminator a known value, which the
    // comparisons below rely on.
    memset(&header, 0, sizeof header);
    header.magic1 = ARCHIVE_MAGIC1;
    header.magic2 = ARCHIVE_MAGIC2;
    header.requiredKb = -2;
    header.messageSize = 0x1234;
    header.versionCount = 0x0102;
    // Nine bytes: the eight characters and the terminating zero.
    memcpy(header.defaultDir, "C:\\GAMES", 9);
    uint8_t bytes[INSTALL_HEADER_SIZE];
    // A byte the writer skipped would stay 0xAA instead of passing for a written zero.
    memset(bytes, 0xAA, sizeof bytes);
    writeInstallHeader(&header, bytes);

    std::vector<uint8_t> start(bytes, bytes + 19);
    // Words are stored low byte first, so -2 becomes FE FF and 0x1234 becomes 34 12. The literal
    // is split before "C:" because C is a hex digit and would be taken into the \x01 escape.
    EXPECT_EQ(start, bytesOf("\x59\x19\x31\x64\xFE\xFF\x34\x12\x02\x01"
                             "C:\\GAMES\0", 19));
    EXPECT_EQ(bytes[89], 0);   // the rest of defaultDir as the record holds it

    // Left unset, so the values checked below have to come from the reader.
    InstallHeader back;
    readInstallHeader(bytes, &back);
    EXPECT_EQ(back.magic1, ARCHIVE_MAGIC1);
    EXPECT_EQ(back.magic2, ARCHIVE_MAGIC2);
    EXPECT_EQ(back.requiredKb, -2);
    EXPECT_EQ(back.messageSize, 0x1234);
    EXPECT_EQ(back.versionCount, 0x0102);
    EXPECT_EQ(memcmp(back.defaultDir, header.defaultDir, INSTALL_DIR_SIZE), 0);
}

// Offsets 6 and 8 hold the same FF FF, yet one must read as 65535 and the other as -1. A reader
// treating both words alike fails here.
TEST(ArchiveRecords, SignedHeaderFieldsKeepTheirSign) {
    uint8_t bytes[INSTALL_HEADER_SIZE] = {};
    bytes[4] = 0x00;
    bytes[5] = 0x80;   // requiredKb -32768
    bytes[6] = 0xFF;
    bytes[7] = 0xFF;   // messageSize 65535, unsigned
    bytes[8] = 0xFF;
    bytes[9] = 0xFF;   // versionCount -1
    InstallHeader header;
    readInstallHeader(bytes, &header);
    EXPECT_EQ(header.requiredKb, -32768);
    EXPECT_EQ(header.messageSize, 65535);
    EXPECT_EQ(header.versionCount, -1);
}

TEST(ArchiveRecords, FileRecordFieldsSitWhereTheFormatPutsThem) {
    FileRecord record;
    memset(&record, 0, sizeof record);
    record.size = 0x11223344;
    memcpy(record.name, "README.TXT", 11);
    record.compressed = 1;
    record.fileTime = 0xABCD;
    record.fileDate = 0x5678;
    uint8_t bytes[FILE_RECORD_SIZE];
    writeFileRecord(&record, bytes);
    // The size takes offsets 0 to 3, the name 4 to 16 padded with zeros, the compressed flag 17,
    // the time 18 and the date 20.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + FILE_RECORD_SIZE),
              bytesOf("\x44\x33\x22\x11README.TXT\0\0\0\x01\xCD\xAB\x78\x56", 22));

    FileRecord back;
    readFileRecord(bytes, &back);
    EXPECT_EQ(back.size, 0x11223344u);
    EXPECT_STREQ(back.name, "README.TXT");
    EXPECT_EQ(back.compressed, 1);
    EXPECT_EQ(back.fileTime, 0xABCD);
    EXPECT_EQ(back.fileDate, 0x5678);
}

TEST(ArchiveRecords, VersionRecordFieldsSitWhereTheFormatPutsThem) {
    VersionRecord record;
    memset(&record, 0, sizeof record);
    record.size = 0x00010203;
    record.crc = 0xCBF43926;
    memcpy(record.name, "VERSION 1.2", 12);
    record.isLabel = 1;
    uint8_t bytes[VERSION_RECORD_SIZE];
    writeVersionRecord(&record, bytes);
    // Also 22 bytes, but the sum at offset 4 moves the name to 8 to 20 and leaves the last byte
    // for isLabel.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + VERSION_RECORD_SIZE),
              bytesOf("\x03\x02\x01\x00\x26\x39\xF4\xCBVERSION 1.2\0\0\x01", 22));

    VersionRecord back;
    readVersionRecord(bytes, &back);
    EXPECT_EQ(back.size, 0x00010203u);
    EXPECT_EQ(back.crc, 0xCBF43926u);
    EXPECT_STREQ(back.name, "VERSION 1.2");
    EXPECT_EQ(back.isLabel, 1);
}

// The rule is tableOffset + 4 * relocationCount: 0x40 + 4 * 3 = 0x4C. With 0x4000 relocations the
// product alone is 0x10000, which 16-bit arithmetic would turn into 0.
TEST(ArchivePlacement, TheArchiveFollowsTheRelocationTableIn32BitArithmetic) {
    struct Case {
        const char* name;
        uint16_t relocationCount;
        uint16_t tableOffset;
        uint32_t archiveOffset;
    } cases[] = {
        {"no relocations: at the table offset itself", 0, 0x1C, 0x1C},
        {"both words zero", 0, 0, 0},
        {"four bytes per relocation", 3, 0x40, 0x4C},
        {"past 64 KB without wrapping", 0x4000, 0x0000, 0x10000},
        {"the largest words", 0xFFFF, 0xFFFF, 0xFFFFu + 4u * 0xFFFFu},
    };
    for (const Case& c : cases) {
        uint8_t mz[MZ_FIXED_HEADER_SIZE];
        memset(mz, 0xEE, sizeof mz);   // no other field matters, not even the signature
        // Stored byte by byte, low byte first, so the test does not depend on the byte order of
        // the machine running it.
        mz[6] = (uint8_t)(c.relocationCount & 0xFF);
        mz[7] = (uint8_t)(c.relocationCount >> 8);
        mz[24] = (uint8_t)(c.tableOffset & 0xFF);
        mz[25] = (uint8_t)(c.tableOffset >> 8);
        EXPECT_EQ(archiveOffset(mz), c.archiveOffset) << c.name;
    }
}

// The rows with just one word's bytes swapped catch a test that looks at only the other word; the
// row ending in 0x65 differs from the magic by a single bit.
TEST(ArchivePlacement, OnlyTheFourMagicBytesInTheirOrderMarkAnArchive) {
    struct Case {
        uint8_t start[4];
        bool archive;
    } cases[] = {
        {{0x59, 0x19, 0x31, 0x64}, true},
        {{0x19, 0x59, 0x64, 0x31}, false},
        {{0x31, 0x64, 0x59, 0x19}, false},
        {{0x59, 0x19, 0x64, 0x31}, false},
        {{0x19, 0x59, 0x31, 0x64}, false},
        {{0x59, 0x19, 0x31, 0x65}, false},
        {{0x00, 0x00, 0x00, 0x00}, false},
        {{'M', 'Z', 0x90, 0x00}, false},
    };
    for (const Case& c : cases) {
        uint8_t bytes[INSTALL_HEADER_SIZE] = {};
        memcpy(bytes, c.start, 4);
        InstallHeader header;
        readInstallHeader(bytes, &header);
        // The casts make a failure print numbers; a uint8_t would be streamed as a character.
        EXPECT_EQ(headerHasMagic(&header), c.archive)
            << std::hex << (int)c.start[0] << " " << (int)c.start[1] << " " << (int)c.start[2]
            << " " << (int)c.start[3];
    }
}

}  // namespace
