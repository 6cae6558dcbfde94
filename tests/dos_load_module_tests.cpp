// Turning a load module of the DOS build into the MZ header words dosinst-pack writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/format/dos_image.h"
#include "pack/format/dos_load_module.h"

namespace {

// A module that starts like the DOS build's: a two-byte jump, "DILM", SS, SP, paragraphs.
std::vector<uint8_t> moduleWith(const char* magic, uint16_t ss, uint16_t sp, uint16_t paragraphs,
                                size_t size = 64) {
    std::vector<uint8_t> bytes(64, 0x90);
    bytes[0] = 0xEB;
    bytes[1] = 0x0A;
    for (int i = 0; i < 4; ++i) {
        bytes[2 + i] = (uint8_t)magic[i];
    }
    const uint16_t words[] = {ss, sp, paragraphs};
    for (int i = 0; i < 3; ++i) {
        bytes[6 + 2 * i] = (uint8_t)words[i];
        bytes[7 + 2 * i] = (uint8_t)(words[i] >> 8);
    }
    bytes.resize(size);
    return bytes;
}

TEST(DosLoadModule, TheDescriptionGivesTheHeaderWords) {
    std::vector<uint8_t> bytes = moduleWith("DILM", 0x0398, 0x2590, 0x1A3C);
    DosStub stub;
    stub.relocations.push_back({1, 2});
    ASSERT_TRUE(dosStubFromLoadModule(bytes.data(), bytes.size(), &stub));
    EXPECT_EQ(stub.loadModule, bytes);
    EXPECT_TRUE(stub.relocations.empty());
    EXPECT_EQ(stub.initialCs, 0);
    EXPECT_EQ(stub.initialIp, 0);
    EXPECT_EQ(stub.initialSs, 0x0398);
    EXPECT_EQ(stub.initialSp, 0x2590);
    EXPECT_EQ(stub.minAlloc, 0x1A3C);
    EXPECT_EQ(stub.maxAlloc, 0xFFFF);
}

TEST(DosLoadModule, BytesWithoutTheDescriptionAreNoModule) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"cut inside the description", moduleWith("DILM", 1, 2, 3, 11)},
        {"another magic", moduleWith("DILX", 1, 2, 3)},
    };
    for (const Case& c : cases) {
        DosStub stub;
        EXPECT_FALSE(dosStubFromLoadModule(c.bytes.data(), c.bytes.size(), &stub)) << c.what;
    }
}

TEST(DosLoadModule, TheEmbeddedModuleIsTheOneDosinstPackWrites) {
    if (DOS_LOAD_MODULE_SIZE == 0) {
        GTEST_SKIP() << "the DOS build was skipped";
    }
    DosStub stub;
    ASSERT_TRUE(dosStubFromLoadModule(DOS_LOAD_MODULE, DOS_LOAD_MODULE_SIZE, &stub));
    EXPECT_EQ(dosStub().loadModule, stub.loadModule);
}

// What DOS gives the program (PSP, module, the header's minimum) and one block of DOS's, with
// its 16-byte header, for the message text and the version table, each from a paragraph.
TEST(DosLoadModule, TheMemoryFigureIsTheProgramsBlockAndTheBuffersBlock) {
    DosStub stub;
    ASSERT_TRUE(dosStubFromLoadModule(moduleWith("DILM", 2, 0x100, 0x30).data(), 64, &stub));
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(buildDosImage(std::vector<uint8_t>(100, 0), stub, &image, &error)) << error;
    const uint32_t program = (16 + 64 / 16 + 0x30) * 16;
    struct Case {
        const char* what;
        uint16_t messageSize;
        int16_t versionCount;
        size_t files;
        uint32_t bytes;
    };
    // An update stages its files, 18 bytes each, in a block of their own.
    const Case cases[] = {
        {"a full installation", 1000, 0, 500, program + 16 + 63 * 16},
        {"an update", 1, 3, 8, program + 16 + 16 + 5 * 16 + 16 + 9 * 16},
        {"the largest archive", 32767, 2978, 4000,
         program + 16 + 2048 * 16 + 4095 * 16 + 16 + 4095 * 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dosInstallMemory(image.data(), image.size(), c.messageSize, c.versionCount,
                                   c.files),
                  c.bytes)
            << c.what;
    }
    std::vector<uint8_t> standIn;
    ASSERT_TRUE(buildDosImage(std::vector<uint8_t>(100, 0), standInDosStub(), &standIn, &error));
    EXPECT_EQ(dosInstallMemory(standIn.data(), standIn.size(), 1000, 0, 1), 0u)
        << "the stand-in program installs nothing on DOS";
    EXPECT_EQ(dosInstallMemory(image.data(), 20, 1000, 0, 1), 0u) << "no whole MZ header";
}

}  // namespace
