// The warnings of `build`: sections that would show blank or garbled screens are found by the
// installer's own renderer with the widest values of the escapes, and point at the source; the
// built-in wording passes for every kind of package; default directories the installer can never
// use are refused, doubtful ones warned about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/authoring/default_messages.h"
#include "pack/authoring/message_source.h"
#include "pack/authoring/package_checks.h"

namespace {

// What the checks look at of a package, written short.
struct Sample {
    std::vector<std::string> files = {"GAME.EXE"};
    // No labels make a full package. With at least one label the package counts as an update, for
    // which [rev] and [norev] are expected.
    std::vector<std::string> labels;
    // It bounds the figures that the escapes can show and decides whether [nospace] is needed:
    // with 0 KB in a full package that section may be empty.
    int16_t requiredKb = 100;
    bool earlierConfigProgram = false;   // every accepted version holds CONFIG.EXE
};

VersionRecord versionRecord(const std::string& name, bool isLabel) {
    VersionRecord record{};
    // Only the characters are copied; the NUL behind them comes from the cleared record, so a name
    // has to be shorter than the field.
    std::copy(name.begin(), name.end(), record.name);
    record.isLabel = isLabel ? 1 : 0;
    return record;
}

// The package whose archive holds the sample's names, versions and the parsed message source
// (without places for the built-in wording).
Package packageOf(const Sample& sample, const std::string& source, bool builtIn) {
    Package package;
    package.messagesPath = builtIn ? "" : "m.txt";
    MessageSourceError error;
    // Parsing fills the archive's message text and, for a source of the author's, the places that
    // warnings point to. With null for the places there is no line or column to report. The path
    // m.txt appears only in the warnings; the text comes from the source argument.
    EXPECT_TRUE(parseMessageSource(source, &package.archive.messageText, &error,
                                   builtIn ? nullptr : &package.messagePlaces))
        << error.text;
    // The files get a name and no data, since these tests turn only on their names and number.
    for (const std::string& name : sample.files) {
        PackFile file;
        file.dosName = name;
        package.archive.files.push_back(file);
    }
    // Each label opens its own group, so a CONFIG.EXE record directly behind every label means
    // that every accepted version holds the program.
    for (const std::string& label : sample.labels) {
        package.archive.versions.push_back(versionRecord(label, true));
        if (sample.earlierConfigProgram) {
            package.archive.versions.push_back(versionRecord("CONFIG.EXE", false));
        }
    }
    package.archive.requiredKb = sample.requiredKb;
    return package;
}

std::vector<PackWarning> warningsFor(const std::string& source, const Sample& sample = {}) {
    return checkMessages(packageOf(sample, source, false));
}

// Every section a full package without CONFIG.EXE shows, each a short line.
std::string fullSections(const std::string& replacedName = "", const std::string& body = "") {
    std::string source;
    for (const char* name : {"welcome", "dir", "nodir", "nospace", "copyinfo", "installing", "done"}) {
        source += '[';
        source += name;
        source += "]\n";
        // [dir] gets a %d because it would draw a warning without one. A replacement body brings
        // its own line ends, and an empty one leaves the bare section name.
        source += name == replacedName ? body : (std::string(name) == "dir" ? " %d\n" : " text\n");
    }
    return source;
}

// No warnings give an empty string, so comparing with "" checks that there are none and prints the
// unexpected ones if it fails.
std::string allText(const std::vector<PackWarning>& warnings) {
    std::string all;
    for (const PackWarning& w : warnings) {
        all += formatWarning(w) + "\n";
    }
    return all;
}

TEST(PackChecks, BuiltInWordingPassesForEveryKindOfPackage) {
    for (bool update : {false, true}) {
        for (bool config : {false, true}) {
            SCOPED_TRACE(std::to_string(update) + std::to_string(config));
            // Made anew in each round, so that the files and labels of one combination do not stay
            // for the next.
            Sample package;
            if (config) {
                package.files.push_back("CONFIG.EXE");
            }
            if (update) {
                package.labels = {"VERSION 1.25"};   // as long as a label may be
            }
            package.requiredKb = -32768;   // the widest figure %k can show
            // The wording and the package are built from the same two flags, because [rev],
            // [norev] and [config] each draw a warning when they do not suit the package.
            EXPECT_EQ(allText(checkMessages(packageOf(package, defaultMessageSource(update, config), true))), "");
        }
    }
}

TEST(PackChecks, FaultsOfTheWordingAreFoundWithTheirPlace) {
    // A window row has 50 columns. With the space that the cases put before it, this text takes
    // 52, and the warning points at column 51, the first character that no longer fits.
    const std::string wide(51, 'x');
    struct Case {
        const char* what;
        // A column in a warning counts characters of the source, not of the screen. In the case
        // with an earlier escape, %! takes columns 1 and 2, the 50 x's take 3 to 52, and so the %%
        // that is reported stands at 53.
        std::string source;
        // The package sets how wide an escape can get. [nospace] is shown when too little is free,
        // so %f stays below requiredKb: with 1000 it can be 999, which after 48 columns reaches 51
        // and is too wide, while with 100 it is at most 99 and ends at column 50. For %v the
        // longest label counts: 46 columns and the 12 of "TWELVE CHARS" make 58, though "A" would
        // fit.
        Sample package;
        // Compared from the first character on, so it must begin with the place. Left empty, it
        // means that the source must give no warning at all.
        std::string expected;   // the one warning: its place and a part of its text
    };
    // One label is enough to make the sample an update.
    Sample update;
    update.labels = {"V1"};
    // With CONFIG.EXE among the files the last screen has a program to offer, so a source without
    // [config] draws a warning.
    Sample withConfig;
    withConfig.files = {"GAME.EXE", "CONFIG.EXE"};
    // Rows are counted with the line end: 15 lines that each end in one leave the cursor on row 16
    // of a 15-row window, which scrolls by one. That is accepted when only a blank first row is
    // lost, but not after a %d, since the directory field's place was set before the scroll. The
    // field is 46 columns wide, so from column 7 it reaches 52, 2 past the edge.
    const Case cases[] = {
        {"a misspelt name", fullSections() + "[welcom]\n", {}, "m.txt:15:1: warning: section [welcom] is not one the installer shows; did you mean [welcome]?"},
        {"a name in the wrong case", fullSections() + "[Dir]\n", {}, "m.txt:15:1: warning: section [Dir] is not one the installer shows (names are told apart by case); did you mean [dir]?"},
        {"a second section of a name", fullSections() + "[dir]\n %d\n", {}, "m.txt:15:1: warning: a second [dir]: the installer shows only the first one, at line 3"},
        {"a missing section", fullSections().substr(fullSections().find("[dir]")), {}, "dosinst-pack: warning: m.txt has no [welcome] section: the welcome screen stays blank"},
        {"a line past the right edge", fullSections("nodir", " " + wide + "\n"), {}, "m.txt:6:51: warning: [nodir]: this line is wider"},
        {"the widest free space on nospace", fullSections("nospace", " " + std::string(46, 'x') + " %f\n"), [] { Sample p; p.requiredKb = 1000; return p; }(), "m.txt:8:49: warning: [nospace]: this line is wider"},
        {"free space that fits on nospace", fullSections("nospace", " " + std::string(46, 'x') + " %f\n"), {}, ""},
        {"the widest label", fullSections("copyinfo", " " + std::string(44, 'x') + " %v\n") + "[rev]\n x\n[norev]\n x\n", [] { Sample p; p.labels = {"A", "TWELVE CHARS"}; return p; }(), "m.txt:10:47: warning: [copyinfo]: this line is wider"},
        {"an earlier escape before the edge", fullSections("copyinfo", "%!" + std::string(50, 'x') + "%%\n"), {}, "m.txt:10:53: warning: [copyinfo]: this line is wider"},
        {"a body taller than the window", fullSections("welcome", " 1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n"), {}, "m.txt:16:1: warning: [welcome] needs 16 rows and the dialog window has 15: the window scrolls 1 row up"},
        {"blank rows that scroll away", fullSections("welcome", "\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n"), {}, ""},
        {"dir without %d", fullSections("dir", " Where?\n"), {}, "m.txt:3:1: warning: [dir] has no %d"},
        {"%d before the prompt that [dir]'s own replaces", fullSections("welcome", " %d\n"), {},
         "m.txt:2:2: warning: [welcome] has a %d, which places the directory field, but the %d of [dir] places it again each time the prompt is shown, so this one does nothing; leave it out"},
        {"%d after the last prompt", fullSections("copyinfo", " %d\n"), {},
         "m.txt:10:2: warning: [copyinfo] has a %d, which places the directory field, but no directory prompt follows this screen, so it does nothing; leave it out"},
        {"a field past the right edge", fullSections("dir", "      %d\n"), {}, "m.txt:4:7: warning: the directory field is 46 columns wide and %d puts it at column 7, so it runs 2 columns past"},
        {"text under the field", fullSections("dir", " %d hidden\n"), {}, "m.txt:4:2: warning: text after %d on the same row lies under the directory field"},
        {"a scroll after the field", fullSections("dir", "\n%d\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n"), {}, "m.txt:18:1: warning: [dir] needs 16 rows and the dialog window has 15: the window scrolls 1 row up after %d"},
        {"an unknown escape", fullSections("copyinfo", " 50%s\n"), {}, "m.txt:10:4: warning: \"%s\" is no escape"},
        {"a lone % at a line end", fullSections("copyinfo", " 50%\n"), {}, "m.txt:10:4: warning: a lone % at the end of the line"},
        {"escapes that show something", fullSections("copyinfo", " %! %% %f %k %v\n"), {}, ""},
        {"rev in a full package", fullSections() + "[rev]\n x\n", {}, "m.txt:15:1: warning: [rev] is never shown"},
        {"norev missing in an update", fullSections() + "[rev]\n %v\n", update, "dosinst-pack: warning: m.txt has no [norev] section"},
        {"config offering a program the package lacks", fullSections() + "[config]\n Enter runs the setup (CONFIG.EXE)\n", {},
         "m.txt:15:1: warning: [config] offers a configuration program, but no CONFIG.EXE will be in the target directory (the package has none), so Enter and S on this screen only end the installer; add CONFIG.EXE, or word [config] as the closing screen it is"},
        {"config offering a program only one accepted version holds", fullSections() + "[rev]\n %v\n[norev]\n x\n[config]\n S runs it with -s\n", update,
         "m.txt:19:1: warning: [config] offers a configuration program, but no CONFIG.EXE will be in the target directory (the package has none, nor does every accepted version)"},
        {"config offering the program every accepted version holds", fullSections() + "[rev]\n %v\n[norev]\n x\n[config]\n Enter runs CONFIG.EXE\n",
         [] { Sample p; p.labels = {"V1"}; p.earlierConfigProgram = true; return p; }(), ""},
        {"config as a closing screen without CONFIG.EXE", fullSections() + "[config]\n Installation complete, press Enter\n", {}, ""},
        {"a closing config checked as any screen", fullSections() + "[config]\n " + wide + "\n", {}, "m.txt:16:51: warning: [config]: this line is wider"},
        {"config missing with CONFIG.EXE", fullSections(), withConfig, "dosinst-pack: warning: m.txt has no [config] section: the last screen stays blank"},
        {"nospace not needed for 0 KB", fullSections("nospace", ""), [] { Sample p; p.requiredKb = 0; return p; }(), ""},
        {"nospace missing in an update of 0 KB", [] { std::string t = fullSections(); t.erase(t.find("[nospace]"), std::string("[nospace]\n text\n").size()); return t + "[rev]\n %v\n[norev]\n x\n"; }(),
         [] { Sample p; p.labels = {"V1"}; p.requiredKb = 0; return p; }(), "dosinst-pack: warning: m.txt has no [nospace] section"},
        {"no files", fullSections(), [] { Sample p; p.files.clear(); return p; }(), "dosinst-pack: warning: the package has no files"},
        {"installing text that the file list moves away", fullSections("installing", "\n Copying\n 3\n 4\n 5\n 6\n"),
         [] { Sample p; p.files = {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"}; return p; }(),
         "m.txt:11:1: warning: [installing]: with the 9 files of this package listed below it and [done] after them, its text leaves the window"},
        {"installing text with room for its list", fullSections("installing", "\n Copying\n 3\n 4\n 5\n 6\n"), {}, ""},
        // fullSections' one-row [installing] starts the list on row 2: it reaches the moving rows
        // at the tenth name.
        {"installing text above a list that stays short", fullSections(), [] { Sample p; p.files = {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"}; return p; }(), ""},
        {"installing text that leaves the list's first names behind", fullSections("installing", "\n Copying\n"), [] { Sample p; p.files = {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"}; return p; }(),
         "m.txt:11:1: warning: [installing] takes 2 rows, so the file list starts on window row 3, above the rows that move: with the 9 files of this package the first 2 names stay there while the later ones move up under them; give [installing] 4 rows (blank lines count), so that the list starts on row 5 and moves as one block"},
        {"installing text of the four rows that work", fullSections("installing", "\n Copying\n Please wait.\n\n"), [] { Sample p; p.files = {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"}; return p; }(), ""},
    };
    // In the [installing] cases the rows from 5 down move. A text of 2 rows starts the list on row
    // 3, so with 9 files the first 2 names stay behind on rows 3 and 4, while a text of 4 rows
    // starts it on row 5 and the whole list moves together.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<PackWarning> warnings = warningsFor(c.source, c.package);
        if (c.expected.empty()) {
            EXPECT_EQ(allText(warnings), "");
            continue;
        }
        // Exactly one warning is wanted, so a second one fails the case even if the first is
        // right. The check also guards the access to warnings[0] below.
        ASSERT_EQ(warnings.size(), 1u) << allText(warnings);
        // rfind with position 0 can match only at the very start, which makes it a test for a
        // prefix; the rest of a long warning may be left out of the table.
        EXPECT_EQ(formatWarning(warnings[0]).rfind(c.expected, 0), 0u) << formatWarning(warnings[0]);
    }
}

// A %d before the prompt, with none in [dir], is where the run draws the field: both are told.
TEST(PackChecks, AFieldPlacedBeforeThePromptIsToldWhereItLands) {
    std::string source = fullSections("dir", " Where?\n");
    const std::string welcome = "[welcome]\n text\n";
    source.replace(source.find(welcome), welcome.size(), "[welcome]\n\n\n %d\n");
    // Two warnings are expected here, one for each section, so both are searched for in the joined
    // text and their order does not matter.
    std::string all = allText(warningsFor(source));
    EXPECT_NE(all.find("m.txt:4:2: warning: [welcome] has a %d, and [dir] has none: the prompt "
                       "after this screen draws the directory field at window column 2, row 3, "
                       "where this %d stands, over whatever [dir] shows there; move the %d into "
                       "[dir]\n"),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("warning: [dir] has no %d: the directory field is drawn where the last %d "
                       "shown before the prompt put it"),
              std::string::npos)
        << all;
}

TEST(PackChecks, DefaultDirectoriesTheInstallerCannotUseAreRefused) {
    struct Case {
        std::string dir;
        const char* refusal;   // a part of the reason, or null when it is taken
        // Parts of the expected warnings, in the order in which checkDefaultDir gives them; an
        // empty list means that the directory passes without any.
        std::vector<const char*> warnings;
    };
    // The lengths lie around three limits. "C:\" and 66 letters are 69 characters, refused as
    // longer than 65. With 77 letters it is 80, which breaks both limits, and the refusal must
    // name the 79. Five names of 8 with their 4 backslashes and "C:\" make 47, one more than the
    // directory field shows, which only draws a warning.
    const Case cases[] = {
        {"C:\\GAMES\\ROCK", nullptr, {}},
        {"\\GAMES", nullptr, {}},
        {"", "is empty", {}},
        {"C:\\GAMES\\ROCK*", "'*' (U+002A)", {}},
        {"C:/GAMES/ROCK", "'/' (U+002F)", {}},
        {"C:\\A|B", "'|' (U+007C)", {}},
        {"C:\\\\GAMES", "two backslashes", {}},
        {"C:\\GA:MES", "':' that does not follow a drive letter", {}},
        {"1:\\GAMES", "no drive letter", {}},
        {"C:\\A.B.C", "more than one dot", {}},
        {"C:\\" + std::string(66, 'A'), "longer than 65", {}},
        {"C:\\" + std::string(77, 'A'), "at most 79", {}},
        {"C:GAMESROCK", nullptr, {"does not start at a root directory", "DOS makes it GAMESROC"}},
        {"C:\\MY GAMES\\ROCKFALLGAME", nullptr, {"\"MY GAMES\" holds a space", "\"ROCKFALLGAME\" is longer than a DOS name (8 characters, a dot and 3); DOS makes it ROCKFALL"}},
        {"C:\\LEVELS.TEXT", nullptr, {"DOS makes it LEVELS.TEX"}},
        {"D:\\GAMES", nullptr, {"on drive D:, and the host installer has only drive C:"}},
        {"C:\\" + std::string(8, 'A') + "\\" + std::string(8, 'B') + "\\" + std::string(8, 'C') + "\\" +
             std::string(8, 'D') + "\\" + std::string(8, 'E'),
         nullptr, {"is 47 characters long and the directory field 46"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        std::string refusal;
        std::vector<PackWarning> warnings;
        bool taken = checkDefaultDir(c.dir, true, &refusal, &warnings);
        // For a refused directory only the reason is checked; warnings that may have been
        // collected before the refusal are not looked at.
        if (c.refusal != nullptr) {
            EXPECT_FALSE(taken);
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
            continue;
        }
        ASSERT_TRUE(taken) << refusal;
        // The counts must agree before the loop runs, because it uses one index for both lists. A
        // surplus warning fails here too, with all of them printed.
        ASSERT_EQ(warnings.size(), c.warnings.size()) << allText(warnings);
        for (size_t i = 0; i < warnings.size(); ++i) {
            EXPECT_NE(warnings[i].text.find(c.warnings[i]), std::string::npos) << warnings[i].text;
        }
    }
}

}  // namespace
