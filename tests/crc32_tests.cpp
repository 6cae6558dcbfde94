// CRC-32 of buffers and of whole files read through the transfer buffer.
#include <gtest/gtest.h>

#include "archive_builder.h"
#include "host_files.h"
#include "lzw_test_data.h"
#include "temp_drive.h"
#include "target_dir/crc32.h"
#include "target_dir/file_crc32.h"

namespace {

// crc32Update only advances the register, so the caller supplies the start value of all ones and
// the final inversion. The length is passed in 16 bits, which limits text to 65,535 bytes.
uint32_t bufferCrc32(const std::string& text) {
    return ~crc32Update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(text.data()),
                        (uint16_t)text.size());
}

TEST(Crc32Update, StandardCheckValue) {
    EXPECT_EQ(bufferCrc32("123456789"), 0xCBF43926u);
}

// With length 0 the null pointer must not be read, and the register comes back neither preset nor
// inverted.
TEST(Crc32Update, NoBytesLeavesTheRegisterAsItIs) {
    EXPECT_EQ(crc32Update(0x12345678u, nullptr, 0), 0x12345678u);
}

// The register goes from one call to the next uninverted; only the final value is inverted.
TEST(Crc32Update, RunsInPiecesGiveTheWholeChecksum) {
    std::vector<uint8_t> data = randomBytes(1000, 7);
    uint32_t reg = crc32Update(0xFFFFFFFFu, data.data(), 333);
    reg = crc32Update(reg, data.data() + 333, 667);
    EXPECT_EQ(~reg, referenceCrc32(data));
}

class FileCrc32 : public ::testing::Test {
protected:
    TempDrive drive;
    uint8_t buffer[16384];   // the installer's transfer buffer size
};

TEST_F(FileCrc32, ChecksumOfWholeFiles) {
    struct Case {
        const char* what;
        size_t size;
    };
    // The sizes lie around the limits of a piece: 50,000 bytes are three full pieces and 848
    // bytes.
    const Case cases[] = {
        {"one byte", 1},
        {"exactly one piece", 16384},
        {"one byte over a piece", 16385},
        {"several pieces", 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data = randomBytes(c.size, (unsigned)c.size);
        writeHostBytes(drive.path("DATA.BIN"), data);
        EXPECT_EQ(fileCrc32("DATA.BIN", buffer, sizeof buffer), referenceCrc32(data));
    }
}

TEST_F(FileCrc32, CheckValueFromAFile) {
    writeHostFile(drive.path("CHECK.TXT"), "123456789");
    EXPECT_EQ(fileCrc32("CHECK.TXT", buffer, sizeof buffer), 0xCBF43926u);
}

// No bytes leave the register at all ones, whose inversion is 0. A missing file gives the same
// value, so a caller cannot tell the two apart by the result.
TEST_F(FileCrc32, EmptyFileAndMissingFileGiveZero) {
    writeHostFile(drive.path("EMPTY.TXT"), "");
    EXPECT_EQ(fileCrc32("EMPTY.TXT", buffer, sizeof buffer), 0u);
    EXPECT_EQ(fileCrc32("MISSING.TXT", buffer, sizeof buffer), 0u);
}

// The result is the finished checksum of the first 16,384 bytes, not 0, so the value alone does
// not reveal the failed read.
TEST_F(FileCrc32, ReadErrorEndsTheChecksumAtTheBytesRead) {
    std::vector<uint8_t> data = randomBytes(40000, 3);
    writeHostBytes(drive.path("DATA.BIN"), data);
    hostFailCall(HOST_OP_READ, 2);   // the second piece cannot be read
    EXPECT_EQ(fileCrc32("DATA.BIN", buffer, sizeof buffer), referenceCrc32(data.data(), sizeof buffer));
}

// A file one byte longer than the buffer shows that the short second piece does not end the loop;
// a third read finds the end.
TEST_F(FileCrc32, ReadsInPiecesOfTheBufferGiven) {
    std::vector<uint8_t> data = randomBytes(16385, 5);
    writeHostBytes(drive.path("DATA.BIN"), data);
    // 16,384 bytes, 1 byte, then the end of the file.
    CallCounter reads(HOST_OP_READ, 3);
    EXPECT_EQ(fileCrc32("DATA.BIN", buffer, sizeof buffer), referenceCrc32(data));
    EXPECT_TRUE(reads.callsWereExactly("DATA.BIN"));
}

}  // namespace
