// dosinst-pack and the checksum block, as a user runs it: check names every damaged file,
// extract refuses one and keeps what it wrote before, list shows each file's sum and whether the
// block is there, --no-checksums leaves it out, and wrap adds one to an installer without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host_files.h"
#include "pack/format/archive_reader.h"
#include "pack_run.h"

namespace fs = std::filesystem;

namespace {

class PackChecksums : public PackTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PackTest::SetUp());
        std::string text;
        for (int i = 0; i < 2000; ++i) {
            text += "line " + std::to_string(i % 89) + " of a text that compresses\n";
        }
        std::string noise;
        for (uint32_t i = 0, x = 7; i < 9000; ++i) {
            x = x * 1103515245u + 12345u;
            noise.push_back((char)(x >> 16));
        }
        writeHostFile(dir / "FIRST.TXT", "the first file\n");
        writeHostFile(dir / "TEXT.TXT", text);     // compressed
        writeHostFile(dir / "NOISE.BIN", noise);   // stored: it does not compress
    }

    void build(const std::string& output, const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"build", "-o", output, "--default-dir", "C:\\X"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"FIRST.TXT", "TEXT.TXT", "NOISE.BIN"});
        ToolRun run = pack(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // The installer with bit 0 of each named file's first data byte flipped: in a stream that is
    // a bit of the first code, a literal, so the stream stays sound and only a byte is wrong.
    void damage(const std::string& from, const std::string& to,
                const std::vector<std::string>& names) {
        std::vector<uint8_t> bytes = readHostBytes(dir / from);
        ArchiveInfo info;
        ArchiveProblem problem;
        ASSERT_TRUE(openArchive(bytes.data(), bytes.size(), &info, &problem)) << problem.text;
        uint64_t pos = info.firstRecord;
        ArchiveEntry entry;
        std::vector<size_t> flips;
        while (readArchiveEntry(bytes.data(), info, &pos, &entry, nullptr, &problem) == ENTRY_FILE) {
            for (const std::string& name : names) {
                if (name == entry.record.name) {
                    flips.push_back(entry.dataOffset);
                }
            }
        }
        ASSERT_EQ(flips.size(), names.size());
        for (size_t at : flips) {
            bytes[at] ^= 0x01;
        }
        writeHostBytes(dir / to, bytes);
    }
    nlohmann::json listing(const std::string& file) {
        return nlohmann::json::parse(pack({"list", "--json", file}).out);
    }
};

TEST_F(PackChecksums, CheckNamesEveryDamagedFile) {
    build("INSTALL.EXE");
    damage("INSTALL.EXE", "BAD.EXE", {"TEXT.TXT", "NOISE.BIN"});
    EXPECT_EQ(pack({"check", "INSTALL.EXE"}).status, 0);
    ToolRun check = pack({"check", "BAD.EXE"});
    EXPECT_EQ(check.status, 2);
    // Each file's data begins behind its 22-byte record; the archive begins at offset 28.
    nlohmann::json files = listing("BAD.EXE")["files"];
    auto line = [&](const std::string& name, size_t index) {
        uint64_t data = files[index]["offset"].get<uint64_t>() + 22;
        return "dosinst-pack: BAD.EXE: file " + name +
               ": its data does not match its checksum (the installer is damaged) at offset " +
               std::to_string(data) + " (archive offset " + std::to_string(data - 28) + ")\n";
    };
    EXPECT_EQ(check.err, line("TEXT.TXT", 1) + line("NOISE.BIN", 2));
}

// The installer does not see a block whose footer lost its magic; check tells the bytes left
// behind the end record from the zeros an installer without a block has there.
TEST_F(PackChecksums, CheckTellsABlockWhoseFooterIsDamagedFromNoBlock) {
    build("INSTALL.EXE");
    build("PLAIN.EXE", {"--no-checksums"});
    EXPECT_EQ(pack({"check", "PLAIN.EXE"}).status, 0);
    std::vector<uint8_t> bytes = readHostBytes(dir / "INSTALL.EXE");
    ArchiveInfo info;
    ArchiveProblem problem;
    ASSERT_TRUE(openArchive(bytes.data(), bytes.size(), &info, &problem)) << problem.text;
    ASSERT_EQ(info.checksums.state, CHECKSUMS_PRESENT);
    bytes[info.checksumFooter] ^= 0x01;
    writeHostBytes(dir / "MAGIC.EXE", bytes);
    EXPECT_TRUE(oneErrorLine(pack({"check", "MAGIC.EXE"}), 2,
                             "behind the end record: bytes that are neither padding nor a "
                             "checksum block"));
    bytes[info.checksumFooter] ^= 0x01;
    bytes[info.checksumFooter + 12] ^= 0x01;   // the count
    writeHostBytes(dir / "COUNT.EXE", bytes);
    EXPECT_TRUE(oneErrorLine(pack({"check", "COUNT.EXE"}), 2, "checksum block: damaged"));
    EXPECT_TRUE(oneErrorLine(pack({"extract", "-q", "-C", "out", "COUNT.EXE"}), 2,
                             "checksum block: damaged"));
    EXPECT_FALSE(fs::exists(dir / "out/FIRST.TXT"));
}

TEST_F(PackChecksums, ExtractRefusesADamagedFileAndKeepsTheFilesBeforeIt) {
    build("INSTALL.EXE");
    damage("INSTALL.EXE", "BAD.EXE", {"TEXT.TXT"});
    ToolRun extract = pack({"extract", "-q", "-C", "out", "BAD.EXE"});
    EXPECT_TRUE(oneErrorLine(extract, 2, "file TEXT.TXT: its data does not match its checksum"));
    EXPECT_NE(extract.err.find("not written"), std::string::npos) << extract.err;
    EXPECT_EQ(readHostFile(dir / "out/FIRST.TXT"), "the first file\n");
    EXPECT_FALSE(fs::exists(dir / "out/TEXT.TXT"));
    EXPECT_FALSE(fs::exists(dir / "out/NOISE.BIN"));
}

TEST_F(PackChecksums, ListShowsEachSumAndWhetherTheBlockIsThere) {
    build("INSTALL.EXE");
    build("PLAIN.EXE", {"--no-checksums"});
    damage("INSTALL.EXE", "BAD.EXE", {"NOISE.BIN"});

    nlohmann::json with = listing("INSTALL.EXE");
    nlohmann::json without = listing("PLAIN.EXE");
    nlohmann::json bad = listing("BAD.EXE");
    EXPECT_EQ(with["checksums"], "present");
    EXPECT_EQ(without["checksums"], "absent");
    ASSERT_EQ(with["files"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(with["files"][i]["sumMatches"], true);
        EXPECT_EQ(without["files"][i]["sumMatches"], nullptr);
        // The sum is of the installed bytes, so it does not depend on the block.
        EXPECT_EQ(with["files"][i]["sum"], without["files"][i]["sum"]);
        EXPECT_EQ(with["files"][i]["sum"].get<std::string>().size(), 32u);
    }
    EXPECT_EQ(bad["files"][2]["sumMatches"], false);
    EXPECT_NE(bad["files"][2]["sum"], with["files"][2]["sum"]);

    ToolRun text = pack({"list", "INSTALL.EXE"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("checksum block: present, 3 entries"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("sum " + with["files"][1]["sum"].get<std::string>()),
              std::string::npos) << text.out;
    EXPECT_NE(pack({"list", "PLAIN.EXE"}).out.find("checksum block: absent"), std::string::npos);
    ToolRun badText = pack({"list", "BAD.EXE"});
    EXPECT_TRUE(oneErrorLine(badText, 2, "file NOISE.BIN: its data does not match"));
    EXPECT_NE(badText.out.find("  WRONG"), std::string::npos) << badText.out;
}

TEST_F(PackChecksums, WrapAddsTheBlockToAnInstallerWithoutIt) {
    build("PLAIN.EXE", {"--no-checksums"});
    build("INSTALL.EXE");
    ASSERT_EQ(pack({"wrap", "PLAIN.EXE", "-o", "setup"}).status, 0);
    ASSERT_EQ(pack({"wrap", "PLAIN.EXE", "-o", "plain-setup", "--no-checksums"}).status, 0);
    ASSERT_EQ(pack({"wrap", "INSTALL.EXE", "-o", "built-setup"}).status, 0);
    EXPECT_EQ(pack({"check", "setup"}).status, 0);
    nlohmann::json wrapped = listing("setup");
    EXPECT_EQ(wrapped["checksums"], "present");
    EXPECT_EQ(listing("plain-setup")["checksums"], "absent");
    // The block wrap adds describes the same bytes as the one build writes.
    nlohmann::json built = listing("built-setup");
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(wrapped["files"][i]["sum"], built["files"][i]["sum"]);
        EXPECT_EQ(wrapped["files"][i]["sumMatches"], true);
    }
    // An installer whose block tells of damage is refused, not wrapped.
    damage("INSTALL.EXE", "BAD.EXE", {"TEXT.TXT"});
    EXPECT_TRUE(oneErrorLine(pack({"wrap", "BAD.EXE", "-o", "bad-setup"}), 2,
                             "file TEXT.TXT: its data does not match its checksum"));
    EXPECT_FALSE(fs::exists(dir / "bad-setup"));
}

}  // namespace
