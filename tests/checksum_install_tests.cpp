// An installer that carries the checksum block, run whole over the screen model, the test device
// and the POSIX services: one flipped bit in any file's data, or in the block, fails exactly that
// file, keeps the earlier copy, and says that the installer is damaged; an intact installer, with
// the block or without, installs every file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/checksum_block.h"
#include "archive/placement.h"
#include "archive_builder.h"
#include "case_names.h"
#include "driver/program_frame.h"
#include "driver/run_state.h"
#include "pack/format/archive_reader.h"
#include "pack/format/checksum_writer.h"
#include "platform/host/host_dos.h"
#include "platform/host/screen_model.h"
#include "platform/host/test_device.h"
#include "temp_drive.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const char* const FILE_NAMES[] = {"STORED.TXT", "PACKED.TXT", "PACKED.BIN"};
const size_t FILE_COUNT = 3;

TestPackage package() {
    TestPackage result;
    result.defaultDir = "C:\\APP";
    result.messages = messageText("[installing]\nCopying:");
    std::string text;
    while (text.size() < 40000) {
        text += "line " + std::to_string(text.size()) + " of a text that compresses well\r\n";
    }
    result.files.push_back({FILE_NAMES[0], patternBytes(5001, 1), false});
    result.files.push_back({FILE_NAMES[1], bytesOf(text), true});   // three chunks
    std::vector<uint8_t> binary = patternBytes(20000, 2);
    for (size_t i = 0; i < binary.size(); i += 3) {
        binary[i] = 0;   // compressible, but not as text is
    }
    result.files.push_back({FILE_NAMES[2], binary, true});
    return result;
}

// The DOS image of the package, with the checksum block unless told otherwise.
std::vector<uint8_t> installerImage(const TestPackage& files, bool withBlock) {
    std::vector<uint8_t> archive = archiveBytes(files);
    if (withBlock) {
        std::vector<ChecksumEntry> entries;
        for (const TestFile& file : files.files) {
            entries.push_back(checksumEntryOf(file.data.data(), file.data.size()));
        }
        appendChecksumBlock(&archive, entries, MZ_FIXED_HEADER_SIZE + dosStub().relocations.size() * 4);
    }
    return dosImage(archive);
}

enum Place { NOWHERE, FIRST_BYTE, MIDDLE_BYTE, LAST_BYTE, BLOCK_ENTRY, BLOCK_FOOTER };

struct Case {
    const char* name;
    int file;   // the file whose data is flipped; -1 for none or the block
    Place place;
    uint8_t mask;
    bool withBlock;
    int failed;   // the file that fails; -1 when all are installed
};

const Case CASES[] = {
    {"intact with the block", -1, NOWHERE, 0, true, -1},
    {"intact without the block", -1, NOWHERE, 0, false, -1},
    {"stored file, first byte", 0, FIRST_BYTE, 0x01, true, 0},
    {"stored file, middle byte", 0, MIDDLE_BYTE, 0x40, true, 0},
    {"stored file, last byte", 0, LAST_BYTE, 0x80, true, 0},
    {"compressed text, first byte", 1, FIRST_BYTE, 0x01, true, 1},
    {"compressed text, middle byte", 1, MIDDLE_BYTE, 0x08, true, 1},
    // Bit 0 of a stream's last byte always belongs to its last code.
    {"compressed text, last byte", 1, LAST_BYTE, 0x01, true, 1},
    {"compressed binary, first byte", 2, FIRST_BYTE, 0x02, true, 2},
    {"compressed binary, middle byte", 2, MIDDLE_BYTE, 0x10, true, 2},
    {"compressed binary, last byte", 2, LAST_BYTE, 0x01, true, 2},
    // A damaged block vouches for nothing: the first file already fails.
    {"an entry of the block", -1, BLOCK_ENTRY, 0x04, true, 0},
    {"the footer's own sum", -1, BLOCK_FOOTER, 0x01, true, 0},
};

// The file offset of the byte the case flips.
size_t flippedOffset(const std::vector<uint8_t>& image, const Case& c) {
    ArchiveInfo info;
    ArchiveProblem problem;
    EXPECT_TRUE(openArchive(image.data(), image.size(), &info, &problem)) << problem.text;
    if (c.place == BLOCK_ENTRY) {
        return info.checksums.entriesAt + CHECKSUM_ENTRY_SIZE + 6;   // the second file's sum
    }
    if (c.place == BLOCK_FOOTER) {
        return info.checksumFooter + CHECKSUM_FOOTER_SUMMED + 3;
    }
    uint64_t pos = info.firstRecord;
    ArchiveEntry entry;
    for (int i = 0; i <= c.file; ++i) {
        EXPECT_EQ(readArchiveEntry(image.data(), info, &pos, &entry, nullptr, &problem), ENTRY_FILE);
    }
    switch (c.place) {
    case FIRST_BYTE: return entry.dataOffset;
    case MIDDLE_BYTE: return entry.dataOffset + entry.dataLength / 2;
    default: return entry.dataOffset + entry.dataLength - 1;
    }
}

// Every progress line the dialog window showed while the installer waited or paused.
std::vector<std::string> shownLines;

void keepProgressLines() {
    for (int row = 1; row <= 15; ++row) {
        std::string line = dialogRowText(row);
        if (line.find(" [") != std::string::npos) {
            shownLines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        }
    }
}

bool wasShown(const std::string& line) {
    for (const std::string& shown : shownLines) {
        if (shown == line) {
            return true;
        }
    }
    return false;
}

class ChecksumInstall : public ::testing::TestWithParam<Case> {
protected:
    InstallState state;   // what the run left, to be looked at

    void SetUp() override {
        resetScreenModel();
        resetTestDevice();
        startInstallState(&state);
        shownLines.clear();
        setTestShowHook(keepProgressLines);
    }
    void TearDown() override {
        hostSetSelfPath(nullptr);
        setTestShowHook(nullptr);
    }
};

TEST_P(ChecksumInstall, AFlippedBitFailsExactlyThatFileAndKeepsTheEarlierCopy) {
    const Case& c = GetParam();
    TempDrive drive;
    TestPackage files = package();
    std::vector<uint8_t> image = installerImage(files, c.withBlock);
    ASSERT_FALSE(image.empty());
    if (c.place != NOWHERE) {
        image[flippedOffset(image, c)] ^= c.mask;
    }
    std::string imagePath = drive.base + "/INSTALL.EXE";
    writeHostBytes(imagePath, image);
    hostSetSelfFile(imagePath.c_str());
    for (size_t i = 0; i < FILE_COUNT; ++i) {
        writeHostFile(drive.path(std::string("APP/") + FILE_NAMES[i]), "earlier copy");
    }

    // Welcome, directory, confirmation; the failure's wait then finds no key and takes Esc, as
    // does the configuration prompt.
    const int keys[] = {13, 13, 13};
    pushTestKeys(keys, 3);
    const char* argv[] = {"INSTALL.EXE"};
    int status = runInstallerWith(&state, 1, argv);

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(drive.path("APP"))) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left.size(), FILE_COUNT) << "no temporary file is left";
    if (c.failed < 0) {
        EXPECT_EQ(status, 0) << state.failure.text;
        for (size_t i = 0; i < FILE_COUNT; ++i) {
            EXPECT_EQ(readHostBytes(drive.path(std::string("APP/") + FILE_NAMES[i])),
                      files.files[i].data) << FILE_NAMES[i];
        }
        return;
    }
    EXPECT_EQ(status, 2);
    std::string name = FILE_NAMES[c.failed];
    EXPECT_TRUE(wasShown("  " + name + " [failed]")) << ::testing::PrintToString(shownLines);
    size_t bells = 0;
    for (size_t i = 0; i < testEventCount(); ++i) {
        bells += testEvents()[i].kind == TEST_EVENT_BELL ? 1 : 0;
    }
    EXPECT_EQ(bells, 1u);
    EXPECT_FALSE(wasShown("  " + name + " [ok]"));
    std::string failure = state.failure.text;
    EXPECT_NE(failure.find(FILE_NAMES[c.failed]), std::string::npos) << failure;
    EXPECT_NE(failure.find("the installer is damaged"), std::string::npos) << failure;
    for (size_t i = (size_t)c.failed; i < FILE_COUNT; ++i) {
        EXPECT_EQ(readHostFile(drive.path(std::string("APP/") + FILE_NAMES[i])), "earlier copy")
            << FILE_NAMES[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChecksumInstall, ::testing::ValuesIn(CASES), caseTestName<Case>);

}  // namespace
