// The tool's checking stream reader and the installer's decoder read streams alike: the same
// bytes and the same end for every conforming stream, and both refuse the broken ones.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "archive/lzw.h"
#include "lzw_test_data.h"
#include "pack/lzw_encoder.h"
#include "pack/lzw_reader.h"
#include "platform/dos.h"
#include "temp_drive.h"

namespace {

// Runs two LZW stream readers, the pack tool's and the installer's, over the same streams and
// compares what they report. Conforming streams come from the encoder, broken ones from
// hand-written code lists. installerDecode puts a stream into a file and returns the installer
// decoder's result, bytes and end offset as a Decoded. Both tests first ask installerDecoderBuilt
// whether that decoder can read a single code, and skip if it cannot.
struct Decoded {
    uint16_t result;
    std::vector<uint8_t> out;
    int32_t end;
};

// The installer's decoder over the stream, followed by a block of other bytes, in a file of drive C:.
Decoded installerDecode(const TempDrive& drive, const std::vector<uint8_t>& stream, uint16_t count) {
    std::vector<uint8_t> file = stream;
    // The 100 trailing bytes keep the stream's end apart from the end of the file, so a decoder
    // that reads too far shows it in the final offset.
    file.resize(stream.size() + 100, 0xA5);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is opened below.
    std::ofstream(drive.path("S.BIN"), std::ios::binary).write((const char*)file.data(), (long)file.size());
    int16_t handle = dosOpenRead("S.BIN");
    EXPECT_GT(handle, 0);
    Decoded decoded{0, std::vector<uint8_t>(count + 1u), 0};
    decoded.result = decodeLzwChunk(handle, decoded.out.data(), count);
    decoded.out.resize(count);
    decoded.end = dosTell(handle);
    dosClose(handle);
    return decoded;
}

bool installerDecoderBuilt(const TempDrive& drive) {
    return installerDecode(drive, packLzwCodes({0x41}), 1).result == 1;
}

TEST(PackDecoderAgreement, ConformingStreamsGiveTheSameBytesAndEnd) {
    TempDrive drive;
    if (!installerDecoderBuilt(drive)) {
        GTEST_SKIP() << "the installer's decoder is not in this build yet";
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> input;
    };
    const Case cases[] = {
        {"one byte", {0x41}},
        {"a chunk of random bytes", randomBytes(16384, 1)},
        {"a chunk of text-like bytes", randomBytes(16384, 2, 12)},
        {"a long run", std::vector<uint8_t>(16384, 0)},
        {"the largest message text", randomBytes(32767, 3, 20)},
        {"a version table's worth", randomBytes(65516, 4, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> stream = encodeLzw(c.input.data(), c.input.size());
        uint16_t count = (uint16_t)c.input.size();
        LzwReadResult tool = readLzwStream(stream.data(), stream.size(), count, nullptr);
        Decoded installer = installerDecode(drive, stream, count);
        ASSERT_TRUE(tool.sound) << tool.fault;
        EXPECT_EQ(installer.result, count);
        EXPECT_EQ(installer.out, c.input);
        EXPECT_EQ((size_t)installer.end, tool.length);
    }
}

TEST(PackDecoderAgreement, BothRefuseBrokenStreams) {
    TempDrive drive;
    if (!installerDecoderBuilt(drive)) {
        GTEST_SKIP() << "the installer's decoder is not in this build yet";
    }
    std::vector<uint16_t> nextGenerationEntry(3840, 'a');
    nextGenerationEntry.push_back(256);
    struct Case {
        const char* what;
        std::vector<uint16_t> codes;
        uint16_t count;
    };
    // In the second case the next free entry is 257, as "ab" has just become 256, so 259 lies
    // beyond it. In the third, 256 would bring the output to 4 bytes against a count of 3. In the
    // last, 3840 single bytes and the two of "aa" make exactly 3842, so the count is not what is
    // refused.
    const Case cases[] = {
        {"first code an entry", {256}, 2},
        {"code above the next free entry", {'a', 'b', 259}, 4},
        {"string running past the count", {'a', 'b', 256}, 3},
        {"new generation opened by an entry", nextGenerationEntry, 3842},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> stream = packLzwCodes(c.codes);
        EXPECT_FALSE(readLzwStream(stream.data(), stream.size(), c.count, nullptr).sound);
        EXPECT_EQ(installerDecode(drive, stream, c.count).result, LZW_FAILED);
    }
}

}  // namespace
