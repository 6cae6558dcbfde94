// What dosinst-pack refuses rather than crash, eat the machine, reach outside a package or call
// a failure a success: package file paths that lead out of its folder, TOML nested without end,
// fonts no console has, previews of huge archives, outputs that cannot be written, and archive
// names that extract would create differently from the installer.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "case_names.h"
#include "pack/authoring/toml_nesting.h"
#include "pack/format/archive_writer.h"
#include "pack/format/dos_image.h"
#include "pack/format/dos_stub.h"
#include "pack_run.h"

namespace fs = std::filesystem;

namespace {

// Installers are made with the archive writer itself rather than the build command, so a test can
// store names such as "..." or A.TXT twice and see how the reading commands treat them.
class PackRefusals : public PackTest {
protected:
    // An installer of these (name, data) files, written as the archive writer takes them.
    void installer(const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& files) {
        PackInput input;
        input.defaultDir = "C:\\X";
        // The smallest message text that will do: one section line named w, with its NUL and no
        // body lines.
        input.messageText = {0xFF, 'w', 0};
        for (const auto& [fileName, data] : files) {
            input.files.push_back({fileName, std::vector<uint8_t>(data.begin(), data.end()),
                                   {0, 0x21}});
        }
        std::vector<uint8_t> archive, image;
        std::vector<PackedFile> packed;
        std::string error;
        // A failed ASSERT leaves this helper but not the test that called it, so later failures in
        // that test may merely follow from this one.
        ASSERT_TRUE(writeArchive(input, &archive, &packed, &error)) << error;
        ASSERT_TRUE(buildDosImage(archive, dosStub(), &image, &error)) << error;
        writeHostBytes(dir / name, image);
    }
};

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// line and column are compared for texts past the limit alone; rows that stay within it leave them
// at 0.
struct NestingCase {
    const char* name;
    std::string text;
    bool within;
    size_t line = 0;
    size_t column = 0;
};

class TomlNesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P(TomlNesting, IsMeasuredOnKeysListsAndTablesOnly) {
    const NestingCase& c = GetParam();
    TomlPlace place;
    bool within = tomlNestingWithin(c.text.data(), c.text.size(), TOML_NESTING_LIMIT, &place);
    EXPECT_EQ(within, c.within);
    if (!c.within) {
        EXPECT_EQ(place.line, c.line);
        EXPECT_EQ(place.column, c.column);
    }
}

const std::string DEEP_DOTS = repeated("a.", 64) + "b";   // 65 parts: one past the limit

// The place is the character that goes one level too deep. In DEEP_DOTS that is the 64th dot,
// which opens part 65, at column 128; the brackets of a header add no level but move it to 129 or
// 130. For lists it is the 65th bracket, after the four characters of "x = ". An inline table's
// brace counts as one level, so there the 63rd dot is already too many: 5 + 126 = 131.
INSTANTIATE_TEST_SUITE_P(
    Rows, TomlNesting,
    ::testing::Values(
        NestingCase{"a dotted key at the limit", repeated("a.", 63) + "b = 1\n", true},
        NestingCase{"a dotted key one part past it", "x = 1\n" + DEEP_DOTS + " = 1\n", false, 2, 128},
        NestingCase{"a table header", "[" + DEEP_DOTS + "]\n", false, 1, 129},
        NestingCase{"an array of tables header", "[[" + DEEP_DOTS + "]]\n", false, 1, 130},
        NestingCase{"lists", "x = " + repeated("[", 65), false, 1, 69},
        NestingCase{"an inline table adds to its keys' parts", "x = {" + repeated("a.", 63) + "b = 1}",
                    false, 1, 131},
        NestingCase{"dots and brackets in quoted keys and strings",
                    "\"" + DEEP_DOTS + "\" = '" + repeated("[", 70) + "'\nx = \"\\\"" +
                        repeated("{", 70) + "\"\n",
                    true},
        NestingCase{"a comment", "x = 1 # " + DEEP_DOTS + repeated("[", 70) + "\n", true},
        NestingCase{"floats in a list", "x = [" + repeated("1.5, ", 100) + "]\n", true},
        NestingCase{"lines inside multi-line strings are counted",
                    "x = \"\"\"\n[\n\"\"\"\ny = '''\n'''\n" + DEEP_DOTS + " = 1\n", false, 6, 128}),
    [](const ::testing::TestParamInfo<NestingCase>& info) { return caseTestName(info.param.name); });

// A status of 0 marks a package that must build, and its needle is then not looked at.
struct PackageCase {
    const char* name;
    std::string toml;     // '@' stands for the test's directory
    int status;
    const char* needle;   // in the one error line
};

TEST_F(PackRefusals, PackageFilePathsStayInsideItsFolderAndItsFaultsArePlaced) {
    file("pkg/a.txt", "a");
    file("pkg/old/A.TXT", "old a");
    file("outside/secret", "secret");
    // The mode is set to a known value so that the loop below can tell whether a refused build
    // touched the file, not just whether its text is the same.
    chmod((dir / "outside/secret").c_str(), 0600);
    file("outside/old/A.TXT", "old a");
    // A relative link is resolved from the folder that holds it, so this one leads from pkg to
    // outside/secret. B.TXT makes pkg/old a directory that lies inside the folder but holds a way
    // out, INNER is a link that stays inside, and LOOP points at itself.
    fs::create_symlink("../outside/secret", dir / "pkg/SECRET");
    fs::create_symlink(dir / "outside", dir / "pkg/outdir");
    fs::create_symlink(dir / "outside/secret", dir / "pkg/old/B.TXT");
    fs::create_symlink("a.txt", dir / "pkg/INNER");
    fs::create_symlink("LOOP", dir / "pkg/LOOP");
    fs::create_directories(dir / "pkg/new");
    const std::string head = "default-dir = 'C:\\X'\n";
    const std::string out = "output = \"OUT.EXE\"\n";
    // The needles give the column of the value, not of its key: in files = ["SECRET"] the opening
    // quote is column 10. The keys of 50000 parts are placed at the first dot past the limit of
    // 64, far before their end. The one package that builds writes to pkg/new, away from the two
    // places where the refused ones are checked for an OUT.EXE.
    const PackageCase cases[] = {
        {"an absolute output", "output = \"@/outside/OUT.EXE\"\nfiles = [\"a.txt\"]\n", 1, "p.toml:2:10: error: output"},
        {"an output above the folder", "output = \"../outside/OUT.EXE\"\nfiles = [\"a.txt\"]\n", 1, "p.toml:2:10: error: output"},
        {"an output through a link out", "output = \"outdir/OUT.EXE\"\nfiles = [\"a.txt\"]\n", 1, "p.toml:2:10: error: output"},
        {"an absolute file", out + "files = [\"@/outside/secret\"]\n", 1, "p.toml:3:10: error: a file"},
        {"a file above the folder", out + "files = [\"../outside/secret\"]\n", 1, "p.toml:3:10: error: a file"},
        {"a link to a file outside", out + "files = [\"SECRET\"]\n", 1, "p.toml:3:10: error: a file"},
        {"a source above the folder", out + "files = [{ source = \"../outside/secret\", name = \"S\" }]\n", 1, "p.toml:3:21: error: source"},
        {"messages outside", out + "files = [\"a.txt\"]\nmessages = \"outdir/secret\"\n", 1, "p.toml:4:12: error: messages"},
        {"an accepted directory outside", out + "files = [\"a.txt\"]\n[[accept]]\nlabel = \"V1\"\ndir = \"../outside/old\"\n", 1, "p.toml:6:7: error: dir"},
        {"an accepted directory holding a link out", out + "files = [\"a.txt\"]\n[[accept]]\nlabel = \"V1\"\ndir = \"old\"\n", 1, "p.toml:6:7: error: dir"},
        {"an empty name", out + "files = [{ source = \"a.txt\", name = \"\" }]\n", 1, "p.toml:3:37: error: name is empty"},
        {"a dotted key nested without end", repeated("a.", 50000) + "b = 1\n", 1, "p.toml:2:128: error: nested deeper than 64"},
        {"a table header nested without end", "[" + repeated("a.", 50000) + "b]\n", 1, "p.toml:2:129: error: nested deeper than 64"},
        {"an array of tables header nested without end", "[[" + repeated("a.", 50000) + "b]]\n", 1, "p.toml:2:130: error: nested deeper than 64"},
        {"a link that loops", out + "files = [\"LOOP\"]\n", 2, "pkg/LOOP: Too many levels of symbolic links"},
        {"a link that stays inside", "output = \"new/OUT.EXE\"\nfiles = [\"INNER\", \"old/../a.txt\"]\n", 0, ""},
    };
    for (const PackageCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string toml = head + c.toml;
        // Absolute paths can be known only at run time, so the rows write @ for the directory:
        // "@/outside/secret" becomes the full path of the file made above.
        for (size_t at; (at = toml.find('@')) != std::string::npos;) {
            toml.replace(at, 1, dir.string());
        }
        file("pkg/p.toml", toml);
        ToolRun run = pack({"build", "-f", "pkg/p.toml"});
        if (c.status == 0) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(fs::exists(dir / "pkg/new/OUT.EXE"));
            continue;
        }
        EXPECT_TRUE(oneErrorLine(run, c.status, c.needle));
        EXPECT_FALSE(fs::exists(dir / "pkg/OUT.EXE"));
        EXPECT_FALSE(fs::exists(dir / "outside/OUT.EXE"));
        // A refusal must also leave the target alone: text and permissions are as they were set
        // up. The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(readHostFile(dir / "outside/secret"), "secret");
        struct stat info;
        ASSERT_EQ(stat((dir / "outside/secret").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }

    // What the user types is theirs to choose: the command line's output and files may be
    // anywhere.
    file("pkg/p.toml", head + out + "files = [\"a.txt\"]\n");
    // The same two places, an output and a file in outside, are refused when the package file
    // names them and taken when they are arguments.
    ToolRun typed = pack({"build", "-f", "pkg/p.toml", "-o", (dir / "outside/TYPED.EXE").string(),
                          (dir / "outside/secret").string()});
    EXPECT_EQ(typed.status, 0) << typed.err;
    EXPECT_TRUE(fs::exists(dir / "outside/TYPED.EXE"));

    // A package file read from the current directory: its folder is "".
    ToolRun here = runPack(dir.string(), {"build", "-f", "p.toml"}, {{}, {}, (dir / "pkg").string()});
    EXPECT_EQ(here.status, 0) << here.err;
    // The output is taken from the package file's folder, here also the current directory. The
    // earlier runs left no pkg/OUT.EXE, so this one must have written it.
    EXPECT_TRUE(fs::exists(dir / "pkg/OUT.EXE"));
}

struct FontCase {
    const char* name;
    uint32_t count;
    uint32_t width;
    uint32_t height;
    bool taken;
};

// A PSF2 font of count blank glyphs, each listed in the Unicode table as '?'.
std::string psf2Font(uint32_t count, uint32_t width, uint32_t height) {
    // Each row of a glyph is padded to whole bytes before the rows are counted: a width of 8 gives
    // 1 byte and 9 would give 2, so 8 x 128 takes 128 bytes. The division has to come before the
    // multiplication.
    uint32_t glyphSize = (width + 7) / 8 * height;
    std::string font;
    // Lowest byte first, whatever the host's own byte order: 0x864AB572 is stored as 72 B5 4A 86.
    auto le32 = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            font.push_back((char)(value >> shift));
        }
    };
    // The PSF2 header is eight fields of four bytes, hence the header size of 32 below. The order
    // is fixed, with height before width.
    le32(0x864AB572);
    le32(0);
    le32(32);
    le32(1);   // a Unicode table follows the glyphs
    le32(count);
    le32(glyphSize);
    le32(height);
    le32(width);
    // The product is computed as size_t so that a large count and glyph size do not wrap in 32
    // bits. The file is as long as its header says, which leaves the font's dimensions as the
    // reason for a refusal.
    font += std::string((size_t)count * glyphSize, '\0');
    for (uint32_t i = 0; i < count; ++i) {
        // 0xFF ends a glyph's entry in the Unicode table, so there must be one for every glyph.
        font += "?\xFF";
    }
    return font;
}

TEST_F(PackRefusals, FontsLargerThanAConsoleFontAreRefused) {
    installer("INSTALL.EXE", {{"A.TXT", "a"}});
    // Each limit is tried at its edge: 512 glyphs and 128 rows are taken, 513 and 129 are not.
    const FontCase cases[] = {
        {"the tallest console font", 512, 8, 128, true},
        {"taller than a console font", 1, 8, 129, false},
        {"forty thousand pixels tall", 1, 8, 40000, false},
        {"more glyphs than a console font", 513, 8, 16, false},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.name);
        file("font.psf", psf2Font(c.count, c.width, c.height));
        // The font that is taken leaves a picture behind, which would make the following refusals
        // look as if they had written one.
        fs::remove(dir / "shot.png");
        ToolRun run = pack({"preview", "--format", "png", "--screen", "welcome", "--font",
                            "font.psf", "-o", "shot.png", "INSTALL.EXE"});
        if (c.taken) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(fs::exists(dir / "shot.png"));
        } else {
            EXPECT_TRUE(oneErrorLine(run, 2, "font.psf: a console font has at most 512 glyphs of 64 x 128"));
            EXPECT_FALSE(fs::exists(dir / "shot.png"));
        }
    }
}

TEST_F(PackRefusals, PreviewOfAHugeArchiveWritesNoFileData) {
    // 16 MB of zeros compress to little; the preview may write no file as large as one of them.
    installer("INSTALL.EXE", {{"BIG1.DAT", std::string(16 << 20, '\0')}, {"BIG2.DAT", std::string(16 << 20, '\0')}});
    // The last value, 1 MB, is the largest file the run may write, a sixteenth of BIG1.DAT. TMPDIR
    // keeps temporary files in the test's directory.
    ToolRun run = pack({"preview", "--screen", "installing", "INSTALL.EXE"},
                       {{"TMPDIR=" + dir.string()}, {}, {}, 0, 1 << 20});
    EXPECT_EQ(run.status, 0) << "signal " << run.signal << ": " << run.err;
    // Both names must show as done: a preview that stopped at the first large file would not get
    // to BIG2.DAT.
    EXPECT_NE(run.out.find("BIG1.DAT [ok]"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("BIG2.DAT [ok]"), std::string::npos) << run.out;
}

TEST_F(PackRefusals, AnOutputThatCannotBeWrittenIsAFailure) {
    installer("INSTALL.EXE", {{"A.TXT", "a"}});
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"check's verdict", {"check", "INSTALL.EXE"}},
        {"extract's name list", {"extract", "-C", "out", "INSTALL.EXE"}},
        {"the help", {"--help"}},
        {"a command's help", {"build", "--help"}},
        {"the version", {"--version"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes to /dev/full fail with "No space left on device". Output this short can wait in a
        // buffer until the end, so a command has to notice a failed flush as well as a failed
        // write.
        EXPECT_TRUE(oneErrorLine(pack(c.args, {{}, "/dev/full"}), 2,
                                 "standard output: cannot write: No space left on device"));
    }
}

TEST_F(PackRefusals, ExtractCreatesOnlyTheNamesTheInstallerCreates) {
    struct Case {
        const char* name;
        std::string second;   // the archive's second file, after A.TXT
        const char* needle;
    };
    const Case cases[] = {
        {"a second file of one name", "A.TXT", "a second file named A.TXT (the first is kept)"},
        {"a name ending in a dot", "B.", "\"B.\" is not one the installer creates: DOS makes it B"},
        {"dots only", "...", "\"...\" is not one the installer can create"},
        {"lower case", "b.txt", "\"b.txt\" is not one the installer creates: DOS makes it B.TXT"},
        {"a blank inside", "B C", "\"B C\" is not one the installer creates: DOS makes it BC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, files from the case before would be counted below, and an old A.TXT could
        // pass for a fresh one.
        fs::remove_all(dir / "out");
        installer("INSTALL.EXE", {{"A.TXT", "first"}, {c.second, "second"}});
        ToolRun run = pack({"extract", "-q", "-C", "out", "INSTALL.EXE"});
        EXPECT_TRUE(oneErrorLine(run, 2, c.needle));
        // The good file is still extracted although the run ends with status 2, and for the
        // duplicate name this shows that "second" did not overwrite "first".
        EXPECT_EQ(readHostFile(dir / "out/A.TXT"), "first");
        size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(dir / "out")) {
            // The comparison adds 1 for an entry of another name, so a file made under the
            // corrected name, such as B for "B.", counts just like one under the stored name.
            entries += entry.path().filename() != "A.TXT";
        }
        EXPECT_EQ(entries, 0u) << "nothing but A.TXT";
    }
}

}  // namespace
