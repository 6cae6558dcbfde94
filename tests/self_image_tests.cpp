// The installer's own image on the host: where an ELF image ends, and the appended DOS image
// presented as a file of its own (nothing at all when nothing is appended or the file is no ELF).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/elf_image.h"
#include "platform/dos_services.h"
#include "platform/host/host_dos.h"
#include "platform/host/self_image.h"
#include "temp_drive.h"

namespace {

// Returns -2 when the file cannot be opened, which keeps a mistake in the test's own setup apart
// from the -1 that the cases expect for a file refused as an ELF image.
int64_t imageEndOf(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        return -2;
    }
    int64_t end = findElfImageEnd(fd);
    close(fd);
    return end;
}

// A synthetic ELF file: header, program header table, section header table and filler bytes.
struct ElfPart {
    // Serves both tables: the type is a segment's p_type or a section's sh_type, and the size is
    // the space taken in the file.
    uint32_t type;
    uint64_t offset;
    uint64_t size;
};

// The cases fill this by position, so a new field belongs at the end with a default. Nothing
// checks that the offsets fit the file size, which is how the damaged shapes are made.
struct ElfShape {
    bool is64;
    bool bigEndian;
    uint64_t phoff;
    std::vector<ElfPart> segments;
    uint64_t shoff;
    std::vector<ElfPart> sections;
    uint64_t fileSize;
    uint16_t shentsizeOverride = 0;
    bool extendedSectionCount = false;   // e_shnum 0, the count in section 0's sh_size
};

// Fields that would lie beyond the file's end (a table said to be there) are left out.
void put(std::string* file, uint64_t offset, uint64_t value, int width, bool bigEndian) {
    for (int i = 0; i < width && offset + i < file->size(); ++i) {
        // For the two-byte value 0x1234, big-endian order shifts by 8 and then 0 and stores 12 34;
        // little-endian order shifts by 0 and then 8 and stores 34 12.
        int shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
        (*file)[offset + i] = (char)((value >> shift) & 0xFF);
    }
}

std::string buildElf(const ElfShape& s) {
    // Fields that are not put below, such as e_machine, keep this filler. The expected ends hold
    // only as long as measuring does not depend on them.
    std::string file(s.fileSize, '\x11');
    int w = s.is64 ? 8 : 4;
    bool be = s.bigEndian;
    uint16_t phentsize = s.is64 ? 56 : 32;
    uint16_t shentsize = s.shentsizeOverride != 0 ? s.shentsizeOverride : (s.is64 ? 64 : 40);
    // The literal is split after 7F because the E of "ELF" would otherwise be read as another hex
    // digit. The class byte (2 for 64-bit), the byte order (2 for big-endian) and version 1
    // follow.
    std::string ident = std::string("\x7F" "ELF", 4) + (char)(s.is64 ? 2 : 1) +
                        (char)(be ? 2 : 1) + (char)1;
    file.replace(0, ident.size(), ident);
    for (size_t i = ident.size(); i < 16; ++i) {
        file[i] = 0;
    }
    put(&file, 16, 2, 2, be);   // ET_EXEC
    // The two classes place these fields differently because addresses and offsets are 8 or 4
    // bytes wide. From sizesAt on, both have the same run of two-byte fields: header size, then
    // entry size and count for the program headers, then the same for the section headers.
    uint64_t phoffAt = s.is64 ? 32 : 28, shoffAt = s.is64 ? 40 : 32, sizesAt = s.is64 ? 52 : 40;
    put(&file, phoffAt, s.phoff, w, be);
    put(&file, shoffAt, s.shoff, w, be);
    put(&file, sizesAt, s.is64 ? 64 : 52, 2, be);
    put(&file, sizesAt + 2, phentsize, 2, be);
    put(&file, sizesAt + 4, s.segments.size(), 2, be);
    put(&file, sizesAt + 6, shentsize, 2, be);
    put(&file, sizesAt + 8, s.extendedSectionCount ? 0 : s.sections.size(), 2, be);
    for (size_t i = 0; i < s.segments.size(); ++i) {
        uint64_t at = s.phoff + i * phentsize;
        put(&file, at, s.segments[i].type, 4, be);
        // In the 64-bit layout the flags come right after the type, so the offset starts at 8
        // instead of 4. The size written next is the one in the file; the size in memory stays
        // filler.
        put(&file, at + (s.is64 ? 8 : 4), s.segments[i].offset, w, be);
        put(&file, at + (s.is64 ? 32 : 16), s.segments[i].size, w, be);
    }
    for (size_t i = 0; i < s.sections.size(); ++i) {
        uint64_t at = s.shoff + i * shentsize;
        uint64_t size = s.sections[i].size;
        // The header's count is 0 in this form, so a reader has to fetch section 0 before it knows
        // how long the table is.
        if (i == 0 && s.extendedSectionCount) {
            size = s.sections.size();
        }
        put(&file, at + 4, s.sections[i].type, 4, be);
        put(&file, at + (s.is64 ? 24 : 16), s.sections[i].offset, w, be);
        put(&file, at + (s.is64 ? 32 : 20), size, w, be);
    }
    return file;
}

const uint32_t PROGBITS = 1, NOBITS = 8, LOAD = 1;

TEST(ElfImageEnd, IsTheLargestEndOfHeaderTablesSectionsAndSegments) {
    // The ends can be worked out by hand. Section headers last: 512 + 2 * 64 = 640. With NOBITS:
    // 300 + 3 * 64 = 492, since its 99999 bytes do not count. Program headers last: 900 + 56 =
    // 956. 32-bit: 400 + 2 * 40 = 480. Apart from the header alone, the files are longer than the
    // expected end, so returning the file size would fail. A segment of type 0 is likewise passed
    // over, whatever size it states.
    struct Case {
        const char* name;
        ElfShape shape;
        int64_t end;
    } cases[] = {
        {"section header table last",
         {true, false, 64, {{LOAD, 0, 400}}, 512, {{0, 0, 0}, {PROGBITS, 400, 100}}, 700}, 640},
        {"a NOBITS section takes no file space",
         {true, false, 64, {}, 300, {{0, 0, 0}, {PROGBITS, 200, 100}, {NOBITS, 300, 99999}}, 600},
         492},
        {"a segment reaches furthest",
         {true, false, 64, {{LOAD, 0, 2000}, {0, 0, 99999}}, 600, {{0, 0, 0}}, 2010}, 2000},
        {"a section reaches furthest",
         {true, false, 64, {{LOAD, 0, 300}}, 300, {{0, 0, 0}, {PROGBITS, 500, 1000}}, 1600}, 1500},
        {"program header table last",
         {true, false, 900, {{LOAD, 0, 100}}, 0, {}, 1000}, 956},
        {"header alone", {true, false, 0, {}, 0, {}, 64}, 64},
        {"32-bit big-endian",
         {false, true, 52, {{LOAD, 0, 300}}, 400, {{0, 0, 0}, {PROGBITS, 300, 60}}, 500}, 480},
        {"section count in section 0",
         {true, false, 64, {}, 256, {{0, 0, 0}, {PROGBITS, 100, 50}, {PROGBITS, 150, 50}}, 500,
          0, true},
         448},
        {"a section beyond the end of the file",
         {true, false, 64, {}, 300, {{0, 0, 0}, {PROGBITS, 200, 5000}}, 1000}, -1},
        {"a segment beyond the end of the file",
         {true, false, 64, {{LOAD, 900, 200}}, 0, {}, 1000}, -1},
        {"a section offset beyond the end of the file",
         {true, false, 64, {}, 300, {{0, 0, 0}, {PROGBITS, 0xFFFFFFFFFFFFFF00ull, 0x200}}, 1000},
         -1},
        {"section header table beyond the end of the file",
         {true, false, 64, {}, 5000, {{0, 0, 0}}, 1000}, -1},
        {"section header table cut short",
         {true, false, 64, {}, 900, {{0, 0, 0}, {0, 0, 0}}, 1000}, -1},
        {"section header entries smaller than a section header",
         {true, false, 64, {}, 300, {{0, 0, 0}, {PROGBITS, 200, 10}}, 1000, 16}, -1},
    };
    TempDrive drive;
    // Among the refused shapes, the offset 0xFFFFFFFFFFFFFF00 plus 0x200 wraps round to 0x100,
    // which looks like a place inside the file, so a plain comparison of the sum would accept it.
    // The table cut short needs 900 + 2 * 64 = 1028 bytes of 1000.
    for (const Case& c : cases) {
        std::string path = drive.path("elf");
        writeHostFile(path, buildElf(c.shape));
        EXPECT_EQ(imageEndOf(path), c.end) << c.name;
    }
}

// The fault names the first part that cannot be measured; the pack tool prints it.
TEST(ElfImageEnd, NamesWhatCannotBeMeasured) {
    std::string real = readHostFile("/bin/true");
    // The two table cases differ only in where the count is kept. With the count in section 0 the
    // reader already fails to fetch that entry; with it in the header, the table's extent is what
    // lies outside.
    struct Case {
        const char* name;
        std::string content;
        ElfFault fault;
    } cases[] = {
        {"garbage", std::string(4096, '\xA5'), ELF_NOT_ELF},
        {"an ELF header cut short", real.substr(0, 40), ELF_HEADER_CUT_SHORT},
        {"section 0 beyond the end of the file",
         buildElf({true, false, 64, {}, 5000, {{0, 0, 0}}, 1000, 0, true}),
         ELF_SECTION_TABLE_OUTSIDE},
        {"section header table beyond the end of the file",
         buildElf({true, false, 64, {}, 5000, {{0, 0, 0}}, 1000}), ELF_TABLES_OUTSIDE},
        {"a section beyond the end of the file",
         buildElf({true, false, 64, {}, 300, {{0, 0, 0}, {PROGBITS, 200, 5000}}, 1000}),
         ELF_SECTION_OUTSIDE},
        {"a segment beyond the end of the file",
         buildElf({true, false, 64, {{LOAD, 900, 200}}, 0, {}, 1000}), ELF_SEGMENT_OUTSIDE},
    };
    for (const Case& c : cases) {
        // Measures bytes in memory, with no file involved, and compares only the fault, not the
        // end.
        uint64_t end = 0;
        EXPECT_EQ(measureElfBytes((const uint8_t*)c.content.data(), c.content.size(), &end),
                  c.fault)
            << c.name;
    }
}

// A read that fails once the headers were found sound is a failure, not an image end.
TEST(ElfImageEnd, RefusesAFileThatCannotBeRead) {
    // This shape is sound: its section headers end at 512 + 64 = 576 of 700 bytes. Only the reader
    // can make it fail.
    std::string file = buildElf({true, false, 64, {{LOAD, 0, 400}}, 512, {{0, 0, 0}}, 700});
    struct Context {
        const std::string* bytes;
    } context = {&file};
    // The lambda captures nothing and gets the bytes through the context pointer. It serves the
    // 64-byte ELF header and refuses offsets from 64 on, where the program headers start.
    auto headersOnly = [](const void* data, uint64_t offset, uint32_t length, uint8_t* record) {
        const std::string& bytes = *((const Context*)data)->bytes;
        if (offset >= 64) {
            return false;
        }
        memcpy(record, bytes.data() + offset, length);
        return true;
    };
    // The source states the full length, so bounds checks pass and the refused read is what gets
    // reported. The context and the bytes behind it must outlive the measuring.
    ElfSource source = {&context, file.size(), headersOnly};
    uint64_t end = 0;
    EXPECT_EQ(measureElfImage(source, &end), ELF_UNREADABLE);
}

TEST(ElfImageEnd, RefusesFilesThatAreNoWellFormedElf) {
    TempDrive drive;
    std::string real = readHostFile("/bin/true");
    // The cut and altered copies below mean something only if a real program was read, not an
    // empty or tiny file.
    ASSERT_GT(real.size(), 1000u);
    std::string pe(512, '\0');
    pe.replace(0, 2, "MZ");
    pe.replace(0x80, 4, std::string("PE\0\0", 4));
    // The four bytes at 0x3C of an MZ file give the offset of the PE header, here 0x80, where the
    // signature was just placed.
    pe[0x3C] = (char)0x80;
    std::string wrongClass = real;
    // Bytes 4, 5 and 6 of the ELF identification are class, byte order and version. Valid classes
    // are 1 and 2, valid orders 1 and 2, and the version is 1, so each copy has a single wrong
    // byte.
    wrongClass[4] = 3;
    std::string wrongOrder = real;
    wrongOrder[5] = 0;
    std::string wrongVersion = real;
    wrongVersion[6] = 2;
    // The copy one byte short is refused because the ELF parts of the real program reach its very
    // last byte; the tests of appended images rely on the same property.
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty", ""},
        {"garbage", std::string(4096, '\xA5')},
        {"a PE file", pe},
        {"magic alone", "\x7F" "ELF"},
        {"an ELF header cut short", real.substr(0, 40)},
        {"an ELF file cut in half", real.substr(0, real.size() / 2)},
        {"an ELF file one byte short", real.substr(0, real.size() - 1)},
        {"another class", wrongClass},
        {"another byte order", wrongOrder},
        {"another version", wrongVersion},
    };
    for (const Case& c : cases) {
        std::string path = drive.path("file");
        writeHostFile(path, c.content);
        EXPECT_EQ(imageEndOf(path), -1) << c.name;
        hostSetSelfPath(path.c_str());
        int16_t handle = dosOpenSelf("ignored");
        // Opening succeeds even for a file that is no ELF. The handle then behaves as an empty
        // file, so a caller sees no archive instead of an error.
        ASSERT_GT(handle, 0) << c.name;
        char buffer[16];
        EXPECT_EQ(dosFileLength(handle), 0) << c.name;
        EXPECT_EQ(dosRead(handle, buffer, sizeof buffer), 0) << c.name;
        // Going back to the start must not uncover the bytes of the underlying file.
        EXPECT_EQ(dosSeek(handle, 0), 0) << c.name;
        EXPECT_EQ(dosRead(handle, buffer, sizeof buffer), 0) << c.name;
        EXPECT_EQ(dosClose(handle), 0);
    }
    // The self path outlasts the test, so it is reset before later tests open the running program.
    hostSetSelfPath(nullptr);
}

TEST(SelfImage, AnAppendedImageIsAFileOfItsOwn) {
    TempDrive drive;
    std::string program = readHostFile("/bin/true");
    std::string image;
    for (int i = 0; i < 40000; ++i) {
        // i * 7 alone repeats every 256 bytes. The added i / 256 moves each block on by one, so
        // byte 0 is 0 and byte 256 is 1, and data read from a wrong offset cannot compare equal by
        // chance of the pattern.
        image.push_back((char)(i * 7 + i / 256));
    }
    image.replace(0, 2, "MZ");
    std::string path = drive.path("setup");
    writeHostFile(path, program + image);
    // The appended image starts exactly where the program ends, which makes the program's length
    // the offset that the handle has to hide.
    EXPECT_EQ(imageEndOf(path), (int64_t)program.size());

    hostSetSelfPath(path.c_str());
    int16_t handle = dosOpenSelf("setup");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(dosTell(handle), 0);
    EXPECT_EQ(dosFileLength(handle), (int32_t)image.size());
    char buffer[DOS_MAX_READ];
    EXPECT_EQ(dosRead(handle, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "MZ");
    EXPECT_EQ(dosTell(handle), 2);
    // Asking for the length away from the start must neither change the answer nor move the
    // position, which the next check confirms.
    EXPECT_EQ(dosFileLength(handle), (int32_t)image.size());
    EXPECT_EQ(dosTell(handle), 2);
    EXPECT_EQ(dosSeek(handle, 30000), 30000);
    // Only 40000 - 30000 = 10000 bytes are left, so a full-sized request comes back short, and the
    // read after it gives 0.
    EXPECT_EQ(dosRead(handle, buffer, DOS_MAX_READ), 10000);
    EXPECT_EQ(std::string(buffer, 10000), image.substr(30000));
    EXPECT_EQ(dosRead(handle, buffer, DOS_MAX_READ), 0);
    EXPECT_EQ(dosSeek(handle, 0), 0);
    std::string whole;
    int16_t got;
    // A negative result ends the loop as well; the comparison below then fails on the missing
    // bytes.
    while ((got = dosRead(handle, buffer, DOS_MAX_READ)) > 0) {
        whole.append(buffer, (size_t)got);
    }
    EXPECT_EQ(whole, image);
    EXPECT_EQ(dosClose(handle), 0);
    hostSetSelfPath(nullptr);
}

TEST(SelfImage, NothingAppendedReadsNothing) {
    TempDrive drive;
    std::string path = drive.path("plain");
    writeHostFile(path, readHostFile("/bin/true"));
    hostSetSelfPath(path.c_str());
    int16_t handle = dosOpenSelf("plain");
    ASSERT_GT(handle, 0);
    char buffer[64];
    EXPECT_EQ(dosFileLength(handle), 0);
    EXPECT_EQ(dosRead(handle, buffer, sizeof buffer), 0);
    EXPECT_EQ(dosClose(handle), 0);

    // The running test program, found through /proc/self/exe, carries nothing either.
    hostSetSelfPath(nullptr);
    // An end equal to the file's size means that nothing follows the ELF image.
    EXPECT_EQ(imageEndOf("/proc/self/exe"), (int64_t)readHostFile("/proc/self/exe").size());
    handle = dosOpenSelf("whatever the first argument says");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(dosFileLength(handle), 0);
    EXPECT_EQ(dosRead(handle, buffer, sizeof buffer), 0);
    EXPECT_EQ(dosClose(handle), 0);
}

TEST(SelfImage, OpeningCanFail) {
    TempDrive drive;
    hostSetSelfPath(drive.path("missing").c_str());
    EXPECT_LT(dosOpenSelf("missing"), 0);
    // On Linux a directory can be opened for reading, so a successful open alone is not enough to
    // accept the path.
    hostSetSelfPath(drive.root.c_str());   // a directory
    EXPECT_LT(dosOpenSelf("x"), 0);
    hostSetSelfPath(nullptr);
    // Only the first open fails. The second goes through, which shows that the earlier refusal
    // came from the injected failure and leaves nothing behind.
    hostFailCall(HOST_OP_OPEN_READ, 1);
    EXPECT_LT(dosOpenSelf("x"), 0);
    int16_t handle = dosOpenSelf("x");
    EXPECT_GT(handle, 0);
    EXPECT_EQ(dosClose(handle), 0);
}

}  // namespace
