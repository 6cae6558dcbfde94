// The LZW chunk decoder: the format's edge cases, round trips from the encoder, the refusal of
// broken streams with the fault and its offset and without a byte written past count, and the
// reads through a DOS handle as the installer makes them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/handle_source.h"
#include "archive/lzw.h"
#include "lzw_oracle.h"
#include "lzw_test_data.h"
#include "pack/format/lzw_encoder.h"
#include "platform/dos_services.h"
#include "platform/host/host_dos.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define GUARD_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define GUARD_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define GUARD_POISON(p, n) ((void)(p), (void)(n))
#define GUARD_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using Codes = std::vector<uint16_t>;

constexpr size_t GUARD = 64;
constexpr uint8_t GUARD_BYTE = 0xA5;

// Codes 1 to n of a generation as literals, byte i mod 256 for code i + 1.
Codes literalCodes(size_t n) {
    Codes codes(n);
    for (size_t i = 0; i < n; ++i) {
        codes[i] = (uint16_t)(i % 256);
    }
    return codes;
}

Codes operator+(Codes a, const Codes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bytes a conforming code sequence stands for, as the prefix-chain model reads them.
Bytes expandCodes(const Codes& codes) {
    Bytes stream = packLzwCodes(codes);
    Bytes out(65535);
    // The model needs the count: the codes stand for at least one byte each, and only the count
    // of all their bytes uses every code (a code takes at least 9 bits, so its own byte).
    for (size_t count = codes.size(); count <= 65535; ++count) {
        OracleResult model =
            oracleDecodeLzw(stream.data(), stream.size(), 0, out.data(), (uint16_t)count);
        if (model.result == count && model.endPosition == stream.size()) {
            out.resize(count);
            return out;
        }
    }
    return {};
}

struct Decoded {
    uint16_t result;
    Bytes out;            // out[0, count)
    uint32_t end;         // the cursor's offset after the call
    ArchiveFault fault;
    bool guardIntact;     // nothing written in the GUARD bytes after out[count - 1]
};

Decoded decodeWith(ArchiveCursor* cursor, uint16_t count) {
    Bytes buffer(count + GUARD, GUARD_BYTE);
    GUARD_POISON(buffer.data() + count, GUARD);
    uint16_t result = decodeLzwChunk(cursor, buffer.data(), count);
    GUARD_UNPOISON(buffer.data() + count, GUARD);
    Decoded decoded{result, Bytes(buffer.begin(), buffer.begin() + count), cursor->offset,
                    cursor->fault, true};
    for (size_t i = count; i < buffer.size(); ++i) {
        decoded.guardIntact = decoded.guardIntact && buffer[i] == GUARD_BYTE;
    }
    return decoded;
}

// Decodes the stream that stands at file[at], the file held in memory.
Decoded decodeFile(const Bytes& file, size_t at, uint16_t count) {
    MemorySource memory;
    openMemorySource(&memory, file.data(), (uint32_t)file.size());
    ArchiveCursor cursor;
    startArchiveCursor(&cursor, &memory.source, (uint32_t)at);
    return decodeWith(&cursor, count);
}

// Streams read through a DOS handle on a file of a drive C: of its own.
class LzwDecoderOnDos : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/dosinst-lzw-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        hostDosReset(dir_.c_str());
    }

    void TearDown() override {
        hostDosReset(dir_.c_str());
        std::filesystem::remove_all(dir_);
    }

    int16_t openFile(const Bytes& bytes) {
        std::ofstream(dir_ + "/STREAM.BIN", std::ios::binary | std::ios::trunc)
            .write((const char*)bytes.data(), (std::streamsize)bytes.size());
        int16_t handle = dosOpenRead("STREAM.BIN");
        EXPECT_GT(handle, 0);
        return handle;
    }

    std::string dir_;
};

// Bytes around a stream, so that its start and the handle's end are not the file's.
const Bytes LEAD = {0xDE, 0xAD, 0xBE};
const Bytes TAIL = {0x5A, 0x5A, 0x5A, 0x5A};

struct FormatCase {
    const char* name;
    Codes codes;
    bool atEndOfFile;          // nothing follows the stream in the file
    size_t expectedLength;     // stream bytes; 0 to take the packed length
};

TEST(LzwDecoder, DecodesTheFormatsEdgeCases) {
    const FormatCase cases[] = {
        {"one byte 0x41", {65}, false, 2},
        {"0x41 three times: a code naming the entry it defines", {65, 256}, false, 3},
        {"eight 9-bit codes fill nine bytes", {65, 66, 67, 68, 69, 70, 71, 72}, false, 9},
        // Code 256 is the largest 9-bit value, the entry it defines itself; code 257 the first
        // 10-bit one, likewise.
        {"9 to 10 bits after code 256", literalCodes(255) + Codes{510, 511, 65}, false,
         (256 * 9 + 2 * 10 + 7) / 8},
        {"10 to 11 bits after code 768", literalCodes(767) + Codes{1022, 1023, 65}, false,
         (256 * 9 + 512 * 10 + 2 * 11 + 7) / 8},
        {"11 to 12 bits after code 1792", literalCodes(1791) + Codes{2046, 2047, 65}, false,
         (256 * 9 + 512 * 10 + 1024 * 11 + 2 * 12 + 7) / 8},
        {"earlier entries at each width", literalCodes(1800) + Codes{256, 1000, 2047, 300}, false,
         0},
        // Code 3841 opens a generation with a 9-bit literal; code 3842 is 9 bits again and
        // defines entry 256 anew.
        {"a new generation after code 3840", literalCodes(3840) + Codes{65, 256, 66}, false,
         5408 + 4},
        {"code 3840 naming entry 4094, which it defines", literalCodes(3839) + Codes{4094, 66},
         false, 5408 + 2},
        {"two full generations", literalCodes(7680), false, 2 * 5408},
        {"three generations and more: codes across the refill at byte 16,384",
         literalCodes(3 * 3840 + 400), false, 0},
        {"a stream ending at the end of the file", {65, 256, 66, 257}, true, 0},
        {"a long stream ending at the end of the file", literalCodes(3 * 3840 + 399), true, 0},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = packLzwCodes(c.codes);
        Bytes expected = expandCodes(c.codes);
        ASSERT_LT(expected.size(), 65536u);
        if (c.expectedLength != 0) {
            EXPECT_EQ(stream.size(), c.expectedLength);
        }
        Bytes file = LEAD + stream + (c.atEndOfFile ? Bytes{} : TAIL);
        Decoded decoded = decodeFile(file, LEAD.size(), (uint16_t)expected.size());
        EXPECT_EQ(decoded.result, expected.size());
        EXPECT_TRUE(decoded.out == expected);
        EXPECT_EQ(decoded.end, (uint32_t)(LEAD.size() + stream.size()));
        EXPECT_TRUE(decoded.guardIntact);
    }
}

TEST(LzwDecoder, CountZeroReadsNoCodeAndLeavesTheHandle) {
    Decoded decoded = decodeFile(LEAD + Bytes{0xFF, 0xFF, 0xFF} + TAIL, LEAD.size(), 0);
    EXPECT_EQ(decoded.result, 0);
    EXPECT_EQ(decoded.end, (uint32_t)LEAD.size());
    EXPECT_TRUE(decoded.guardIntact);
}

TEST(LzwDecoder, IgnoresTheSpareBitsOfTheLastByte) {
    Bytes stream = packLzwCodes({65, 256});
    stream.back() |= 0xFC;   // the last code uses the low two bits only
    Decoded decoded = decodeFile(stream, 0, 3);
    EXPECT_EQ(decoded.result, 3);
    EXPECT_TRUE(decoded.out == (Bytes{0x41, 0x41, 0x41}));
    EXPECT_EQ(decoded.end, 3u);
}

struct RoundTripCase {
    const char* name;
    Bytes data;
};

std::vector<RoundTripCase> roundTripCases() {
    return {
        {"empty", {}},
        {"one byte", {0x41}},
        {"a run of one byte", runBytes(1000, 'x')},
        {"a chunk of zeros", runBytes(16384, 0)},
        {"the longest message of zeros", runBytes(65535, 0)},
        {"a run of 0xFF", runBytes(20000, 0xFF)},
        {"text", textBytes(5000, 1)},
        {"a chunk of text", textBytes(16384, 2)},
        {"the longest message of text", textBytes(65535, 3)},
        {"binary records", binaryBytes(16384, 4)},
        {"random bytes", randomBytes(1000, 5)},
        {"a chunk of random bytes", randomBytes(16384, 6)},
        {"a chunk of random bytes, another seed", randomBytes(16384, 7)},
        {"random bytes with one refill to spare", randomBytes(30000, 8)},
        {"every byte value twice", [] {
             Bytes data;
             for (int i = 0; i < 512; ++i) {
                 data.push_back((uint8_t)i);
             }
             return data;
         }()},
    };
}

TEST(LzwDecoder, DecodesWhatTheEncoderWrites) {
    for (const RoundTripCase& c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        Bytes stream = encodeLzw(c.data.data(), c.data.size());
        ASSERT_LT(stream.size(), 65536u);
        Decoded decoded = decodeFile(LEAD + stream + TAIL, LEAD.size(), (uint16_t)c.data.size());
        EXPECT_EQ(decoded.result, c.data.size());
        EXPECT_TRUE(decoded.out == c.data);
        EXPECT_EQ(decoded.end, (uint32_t)(LEAD.size() + stream.size()));
        EXPECT_TRUE(decoded.guardIntact);
    }
}

// The encoder's streams keep to the format as the plain prefix-chain model reads it.
TEST(LzwEncoder, WritesStreamsThePrefixChainModelReads) {
    for (const RoundTripCase& c : roundTripCases()) {
        SCOPED_TRACE(c.name);
        Bytes stream = encodeLzw(c.data.data(), c.data.size());
        Bytes out(c.data.size());
        OracleResult model = oracleDecodeLzw(stream.data(), stream.size(), 0, out.data(),
                                             (uint16_t)c.data.size());
        EXPECT_EQ(model.result, c.data.size());
        EXPECT_EQ(model.endPosition, stream.size());
        EXPECT_TRUE(out == c.data);
    }
}

TEST(LzwEncoder, PacksCodesLeastSignificantBitFirst) {
    const uint8_t aaa[] = {0x41, 0x41, 0x41};
    EXPECT_TRUE(encodeLzw(aaa, 3) == (Bytes{0x41, 0x00, 0x02}));
    EXPECT_TRUE(packLzwCodes({65, 256}) == (Bytes{0x41, 0x00, 0x02}));
    EXPECT_TRUE(encodeLzw(aaa, 0).empty());
}

// Sizes at which the encoder's generation ends exactly, or just after, on the input's last byte.
TEST(LzwEncoder, EndsGenerationsOnTheInputsLastCode) {
    Bytes random = randomBytes(20000, 9);
    for (size_t size : {3838u, 3839u, 3840u, 3841u, 3842u, 7680u, 7681u}) {
        SCOPED_TRACE(size);
        // Random bytes give almost only literals at the start, so each size lands near a
        // generation's end; the model checks the codes' values there.
        Bytes stream = encodeLzw(random.data(), size);
        Bytes out(size);
        OracleResult model = oracleDecodeLzw(stream.data(), stream.size(), 0, out.data(),
                                             (uint16_t)size);
        EXPECT_EQ(model.result, size);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), random.begin()));
    }
}

TEST(LzwEncoder, CodesChunksSideBySideAsOneAfterAnother) {
    Bytes data = textBytes(100000, 16) + randomBytes(70000, 17) + runBytes(30001, 0);
    Bytes serial;
    for (size_t at = 0; at < data.size(); at += LZW_CHUNK_SIZE) {
        size_t size = std::min<size_t>(LZW_CHUNK_SIZE, data.size() - at);
        serial = serial + encodeLzw(data.data() + at, size);
    }
    EXPECT_TRUE(encodeLzwChunks(data.data(), data.size(), LZW_CHUNK_SIZE) == serial);
    EXPECT_TRUE(encodeLzwChunks(data.data(), 0, LZW_CHUNK_SIZE).empty());
}

// The installer's way: chunk after chunk through one handle, which goes back to each chunk's
// start before the next read; the reader behind the last chunk finds its bytes there.
TEST_F(LzwDecoderOnDos, DecodesChunksOneAfterAnother) {
    Bytes data = textBytes(40000, 10) + randomBytes(20000, 11) + runBytes(9000, 0);
    Bytes file = LEAD;
    std::vector<size_t> ends;
    for (size_t at = 0; at < data.size(); at += LZW_CHUNK_SIZE) {
        size_t size = std::min<size_t>(LZW_CHUNK_SIZE, data.size() - at);
        file = file + encodeLzw(data.data() + at, size);
        ends.push_back(file.size());
    }
    file = file + TAIL;
    int16_t handle = openFile(file);
    ASSERT_EQ(dosSeek(handle, (uint32_t)LEAD.size()), (int32_t)LEAD.size());
    HandleSource dosFile;
    openHandleSource(&dosFile, handle, (uint32_t)LEAD.size());
    ArchiveCursor cursor;
    startArchiveCursor(&cursor, &dosFile.source, (uint32_t)LEAD.size());
    for (size_t at = 0, i = 0; at < data.size(); at += LZW_CHUNK_SIZE, ++i) {
        SCOPED_TRACE(i);
        uint16_t size = (uint16_t)std::min<size_t>(LZW_CHUNK_SIZE, data.size() - at);
        Decoded decoded = decodeWith(&cursor, size);
        EXPECT_EQ(decoded.result, size);
        EXPECT_TRUE(std::equal(decoded.out.begin(), decoded.out.end(), data.begin() + at));
        EXPECT_EQ(decoded.end, (uint32_t)ends[i]);
    }
    uint8_t tail[4];
    EXPECT_EQ(readArchiveBytes(&dosFile.source, cursor.offset, tail, 4), 4);
    EXPECT_TRUE(Bytes(tail, tail + 4) == TAIL);
    EXPECT_EQ(dosTell(handle), (int32_t)file.size());
    (void)dosClose(handle);   // a handle only read from
}

struct BrokenCase {
    const char* name;
    Bytes stream;
    uint16_t count;
    uint16_t fault;
    uint32_t offset;   // in the stream: the byte holding the offending code's first bit
};

constexpr uint32_t ANY_OFFSET = 0xFFFFFFFF;

TEST(LzwDecoder, RefusesStreamsThatBreakTheFormat) {
    Bytes text = textBytes(3000, 12);
    Bytes textStream = encodeLzw(text.data(), text.size());
    const BrokenCase cases[] = {
        {"an entry as the first code", packLzwCodes({256}), 2, ARCHIVE_LZW_FIRST_NOT_LITERAL, 0},
        {"an entry above the first as the first code", packLzwCodes({300, 65}), 4,
         ARCHIVE_LZW_FIRST_NOT_LITERAL, 0},
        {"an entry as a new generation's first code",
         packLzwCodes(literalCodes(3840) + Codes{256, 65}), 3845, ARCHIVE_LZW_FIRST_NOT_LITERAL,
         5408},
        {"a code above nextFree", packLzwCodes({65, 257}), 10, ARCHIVE_LZW_UNDEFINED, 1},
        {"a code far above nextFree", packLzwCodes(literalCodes(300) + Codes{1000}), 400,
         ARCHIVE_LZW_UNDEFINED, (256 * 9 + 44 * 10) / 8},
        {"a self-defining last string past count", packLzwCodes({65, 256}), 2,
         ARCHIVE_LZW_PAST_COUNT, 1},
        {"an entry's last string past count", packLzwCodes({65, 66, 256}), 3,
         ARCHIVE_LZW_PAST_COUNT, 2},
        {"a long last string past count", textStream, (uint16_t)(text.size() - 1),
         ARCHIVE_LZW_PAST_COUNT, ANY_OFFSET},
        {"a stream cut in its first code", {0x41}, 1, ARCHIVE_LZW_CUT_SHORT, 0},
        {"an empty file", {}, 1, ARCHIVE_LZW_CUT_SHORT, 0},
        {"a stream cut before its last code", packLzwCodes({65, 66, 67}), 4,
         ARCHIVE_LZW_CUT_SHORT, 3},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded decoded = decodeFile(LEAD + c.stream, LEAD.size(), c.count);
        EXPECT_EQ(decoded.result, LZW_FAILED);
        EXPECT_TRUE(decoded.guardIntact);
        EXPECT_EQ(decoded.end, (uint32_t)LEAD.size());
        EXPECT_EQ(decoded.fault.kind, c.fault);
        if (c.offset != ANY_OFFSET) {
            EXPECT_EQ(decoded.fault.offset, LEAD.size() + c.offset);
        }
    }
}

TEST(LzwDecoder, RefusesEveryCutOfAStream) {
    for (const RoundTripCase& c : {RoundTripCase{"text", textBytes(2000, 13)},
                                   RoundTripCase{"random bytes", randomBytes(300, 14)}}) {
        Bytes stream = encodeLzw(c.data.data(), c.data.size());
        for (size_t cut = 0; cut < stream.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(cut));
            Bytes file = LEAD + Bytes(stream.begin(), stream.begin() + (long)cut);
            Decoded decoded = decodeFile(file, LEAD.size(), (uint16_t)c.data.size());
            ASSERT_EQ(decoded.result, LZW_FAILED);
            ASSERT_TRUE(decoded.guardIntact);
        }
    }
}

// Past byte 16,384 the delivered bytes are counted across refills.
TEST(LzwDecoder, RefusesLongStreamsCutNearTheRefill) {
    Bytes data = randomBytes(24000, 15);
    Bytes stream = encodeLzw(data.data(), data.size());
    ASSERT_GT(stream.size(), 16386u + 16);
    for (size_t cut : {16380u, 16383u, 16384u, 16385u, 16386u, 16387u, 16390u,
                       (unsigned)stream.size() - 1}) {
        SCOPED_TRACE(cut);
        Bytes file = Bytes(stream.begin(), stream.begin() + (long)cut);
        Decoded decoded = decodeFile(file, 0, (uint16_t)data.size());
        EXPECT_EQ(decoded.result, LZW_FAILED);
        EXPECT_TRUE(decoded.guardIntact);
    }
}

TEST_F(LzwDecoderOnDos, RefusesAStreamWhoseReadFails) {
    int16_t handle = openFile(LEAD + packLzwCodes({65, 66}));
    HandleSource dosFile;
    openHandleSource(&dosFile, handle, 0);
    ArchiveCursor cursor;
    startArchiveCursor(&cursor, &dosFile.source, (uint32_t)LEAD.size());
    hostFailCall(HOST_OP_READ, 1);
    Decoded decoded = decodeWith(&cursor, 2);
    EXPECT_EQ(decoded.result, LZW_FAILED);
    EXPECT_EQ(decoded.fault.kind, ARCHIVE_LZW_CUT_SHORT);
    EXPECT_EQ(decoded.end, (uint32_t)LEAD.size());
    (void)dosClose(handle);   // a handle only read from
}

// Literal codes only, the fewest whose stream is at least `bytes` long. Where a stream ends
// depends only on its number of codes; no stream is exactly 65,535 bytes long.
Codes literalsFilling(size_t bytes) {
    size_t low = 0, high = 65536;
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (packLzwCodes(literalCodes(mid)).size() < bytes) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return literalCodes(low);
}

TEST(LzwDecoder, RefusesStreamsOf65536BytesOrMore) {
    struct LengthCase {
        size_t bytes;
        bool accepted;
    };
    for (LengthCase c : {LengthCase{65534, true}, LengthCase{65536, false},
                         LengthCase{65538, false}, LengthCase{65601, false}}) {
        SCOPED_TRACE(c.bytes);
        Codes codes = literalsFilling(c.bytes);
        Bytes stream = packLzwCodes(codes);
        ASSERT_EQ(stream.size(), c.bytes);
        Decoded decoded = decodeFile(LEAD + stream + TAIL, LEAD.size(), (uint16_t)codes.size());
        EXPECT_EQ(decoded.result, c.accepted ? codes.size() : (size_t)LZW_FAILED);
        EXPECT_EQ(decoded.fault.kind, c.accepted ? ARCHIVE_SOUND : ARCHIVE_LZW_TOO_LONG);
        EXPECT_EQ(decoded.end, (uint32_t)(LEAD.size() + (c.accepted ? c.bytes : 0)));
        EXPECT_TRUE(decoded.guardIntact);
        if (c.accepted) {
            EXPECT_TRUE(decoded.out == expandCodes(codes));
        }
    }
}

}  // namespace
