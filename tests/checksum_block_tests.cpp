// The file sum and the checksum block: the sums of known bytes, the same sums whatever pieces
// the bytes come in, the errors the sum is documented to detect, and how the finder judges a
// block: present, absent or damaged.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "archive/archive_source.h"
#include "archive/checksum_block.h"
#include "archive/file_sum.h"
#include "archive_builder.h"
#include "case_names.h"
#include "pack/format/checksum_writer.h"

namespace {

FileSum sumOf(const std::vector<uint8_t>& bytes, size_t piece = 0x8000) {
    FileSum sum;
    startFileSum(&sum);
    for (size_t at = 0; at < bytes.size(); at += piece) {
        addToFileSum(&sum, bytes.data() + at, (uint16_t)std::min(piece, bytes.size() - at));
    }
    finishFileSum(&sum);
    return sum;
}

struct SumCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint64_t plain;
    uint64_t weighted;
};

const SumCase SUM_CASES[] = {
    {"nothing", {}, 0, 0},
    {"one byte, the rest of its word zero", {0x78}, 0x78, 0x78},
    {"two words, little-endian", {1, 0, 0, 0, 2, 0, 0, 0}, 3, 1 + 3},
    {"a partial last word", {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02}, 0xFFFFFFFFull + 0x0201,
     0xFFFFFFFFull + 0xFFFFFFFFull + 0x0201},
    {"carries into the high half", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     0x1FFFFFFFEull, 0xFFFFFFFFull + 0x1FFFFFFFEull},
};

class FileSumValues : public ::testing::TestWithParam<SumCase> {};

TEST_P(FileSumValues, AreThoseOfTheFormat) {
    const SumCase& c = GetParam();
    FileSum sum = sumOf(c.bytes);
    EXPECT_EQ(sum.plain, c.plain);
    EXPECT_EQ(sum.weighted, c.weighted);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileSumValues, ::testing::ValuesIn(SUM_CASES),
                         caseTestName<SumCase>);

TEST(FileSum, PiecesOfAnyLengthGiveTheSumsOfTheWhole) {
    std::vector<uint8_t> bytes = patternBytes(40001, 7);
    FileSum whole = sumOf(bytes);
    for (size_t piece : {1, 2, 3, 5, 7, 4096, 16383, 16384}) {
        FileSum pieces = sumOf(bytes, piece);
        EXPECT_EQ(pieces.plain, whole.plain) << piece;
        EXPECT_EQ(pieces.weighted, whole.weighted) << piece;
    }
}

bool sumsDiffer(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    FileSum x = sumOf(a);
    FileSum y = sumOf(b);
    return x.plain != y.plain || x.weighted != y.weighted;
}

// What docs/performance.md says the sum detects: every one- and two-bit error (here within 96
// bytes, every pair), and every burst of up to 33 bits (every place and length, with sampled
// bits inside).
TEST(FileSum, DetectsEveryOneAndTwoBitErrorAndEveryBurstUpTo33Bits) {
    std::vector<uint8_t> bytes = patternBytes(96, 3);
    size_t bits = bytes.size() * 8;
    for (size_t i = 0; i < bits; ++i) {
        std::vector<uint8_t> one = bytes;
        one[i / 8] ^= (uint8_t)(1 << (i % 8));
        ASSERT_TRUE(sumsDiffer(bytes, one)) << "bit " << i;
        for (size_t j = i + 1; j < bits; ++j) {
            std::vector<uint8_t> two = one;
            two[j / 8] ^= (uint8_t)(1 << (j % 8));
            ASSERT_TRUE(sumsDiffer(bytes, two)) << "bits " << i << " and " << j;
        }
    }
    std::mt19937 random(1);
    for (size_t length = 1; length <= 33; ++length) {
        for (size_t first = 0; first + length <= 128; ++first) {
            for (int sample = 0; sample < 8; ++sample) {
                std::vector<uint8_t> burst = bytes;
                for (size_t k = 0; k < length; ++k) {
                    // A burst's first and last bits are wrong; those between may be.
                    if (k == 0 || k + 1 == length || (random() & 1) != 0) {
                        size_t bit = first + k;
                        burst[bit / 8] ^= (uint8_t)(1 << (bit % 8));
                    }
                }
                ASSERT_TRUE(sumsDiffer(bytes, burst)) << length << " bits from bit " << first;
            }
        }
    }
}

// An archive area of a header-sized start, an end record and the block for two files.
struct Area {
    std::vector<uint8_t> bytes;
    std::vector<ChecksumEntry> entries;
};

Area blockArea() {
    Area area;
    area.bytes.assign((size_t)INSTALL_HEADER_SIZE + FILE_RECORD_SIZE, 0);
    area.entries = {checksumEntryOf(patternBytes(100, 1).data(), 100),
                    checksumEntryOf(patternBytes(5, 2).data(), 5)};
    appendChecksumBlock(&area.bytes, area.entries, 0);
    return area;
}

enum Damage { INTACT, MAGIC, ENTRY_BIT, FOOTER_SUM, START_MOVED, COUNT_CHANGED, TOO_SHORT };

struct BlockCase {
    const char* name;
    Damage damage;
    int16_t state;
};

const BlockCase BLOCK_CASES[] = {
    {"intact", INTACT, CHECKSUMS_PRESENT},
    {"no magic, no block", MAGIC, CHECKSUMS_ABSENT},
    {"a bit of an entry", ENTRY_BIT, CHECKSUMS_DAMAGED},
    {"a bit of the footer's sum", FOOTER_SUM, CHECKSUMS_DAMAGED},
    // Start and count that no longer fill the area from the entries to the footer.
    {"the entries' start moved", START_MOVED, CHECKSUMS_DAMAGED},
    {"the count changed", COUNT_CHANGED, CHECKSUMS_DAMAGED},
    {"an area too short for a block", TOO_SHORT, CHECKSUMS_ABSENT},
};

class ChecksumBlockFinding : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ChecksumBlockFinding, TellsPresentAbsentAndDamaged) {
    const BlockCase& c = GetParam();
    Area area = blockArea();
    std::vector<uint8_t>& bytes = area.bytes;
    size_t footer = bytes.size() - CHECKSUM_FOOTER_SIZE;
    switch (c.damage) {
    case INTACT: break;
    case MAGIC: bytes[footer] ^= 0x20; break;
    case ENTRY_BIT: bytes[footer - CHECKSUM_ENTRY_SIZE + 5] ^= 0x10; break;
    case FOOTER_SUM: bytes[footer + CHECKSUM_FOOTER_SUMMED + 9] ^= 0x01; break;
    case START_MOVED: bytes[footer + 8] += 4; break;
    case COUNT_CHANGED: bytes[footer + 12] += 1; break;
    case TOO_SHORT: bytes.erase(bytes.begin(), bytes.begin() + (long)footer - 10); break;
    }
    MemorySource memory;
    openMemorySource(&memory, bytes.data(), (uint32_t)bytes.size());
    uint8_t buffer[64];
    ChecksumBlock block;
    findChecksumBlock(&memory.source, 0, (uint32_t)bytes.size(), buffer, sizeof buffer, &block);
    EXPECT_EQ(block.state, c.state);
    ChecksumEntry entry;
    if (c.state != CHECKSUMS_PRESENT) {
        EXPECT_FALSE(readChecksumEntryAt(&memory.source, &block, 0, &entry));
        return;
    }
    ASSERT_EQ(block.fileCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(readChecksumEntryAt(&memory.source, &block, i, &entry));
        EXPECT_EQ(entry.size, area.entries[i].size);
        EXPECT_EQ(entry.plain, area.entries[i].plain);
        EXPECT_EQ(entry.weighted, area.entries[i].weighted);
    }
    EXPECT_FALSE(readChecksumEntryAt(&memory.source, &block, 2, &entry));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChecksumBlockFinding, ::testing::ValuesIn(BLOCK_CASES),
                         caseTestName<BlockCase>);

// The footer ends on a paragraph boundary of the image, wherever the archive starts in it.
TEST(ChecksumBlockWriting, TheFooterEndsOnAParagraphOfTheImage) {
    for (uint64_t start : {0, 28, 32, 44, 45}) {
        std::vector<uint8_t> archive((size_t)INSTALL_HEADER_SIZE + FILE_RECORD_SIZE + 3, 0);
        appendChecksumBlock(&archive, {checksumEntryOf(nullptr, 0)}, start);
        EXPECT_EQ((start + archive.size()) % 16, 0u) << start;
    }
}

}  // namespace
