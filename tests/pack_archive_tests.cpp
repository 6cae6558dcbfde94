// Archives as dosinst-pack writes and reads them: every file comes back byte for byte with its
// record, the DOS image keeps the archive inside its header area, a host installer's archive is
// found behind the ELF image, and each damaged form is refused with the offset of its fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <iterator>

#include "archive/byte_order.h"
#include "archive/file_record.h"
#include "archive/install_header.h"
#include "lzw_test_data.h"
#include "pack/format/archive_reader.h"
#include "pack/format/archive_writer.h"
#include "pack/format/dos_image.h"
#include "pack/format/dos_load_module.h"
#include "pack/format/dos_stub.h"
#include "pack/format/elf_end.h"
#include "pack/format/lzw_encoder.h"
#include "platform/host/self_image.h"

namespace {

// Each call builds the package afresh, so one test can change its copy and another can compare an
// archive with a second call. That comparison needs randomBytes to give the same bytes for the
// same arguments. The sizes are chosen for their edges: a single byte, 16384 bytes, one byte more
// than that, and 5000 bytes that do not compress. Keep the order of the files, since the tests
// match them to packed and archived entries by index.
PackInput sampleInput() {
    PackInput input;
    input.requiredKb = 77;
    input.defaultDir = "C:\\GAMES\\FOO";
    // The length is given because the text holds NULs: 1 byte 0xFF, 7 of "welcome", a NUL, 5 of
    // "Hello" and a last NUL make 15. Without it the string would end after 8 bytes.
    std::string text = std::string("\xFFwelcome\0Hello\0", 15);
    input.messageText.assign(text.begin(), text.end());
    VersionRecord label{};
    std::strcpy(label.name, "V1.0");
    label.isLabel = 1;
    VersionRecord member{};
    member.size = 1234;
    member.crc = 0xCAFEF00D;
    std::strcpy(member.name, "GAME.EXE");
    // The label has to come first: a version table that starts with anything else is refused, as
    // the damaged forms below show.
    input.versions = {label, member};
    input.files = {
        {"ONE.BIN", {0x41}, {0x1234, 0x5678}},
        {"CHUNK.TXT", randomBytes(16384, 1, 8), {1, 2}},
        {"TWO.TXT", randomBytes(16385, 2, 8), {3, 4}},
        {"NOISE.BIN", randomBytes(5000, 3), {5, 6}},
    };
    return input;
}

// The checks here are EXPECT and not ASSERT, because ASSERT returns without a value and so cannot
// stand in a function that returns one. After a failure the caller goes on with whatever the image
// then holds.
std::vector<uint8_t> dosImageOf(const std::vector<uint8_t>& archive) {
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(buildDosImage(archive, dosStub(), &image, &error)) << error;
    return image;
}

// A caller that wants to know how each file was packed passes a vector; for the others the list
// goes into a local one, so writeArchive gets a valid pointer either way.
std::vector<uint8_t> sampleImage(std::vector<PackedFile>* packed = nullptr) {
    std::vector<uint8_t> archive;
    std::vector<PackedFile> ignored;
    std::string error;
    EXPECT_TRUE(writeArchive(sampleInput(), &archive, packed ? packed : &ignored, &error)) << error;
    return dosImageOf(archive);
}

TEST(PackArchive, FilesComeBackWithTheirRecords) {
    std::vector<PackedFile> packed;
    std::vector<uint8_t> image = sampleImage(&packed);
    PackInput input = sampleInput();
    ArchiveProblem problem;
    ASSERT_TRUE(checkArchive(image.data(), image.size(), &problem)) << problem.text;

    ArchiveInfo info;
    ASSERT_TRUE(openArchive(image.data(), image.size(), &info, &problem)) << problem.text;
    EXPECT_FALSE(info.place.hostInstaller);
    // The MZ header's fixed fields take 28 bytes, and the archive starts right behind them.
    EXPECT_EQ(info.place.archiveStart, 28u);
    EXPECT_EQ(info.header.requiredKb, 77);
    EXPECT_STREQ(info.header.defaultDir, "C:\\GAMES\\FOO");
    EXPECT_EQ(info.messageText, input.messageText);
    ASSERT_EQ(info.versions.size(), 2u);
    EXPECT_STREQ(info.versions[1].name, "GAME.EXE");
    EXPECT_EQ(info.versions[1].crc, 0xCAFEF00Du);

    // One position runs through the whole archive: readArchiveEntry moves it past each entry, so
    // the entries can only be read in order, and the end record is found by the call after the
    // last file.
    uint64_t pos = info.firstRecord;
    for (size_t i = 0; i < input.files.size(); ++i) {
        SCOPED_TRACE(input.files[i].dosName);
        ArchiveEntry entry;
        std::vector<uint8_t> data;
        // ASSERT, because after a failed read the position no longer stands at the next record and
        // the later comparisons would mean nothing.
        ASSERT_EQ(readArchiveEntry(image.data(), info, &pos, &entry, &data, &problem), ENTRY_FILE)
            << problem.text;
        EXPECT_EQ(entry.record.name, input.files[i].dosName);
        EXPECT_EQ(data, input.files[i].data);
        EXPECT_EQ(entry.record.fileTime, input.files[i].stamp.time);
        EXPECT_EQ(entry.record.fileDate, input.files[i].stamp.date);
        EXPECT_EQ(entry.record.compressed != 0, packed[i].compressed);
        // dataLength counts the bytes held in the archive, which for a compressed file differs
        // from data.size(), the length after decoding.
        EXPECT_EQ(entry.dataLength, packed[i].archiveBytes);
    }
    ArchiveEntry end;
    EXPECT_EQ(readArchiveEntry(image.data(), info, &pos, &end, nullptr, &problem), ENTRY_END);
    // Compressible text is compressed; one byte or random bytes would only grow.
    EXPECT_FALSE(packed[0].compressed);
    EXPECT_TRUE(packed[1].compressed);
    EXPECT_TRUE(packed[2].compressed);
    EXPECT_FALSE(packed[3].compressed);
}

// The same input without the flag gives two compressed files, as the test above expects, so only
// the flag can account for none here.
TEST(PackArchive, StoreKeepsEveryFileAsItIs) {
    PackInput input = sampleInput();
    input.store = true;
    std::vector<uint8_t> archive;
    std::vector<PackedFile> packed;
    std::string error;
    ASSERT_TRUE(writeArchive(input, &archive, &packed, &error));
    for (const PackedFile& file : packed) {
        EXPECT_FALSE(file.compressed);
    }
}

TEST(PackArchive, DosImageHeaderAreaCoversTheArchiveAndSizesCountTheWholeFile) {
    std::vector<uint8_t> archive;
    std::vector<PackedFile> packed;
    std::string error;
    ASSERT_TRUE(writeArchive(sampleInput(), &archive, &packed, &error));
    std::vector<uint8_t> image = dosImageOf(archive);
    const DosStub& stub = dosStub();
    const uint8_t* mz = image.data();
    EXPECT_EQ(mz[0], 'M');
    EXPECT_EQ(mz[1], 'Z');
    // The header area is counted in 16-byte paragraphs, so it is 28 plus the archive, rounded up.
    // An archive of 100 bytes gives exactly 128, or 8 paragraphs; 101 bytes give 129, rounded up
    // to 144. Hence the bounds: no smaller than the sum, and less than 16 above it.
    uint32_t headerBytes = readLe16(mz + 8) * 16u;
    EXPECT_GE(headerBytes, 28u + archive.size());
    EXPECT_LT(headerBytes, 28u + archive.size() + 16);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 28, image.begin() + 28 + (long)archive.size()),
              archive);
    // The file size is held as 512-byte pages, the last of which may be partly filled; 0 there
    // means a full page. 1300 bytes are 3 pages with 276 in the last, so 2 * 512 + 276; 1024 bytes
    // are 2 pages with 0, so 2 * 512.
    uint32_t lastPage = readLe16(mz + 2);
    uint32_t pages = readLe16(mz + 4);
    EXPECT_EQ((pages - (lastPage ? 1 : 0)) * 512 + lastPage, image.size());
    EXPECT_EQ(image.size(), headerBytes + stub.loadModule.size());
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + headerBytes, image.end()), stub.loadModule);
    // Entry point inside the load module; the stack beyond it within the memory asked for.
    uint32_t entry = readLe16(mz + 22) * 16u + readLe16(mz + 20);
    EXPECT_LT(entry, stub.loadModule.size());
    // Segment times 16 plus offset, counted from the start of the load module. The upper limit is
    // the module rounded up to whole paragraphs plus the minimum extra memory at offset 10: a
    // module of 1000 bytes counts as 1008. A stack beyond that could lie in memory the program
    // never asked for.
    uint32_t stackTop = readLe16(mz + 14) * 16u + readLe16(mz + 16);
    EXPECT_GE(stackTop, stub.loadModule.size());
    EXPECT_LE(stackTop, (stub.loadModule.size() + 15) / 16 * 16 + readLe16(mz + 10) * 16u);
    // The module is the installer's DOS build where that was built, else the stand-in program.
    std::string module(stub.loadModule.begin(), stub.loadModule.end());
    if (DOS_LOAD_MODULE_SIZE > 0) {
        EXPECT_EQ(module.substr(2, 4), "DILM");
    } else {
        EXPECT_EQ(stub.loadModule, standInDosStub().loadModule);
    }
    std::string standIn(standInDosStub().loadModule.begin(), standInDosStub().loadModule.end());
    EXPECT_NE(standIn.find("needs its host program"), std::string::npos);
}

TEST(PackArchive, HeaderAreaOfMoreThan65535ParagraphsIsRefused) {
    std::vector<uint8_t> image;
    std::string error;
    // The paragraph count is a 16-bit field, so 65535 * 16 = 1,048,560 bytes is the most the
    // header area can take, the 28 fixed bytes included. The zeros are no valid archive, which
    // does not matter here, as buildDosImage is expected to take them.
    std::vector<uint8_t> largest(65535 * 16 - 28, 0);
    EXPECT_TRUE(buildDosImage(largest, dosStub(), &image, &error)) << error;
    largest.push_back(0);
    EXPECT_FALSE(buildDosImage(largest, dosStub(), &image, &error));
    EXPECT_NE(error.find("its archive takes 1,048,561 bytes, 1 over the 1,048,560 that one "
                         "installer can hold"), std::string::npos) << error;
}

TEST(PackArchive, HostInstallerArchiveLiesBehindTheElfImage) {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::vector<uint8_t> host((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
    ASSERT_GT(host.size(), 1000u);
    // Taken before the insert below, since it is the offset at which the DOS image will start.
    // This holds as long as the test program itself carries nothing behind its ELF image.
    size_t elfSize = host.size();
    std::vector<uint8_t> image = sampleImage();
    host.insert(host.end(), image.begin(), image.end());
    ArchiveInfo info;
    ArchiveProblem problem;
    ASSERT_TRUE(openArchive(host.data(), host.size(), &info, &problem)) << problem.text;
    EXPECT_TRUE(info.place.hostInstaller);
    EXPECT_EQ(info.place.imageStart, elfSize);
    EXPECT_EQ(info.place.archiveStart, elfSize + 28);
    EXPECT_TRUE(checkArchive(host.data(), host.size(), &problem)) << problem.text;
}

// The tool and the host installer must agree on where the DOS image starts.
TEST(PackArchive, ElfEndAgreesWithTheHostInstaller) {
    const char* bin = std::getenv("DOSINST_BIN");
    std::string dir = bin ? bin : "build/bin";
    for (std::string path : {std::string("/proc/self/exe"), dir + "/dosinst", dir + "/dosinst-pack",
                             std::string("/bin/true")}) {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Besides the whole file, the cuts take off the last byte, take off half, and leave 40
        // bytes, which is less than an ELF header. On damaged files too, both functions must come
        // to the same verdict.
        for (size_t cut : {bytes.size(), bytes.size() - 1, bytes.size() / 2, (size_t)40}) {
            SCOPED_TRACE(path + " cut to " + std::to_string(cut));
            // mkstemp writes the chosen name over the X's, so this must be a writable array,
            // filled anew for each cut.
            char name[] = "/tmp/pack_elf_XXXXXX";
            int fd = mkstemp(name);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(write(fd, bytes.data(), cut), (ssize_t)cut);
            int64_t installer = findElfImageEnd(fd);
            close(fd);
            unlink(name);
            uint64_t end = 0;
            std::string why;
            bool ok = elfImageEnd(bytes.data(), cut, &end, &why);
            // The two report failure differently, one by returning false and the other by a
            // negative offset. The offsets are compared only when an end was found.
            EXPECT_EQ(ok, installer >= 0);
            if (ok) {
                EXPECT_EQ((int64_t)end, installer);
            }
        }
    }
}

// Hand-made archive pieces, so that each damaged form can be made on purpose.
struct Pieces {
    // The pieces are appended in the order of the calls, and nothing checks that order or the
    // sizes given, so a test can leave out, repeat or contradict whatever it needs to.
    std::vector<uint8_t> bytes;

    void header(uint16_t messageSize, int16_t versionCount, const char* dir = "C:\\X") {
        InstallHeader header{};
        header.magic1 = ARCHIVE_MAGIC1;
        header.magic2 = ARCHIVE_MAGIC2;
        header.messageSize = messageSize;
        header.versionCount = versionCount;
        // Copies no NUL. A short directory is ended by the zeros of the cleared header, while one
        // of 80 characters fills the field and leaves it without an end, which is what one damaged
        // form needs.
        std::memcpy(header.defaultDir, dir, std::min(std::strlen(dir), sizeof header.defaultDir));
        size_t at = bytes.size();
        bytes.resize(at + INSTALL_HEADER_SIZE);
        writeInstallHeader(&header, bytes.data() + at);
    }
    void add(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    void record(uint32_t size, const char* name, uint8_t compressed) {
        FileRecord record{};
        record.size = size;
        // The NUL is copied only if it fits, so a name too long for the field fills it completely
        // and has no end.
        std::memcpy(record.name, name, std::min(std::strlen(name) + 1, sizeof record.name));
        record.compressed = compressed;
        size_t at = bytes.size();
        bytes.resize(at + FILE_RECORD_SIZE);
        writeFileRecord(&record, bytes.data() + at);
    }
    void end() {
        // The end record is a file record of zeros alone, which resize supplies.
        bytes.resize(bytes.size() + FILE_RECORD_SIZE, 0);
    }
};

std::vector<uint8_t> codes(std::vector<uint16_t> list) {
    return packLzwCodes(list);
}

TEST(PackArchive, EachDamagedFormIsRefusedAtItsOffset) {
    const uint64_t A = 28;                   // the archive's start in a DOS image
    const uint64_t M = A + 90;               // the message stream
    const uint64_t R = M + 2;                // the first record, behind the 1-byte message "x"
    std::vector<uint8_t> message = codes({'x'});
    struct Case {
        const char* what;
        Pieces archive;
        uint64_t offset;
        const char* fault;
    };
    std::vector<Case> cases;
    // The builder parameter is auto, so each case can pass its own lambda. It fills the case's
    // empty Pieces before the case is copied into the list.
    auto add = [&](const char* what, auto build, uint64_t offset, const char* fault) {
        Case c{what, {}, offset, fault};
        build(c.archive);
        cases.push_back(c);
    };
    add("wrong magic", [&](Pieces& p) { p.header(1, 0); p.bytes[0] = 0x19; p.bytes[1] = 0x59; },
        A, "not an installer");
    add("message size 0", [&](Pieces& p) { p.header(0, 0); }, A + 6, "message size");
    add("message size above 32767", [&](Pieces& p) { p.header(32768, 0); }, A + 6, "message size");
    add("negative version count", [&](Pieces& p) { p.header(1, -1); }, A + 8, "version count");
    // A version record takes 22 bytes, so 2978 of them come to 65,516 bytes and 2979 to 65,538,
    // which is past 65,535.
    add("version count above 2978", [&](Pieces& p) { p.header(1, 2979); }, A + 8, "version count");
    add("default directory without NUL",
        [&](Pieces& p) { p.header(1, 0, std::string(80, 'D').c_str()); }, A + 10, "NUL");
    // After the single code 'a' the next free entry is 256, so 300 names nothing. Codes start at 9
    // bits: the second one begins at bit 9, in byte 1 of the stream, hence M + 1.
    add("message code not yet defined",
        [&](Pieces& p) { p.header(3, 0); p.add(codes({'a', 300})); p.end(); }, M + 1,
        "message block: code names an entry not yet defined");
    // Code 256 is the entry just being defined, "aa", so the stream decodes to 3 bytes where the
    // header promises 2.
    add("message string past its size",
        [&](Pieces& p) { p.header(2, 0); p.add(codes({'a', 256})); p.end(); }, M + 1,
        "runs past");
    add("version table not opened by a label",
        [&](Pieces& p) {
            p.header(1, 1); p.add(message);
            std::vector<uint16_t> table(22, 'v');   // isLabel 'v'
            table[21] = 0;
            p.add(codes(table)); p.end();
        },
        R, "does not open a group");
    add("chunk breaking the format",
        [&](Pieces& p) {
            // The third code begins at bit 18, in byte 2 of the chunk, and the chunk lies behind
            // the 22-byte record: R + 22 + 2.
            p.header(1, 0); p.add(message); p.record(4, "A.TXT", 1);
            p.add(codes({'a', 'b', 400})); p.end();
        },
        R + 22 + 2, "file A.TXT, chunk 0: code names an entry not yet defined");
    add("file size with its top bit set",
        [&](Pieces& p) { p.header(1, 0); p.add(message); p.record(0x80000000u, "A.TXT", 0); },
        R, "size");
    add("hostile file name",
        [&](Pieces& p) { p.header(1, 0); p.add(message); p.record(1, "..\\EVIL", 0); p.add({1}); p.end(); },
        R + 4, "not a plain file name");
    add("file name with a character the installer refuses",
        [&](Pieces& p) { p.header(1, 0); p.add(message); p.record(1, "A?B.TXT", 0); p.add({1}); p.end(); },
        R + 4, "a character DOS refuses");
    add("file name without NUL",
        [&](Pieces& p) { p.header(1, 0); p.add(message); p.record(1, "ABCDEFGHIJKLMN", 0); },
        R + 4, "NUL");
    // The archive ends after 90 + 2 + 22 + 1 = 115 bytes, at offset 143. The header area is
    // rounded up to 144, so a single byte is left where a record of 22 should stand.
    add("missing end record",
        [&](Pieces& p) { p.header(1, 0); p.add(message); p.record(1, "A.TXT", 0); p.add({'a'}); },
        R + 23, "end record missing");
    // Empty pieces mark the one case that is made from the sample image; its offset is filled in
    // by the loop, once the first record has been located.
    cases.push_back(Case{"a record cut short", {}, 0, "record cut short"});
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image;
        if (c.archive.bytes.empty()) {
            // Cut the sample image in the middle of its first file record.
            image = sampleImage();
            ArchiveInfo info;
            ArchiveProblem problem;
            ASSERT_TRUE(openArchive(image.data(), image.size(), &info, &problem));
            // 10 of the record's 22 bytes stay. The MZ header still claims the full header area,
            // so here it is the file's own end that cuts the record short.
            image.resize(info.firstRecord + 10);
            c.offset = info.firstRecord;
        } else {
            image = dosImageOf(c.archive.bytes);
        }
        ArchiveProblem problem;
        EXPECT_FALSE(checkArchive(image.data(), image.size(), &problem));
        EXPECT_NE(problem.text.find(c.fault), std::string::npos) << problem.text;
        EXPECT_EQ(problem.offset, c.offset) << problem.text;
    }
}

TEST(PackArchive, HeaderAreaThatDoesNotCoverTheArchiveIsAProblem) {
    struct Case {
        uint16_t paragraphs;
        uint64_t offset;
        const char* fault;
    };
    const Case cases[] = {
        {1, 8, "does not cover the archive"},                  // ends before the archive
        {2, 28, "cut short by the end of the MZ header area"},  // ends inside its header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paragraphs);
        std::vector<uint8_t> image = sampleImage();
        // 1 paragraph ends at byte 16, before the archive's start at 28, so the fault lies in the
        // count itself, at offset 8. 2 paragraphs end at byte 32 and leave 4 bytes of the install
        // header, so the fault is told at 28.
        writeLe16(image.data() + 8, c.paragraphs);   // DOS would load (part of) the archive
        ArchiveProblem problem;
        EXPECT_FALSE(checkArchive(image.data(), image.size(), &problem));
        EXPECT_EQ(problem.offset, c.offset);
        EXPECT_NE(problem.text.find(c.fault), std::string::npos) << problem.text;
    }
}

TEST(PackArchive, StreamRunningIntoTheLoadModuleIsCutShort) {
    Pieces p;
    p.header(1, 0);
    p.add(codes({'x'}));
    p.record(100, "A.TXT", 0);   // claims 100 stored bytes, the archive area holds 0
    std::vector<uint8_t> image = dosImageOf(p.bytes);
    ArchiveProblem problem;
    EXPECT_FALSE(checkArchive(image.data(), image.size(), &problem));
    EXPECT_NE(problem.text.find("cut short by the end of the MZ header area"), std::string::npos)
        << problem.text;
    // The offset is where the data should begin, not where it runs out. The header area ends at
    // 144, only 2 bytes on; the file goes on with the load module, so a check against the file
    // size alone would set the wrong limit.
    EXPECT_EQ(problem.offset, 28u + 90 + 2 + 22);
}

}  // namespace
