// The packing tool's checking stream reader: it decodes every conforming stream the encoder
// writes, ends each exactly where its codes end, and names the code that breaks the format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lzw_test_data.h"
#include "pack/lzw_encoder.h"
#include "pack/lzw_reader.h"

namespace {

std::vector<uint8_t> repeated(size_t size, uint8_t value) {
    return std::vector<uint8_t>(size, value);
}

TEST(PackLzwReader, DecodesWhatTheEncoderWritesAndEndsOnItsLastByte) {
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
    };
    const Case cases[] = {
        {"one byte", {0x41}},
        {"three equal bytes", {0x41, 0x41, 0x41}},
        {"a run long enough for several generations", repeated(16384, 7)},
        {"random bytes over many generations", randomBytes(16384, 1)},
        {"a small alphabet", randomBytes(40000, 2, 4)},
        {"the largest message text", randomBytes(32767, 3, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> stream = encodeLzw(c.input.data(), c.input.size());
        // Trailing bytes of the next block must not change the result or the end.
        std::vector<uint8_t> withNext = stream;
        // The reader gets no hint where the stream stops: it must find the end from the byte count
        // alone, and the length checked below leaves out these three bytes.
        withNext.resize(stream.size() + 3, 0xFF);
        std::vector<uint8_t> out(c.input.size());
        LzwReadResult result = readLzwStream(withNext.data(), withNext.size(),
                                             (uint32_t)c.input.size(), out.data());
        // A refused stream ends the test here, before its output is compared.
        ASSERT_TRUE(result.sound) << result.fault << " at " << result.faultOffset;
        EXPECT_EQ(result.length, stream.size());
        EXPECT_EQ(out, c.input);
    }
}

TEST(PackLzwReader, StreamLengthsFollowTheBitCount) {
    struct Case {
        const char* what;
        std::vector<uint16_t> codes;
        uint32_t count;
        size_t length;
    };
    std::vector<uint16_t> eightLiterals(8, 'x');
    // The length is the total of the code widths rounded up to whole bytes: 9 bits take 2 bytes,
    // 18 take 3 and 72 take exactly 9. In the third case 256 stands for two bytes, the previous
    // 0x41 and its own first byte, so two codes give three bytes.
    const Case cases[] = {
        {"nothing asked for occupies nothing", {}, 0, 0},
        {"one 9-bit code takes two bytes", {0x41}, 1, 2},
        {"a code naming the entry it defines", {0x41, 256}, 3, 3},
        {"eight 9-bit codes fill nine bytes exactly", eightLiterals, 8, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> stream = packLzwCodes(c.codes);
        // The extra byte keeps the buffer from being empty when the count is 0.
        std::vector<uint8_t> out(c.count + 1);
        LzwReadResult result = readLzwStream(stream.data(), stream.size(), c.count, out.data());
        ASSERT_TRUE(result.sound) << result.fault;
        EXPECT_EQ(result.length, c.length);
    }
}

// Codes for a whole generation of literals 'a', then whatever follows: the widths change at
// codes 257, 769 and 1793, and code 3841 opens a new generation with 9 bits.
TEST(PackLzwReader, FollowsTheWidthScheduleAcrossGenerations) {
    std::vector<uint16_t> codes;
    std::vector<uint8_t> expected;
    // Every code is a literal, so codes and output bytes match one to one, and a wrong width
    // anywhere would garble what follows. The 300 codes after the full generation reach past its
    // first width change.
    for (unsigned n = 1; n <= 3840 + 300; ++n) {
        uint8_t byte = (uint8_t)('a' + n % 7);
        codes.push_back(byte);
        expected.push_back(byte);
    }
    std::vector<uint8_t> stream = packLzwCodes(codes);
    // A full generation is 256 codes of 9 bits, 512 of 10, 1024 of 11 and 2048 of 12: 43264 bits,
    // or exactly 5408 bytes. The next 300 codes take 2744 bits, which is 343 bytes.
    EXPECT_EQ(stream.size(), 5408u + (256 * 9 + 44 * 10 + 7) / 8);   // code 257 on: 10 bits
    std::vector<uint8_t> out(expected.size());
    LzwReadResult result =
        readLzwStream(stream.data(), stream.size(), (uint32_t)expected.size(), out.data());
    ASSERT_TRUE(result.sound) << result.fault << " at " << result.faultOffset;
    EXPECT_EQ(out, expected);
    EXPECT_EQ(result.length, stream.size());
}

// The second code of a generation defines entry 256, so code n defines 254 + n and the last one,
// code 3840, defines 4094. Naming that entry is the highest value a code can take here.
TEST(PackLzwReader, LastCodeOfAGenerationMayNameTheEntryItDefines) {
    // Code 3839 the literal 'z', code 3840 = 4094: 'z' 'z'.
    std::vector<uint16_t> codes(3838, 'a');
    codes.push_back('z');
    codes.push_back(4094);
    codes.push_back('b');   // code 1 of the next generation
    std::vector<uint8_t> expected(3838, 'a');
    for (char c : std::string("zzzb")) {
        expected.push_back((uint8_t)c);
    }
    std::vector<uint8_t> stream = packLzwCodes(codes);
    std::vector<uint8_t> out(expected.size());
    LzwReadResult result =
        readLzwStream(stream.data(), stream.size(), (uint32_t)expected.size(), out.data());
    ASSERT_TRUE(result.sound) << result.fault;
    EXPECT_EQ(out, expected);
}

TEST(PackLzwReader, NamesTheCodeThatBreaksTheFormat) {
    // Entry 256 exists by the end of the first generation, but a new generation starts with none,
    // so the same number is refused as its first code.
    std::vector<uint16_t> fullGeneration(3840, 'a');
    std::vector<uint16_t> secondGenerationStartsWithEntry = fullGeneration;
    secondGenerationStartsWithEntry.push_back(256);
    struct Case {
        const char* what;
        std::vector<uint16_t> codes;
        uint32_t count;
        size_t cutTo;   // 0: the whole packed stream
        const char* fault;
        // The byte that holds the first bit of the offending code, counted from the start of the
        // stream.
        size_t offset;
    };
    // With 9-bit codes the third one starts at bit 18, hence offset 2. After 'a' and 'b' the third
    // code may name at most 257, the entry it defines, so 259 is refused. Entry 256 is "ab", which
    // would make four bytes where three are asked for. Three codes need 27 bits, so a cut to 3
    // bytes leaves the third incomplete.
    const Case cases[] = {
        {"first code an entry", {256}, 2, 0, "not a literal", 0},
        {"code above the next free entry", {'a', 'b', 259}, 4, 0, "not yet defined", 2},
        {"string running past the count", {'a', 'b', 256}, 3, 0, "runs past", 2},
        {"new generation not opened by a literal", secondGenerationStartsWithEntry, 3842, 0,
         "not a literal", 5408},
        {"stream cut short", {'a', 'b', 'c'}, 3, 3, "cut short", 2},
        {"no byte at all", {}, 1, 0, "cut short", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> stream = packLzwCodes(c.codes);
        if (c.cutTo != 0) {
            stream.resize(c.cutTo);
        }
        std::vector<uint8_t> out(c.count);
        LzwReadResult result = readLzwStream(stream.data(), stream.size(), c.count, out.data());
        EXPECT_FALSE(result.sound);
        // Only a fragment is matched, so the rest of the message may be reworded freely.
        EXPECT_NE(result.fault.find(c.fault), std::string::npos) << result.fault;
        EXPECT_EQ(result.faultOffset, c.offset);
    }
}

TEST(PackLzwReader, RefusesAStreamOccupyingMoreThan65535Bytes) {
    // Random bytes hold few repeats, so their codes of 9 to 12 bits take more room than the input.
    // The count of 65535 is itself within range, which leaves the stream's length as the reason
    // for refusal.
    std::vector<uint8_t> input = randomBytes(65535, 4);
    std::vector<uint8_t> stream = encodeLzw(input.data(), input.size());
    // Without this check a stream that happened to fit would make the refusal below meaningless.
    ASSERT_GT(stream.size(), 65535u);
    // Only the verdict matters here, so no output buffer is given, and the reader has to cope with
    // null.
    LzwReadResult result = readLzwStream(stream.data(), stream.size(), 65535, nullptr);
    EXPECT_FALSE(result.sound);
    EXPECT_NE(result.fault.find("65535"), std::string::npos) << result.fault;
    EXPECT_LE(result.faultOffset, 65535u);
}

}  // namespace
