// The dosinst-pack program as a user runs it: build, then check, list and extract give back every
// file byte for byte with its date; builds are reproducible; damaged input and usage errors end
// with one line and their exit status; extract writes nothing outside its directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archive/byte_order.h"
#include "pack/format/archive_reader.h"
#include "pack/format/archive_writer.h"
#include "pack/format/dos_image.h"
#include "target_dir/crc32.h"
#include "pack_run.h"

namespace fs = std::filesystem;

namespace {

// Reads through readHostFile and changes the element type: each char becomes the uint8_t with the
// same bit pattern. Two results can then be compared with == byte for byte, and a vector can be
// handed straight to openArchive.
std::vector<uint8_t> readBytes(const fs::path& path) {
    std::string text = readHostFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The fixture hides the base's pack and file with versions that take a working directory and a
// modification time. Tests that need further run options call runPack directly, as the one for "-o
// -" does.
class PackCli : public PackTest {
protected:
    // Runs dosinst-pack in dir, or in cwd.
    ToolRun pack(const std::vector<std::string>& args, const fs::path& cwd = {}) {
        // An empty cwd becomes an empty string, which leaves the run in dir. The two members in
        // front of it stay empty; the second is the file that takes the run's standard output,
        // used where a test pipes an installer.
        return PackTest::pack(args, {{}, {}, cwd.string()});
    }

    // Writes the file through the base and then sets its date, because build records the
    // modification time: without a fixed one, dates in listings and the bytes of two builds would
    // depend on when the test ran.
    fs::path file(const std::string& name, const std::string& content, time_t mtime) {
        fs::path path = PackTest::file(name, content);
        // utimensat takes the access time first and the modification time second, each as seconds
        // and nanoseconds. Both get the same whole second.
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }
};

// 2001-02-03 04:05:06 UTC, an even second as DOS stamps keep them.
const time_t SAMPLE_TIME = 981173106;

// The lines repeat with a period of 97, so the text compresses well. Its size is fixed: 3000 lines
// of 33 characters plus the digits of i % 97, 5,690 in all, make 104,690 bytes, a figure the
// summary line test relies on.
std::string sampleText() {
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += "line " + std::to_string(i % 97) + " of the sample read-me text\n";
    }
    return text;
}

// A linear congruential generator with a fixed seed: two calls give the same bytes, and a longer
// result begins with the shorter one. The data does not compress, so a build stores it and its
// size in the archive is its own size.
std::string noise(size_t size) {
    std::string bytes;
    uint32_t x = 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245 + 12345;
        // Takes the top byte because the low bits of such a generator, modulo 2^32, repeat after
        // short periods and would leave patterns to compress. The multiplication wraps in
        // uint32_t, which is well defined.
        bytes.push_back((char)(x >> 24));
    }
    return bytes;
}

// A big-endian 32-bit number, as PNG writes them.
uint32_t readBe32(const std::string& bytes, size_t at) {
    // Each char goes through uint8_t first, since a signed char of 0x80 would widen to 0xFFFFFF80
    // and spoil the higher bytes. For 00 00 02 80 the result is 0x0200 | 0x80 = 640. There is no
    // range check: the caller must hold at + 4 bytes.
    return (uint32_t)(uint8_t)bytes[at] << 24 | (uint32_t)(uint8_t)bytes[at + 1] << 16 |
           (uint32_t)(uint8_t)bytes[at + 2] << 8 | (uint8_t)bytes[at + 3];
}

// Runs a table of command lines. Status 1 stands for a mistake in the arguments, status 2 for
// input that cannot be read as asked; help ends with 0 and writes to standard output. The file
// a.txt exists, so the rows that name it fail for the reason in their needle and not for a missing
// file.
TEST_F(PackCli, HelpAndUsageErrors) {
    file("a.txt", "a", SAMPLE_TIME);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* needle;
    };
    // The 40000 for --required-kb lies above 32767, the upper limit that the package file test
    // spells out for the same setting.
    const Case cases[] = {
        {{"--help"}, 0, "build"},
        {{"build", "--help"}, 0, "--default-dir"},
        {{"list", "--help"}, 0, "--json"},
        {{"messages", "--help"}, 0, "FILE"},
        {{"check", "--help"}, 0, "FILE"},
        {{"extract", "--help"}, 0, "--output-dir"},
        {{"wrap", "--help"}, 0, "--runtime"},
        {{"preview", "--help"}, 0, "--free-kb"},
        {{"build", "--help"}, 0, "Package file (-f)"},
        // Alone, or with help, the program lists its commands; help COMMAND is COMMAND --help.
        {{}, 0, "Subcommands:\n  build "},
        {{"help"}, 0, "Subcommands:\n  build "},
        {{"help", "extract"}, 0, "--output-dir"},
        {{"help", "frobnicate"}, 1, "unknown command 'frobnicate'"},
        {{"frobnicate"}, 1, "unknown command 'frobnicate'"},
        {{"build", "-o", "X.EXE", "a.txt"}, 1, "--default-dir"},
        {{"build", "-o", "X.EXE", "--default-dir", "C:\\X", "--required-kb", "40000", "a.txt"}, 1, ""},
        {{"build", "-o", "X.EXE", "--default-dir", "C:\\X", "--accept", "NOEQUALS", "a.txt"}, 1, "LABEL=DIR"},
        {{"list", "missing.exe"}, 2, "missing.exe"},
        {{"check", "a.txt"}, 2, "dosinst-pack: a.txt: not an installer\n"},
        {{"list", "a.txt"}, 2, "dosinst-pack: a.txt: not an installer\n"},
        {{"preview", "a.txt"}, 2, "dosinst-pack: a.txt: not an installer\n"},
    };
    for (const Case& c : cases) {
        // The joined arguments label a failure. All rows run through the same lines below, so the
        // line number alone would not tell which command went wrong.
        std::string shown;
        for (const std::string& a : c.args) {
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        ToolRun run = pack(c.args);
        // Success is looked for on standard output, with standard error shown if the run failed. A
        // failure goes to oneErrorLine, which is given the status, so both halves of a row are
        // checked together.
        if (c.status == 0) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find(c.needle), std::string::npos) << run.out;
        } else {
            EXPECT_TRUE(oneErrorLine(run, c.status, c.needle));
        }
    }
}

// Each name breaks the 8.3 form in another way: a stem over eight characters, two dots, an
// extension of four, the device name CON, a space, an empty extension, and the reserved extension.
TEST_F(PackCli, RefusesNamesThatAreNotDos83) {
    // The extension $$$ is kept for the installer's own temporary files.
    const char* names[] = {"toolongname.txt", "a.b.c", "readme.text", "con.txt", "a b.txt", "x.",
                           "dosinst.$$$", "dosi0000.$$$"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The file is created under the bad name first. Otherwise the build could fail because the
        // file is missing, with status 2, and say nothing about how names are judged.
        file(name, "data", SAMPLE_TIME);
        EXPECT_TRUE(oneErrorLine(pack({"build", "-o", "X.EXE", "--default-dir", "C:\\X", name}), 1, name));
    }
}

// Follows three files through the whole round: text that compresses, noise that is stored, and a
// long run of one byte. The sources have lower-case names in a subdirectory; the installer holds
// bare upper-case names, and extract writes those.
TEST_F(PackCli, BuildThenCheckListAndExtractGiveBackEveryFile) {
    file("in/readme.txt", sampleText(), SAMPLE_TIME);
    // The offsets from SAMPLE_TIME are even, because a DOS stamp counts seconds in steps of two.
    // 3600 later reads 05:05:06 and 2 later reads 04:05:08; an odd offset could not come back
    // unchanged.
    file("in/noise.bin", noise(20000), SAMPLE_TIME + 3600);
    file("in/setup.exe", std::string(40000, 'Z'), SAMPLE_TIME + 2);
    ToolRun build = pack({"build", "-o", "INSTALL.EXE", "--default-dir", "C:\\GAMES\\FOO",
                      "in/readme.txt", "in/noise.bin", "in/setup.exe"});
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(build.err, "");

    ToolRun check = pack({"check", "INSTALL.EXE"});
    EXPECT_EQ(check.status, 0) << check.err;

    ToolRun list = pack({"list", "--json", "INSTALL.EXE"});
    ASSERT_EQ(list.status, 0) << list.err;
    // Each fragment may match anywhere in the JSON, so this proves that the value is there, not
    // which file it belongs to. "compressed": false can come from the noise, which is stored.
    for (const char* expected :
         {"\"name\": \"README.TXT\"", "\"name\": \"NOISE.BIN\"", "\"compressed\": false",
          "\"date\": \"2001-02-03\", \"time\": \"04:05:06\"", "\"time\": \"05:05:06\"",
          "\"defaultDir\": \"C:\\\\GAMES\\\\FOO\"", "\"endRecord\": true", "\"problem\": null",
          "{\"name\": \"welcome\""}) {
        EXPECT_NE(list.out.find(expected), std::string::npos) << expected << "\n" << list.out;
    }
    ToolRun text = pack({"list", "INSTALL.EXE"});
    EXPECT_NE(text.out.find("SETUP.EXE"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("2001-02-03 04:05:08"), std::string::npos) << text.out;

    // The directory out does not exist yet; extract has to create it.
    ToolRun extract = pack({"extract", "-C", "out", "INSTALL.EXE"});
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(extract.err, "") << "no progress bar unless standard error is a terminal";
    struct Expect {
        const char* in;
        const char* out;
        time_t mtime;
    };
    for (const Expect& e : {Expect{"in/readme.txt", "out/README.TXT", SAMPLE_TIME},
                            Expect{"in/noise.bin", "out/NOISE.BIN", SAMPLE_TIME + 3600},
                            Expect{"in/setup.exe", "out/SETUP.EXE", SAMPLE_TIME + 2}}) {
        SCOPED_TRACE(e.out);
        // Compares the extracted file with its source on disk, not with the string the test built,
        // and then the modification time to the second.
        EXPECT_EQ(readHostFile(dir / e.out), readHostFile(dir / e.in));
        struct stat info;
        ASSERT_EQ(stat((dir / e.out).c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, e.mtime);
    }
    ToolRun quiet = pack({"extract", "-q", "-C", "again", "INSTALL.EXE"});
    EXPECT_EQ(quiet.status, 0);
    // Joining the two streams checks with one comparison that -q leaves both of them empty.
    EXPECT_EQ(quiet.out + quiet.err, "");
}

// Builds the same two files four times and compares whole installers. The runs differ in output
// name, working directory, spelling of the paths, clock and thread count, so a trace of any of
// these in the bytes would show. The order of the files stays the same throughout.
TEST_F(PackCli, BuildIsReproducible) {
    file("a/readme.txt", sampleText(), SAMPLE_TIME);
    file("a/noise.bin", noise(5000), SAMPLE_TIME);
    ASSERT_EQ(pack({"build", "-o", "ONE.EXE", "--default-dir", "C:\\P", "a/readme.txt", "a/noise.bin"}).status, 0);
    // The second build starts in a later second of the clock, so a build time in the bytes
    // would show.
    for (const time_t first = time(nullptr); time(nullptr) == first;)
        usleep(10000);
    // This run starts in a, so it names one source relative to that directory and the other by its
    // absolute path. The output is absolute too, or TWO.EXE would land in a and the comparison
    // below would not find it.
    ASSERT_EQ(pack({"build", "-o", (dir / "TWO.EXE").string(), "--default-dir", "C:\\P",
                    "readme.txt", (dir / "a/noise.bin").string()}, dir / "a").status, 0);
    EXPECT_EQ(readBytes(dir / "ONE.EXE"), readBytes(dir / "TWO.EXE"));
    // However many threads code the chunks.
    ASSERT_EQ(pack({"build", "-j", "1", "-o", "J1.EXE", "--default-dir", "C:\\P", "a/readme.txt", "a/noise.bin"}).status, 0);
    ASSERT_EQ(pack({"build", "-j", "7", "-o", "J7.EXE", "--default-dir", "C:\\P", "a/readme.txt", "a/noise.bin"}).status, 0);
    // Both are compared with ONE.EXE, which was built without -j, so the default thread count is
    // covered along with one and seven.
    EXPECT_EQ(readBytes(dir / "J1.EXE"), readBytes(dir / "ONE.EXE"));
    EXPECT_EQ(readBytes(dir / "J7.EXE"), readBytes(dir / "ONE.EXE"));
}

// Builds, turns the installer back into a message source, and builds again from that. The
// comparison is between installers, not sources, because the same message bytes can be spelled in
// more than one way.
TEST_F(PackCli, MessagesRoundTripToTheSameMessageBytes) {
    file("a.txt", "a", SAMPLE_TIME);
    // The source packs in the awkward cases: UTF-8 letters, codes in braces, a doubled percent
    // sign, and {5B}, the code of '[', at the start of a line that must not become a heading. The
    // C++ literal is split after \x9F because the e that follows would be read as another hex
    // digit.
    writeHostFile(dir / "msg.src",
              "note kept before the sections\n[welcome]\n Gr\xC3\xBC\xC3\x9F" "e %!C:\\GAMES\\{5C}{X} 100%%\n"
              "\\{5B}not a section\n\\{07 0D}bell\\{FF}hidden\n[dir]\n%d\n[end]\nlast\\{-}\n");
    ASSERT_EQ(pack({"build", "-o", "ONE.EXE", "--default-dir", "C:\\X", "--messages", "msg.src", "a.txt"}).status, 0);
    ToolRun messages = pack({"messages", "ONE.EXE"});
    ASSERT_EQ(messages.status, 0) << messages.err;
    writeHostFile(dir / "again.src", messages.out);
    ASSERT_EQ(pack({"build", "-o", "TWO.EXE", "--default-dir", "C:\\X", "--messages", "again.src", "a.txt"}).status, 0);
    EXPECT_EQ(readBytes(dir / "ONE.EXE"), readBytes(dir / "TWO.EXE"));

    // The default text too: its source builds the same installer as no --messages at all.
    ASSERT_EQ(pack({"build", "-o", "DEF.EXE", "--default-dir", "C:\\X", "a.txt"}).status, 0);
    // Here -o names the file, whereas the first half of the test took the source from standard
    // output; both ways must give a source that builds again.
    ASSERT_EQ(pack({"messages", "DEF.EXE", "-o", "def.src"}).status, 0);
    ASSERT_EQ(pack({"build", "-o", "DEF2.EXE", "--default-dir", "C:\\X", "--messages", "def.src", "a.txt"}).status, 0);
    EXPECT_EQ(readBytes(dir / "DEF.EXE"), readBytes(dir / "DEF2.EXE"));

    // The position 2:7 counts characters: "price " takes columns 1 to 6 of the second line, so the
    // euro sign stands in column 7. The literal is split before the 5, which would otherwise join
    // the hex escape.
    writeHostFile(dir / "bad.src", "[welcome]\nprice \xE2\x82\xAC" "5\n");
    EXPECT_TRUE(oneErrorLine(pack({"build", "-o", "BAD.EXE", "--default-dir", "C:\\X", "--messages", "bad.src", "a.txt"}),
                             2, "bad.src:2:7: error: character U+20AC has no code in code page 437"));
}

// Changes one byte of a sound installer at a time and expects check to name the problem, with its
// offset in the file and in the archive. The archive begins at 28, so the two offsets differ by
// that amount.
TEST_F(PackCli, CheckNamesTheFirstProblemAndItsOffset) {
    file("a.txt", sampleText(), SAMPLE_TIME);
    ASSERT_EQ(pack({"build", "-o", "INSTALL.EXE", "--default-dir", "C:\\X", "a.txt"}).status, 0);
    std::vector<uint8_t> image = readBytes(dir / "INSTALL.EXE");
    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
        const char* needle;
    };
    // The version count is a little-endian 16-bit number at archive offsets 8 and 9. Without
    // --accept it is 0, so 0x80 in its high byte makes 0x8000, read as -32768. The message gives
    // the start of the field: 28 + 8 = 36, one less than the changed byte.
    const Case cases[] = {
        {"wrong magic", 28, 0x00, "BAD.EXE: not an installer\n"},
        {"version count outside the format", 28 + 9, 0x80, "version count outside 0 to 2978 (-32768) at offset 36 (archive offset 8)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so an earlier change cannot hide or cause the next
        // problem.
        std::vector<uint8_t> damaged = image;
        damaged[c.at] = c.value;
        // The stream is a temporary and is closed at the end of this statement, so the file is
        // complete before check opens it.
        std::ofstream(dir / "BAD.EXE", std::ios::binary).write((const char*)damaged.data(), (long)damaged.size());
        EXPECT_TRUE(oneErrorLine(pack({"check", "BAD.EXE"}), 2, c.needle));
    }
    // Cut inside the end record: list shows the file, then reports the problem.
    ArchiveInfo info;
    ArchiveProblem problem;
    ASSERT_TRUE(openArchive(image.data(), image.size(), &info, &problem));
    // The walk starts at the first record, and each call moves the position on. It ends at the
    // first result that is not a file, here the end record, and leaves the position behind that
    // record.
    uint64_t behindEnd = info.firstRecord;
    ArchiveEntry entry;
    while (readArchiveEntry(image.data(), info, &behindEnd, &entry, nullptr, &problem) == ENTRY_FILE) {
    }
    // Dropping ten bytes from that position removes the tail of the end record and whatever lies
    // behind it, such as the checksum block. The file's own record and data stay whole.
    image.resize(behindEnd - 10);
    std::ofstream(dir / "CUT.EXE", std::ios::binary).write((const char*)image.data(), (long)image.size());
    EXPECT_TRUE(oneErrorLine(pack({"check", "CUT.EXE"}), 2, "cut short by the end of the file at offset"));
    // list reports the same problem as check but still prints the files it read before it, so both
    // streams are looked at.
    ToolRun list = pack({"list", "CUT.EXE"});
    EXPECT_TRUE(oneErrorLine(list, 2, "cut short"));
    EXPECT_NE(list.out.find("A.TXT"), std::string::npos) << list.out;
}

// A DOS date keeps the year as seven bits from 1980, which reaches 2107, and seconds in steps of
// two, so the last stamp is 23:59:58. Times outside are moved to the nearest end; the build still
// succeeds and says so on standard error.
TEST_F(PackCli, DatesOutsideTheDosRangeAreClampedWithAWarning) {
    file("old.txt", "old", 157766400);          // 1975-01-01
    // 4354819200 is larger than 32 bits can hold, so the literal is a long long and the test
    // depends on a wider time_t.
    file("new.txt", "new", (time_t)4354819200LL);  // 2108-01-01
    ToolRun build = pack({"build", "-o", "X.EXE", "--default-dir", "C:\\X", "old.txt", "new.txt"});
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_NE(build.err.find("warning: old.txt: modification time before 1980, recorded as 1980-01-01 00:00:00"), std::string::npos) << build.err;
    EXPECT_NE(build.err.find("warning: new.txt: modification time after 2107, recorded as 2107-12-31 23:59:58"), std::string::npos) << build.err;
    ToolRun list = pack({"list", "X.EXE"});
    EXPECT_NE(list.out.find("1980-01-01 00:00:00"), std::string::npos) << list.out;
}

// Provokes two warnings, one about an option and one about a line of the message source, and runs
// the same build twice. Without --strict they are printed and the installer is written; with it
// the status is 1 and no installer appears.
TEST_F(PackCli, WarningsPointIntoTheSourceAndStrictWritesNothing) {
    file("game.exe", "game", SAMPLE_TIME);
    // The section name is misspelt on purpose, one letter short of welcome, so that the warning
    // can offer the right one.
    file("m.txt", "[welcom]\n Hello\n", SAMPLE_TIME);
    const std::vector<std::string> args = {"build", "-o", "X.EXE", "--default-dir", "C:\\GAMES\\ROCKFALLGAME",
                                           "--messages", "m.txt", "game.exe"};
    ToolRun warned = pack(args);
    ASSERT_EQ(warned.status, 0) << warned.err;
    EXPECT_EQ(warned.out, "");   // no summary line when standard output is no terminal
    // A warning about an option begins with the program's name; one about the source begins with
    // file, line and column. The newline at the head of the second needle makes sure that position
    // starts a line of its own.
    EXPECT_NE(warned.err.find("dosinst-pack: warning: the default directory \"C:\\GAMES\\ROCKFALLGAME\": "
                              "\"ROCKFALLGAME\" is longer than a DOS name"), std::string::npos) << warned.err;
    EXPECT_NE(warned.err.find("\nm.txt:1:1: warning: section [welcom] is not one the installer shows; "
                              "did you mean [welcome]?\n"), std::string::npos) << warned.err;
    EXPECT_TRUE(fs::exists(dir / "X.EXE"));

    // Removes the installer of the first run; if it stayed, its presence would tell nothing about
    // what --strict does.
    fs::remove(dir / "X.EXE");
    std::vector<std::string> strict = args;
    strict.push_back("--strict");
    ToolRun refused = pack(strict);
    // The status is compared directly and not through oneErrorLine, because the warnings are
    // printed here as well as the line about --strict.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("dosinst-pack: --strict: "), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir / "X.EXE"));
    // The four entries are game.exe, m.txt, and the files .out and .err that the test runs leave
    // in dir. A fifth would be an installer or a temporary file left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4) << "no temporary file left";
}

// An update's last screen may offer the CONFIG.EXE that every accepted version installed; when
// one of them lacks it, the screen is warned about.
TEST_F(PackCli, ConfigOfferedByAnUpdateCountsTheEarlierVersionsProgram) {
    file("new/GAME.EXE", "game 1.1", SAMPLE_TIME);
    file("v10/GAME.EXE", "game 1.0", SAMPLE_TIME);
    file("v10/CONFIG.EXE", "config 1.0", SAMPLE_TIME);
    file("v11/GAME.EXE", "game 1.1 beta", SAMPLE_TIME);
    file("words.txt", "[welcome]\n hi\n[dir]\n %d\n[nodir]\n no\n[rev]\n %v\n[norev]\n no\n"
                      "[nospace]\n full\n[copyinfo]\n go\n[installing]\n copying\n[done]\n done\n"
                      "[config]\n Enter runs CONFIG.EXE\n", SAMPLE_TIME);
    std::vector<std::string> args{"build", "--strict", "-o", "UP.EXE", "--default-dir", "C:\\GAME",
                                  "--messages", "words.txt", "--accept", "V1.0=v10", "new/GAME.EXE"};
    // The package has no CONFIG.EXE of its own, but the one accepted version does, so the program
    // will be in the target directory and the build passes without a warning.
    ToolRun every = pack(args);
    EXPECT_EQ(every.status, 0) << every.err;
    EXPECT_EQ(every.err, "");

    // Inserts the second version before the last argument, which keeps new/GAME.EXE at the end.
    // v11 has no CONFIG.EXE, so it is no longer true that every accepted version installed one.
    args.insert(args.end() - 1, {"--accept", "V1.1B=v11"});
    ToolRun one = pack(args);
    EXPECT_EQ(one.status, 1);
    EXPECT_NE(one.err.find("words.txt:19:1: warning: [config] offers a configuration program, but "
                           "no CONFIG.EXE will be in the target directory (the package has none, "
                           "nor does every accepted version)"),
              std::string::npos)
        << one.err;
}

// The summary line depends on standard output being a terminal, which the usual runs of these
// tests do not offer. The test goes through script for that and reads back what the terminal
// showed.
TEST_F(PackCli, BuildEndsWithASummaryLineOnATerminalUnlessQuiet) {
    file("readme.txt", sampleText(), SAMPLE_TIME);
    // script(1) of util-linux gives the command a terminal as standard output.
    auto onTerminal = [&](const std::string& options) {
        // The backslash passes through several layers: the C++ literal gives C:\\X, the single
        // quotes keep it for the outer shell, and the shell that script starts reduces it to C:\X.
        // The e in -qec makes script return the command's own status.
        std::string command = "cd " + dir.string() + " && script -qec '" + packProgram() +
                              " build " + options + " -o X.EXE --default-dir C:\\\\X readme.txt' " +
                              "/dev/null > terminal.txt 2>&1";
        int status = std::system(command.c_str());
        return std::make_pair(status, readHostFile(dir / "terminal.txt"));
    };
    auto [status, shown] = onTerminal("");
    // A missing script also ends with a nonzero status, and its name is in the shell's message.
    // That case skips the test; another failure falls through to the assertion below.
    if (status != 0 && shown.find("script") != std::string::npos) {
        GTEST_SKIP() << "no script(1) here: " << shown;
    }
    ASSERT_EQ(status, 0) << shown;
    // rfind with position 0 matches at the start alone. For 104,690 bytes the division gives 104,
    // so the line must begin with "X.EXE: 1 file, 104,": the thousands are checked and the rest of
    // the number is left open.
    EXPECT_EQ(shown.rfind("X.EXE: 1 file, " + std::to_string(sampleText().size() / 1000) + ",", 0), 0u) << shown;
    EXPECT_NE(shown.find(" bytes in, archive "), std::string::npos) << shown;
    EXPECT_NE(shown.find("% of what one installer can hold"), std::string::npos) << shown;
    // The same build with -q overwrites X.EXE. Since the terminal takes both streams, an empty
    // result covers standard error too.
    auto [quietStatus, quiet] = onTerminal("-q");
    EXPECT_EQ(quietStatus, 0) << quiet;
    EXPECT_EQ(quiet, "");
}

// "-o -" is standard output for every command that writes one; -v puts the summary on standard
// error whatever standard output is, so a log keeps it and an installer on standard output
// stays whole.
TEST_F(PackCli, DashIsStandardOutputAndVerboseLogsTheSummary) {
    file("readme.txt", sampleText(), SAMPLE_TIME);
    std::string installer = (dir / "piped.exe").string();
    writeHostFile(installer, "");
    // Calls runPack itself to send standard output into piped.exe, so the installer's bytes go to
    // a file and not into the captured text.
    ToolRun piped = runPack(dir.string(), {"build", "-v", "-o", "-", "--default-dir", "C:\\X",
                                           "readme.txt"}, {{}, installer});
    ASSERT_EQ(piped.status, 0) << piped.err;
    // Guards against "-" being taken as a file name; the check of messages below looks for the
    // same thing.
    EXPECT_FALSE(fs::exists(dir / "-"));
    EXPECT_EQ(piped.err.rfind("standard output: 1 file, ", 0), 0u) << piped.err;
    // A summary line mixed into standard output would change the installer; check passing on
    // piped.exe shows that its bytes arrived whole.
    ToolRun check = pack({"check", "piped.exe"});
    EXPECT_EQ(check.status, 0) << check.err;

    ToolRun logged = pack({"build", "-v", "-o", "X.EXE", "--default-dir", "C:\\X", "readme.txt"});
    ASSERT_EQ(logged.status, 0) << logged.err;
    EXPECT_EQ(logged.out, "");
    EXPECT_EQ(logged.err.rfind("X.EXE: 1 file, ", 0), 0u) << logged.err;
    EXPECT_NE(logged.err.find("% of what one installer can hold"), std::string::npos) << logged.err;

    ToolRun source = pack({"messages", "-o", "-", "X.EXE"});
    ASSERT_EQ(source.status, 0) << source.err;
    EXPECT_NE(source.out.find("[welcome]"), std::string::npos) << source.out;
    EXPECT_FALSE(fs::exists(dir / "-"));
}

// Checks the wording of refusals for missing files, bad characters and packages that are too
// large. The noise files do not compress, so their sizes in the archive are known beforehand and
// can stand in the expected messages.
TEST_F(PackCli, ErrorsSayWhatIsWrongInPlainWords) {
    file("big.bin", noise(1100000), SAMPLE_TIME);
    file("half1.bin", noise(600000), SAMPLE_TIME);
    // Drops the first byte and appends an x, which gives the same length as half1.bin but
    // different content.
    file("half2.bin", noise(600000).substr(1) + "x", SAMPLE_TIME);
    file("readme.txt", "read me", SAMPLE_TIME);
    file("a+b.txt", "plus", SAMPLE_TIME);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* needle;
    };
    // The size rows use two limits: 1,048,560 for the whole archive and a little less, 1,047,...,
    // for a single file. big.bin with 1,100,000 bytes is over both. The halves fit alone, but
    // 600,000 + 600,000 + 7 for "read me" is 1,200,007 bytes of data, so the message lists the
    // largest files and suggests a split.
    const Case cases[] = {
        {{"build", "-o", "X.EXE", "--default-dir", "C:\\X", "*.DAT"}, 2, "*.DAT: no such file"},
        {{"build", "-o", "X.EXE", "--default-dir", "C:\\X", "a*b.txt"}, 2, "a*b.txt: no such file"},
        {{"build", "-o", "X.EXE", "--default-dir", "C:/X", "readme.txt"}, 1, "'/' (U+002F)"},
        {{"build", "-o", "X.EXE", "--default-dir", "C:\\\u20ac", "readme.txt"}, 1,
         "the character '\u20ac' (U+20AC), which has no printable code in code page 437"},
        {{"build", "-o", "X.EXE", "--default-dir", "C:\\X", "a+b.txt"}, 1,
         "a+b.txt: the file name is the character '+' (U+002B), which DOS does not allow in file names"},
        {{"build", "-o", "X.EXE", "--default-dir", "", "readme.txt"}, 1, "the default directory is empty"},
        {{"build", "-o", "X.EXE", "--default-dir", "C:\\X", "--store", "big.bin"}, 2,
         "its archive takes 1,100,"},
        // One file more than an installer holds can never fit one, however the package is split.
        {{"build", "-o", "X.EXE", "--default-dir", "C:\\X", "big.bin", "readme.txt"}, 2,
         " that one installer can hold: BIG.BIN takes 1,100,000 bytes stored (of 1,047,"},
        {{"build", "-o", "X.EXE", "--default-dir", "C:\\X", "big.bin"}, 2,
         " an installer has room for), so it can never fit one installer\n"},
        {{"build", "-o", "X.EXE", "--default-dir", "C:\\X", "--store", "big.bin"}, 2,
         "so it can never fit one installer; build without --store, which compresses what LZW "
         "makes smaller\n"},
        // Files that fit alone but not together: the largest are named.
        {{"build", "-o", "X.EXE", "--default-dir", "C:\\X", "readme.txt", "half1.bin", "half2.bin"}, 2,
         " over the 1,048,560 that one installer can hold; the largest files take (bytes in the "
         "archive): HALF1.BIN 600,000, HALF2.BIN 600,000, README.TXT 7; leave some files out, or "
         "split the package into two installers\n"},
    };
    for (const Case& c : cases) {
        // Traces by needle and not by command, because several rows differ mainly in the message
        // they look for.
        SCOPED_TRACE(c.needle);
        EXPECT_TRUE(oneErrorLine(pack(c.args), c.status, c.needle));
    }
}

// The demo's package file is the README's first example: alone it writes the installer beside
// itself, and its wording gives no warning even under --strict.
TEST_F(PackCli, DemoPackageFileBuildsWithoutAWarning) {
    // DOSINST_SOURCE gives the source directory; without it the test must be started there. The
    // demo is copied so that the build writes beside the copy.
    const char* source = std::getenv("DOSINST_SOURCE");
    fs::path demo = fs::path(source ? source : ".") / "examples/demo";
    fs::copy(demo, dir / "demo", fs::copy_options::recursive);
    fs::remove(dir / "demo/INSTALL.EXE");   // one left by an earlier build there
    // Runs from dir while the package file lies in demo, and expects demo/INSTALL.EXE: the output
    // path counts from the package file, not from the working directory.
    ToolRun build = pack({"build", "-f", "demo/package.toml", "--strict"});
    ASSERT_EQ(build.status, 0) << build.err;
    EXPECT_EQ(build.err, "");
    ToolRun check = pack({"check", "demo/INSTALL.EXE"});
    EXPECT_EQ(check.status, 0) << check.err;
}

// Builds from a package file, then again with options that override it, and last from a set of
// faulty files. Paths inside the file are relative to pkg, while those on the command line are
// relative to dir.
TEST_F(PackCli, PackageFileDescribesTheBuildAndTheCommandLineOverridesIt) {
    file("pkg/bin/rock.exe", "rock", SAMPLE_TIME);
    // The name is far too long for DOS, so the build depends on the name key that turns it into
    // LEVELS.DAT. The runs of one letter compress well, so music.dat is stored because store =
    // true says so.
    file("pkg/data/levels-of-the-mine.dat", std::string(5000, 'L'), SAMPLE_TIME);
    file("pkg/music.dat", std::string(5000, 'M'), SAMPLE_TIME);
    file("pkg/old/rock.exe", "old rock", SAMPLE_TIME);
    file("pkg/words.txt", "[welcome]\n hi\n", SAMPLE_TIME);
    file("pkg/package.toml",
         "output = \"out/ROCK.EXE\"\n"
         "default-dir = 'C:\\GAMES\\ROCK'\n"
         "messages = \"words.txt\"\n"
         "required-kb = 900\n"
         "files = [\"bin/rock.exe\",\n"
         "    { source = \"data/levels-of-the-mine.dat\", name = \"LEVELS.DAT\" },\n"
         "    { source = \"music.dat\", store = true }]\n"
         "[[accept]]\n"
         "label = \"V1.0\"\n"
         "dir = \"old\"\n",
         SAMPLE_TIME);
    fs::create_directories(dir / "pkg/out");
    ToolRun build = pack({"build", "-f", "pkg/package.toml"});
    ASSERT_EQ(build.status, 0) << build.err;
    ToolRun list = pack({"list", "--json", "pkg/out/ROCK.EXE"});
    ASSERT_EQ(list.status, 0) << list.err;
    // The sizes tell the two ROCK.EXE entries apart: "rock" has 4 bytes in the package, and "old
    // rock" has 8 in the accepted version.
    for (const char* needle : {"\"requiredKb\": 900", "\"defaultDir\": \"C:\\\\GAMES\\\\ROCK\"",
                               "{\"name\": \"ROCK.EXE\", \"size\": 4,",
                               "{\"name\": \"LEVELS.DAT\", \"size\": 5000, \"compressed\": true",
                               "{\"name\": \"MUSIC.DAT\", \"size\": 5000, \"compressed\": false",
                               "{\"label\": \"V1.0\", \"members\": [{\"name\": \"ROCK.EXE\", \"size\": 8,",
                               "\"firstLine\": \" hi\""}) {
        EXPECT_NE(list.out.find(needle), std::string::npos) << needle << "\n" << list.out;
    }

    // The command line wins: another output, directory and file list.
    ToolRun over = pack({"build", "-f", "pkg/package.toml", "-o", "OVER.EXE", "--default-dir",
                         "C:\\OTHER", "pkg/music.dat"});
    ASSERT_EQ(over.status, 0) << over.err;
    ToolRun overList = pack({"list", "--json", "OVER.EXE"});
    EXPECT_NE(overList.out.find("\"defaultDir\": \"C:\\\\OTHER\""), std::string::npos) << overList.out;
    // The command line's list replaces the one in the file and is not added to it. The needle
    // includes the size 4, since the accepted version still names a ROCK.EXE, of 8 bytes.
    EXPECT_EQ(overList.out.find("{\"name\": \"ROCK.EXE\", \"size\": 4,"), std::string::npos) << overList.out;
    EXPECT_NE(overList.out.find("{\"name\": \"MUSIC.DAT\", \"size\": 5000, \"compressed\": true"), std::string::npos)
        << "the file list of the command line has no store" << overList.out;

    struct Case {
        std::string toml;
        const char* needle;
    };
    // Positions point at the offending key or value. In the second row, source starts in column 12
    // and takes 25 characters up to the next key, so rename stands at 37; in the third,
    // "required-kb = " fills 14 columns and the value begins at 15.
    const Case faults[] = {
        {"default-dir = 'C:\\X'\nfiles = [\"bin/rock.exe\"]\ncompress = true\n", "bad.toml:3:1: error: unknown key \"compress\""},
        {"default-dir = 'C:\\X'\nfiles = [{ source = \"bin/rock.exe\", rename = \"A\" }]\n", "bad.toml:2:37: error: unknown key \"rename\" in a file"},
        {"default-dir = 'C:\\X'\nrequired-kb = 40000\n", "bad.toml:2:15: error: required-kb must be a whole number from 0 to 32767"},
        {"default-dir = 'C:\\X'\n[[accept]]\nlabel = \"V1\"\n", "bad.toml:2:1: error: [[accept]] needs a label, and either dir or installer"},
        {"default-dir = \"C:\\X\nfiles = []\n", "bad.toml:1:"},
        {"files = [\"bin/rock.exe\"]\n", "no default directory"},
        {"default-dir = 'C:/X'\nfiles = [\"bin/rock.exe\"]\n", "bad.toml:1:15: error: the default directory \"C:/X\" holds the character '/'"},
    };
    for (const Case& c : faults) {
        SCOPED_TRACE(c.toml);
        file("pkg/bad.toml", c.toml, SAMPLE_TIME);
        ToolRun run = pack({"build", "-f", "pkg/bad.toml", "-o", "BAD.EXE"});
        std::string needle = c.needle;
        // Errors name the package file as the command line gave it, so the needles that start with
        // the file name need pkg/ in front. The one about the missing default directory has no
        // position and is left alone.
        if (needle.rfind("bad.toml", 0) == 0) {
            needle = "pkg/" + needle;
        }
        EXPECT_TRUE(oneErrorLine(run, 1, needle.c_str()));
    }
}

// The preview replays the run: a %d of "welcome", with none in [dir], places the field that the
// prompt draws, as in the installer.
TEST_F(PackCli, PreviewPutsTheFieldWhereTheRunPutsIt) {
    file("game.exe", "game", SAMPLE_TIME);
    file("words.txt", "[welcome]\n\n\n %d\n[dir]\n Where?\n", SAMPLE_TIME);
    ASSERT_EQ(pack({"build", "-q", "-o", "G.EXE", "--default-dir", "C:\\GAME", "--messages",
                    "words.txt", "game.exe"}).status, 0);
    ToolRun preview = pack({"preview", "--screen", "dir", "G.EXE"});
    ASSERT_EQ(preview.status, 0) << preview.err;
    std::vector<std::string> rows;
    // Cuts the output at each newline; the count of 25 is asserted before rows is indexed below.
    for (size_t pos = 0, end; (end = preview.out.find('\n', pos)) != std::string::npos; pos = end + 1) {
        rows.push_back(preview.out.substr(pos, end - pos));
    }
    ASSERT_EQ(rows.size(), 25u) << preview.out;
    // Window column 2, row 3: screen row 8, behind the window's first column (its left edge is
    // screen column 16); the backdrop's glyphs take several bytes each.
    EXPECT_NE(rows[7].find("\u2592 C:\\GAME "), std::string::npos) << preview.out;
    // Window row r is rows[r + 4]: row 3 is rows[7] and row 8 is rows[12]. The directory must have
    // left the second place, not appear in both.
    EXPECT_EQ(rows[12].find("C:\\GAME"), std::string::npos) << "not at column 3, row 8\n" << preview.out;
}

// Previews a full installer and an update, whose screens differ, then single screens with their
// options, then the ANSI and PNG formats. The PNG part comes last because the test may be skipped
// there for want of a font.
TEST_F(PackCli, PreviewDrawsEveryScreenTheInstallerShows) {
    file("game.exe", "game", SAMPLE_TIME);
    file("config.exe", "config", SAMPLE_TIME);
    file("old/game.exe", "old game", SAMPLE_TIME);
    ASSERT_EQ(pack({"build", "-q", "-o", "FULL.EXE", "--default-dir", "C:\\GAMES\\ROCK", "--required-kb", "30",
                    "game.exe", "config.exe"}).status, 0);
    ASSERT_EQ(pack({"build", "-q", "--host", "-o", "update", "--default-dir", "C:\\GAMES\\ROCK",
                    "--accept", "V1.0=old", "--accept", "V1.1=old", "game.exe"}).status, 0);

    // Each screen headed by its name, then 25 lines of 80 characters.
    auto screens = [](const std::string& out) {
        // Collects pairs of a name and its lines. A line that starts with '[' opens a new screen,
        // and the following lines belong to it; text before the first heading is passed over.
        std::vector<std::pair<std::string, std::vector<std::string>>> found;
        size_t pos = 0;
        while (pos < out.size()) {
            size_t end = out.find('\n', pos);
            std::string line = out.substr(pos, end - pos);
            pos = end + 1;
            if (line.size() > 2 && line[0] == '[') {
                // Cuts off both brackets: "[dir]" has five characters, and three from position 1
                // are "dir".
                found.push_back({line.substr(1, line.size() - 2), {}});
            } else if (!found.empty()) {
                found.back().second.push_back(line);
            }
        }
        return found;
    };
    ToolRun full = pack({"preview", "FULL.EXE"});
    ASSERT_EQ(full.status, 0) << full.err;
    std::string names;
    for (const auto& [name, lines] : screens(full.out)) {
        names += name + " ";
        ASSERT_EQ(lines.size(), 25u) << name;
        for (const std::string& line : lines) {
            size_t characters = 0;
            for (unsigned char c : line) {
                // Counts characters, not bytes, by leaving out UTF-8 continuation bytes, whose top
                // bits are 10. The shade U+2592 is E2 96 92: E2 counts, the other two do not, so
                // three bytes make one column.
                characters += (c & 0xC0) != 0x80;
            }
            EXPECT_EQ(characters, 80u) << name << ": " << line;
        }
        EXPECT_NE(lines[0].find("dosinst Install"), std::string::npos) << name;
    }
    // The order is part of the check. FULL.EXE accepts no earlier version, so rev and norev are
    // absent; the two --accept options of the update add them between nodir and nospace.
    EXPECT_EQ(names, "welcome dir nodir nospace copyinfo installing done config ");
    EXPECT_NE(full.out.find("C:\\GAMES\\ROCK"), std::string::npos) << "the field shows the default directory";
    EXPECT_NE(full.out.find("GAME.EXE [ok]"), std::string::npos) << "the file list of the copying";
    EXPECT_NE(full.out.find("CONFIG.EXE [ok]"), std::string::npos);

    ToolRun update = pack({"preview", "update"});
    ASSERT_EQ(update.status, 0) << update.err;
    names.clear();
    for (const auto& [name, lines] : screens(update.out)) {
        names += name + " ";
    }
    EXPECT_EQ(names, "welcome dir nodir rev norev nospace copyinfo installing done config ");

    struct Case {
        std::vector<std::string> args;
        const char* shows;
    };
    // Without options the rev screen shows the first label, V1.0, and --label replaces it. The
    // nospace screen assumes one KB less than required, 30 - 1 = 29, unless --free-kb gives a
    // figure.
    const Case cases[] = {
        {{"preview", "update", "--screen", "rev"}, "V1.0. The update"},
        {{"preview", "update", "--screen", "norev"}, "V1.1)"},
        {{"preview", "update", "--screen", "rev", "--label", "BETA"}, "BETA"},
        {{"preview", "FULL.EXE", "--screen", "nospace"}, "has 29 KB free"},
        {{"preview", "FULL.EXE", "--screen", "nospace", "--free-kb", "7"}, "has 7 KB free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        ToolRun run = pack(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.find("[rev]"), std::string::npos) << "one screen has no heading";
        EXPECT_NE(run.out.find(c.shows), std::string::npos) << run.out;
    }

    ToolRun ansi = pack({"preview", "FULL.EXE", "--screen", "welcome", "--format", "ansi"});
    ASSERT_EQ(ansi.status, 0) << ansi.err;
    EXPECT_NE(ansi.out.find("\x1b[0;97;44m"), std::string::npos) << "the title, white on blue";
    EXPECT_NE(ansi.out.find("\x1b[0;93;47m"), std::string::npos) << "the backdrop, yellow on grey";

    ToolRun png = pack({"preview", "FULL.EXE", "--screen", "dir", "--format", "png", "-o", "dir.png"});
    // Drawing a PNG needs a console font from the machine. Status 2 with the word font in the
    // error skips the rest; other failures still fail the test.
    if (png.status == 2 && png.err.find("font") != std::string::npos) {
        GTEST_SKIP() << "no console font here: " << png.err;
    }
    ASSERT_EQ(png.status, 0) << png.err;
    std::string picture = readHostFile(dir / "dir.png");
    // The two numbers read below occupy bytes 16 to 23, so a shorter file must stop the test here.
    ASSERT_GT(picture.size(), 24u);
    EXPECT_EQ(picture.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // After the eight signature bytes come the length and type of the IHDR chunk, four bytes each,
    // so the width is at 16 and the height at 20. 80 columns of 8 pixels make 640, and 25 rows of
    // 16 make 400.
    EXPECT_EQ(readBe32(picture, 16), 640u);
    EXPECT_EQ(readBe32(picture, 20), 400u);
    EXPECT_TRUE(oneErrorLine(pack({"preview", "FULL.EXE", "--format", "png"}), 1, "needs -o"));
}

// Reads the installer's version table directly and compares it entry by entry. The table is flat:
// a label opens a version, and the files after it belong to that version until the next label.
TEST_F(PackCli, AcceptRecordsEachVersionsFilesWithLengthAndCrc) {
    file("v1/game.exe", "version one", SAMPLE_TIME);
    file("v1/data.dat", "data", SAMPLE_TIME);
    file("v2/game.exe", "version two!", SAMPLE_TIME);
    file("new/game.exe", "version three", SAMPLE_TIME);
    ToolRun build = pack({"build", "-o", "UPD.EXE", "--default-dir", "C:\\G", "--accept", "V1.0=v1",
                      "--accept", "V2.0=v2", "new/game.exe"});
    ASSERT_EQ(build.status, 0) << build.err;
    std::vector<uint8_t> image = readBytes(dir / "UPD.EXE");
    ArchiveInfo info;
    ArchiveProblem problem;
    ASSERT_TRUE(openArchive(image.data(), image.size(), &info, &problem)) << problem.text;
    // Two labels, two files of V1.0 and one of V2.0 make five. The loop below relies on this count
    // when it indexes versions.
    ASSERT_EQ(info.header.versionCount, 5);
    struct Expect {
        const char* name;
        uint8_t isLabel;
        std::string content;
    };
    // Within a version the files come sorted by name: DATA.DAT stands before GAME.EXE, although
    // the test created game.exe first.
    const Expect expected[] = {{"V1.0", 1, ""},          {"DATA.DAT", 0, "data"},
                               {"GAME.EXE", 0, "version one"}, {"V2.0", 1, ""},
                               {"GAME.EXE", 0, "version two!"}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(info.versions[i].name, expected[i].name);
        EXPECT_EQ(info.versions[i].isLabel, expected[i].isLabel);
        // A label entry has no file behind it, so length and checksum are compared for file
        // entries alone.
        if (!expected[i].isLabel) {
            EXPECT_EQ(info.versions[i].size, expected[i].content.size());
            const std::string& content = expected[i].content;
            EXPECT_EQ(info.versions[i].crc,
                      crc32Of((const uint8_t*)content.data(), (uint32_t)content.size()));
        }
    }
    // ALABELTOOLONG has 13 characters, one more than the limit.
    EXPECT_TRUE(oneErrorLine(pack({"build", "-o", "U.EXE", "--default-dir", "C:\\G", "--accept",
                                   "ALABELTOOLONG=v1", "new/game.exe"}), 1, "longer than 12"));
}

// Checks that build --host and wrap arrive at the same bytes: the runtime program, then the DOS
// installer unchanged, with nothing between or behind them.
TEST_F(PackCli, HostInstallerIsTheRuntimeFollowedByTheDosImage) {
    file("a.txt", sampleText(), SAMPLE_TIME);
    // Uses the running test program as the runtime, since it is an ELF file that surely exists.
    // The link is resolved first because in the child process /proc/self/exe would mean another
    // program.
    std::string runtime = fs::read_symlink("/proc/self/exe").string();   // any ELF program
    ASSERT_EQ(pack({"build", "-o", "INSTALL.EXE", "--default-dir", "C:\\X", "a.txt"}).status, 0);
    ToolRun host = pack({"build", "--host", "--runtime", runtime, "-o", "setup", "--default-dir", "C:\\X", "a.txt"});
    ASSERT_EQ(host.status, 0) << host.err;
    ToolRun wrap = pack({"wrap", "INSTALL.EXE", "-o", "setup2", "--runtime", runtime});
    ASSERT_EQ(wrap.status, 0) << wrap.err;
    std::vector<uint8_t> expected = readBytes(runtime);
    std::vector<uint8_t> image = readBytes(dir / "INSTALL.EXE");
    expected.insert(expected.end(), image.begin(), image.end());
    EXPECT_EQ(readBytes(dir / "setup"), expected);
    EXPECT_EQ(readBytes(dir / "setup2"), expected);
    EXPECT_TRUE(fs::status(dir / "setup").permissions() != fs::perms::none &&
                (fs::status(dir / "setup").permissions() & fs::perms::owner_exec) != fs::perms::none);
    // Every command reads the host installer; wrapping it again swaps the runtime only.
    EXPECT_EQ(pack({"check", "setup"}).status, 0);
    EXPECT_NE(pack({"list", "setup"}).out.find("host installer"), std::string::npos);
    // setup already begins with a runtime. If wrap put a second one in front and kept the first,
    // the result would be longer than expected.
    ASSERT_EQ(pack({"wrap", "setup", "-o", "setup3", "--runtime", runtime}).status, 0);
    EXPECT_EQ(readBytes(dir / "setup3"), expected);
    ASSERT_EQ(pack({"extract", "-q", "-C", "out", "setup"}).status, 0);
    EXPECT_EQ(readHostFile(dir / "out/A.TXT"), sampleText());
    // The default runtime is the dosinst program beside dosinst-pack.
    ToolRun beside = pack({"build", "--host", "-o", "setup4", "--default-dir", "C:\\X", "a.txt"});
    EXPECT_EQ(beside.status, 0) << beside.err;
    // a.txt exists and can be read, so the refusal is about its content: a runtime has to be a
    // host installer program.
    EXPECT_TRUE(oneErrorLine(pack({"wrap", "INSTALL.EXE", "-o", "s5", "--runtime", "a.txt"}), 2, "not a host installer program"));
}

// Archives with the names an attacker would choose; the writer takes any name as given.
TEST_F(PackCli, ExtractNeverWritesOutsideItsDirectory) {
    fs::create_directories(dir / "target");
    writeHostFile(dir / "outside.txt", "untouched");
    // The link lies inside the target directory but leads out of it. Writing through it would
    // change outside.txt, which is compared after each run.
    fs::create_symlink(dir / "outside.txt", dir / "target" / "LINK.TXT");
    const char* hostile[] = {"../ESCAPE", "..", ".", "A/B", "..\\UP", "C:EVIL", "/ROOT", "LINK.TXT", "\x1B[2J"};
    for (const char* name : hostile) {
        SCOPED_TRACE(name);
        PackInput input;
        input.defaultDir = "C:\\X";
        input.messageText = {0xFF, 'w', 0};
        // The sound file comes first, so each run must write it before it meets the hostile name.
        // The archive is made with writeArchive and buildDosImage because the build command checks
        // names and would refuse these.
        input.files = {{"GOOD.TXT", {'g'}, {0, 0x21}}, {name, {'x', 'y'}, {0, 0x21}}};
        std::vector<uint8_t> archive, image;
        std::vector<PackedFile> packed;
        std::string error;
        ASSERT_TRUE(writeArchive(input, &archive, &packed, &error)) << error;
        ASSERT_TRUE(buildDosImage(archive, dosStub(), &image, &error));
        std::ofstream(dir / "EVIL.EXE", std::ios::binary).write((const char*)image.data(), (long)image.size());
        ToolRun run = pack({"extract", "-q", "-C", "target", "EVIL.EXE"});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(readHostFile(dir / "outside.txt"), "untouched");
        EXPECT_EQ(readHostFile(dir / "target/GOOD.TXT"), "g") << "what was sound is written";
        size_t entries = 0;
        // A name such as ../ESCAPE would land here, one level above target, and raise the count.
        // The files .out and .err hold the output of the test runs and are left out.
        for (const auto& entry : fs::directory_iterator(dir)) {
            entries += entry.path().filename() != ".out" && entry.path().filename() != ".err";
        }
        EXPECT_EQ(entries, 3u) << "only target, outside.txt and EVIL.EXE";
        // On this host a backslash or an escape character can be part of a file name, so some
        // hostile names would land inside target; this loop finds those.
        for (const auto& entry : fs::directory_iterator(dir / "target")) {
            std::string n = entry.path().filename().string();
            EXPECT_TRUE(n == "GOOD.TXT" || n == "LINK.TXT") << n;
        }
        // Removed so that the next name has to bring GOOD.TXT back; a copy left from an earlier
        // run would satisfy the check without being written.
        fs::remove(dir / "target/GOOD.TXT");
    }
}

}  // namespace
