// The frame finding the archive in its own executable: a host executable with a DOS image
// appended, read through dosOpenSelf, with the header behind the relocation table.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "driver/program_frame.h"
#include "driver/run_state.h"
#include "platform/host/host_dos.h"
#include "platform/host/screen_model.h"
#include "platform/host/test_device.h"
#include "temp_drive.h"

namespace {

// A DOS image: the MZ words at offsets 6 and 24, filler elsewhere, and each header of `headers`
// (start bytes, then the default directory) placed at its offset.
struct PlacedHeader {
    uint32_t offset;
    const char* start;   // the first four bytes
    const char* defaultDir;
};

std::string buildImage(uint16_t relocationCount, uint16_t tableOffset, size_t size,
                       const std::vector<PlacedHeader>& headers) {
    std::string image(size, '\x5A');
    auto put16 = [&](size_t at, uint16_t value) {
        if (at + 1 < image.size()) {
            image[at] = (char)(value & 0xFF);
            image[at + 1] = (char)(value >> 8);
        }
    };
    if (size >= 2) {
        image[0] = 'M';
        image[1] = 'Z';
    }
    put16(6, relocationCount);
    put16(24, tableOffset);
    for (const PlacedHeader& h : headers) {
        std::string header(90, '\0');
        memcpy(&header[0], h.start, 4);
        header[6] = 1;   // messageSize 1
        memcpy(&header[10], h.defaultDir, strlen(h.defaultDir));
        image.replace(h.offset, std::min(header.size(), image.size() - h.offset), header, 0,
                      std::min(header.size(), image.size() - h.offset));
    }
    return image;
}

const char MAGIC[] = "\x59\x19\x31\x64";

struct FindingCase {
    const char* name;
    std::string image;
    bool archive;
    const char* defaultDir;   // what the header read holds, when archive
};

class ArchiveFinding : public ::testing::Test {
protected:
    InstallState state;   // what the run left, to be looked at

    void SetUp() override {
        resetScreenModel();
        resetTestDevice();
        startInstallState(&state);
    }
    void TearDown() override {
        // Given back like any blocks the run may still hold.
        dosFarRelease(state.blocks, RUN_BLOCK_COUNT);
        hostSetSelfPath(nullptr);
    }

    // The running test program stands in for the host executable the image is appended to.
    std::string writeInstaller(const std::string& image) {
        std::string path = drive.base + "/setup";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << readHostFile("/proc/self/exe") << image;
        return path;
    }

    TempDrive drive;
};

// The farthest the table can lie: offset 65,535 with 65,535 relocations of 4 bytes.
const uint32_t LARGEST = 0xFFFFu + 4u * 0xFFFFu;

const FindingCase FINDING_CASES[] = {
    {"no relocations: at the table offset", buildImage(0, 0x1C, 200, {{0x1C, MAGIC, "C:\\AT1C"}}),
     true, "C:\\AT1C"},
    {"behind three relocations",
     buildImage(3, 0x40, 300, {{0x40, MAGIC, "C:\\DECOY"}, {0x4C, MAGIC, "C:\\AT4C"}}), true,
     "C:\\AT4C"},
    {"the largest words, summed without wrapping",
     buildImage(0xFFFF, 0xFFFF, LARGEST + 90,
                {{LARGEST & 0xFFFF, MAGIC, "C:\\WRAPPED"}, {LARGEST, MAGIC, "C:\\FAR"}}),
     true, "C:\\FAR"},
    {"the MZ signature is not tested",
     [] {
         std::string image = buildImage(0, 0x20, 200, {{0x20, MAGIC, "C:\\NOSIG"}});
         image[0] = 'Z';
         image[1] = 'M';
         return image;
     }(),
     true, "C:\\NOSIG"},
    {"magic bytes in another order",
     buildImage(0, 0x1C, 200, {{0x1C, "\x19\x59\x64\x31", "C:\\SWAPPED"}}), false, nullptr},
    {"magic words swapped", buildImage(0, 0x1C, 200, {{0x1C, "\x31\x64\x59\x19", "C:\\X"}}),
     false, nullptr},
    {"a program image where the archive would be", buildImage(0, 0x1C, 200, {}), false, nullptr},
    {"the archive offset beyond the end", buildImage(0, 0x4000, 100, {}), false, nullptr},
    {"an image shorter than the MZ header", std::string("MZ\x01\x00\x00", 5), false, nullptr},
    {"nothing appended", std::string(), false, nullptr},
};

class ArchiveFindingImage : public ArchiveFinding,
                            public ::testing::WithParamInterface<FindingCase> {};

TEST_P(ArchiveFindingImage, TheHeaderIsReadBehindTheRelocationTable) {
    const FindingCase& c = GetParam();
    hostSetSelfPath(writeInstaller(c.image).c_str());
    const char* argv[] = {"SETUP", nullptr};
    int status = runInstallerWith(&state, 1, argv);
    EXPECT_EQ(headerHasMagic(&state.header), c.archive);
    if (c.archive) {
        EXPECT_STREQ(state.header.defaultDir, c.defaultDir);
    } else {
        // No archive: straight from the frame to the closing wipe, silently, status 0.
        EXPECT_EQ(status, 0);
        EXPECT_EQ(testEventCount(), 208u);
        EXPECT_EQ(state.failure.kind, RUN_FAILURE_NONE);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveFindingImage, ::testing::ValuesIn(FINDING_CASES),
                         caseTestName<FindingCase>);

TEST_F(ArchiveFinding, AnExecutableThatCannotBeOpenedIsAnInstallerWithoutArchive) {
    hostSetSelfPath((drive.base + "/missing").c_str());
    const char* argv[] = {"SETUP", nullptr};
    EXPECT_EQ(runInstallerWith(&state, 1, argv), 0);
    EXPECT_FALSE(headerHasMagic(&state.header));
    EXPECT_EQ(testEventCount(), 208u);
    EXPECT_LT(state.archiveFile.handle, 0);
}

}  // namespace
