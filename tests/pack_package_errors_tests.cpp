// dosinst-pack build's errors as an author meets them: every mistake of a package file in one
// run, each at its FILE:LINE:COLUMN and in the file's order, with the 8.3 name that would do,
// and nothing written; the [[accept]] entries taken as written.
#include <gtest/gtest.h>

#include <filesystem>

#include "case_names.h"
#include "pack_run.h"

namespace fs = std::filesystem;

namespace {

class PackageErrors : public PackTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PackTest::SetUp());
        file("pkg/GAME.EXE", "game");
        file("pkg/levels-of-the-mine.dat", "levels");
        file("pkg/old/GAME.EXE", "old game");
    }

    ToolRun build(const std::string& toml, std::vector<std::string> more = {},
                  const std::string& output = "OUT.EXE") {
        file("pkg/package.toml", toml);
        std::vector<std::string> args{"build", "-f", "pkg/package.toml", "-o", output};
        args.insert(args.end(), more.begin(), more.end());
        return pack(args);
    }
};

TEST_F(PackageErrors, EveryMistakeIsToldAtItsPlaceInOneRunAndNothingIsWritten) {
    ToolRun run = build("default-dir = 'C:\\GAME'\n"
                        "files = [\"GAME.EXE\", \"levels-of-the-mine.dat\", \"MISSING.DAT\",\n"
                        "  { source = \"GAME.EXE\", name = \"DATA\\\\GAME.EXE\" },\n"
                        "  { source = \"GAME.EXE\", name = \"game-long.exe\" }, 42]\n"
                        "compress = true\n");
    // A missing file is unusable input (status 2), the others are mistakes (1): the worse counts.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err,
              "pkg/package.toml:2:22: error: the file name of \"levels-of-the-mine.dat\" is not a "
              "DOS 8.3 name (1 to 8 characters, then optionally a dot and 1 to 3); give it one: "
              "{ source = \"levels-of-the-mine.dat\", name = \"LEVELS-O.DAT\" }\n"
              "pkg/package.toml:2:48: error: pkg/MISSING.DAT: no such file\n"
              "pkg/package.toml:3:33: error: the name \"DATA\\GAME.EXE\" holds a directory: an "
              "archive holds only file names, and the installer writes every file into the "
              "directory the user chose\n"
              "pkg/package.toml:4:33: error: the name \"game-long.exe\" is not a DOS 8.3 name (1 "
              "to 8 characters, then optionally a dot and 1 to 3); name = \"GAME-LON.EXE\" would "
              "do\n"
              "pkg/package.toml:4:52: error: a file is a path or a table { source = \"...\", name "
              "= \"...\", store = true }\n"
              "pkg/package.toml:5:1: error: unknown key \"compress\" (the keys are output, "
              "default-dir, messages, date, required-kb, store, files and [[accept]])\n");
    EXPECT_FALSE(fs::exists(dir / "OUT.EXE"));
}

// The command line's values are read before the package file, and their mistakes join its own.
TEST_F(PackageErrors, MistakesOfTheCommandLineAreToldWithThoseOfThePackageFile) {
    ToolRun run = build("default-dir = 5\n"
                        "date = \"14.05.1994\"\n"
                        "files = [\"GAME.EXE\"]\n",
                        {"--date", "1999", "--accept", "V1.0"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err,
              "dosinst-pack: --date: the date \"1999\" is not YYYY-MM-DD HH:MM:SS\n"
              "dosinst-pack: --accept \"V1.0\" is not LABEL=DIR\n"
              "pkg/package.toml:1:15: error: default-dir must be a string\n"
              "pkg/package.toml:2:8: error: the date \"14.05.1994\" is not YYYY-MM-DD HH:MM:SS\n");
    EXPECT_FALSE(fs::exists(dir / "OUT.EXE"));
}

// What an author gets for a name DOS cannot take: the name DOS would make of it, in the form
// the place needs.
struct SuggestionCase {
    const char* name;
    std::string fileName;     // a file of the package, on the command line
    std::string suggestion;   // what the error offers, empty for nothing
};

class NameSuggestion : public PackageErrors,
                       public ::testing::WithParamInterface<SuggestionCase> {};

TEST_P(NameSuggestion, OffersTheNameDosWouldMake) {
    const SuggestionCase& c = GetParam();
    file(c.fileName, "data");
    ToolRun run = runPack(dir.string(), {"build", "-o", "OUT.EXE", "--default-dir", "C:\\X",
                                         c.fileName});
    ASSERT_TRUE(oneErrorLine(run, 1, c.fileName + ": the file name is ")) << run.err;
    if (c.suggestion.empty()) {
        EXPECT_EQ(run.err.find("rename it"), std::string::npos) << run.err;
    } else {
        EXPECT_NE(run.err.find("; rename it (to " + c.suggestion + ", say), or give it a name in "
                               "a package file: { source = \"" + c.fileName + "\", name = \"" +
                               c.suggestion + "\" }"),
                  std::string::npos)
            << run.err;
    }
}

const SuggestionCase SUGGESTION_CASES[] = {
    {"a long base and a lower-case extension", "levels-of-the-mine.dat", "LEVELS-O.DAT"},
    {"a long extension", "notes.text", "NOTES.TEX"},
    {"dots and blanks inside", "my save.game.sav", "MYSAVEGA.SAV"},
    {"a character DOS refuses", "a+b.txt", "AB.TXT"},
    {"an accented letter code page 437 has", "caf\u00e9-menu.txt", "CAF\u00e9-MEN.TXT"},
    {"nothing DOS can use before the dot", "+++.txt", ""},
};
INSTANTIATE_TEST_SUITE_P(Cases, NameSuggestion, ::testing::ValuesIn(SUGGESTION_CASES),
                         caseTestName<SuggestionCase>);

TEST_F(PackageErrors, AcceptedVersionsAreTakenAsWrittenAndToldAtTheirPlace) {
    // A label is the author's text, '=' included.
    ToolRun built = build("default-dir = 'C:\\GAME'\nfiles = [\"GAME.EXE\"]\n"
                          "[[accept]]\nlabel = \"V=1\"\ndir = \"old\"\n",
                          {"-q"});
    ASSERT_EQ(built.status, 0) << built.err;
    ToolRun list = runPack(dir.string(), {"list", "--json", "OUT.EXE"});
    EXPECT_NE(list.out.find("{\"label\": \"V=1\", \"members\": [{\"name\": \"GAME.EXE\", \"size\": 8,"),
              std::string::npos)
        << list.out;

    ToolRun refused = build("default-dir = 'C:\\GAME'\nfiles = [\"GAME.EXE\"]\n"
                            "[[accept]]\nlabel = \"VERSION 1.0 GOLD\"\ndir = \"old\"\n"
                            "[[accept]]\nlabel = \"V0\"\ndir = \"gone\"\n");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "pkg/package.toml:3:1: error: the label \"VERSION 1.0 GOLD\" is longer than 12 "
              "characters\n"
              "pkg/package.toml:6:1: error: pkg/gone: cannot read the directory: No such file or "
              "directory\n");
}

// An update names its earlier version as the installer that released it, or as a directory;
// files or exclude chooses the files that identify it, and a long host name is given its DOS
// name as the release's own build gave it.
TEST_F(PackageErrors, AnEarlierVersionComesFromItsInstallerOrAChosenPartOfADirectory) {
    file("v10/GAME.EXE", "game 1.0");
    file("v10/HISCORE.DAT", "scores of 1.0");
    file("v10/levels-of-the-mine.dat", "levels 1.0");
    file("v10/package.toml", "default-dir = 'C:\\GAME'\ndate = \"1994-05-14 09:00:00\"\n"
                             "files = [\"GAME.EXE\", \"HISCORE.DAT\", { source = "
                             "\"levels-of-the-mine.dat\", name = \"LEVELS.DAT\" }]\n");
    ASSERT_EQ(runPack(dir.string(), {"build", "-q", "-f", "v10/package.toml", "-o", "pkg/V10.EXE"}).status, 0);
    ASSERT_EQ(runPack(dir.string(), {"extract", "-q", "-C", "pkg/installed", "pkg/V10.EXE"}).status, 0);
    // The release's source tree, long name and all.
    file("pkg/tree/GAME.EXE", "game 1.0");
    file("pkg/tree/HISCORE.DAT", "scores of 1.0");
    file("pkg/tree/levels-of-the-mine.dat", "levels 1.0");
    file("pkg/tree/saves/SLOT1.SAV", "a saved game");

    const std::string head = "default-dir = 'C:\\GAME'\ndate = \"1995-01-01 10:00:00\"\n"
                             "files = [\"GAME.EXE\"]\n[[accept]]\nlabel = \"V1.0\"\n";
    auto update = [&](const std::string& name, const std::string& accept) {
        ToolRun run = build(head + accept, {"-q"}, name);
        EXPECT_EQ(run.status, 0) << accept << "\n" << run.err;
        return readHostFile(dir / name);
    };
    // The installer's files as members are the installed directory's, byte for byte.
    std::string fromInstaller = update("A.EXE", "installer = \"V10.EXE\"\n");
    EXPECT_EQ(fromInstaller, update("B.EXE", "dir = \"installed\"\n"));
    EXPECT_EQ(fromInstaller,
              update("C.EXE", "dir = \"tree\"\nfiles = [\"GAME.EXE\", \"HISCORE.DAT\", { source = "
                              "\"levels-of-the-mine.dat\", name = \"LEVELS.DAT\" }]\n"));
    // A file that changes after installation is left out, from either.
    std::string withoutScores = update("D.EXE", "installer = \"V10.EXE\"\nexclude = [\"HISCORE.DAT\"]\n");
    EXPECT_NE(withoutScores, fromInstaller);
    EXPECT_EQ(withoutScores, update("E.EXE", "dir = \"installed\"\nfiles = [\"GAME.EXE\", \"LEVELS.DAT\"]\n"));
    ToolRun list = runPack(dir.string(), {"list", "--json", "D.EXE"});
    EXPECT_NE(list.out.find("{\"label\": \"V1.0\", \"members\": [{\"name\": \"GAME.EXE\", \"size\": 8,"),
              std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("HISCORE.DAT"), std::string::npos) << list.out;

    // A copy of the release whose stored HISCORE.DAT lost a bit: its sums would match no copy.
    std::string damaged = readHostFile(dir / "pkg/V10.EXE");
    size_t scores = damaged.find("scores of 1.0");
    ASSERT_NE(scores, std::string::npos);
    damaged[scores] ^= 0x20;
    writeHostFile(dir / "pkg/BAD10.EXE", damaged);

    struct Fault {
        std::string accept;
        std::string error;   // its start
    };
    const Fault faults[] = {
        {"installer = \"BAD10.EXE\"\n", "pkg/package.toml:4:1: error: pkg/BAD10.EXE: "},
        {"dir = \"tree\"\n",
         "pkg/package.toml:4:1: error: pkg/tree/levels-of-the-mine.dat: the file name "
         "\"levels-of-the-mine.dat\" is not a DOS 8.3 name (1 to 8 characters, then optionally a "
         "dot and 1 to 3); name it as it was installed: files = [{ source = "
         "\"levels-of-the-mine.dat\", name = \"LEVELS-O.DAT\" }]\n"},
        {"installer = \"V10.EXE\"\nfiles = [\"GAME.EXE\", \"SAVE.DAT\"]\n",
         "pkg/package.toml:7:22: error: pkg/V10.EXE installs no file SAVE.DAT\n"},
        {"installer = \"V10.EXE\"\nfiles = [\"GAME.EXE\"]\nexclude = [\"HISCORE.DAT\"]\n",
         "pkg/package.toml:8:11: error: [[accept]] takes files or exclude, not both: files names "
         "every file that identifies the version\n"},
        {"installer = \"V10.EXE\"\ndir = \"installed\"\n",
         "pkg/package.toml:4:1: error: [[accept]] needs a label, and either dir or installer\n"},
        {"dir = \"tree\"\nfiles = [\"GAME.EXE\", \"SAVE.DAT\"]\n",
         "pkg/package.toml:7:22: error: pkg/tree/SAVE.DAT: no such file\n"},
        {"dir = \"tree\"\nfiles = [\"GAME.EXE\", \"saves\"]\n",
         "pkg/package.toml:7:22: error: pkg/tree/saves: not a regular file\n"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.accept);
        ToolRun run = build(head + f.accept, {"-q"}, "BAD.EXE");
        EXPECT_EQ(run.err.rfind(f.error, 0), 0u) << run.err;
        EXPECT_NE(run.status, 0);
        EXPECT_FALSE(fs::exists(dir / "BAD.EXE"));
    }
}

}  // namespace
