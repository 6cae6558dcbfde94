// Target path preparation over the host's drive C:: each result with the drive and directory it
// leaves behind, the levels it creates, and that no path reaches outside the drive root.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "platform/dos_services.h"
#include "platform/host/host_dos.h"
#include "target_dir/target_path.h"
#include "case_names.h"
#include "temp_drive.h"

namespace {

// Every case starts from this tree.
const char SETUP[] = "GAMES/ GAMES/FILE GAMES/OLD/ OTHER/";

// Kept as the default of Case::faultOp. runCase arms a fault only when the operation differs from
// this value, so ordinary rows can stop after the created entries.
const int NO_FAULT = -1;

struct Case {
    const char* name;
    const char* start;   // the directory entered before (a DOS path), nullptr for the root
    // Only zero or not zero counts here: 0 lets missing levels be created, while 1 or 2978 stands
    // for an update, which enters existing levels and creates none.
    int16_t versionCount;
    const char* path;
    int16_t result;
    // Written with host slashes, because TempDrive::path() appends it to the root, unlike start,
    // which takes DOS backslashes. An empty string means the root itself.
    const char* dir;       // current directory afterwards, relative to the root
    // Names separated by blanks, directories ending in '/'. Every new level needs its own entry:
    // creating ONE\TWO is listed as "ONE/ ONE/TWO/".
    const char* created;   // entries added to the setup tree
    int faultOp = NO_FAULT;
    // Counted from 1, starting when the fault is armed. In "made but not entered" the third change
    // of directory is refused, by which time NEW already exists, hence PATH_NO_DIR with "NEW/"
    // created.
    int faultNth = 0;
};

// Merges two lists into the one-line form that TempDrive::tree() returns, so the two can be
// compared as text. The set sorts the names and drops duplicates: "GAMES/ OTHER/" and "NEW/" give
// "GAMES/ NEW/ OTHER/". Names containing blanks would be split and cannot be used.
std::string sortedTree(const std::string& a, const std::string& b) {
    std::set<std::string> names;
    std::istringstream words(a + " " + b);
    std::string word;
    while (words >> word) {
        names.insert(word);
    }
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

// Builds SETUP on the host directly, without the DOS services under test. A trailing '/' makes a
// directory and any other word a file, so a file's directory has to come before it in the list.
void makeSetup(const TempDrive& drive) {
    std::istringstream words(SETUP);
    std::string word;
    while (words >> word) {
        if (word.back() == '/') {
            std::filesystem::create_directories(drive.path(word));
        } else {
            // The file is there to occupy a name where a path wants a directory. The tree
            // comparison sees names only, not this content.
            writeHostFile(drive.path(word), "taken");
        }
    }
}

// A null path is one of the cases, and building a std::string from a null pointer is undefined, so
// it is replaced by a word.
std::string describe(const Case& c) {
    return std::string(c.name) + " [" + (c.path != nullptr ? c.path : "null") + "]";
}

// Gives each case a fresh drive, so rows cannot influence each other and may be reordered. A
// failed ASSERT leaves only this function; the caller's loop goes on with the next row.
void runCase(const Case& c) {
    TempDrive drive;
    makeSetup(drive);
    if (c.start != nullptr) {
        ASSERT_EQ(dosChangeDir(c.start), 0) << describe(c);
    }
    // Armed after the start directory has been entered, so that change of directory neither uses
    // up the fault nor shifts faultNth.
    if (c.faultOp != NO_FAULT) {
        hostFailCall(c.faultOp, c.faultNth);
    }
    EXPECT_EQ(prepareTargetPath(c.path, c.versionCount == 0), c.result) << describe(c);
    // DOS numbers drives from 0 for A:, so 2 is C:. It must still be current after a path that
    // names another drive.
    EXPECT_EQ(dosGetDrive(), 2) << describe(c);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.path(c.dir)) << describe(c);
    // Comparing the whole tree catches a level created too many as well as a setup entry that was
    // removed or replaced.
    EXPECT_EQ(drive.tree(), sortedTree(SETUP, c.created)) << describe(c);
    EXPECT_TRUE(drive.besideRoot().empty()) << describe(c);
}

// These strings are at namespace scope because Case keeps only the pointers from c_str(). They are
// initialized in the order written, so LONGEST must stay above LONGEST_PATH.
const std::string LONGEST(65, 'L');
const std::string TOO_LONG(66, 'L');
const std::string LONGEST_PATH = "C:\\" + LONGEST;
// The good level NEW comes first on purpose: if the walk began before the whole text was checked,
// NEW would appear in the tree.
const std::string TOO_LONG_PATH = "C:\\NEW\\" + TOO_LONG;

TEST(TargetPath, LeavesTheDriveAndDirectoryTheResultSays) {
    // Rows whose directory must not change start in GAMES or OTHER, so that an unwanted move to
    // the root shows. Some rows fix which complaint wins: "D:\NEW?" is a bad name rather than a
    // bad drive, and a colon in second place counts as a drive colon whatever precedes it, so "\:"
    // is a bad drive while ":NEW" is a bad name.
    const Case cases[] = {
        // PATH_OK
        {"null path", "GAMES", 0, nullptr, PATH_OK, "GAMES", ""},
        {"empty text", "GAMES", 0, "", PATH_OK, "GAMES", ""},
        {"drive alone", "GAMES", 0, "C:", PATH_OK, "GAMES", ""},
        {"lower-case drive alone", "GAMES", 0, "c:", PATH_OK, "GAMES", ""},
        {"drive and root", "GAMES", 0, "C:\\", PATH_OK, "", ""},
        {"root alone", "GAMES", 0, "\\", PATH_OK, "", ""},
        {"absolute", "OTHER", 0, "C:\\GAMES\\OLD", PATH_OK, "GAMES/OLD", ""},
        {"trailing backslash", "OTHER", 0, "C:\\GAMES\\OLD\\", PATH_OK, "GAMES/OLD", ""},
        {"other case", "OTHER", 0, "c:\\games\\old", PATH_OK, "GAMES/OLD", ""},
        {"absolute without drive", "OTHER", 0, "\\GAMES", PATH_OK, "GAMES", ""},
        {"drive with relative path", "GAMES", 0, "C:OLD", PATH_OK, "GAMES/OLD", ""},
        {"relative", "GAMES", 0, "OLD", PATH_OK, "GAMES/OLD", ""},
        {"relative, created below", "GAMES", 0, "GAMES", PATH_OK, "GAMES/GAMES", "GAMES/GAMES/"},
        {"three missing levels", nullptr, 0, "C:\\ONE\\TWO\\THREE", PATH_OK, "ONE/TWO/THREE",
         "ONE/ ONE/TWO/ ONE/TWO/THREE/"},
        {"a dot and high codes", nullptr, 0, "A.BC\\\x8E", PATH_OK, "A.BC/\xC3\x84",
         "A.BC/ A.BC/\xC3\x84/"},
        {"longest component, cut to 8", nullptr, 0, LONGEST_PATH.c_str(), PATH_OK, "LLLLLLLL",
         "LLLLLLLL/"},
        {"names as DOS makes them", nullptr, 0, "C:\\RockfallGame\\Long.Extension\\Name.",
         PATH_OK, "ROCKFALL/LONG.EXT/NAME", "ROCKFALL/ ROCKFALL/LONG.EXT/ ROCKFALL/LONG.EXT/NAME/"},
        {"a trailing dot on an existing level", "GAMES", 0, "C:\\OTHER.", PATH_OK, "OTHER", ""},
        {"update, all there", nullptr, 2978, "C:\\GAMES\\OLD", PATH_OK, "GAMES/OLD", ""},
        {"dot", "GAMES", 0, ".", PATH_OK, "GAMES", ""},
        // PATH_BAD_NAME: nothing changes
        {"doubled backslash", "GAMES", 0, "C:\\NEW\\\\SUB", PATH_BAD_NAME, "GAMES", ""},
        {"leading doubled backslash", "GAMES", 0, "\\\\NEW", PATH_BAD_NAME, "GAMES", ""},
        {"colon first", "GAMES", 0, ":NEW", PATH_BAD_NAME, "GAMES", ""},
        {"second colon", "GAMES", 0, "C::", PATH_BAD_NAME, "GAMES", ""},
        {"colon later", "GAMES", 0, "C:\\NEW\\A:B", PATH_BAD_NAME, "GAMES", ""},
        {"forbidden character", "GAMES", 0, "C:\\NEW\\A*", PATH_BAD_NAME, "GAMES", ""},
        {"forbidden after a bad drive", "GAMES", 0, "D:\\NEW?", PATH_BAD_NAME, "GAMES", ""},
        {"component too long", "GAMES", 0, TOO_LONG_PATH.c_str(), PATH_BAD_NAME, "GAMES", ""},
        // PATH_MKDIR_FAILED: a name DOS refuses, after the levels before it
        {"several dots", nullptr, 0, "C:\\NEW\\A.B.C", PATH_MKDIR_FAILED, "NEW", "NEW/"},
        {"a comma", nullptr, 0, "C:\\A,B", PATH_MKDIR_FAILED, "", ""},
        // PATH_BAD_DRIVE: nothing changes
        {"another drive", "GAMES", 0, "D:\\GAMES", PATH_BAD_DRIVE, "GAMES", ""},
        {"another drive alone", "GAMES", 0, "a:", PATH_BAD_DRIVE, "GAMES", ""},
        {"digit before the colon", "GAMES", 0, "1:\\GAMES", PATH_BAD_DRIVE, "GAMES", ""},
        {"backslash before the colon", "GAMES", 0, "\\:", PATH_BAD_DRIVE, "GAMES", ""},
        {"high code before the colon", "GAMES", 0, "\x83:", PATH_BAD_DRIVE, "GAMES", ""},
        // PATH_NO_ROOT: the directory stays
        {"root refused", "OTHER", 0, "C:\\GAMES", PATH_NO_ROOT, "OTHER", "", HOST_OP_CHANGE_DIR,
         1},
        // PATH_MKDIR_FAILED: where the walk got to
        {"level taken by a file", "OTHER", 0, "C:\\GAMES\\FILE\\SUB", PATH_MKDIR_FAILED, "GAMES",
         ""},
        {"level refused", nullptr, 0, "\\NEW\\SUB", PATH_MKDIR_FAILED, "NEW", "NEW/",
         HOST_OP_MAKE_DIR, 2},
        {"slash inside a name", nullptr, 0, "C:\\A/B", PATH_MKDIR_FAILED, "", ""},
        {"slash naming existing levels", nullptr, 0, "GAMES/OLD", PATH_MKDIR_FAILED, "", ""},
        // PATH_NO_DIR
        {"made but not entered", nullptr, 0, "\\NEW", PATH_NO_DIR, "", "NEW/",
         HOST_OP_CHANGE_DIR, 3},
        {"update, partly there", "OTHER", 1, "C:\\GAMES\\OLD\\MISSING\\DEEP", PATH_NO_DIR,
         "GAMES/OLD", ""},
        {"update, nothing there", "GAMES", 1, "\\NEW", PATH_NO_DIR, "", ""},
        {"update, slash inside a name", "GAMES", 1, "\\GAMES/OLD", PATH_NO_DIR, "", ""},
    };
    for (const Case& c : cases) {
        runCase(c);
    }
}

TEST(TargetPath, BlanksAreDroppedAndAComponentMayNotStartWithOne) {
    TempDrive drive;
    EXPECT_EQ(prepareTargetPath("\\MY GAMES\\X Y ", true), PATH_OK);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.path("MYGAMES/XY"));
    // The blank inside "MY GAMES" is dropped again, so the existing MYGAMES is entered; only then
    // does " Z" fail. That is why the result is a failed creation and not a bad name, and why the
    // tree stays as the first call left it.
    EXPECT_EQ(prepareTargetPath("\\MY GAMES\\ Z", true), PATH_MKDIR_FAILED);
    EXPECT_EQ(drive.tree(), "MYGAMES/ MYGAMES/XY/");
}

TEST(TargetPath, EachForbiddenCharacterIsRefusedBeforeAnythingChanges) {
    // The comma and the slash are not in this list: they pass the text check and fail only when
    // the level is to be made, as rows of the table above show.
    for (char forbidden : std::string("*?;<>[]\"+=")) {
        std::string path = std::string("C:\\NEW\\A") + forbidden;
        // The case borrows the text of path, which lives until the end of this pass of the loop.
        Case c = {"forbidden", "GAMES", 0, path.c_str(), PATH_BAD_NAME, "GAMES", ""};
        runCase(c);
    }
}

TEST(TargetPath, NothingOutsideTheRootIsReached) {
    // At the root, ".." stays there: from GAMES, "..\..\X" goes up once, stays, and makes X in the
    // root. The update row asks for "drive" because the root directory has that name on the host;
    // a walk that got above the root would find it and return PATH_OK.
    const Case cases[] = {
        {"up past the root", "GAMES", 0, "..\\..\\X", PATH_OK, "X", "X/"},
        {"up past the root, absolute", "GAMES\\OLD", 0, "C:\\..\\..\\..", PATH_OK, "", ""},
        {"up and down again", "GAMES\\OLD", 0, "..\\..\\..\\GAMES\\..\\..\\OTHER", PATH_OK,
         "OTHER", ""},
        {"up past the root, update", "GAMES", 1, "..\\..\\drive", PATH_NO_DIR, "", ""},
        {"host parent by slashes", "GAMES", 0, "../../X", PATH_MKDIR_FAILED, "GAMES", ""},
        {"host root by a slash", nullptr, 0, "/tmp", PATH_MKDIR_FAILED, "", ""},
    };
    for (const Case& c : cases) {
        runCase(c);
    }
}

TEST(TargetPath, SymbolicLinksAreNeitherEnteredNorReplaced) {
    TempDrive drive;
    makeSetup(drive);
    // The link's target lies beside the root but inside base, so the TempDrive destructor removes
    // it too. For the same reason this test cannot expect besideRoot() to be empty.
    std::filesystem::create_directory(drive.base + "/elsewhere");
    std::filesystem::create_directory_symlink(drive.base + "/elsewhere", drive.path("LINK"));
    EXPECT_EQ(prepareTargetPath("C:\\LINK\\SUB", true), PATH_MKDIR_FAILED);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.root);
    // Had the link been followed, SUB would have been created in here.
    EXPECT_TRUE(std::filesystem::is_empty(drive.base + "/elsewhere"));
}

TEST(TargetPath, ARelativePathGoesOnFromWherethePreviousAttemptLeftOff) {
    TempDrive drive;
    makeSetup(drive);
    // All steps share one drive and each starts where the one before ended, so their order
    // matters. "SUB" twice gives SUB/SUB, and the path blocked by GAMES\FILE leaves GAMES current,
    // which is where NEXT is then made.
    struct Step {
        const char* path;
        int16_t result;
        const char* dir;
    } steps[] = {
        {"SUB", PATH_OK, "SUB"},
        {"SUB", PATH_OK, "SUB/SUB"},
        {"\\GAMES\\FILE\\X", PATH_MKDIR_FAILED, "GAMES"},
        {"NEXT", PATH_OK, "GAMES/NEXT"},
        {"C:", PATH_OK, "GAMES/NEXT"},
        {"D:NEXT", PATH_BAD_DRIVE, "GAMES/NEXT"},
        {"C:DEEPER", PATH_OK, "GAMES/NEXT/DEEPER"},
        {"\\OTHER", PATH_OK, "OTHER"},
        {"..", PATH_OK, ""},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(prepareTargetPath(step.path, true), step.result) << step.path;
        EXPECT_EQ(std::string(hostCurrentDir()), drive.path(step.dir)) << step.path;
    }
    EXPECT_EQ(drive.tree(), sortedTree(SETUP, "SUB/ SUB/SUB/ GAMES/NEXT/ GAMES/NEXT/DEEPER/"));

    // An update package walks as far as the levels exist, and goes on from there next time.
    EXPECT_EQ(prepareTargetPath("GAMES\\OLD\\NOPE", false), PATH_NO_DIR);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.path("GAMES/OLD"));
    // The call before stopped in GAMES/OLD, so the missing level is now looked for there, and the
    // failure leaves the directory unchanged.
    EXPECT_EQ(prepareTargetPath("NOPE", false), PATH_NO_DIR);
    EXPECT_EQ(std::string(hostCurrentDir()), drive.path("GAMES/OLD"));
    EXPECT_EQ(drive.tree(), sortedTree(SETUP, "SUB/ SUB/SUB/ GAMES/NEXT/ GAMES/NEXT/DEEPER/"));
}

// The rule a path's text breaks and where, by the installer's rules and by an author's stricter
// ones; characters are checked before components, so an earlier rule is the one told.
struct RuleCase {
    // Turned into the test's name by caseTestName, and GoogleTest requires those names to be
    // unique within the suite.
    const char* name;
    std::string path;
    int16_t installerRule;
    // Offset from 0 of the offending character, or 0 when the rule is kept. In "C:\A*B" the '*' is
    // at 4; for two backslashes it is the first of them, for two dots the second dot.
    uint16_t installerAt;
    int16_t authorRule;
    uint16_t authorAt;
};

// Holds no state; it only ties the suite to its parameter type.
class TargetPathRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(TargetPathRules, NameTheRuleAndWhereItIsBroken) {
    const RuleCase& c = GetParam();
    // No row expects 99, so a call that leaves the position unwritten fails, even when the path is
    // accepted and 0 is due.
    uint16_t at = 99;
    EXPECT_EQ(checkTargetPath(c.path.data(), (uint16_t)c.path.size(), PATH_RULES_INSTALLER, &at),
              c.installerRule);
    EXPECT_EQ(at, c.installerAt);
    // Set again so that the position from the installer's check cannot pass for the author's.
    at = 99;
    EXPECT_EQ(checkTargetPath(c.path.data(), (uint16_t)c.path.size(), PATH_RULES_AUTHOR, &at),
              c.authorRule);
    EXPECT_EQ(at, c.authorAt);
}

// The length rows sit on both sides of each limit. A component may have 65 characters: after the
// five of "C:\X\", the 66th is at 5 + 65 = 70. A path may have 79: 1 + 60 + 1 + 18 makes 80, and
// the one too many is at 79. In the last row the '*' at 10 is reported although the second dot at
// 6 comes earlier in the text.
INSTANTIATE_TEST_SUITE_P(
    Rows, TargetPathRules,
    ::testing::Values(
        RuleCase{"a plain path", "C:\\GAMES\\ROCK", PATH_RULE_KEPT, 0, PATH_RULE_KEPT, 0},
        RuleCase{"a character both refuse", "C:\\A*B", PATH_RULE_REFUSED_CHARACTER, 4,
                 PATH_RULE_REFUSED_CHARACTER, 4},
        RuleCase{"a comma, refused in an author's path only", "C:\\A,B", PATH_RULE_KEPT, 0,
                 PATH_RULE_REFUSED_CHARACTER, 4},
        RuleCase{"a slash, refused in an author's path only", "C:/GAMES", PATH_RULE_KEPT, 0,
                 PATH_RULE_REFUSED_CHARACTER, 2},
        RuleCase{"a control byte, refused in an author's path only", "C:\\A\x01", PATH_RULE_KEPT,
                 0, PATH_RULE_REFUSED_CHARACTER, 4},
        RuleCase{"a colon past the drive", "C:\\A:B", PATH_RULE_STRAY_COLON, 4,
                 PATH_RULE_STRAY_COLON, 4},
        RuleCase{"two backslashes", "C:\\\\A", PATH_RULE_DOUBLE_BACKSLASH, 2,
                 PATH_RULE_DOUBLE_BACKSLASH, 2},
        RuleCase{"a drive that is no letter", "1:\\GAMES", PATH_RULE_KEPT, 0,
                 PATH_RULE_NO_DRIVE_LETTER, 0},
        RuleCase{"two dots in a name", "C:\\X\\A.B.C", PATH_RULE_KEPT, 0, PATH_RULE_TWO_DOTS, 8},
        RuleCase{"the dot directories", "..\\.\\X", PATH_RULE_KEPT, 0, PATH_RULE_KEPT, 0},
        RuleCase{"the longest component", "C:\\" + std::string(65, 'L'), PATH_RULE_KEPT, 0,
                 PATH_RULE_KEPT, 0},
        RuleCase{"a component one too long", "C:\\X\\" + std::string(66, 'L'),
                 PATH_RULE_LONG_COMPONENT, 70, PATH_RULE_LONG_COMPONENT, 70},
        RuleCase{"the longest path", "\\" + std::string(60, 'L') + "\\" + std::string(17, 'M'),
                 PATH_RULE_KEPT, 0, PATH_RULE_KEPT, 0},
        RuleCase{"a path one too long", "\\" + std::string(60, 'L') + "\\" + std::string(18, 'M'),
                 PATH_RULE_TOO_LONG, 79, PATH_RULE_TOO_LONG, 79},
        RuleCase{"a character after a bad component", "C:\\A.B.C\\D*",
                 PATH_RULE_REFUSED_CHARACTER, 10, PATH_RULE_REFUSED_CHARACTER, 10}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return caseTestName(info.param.name); });

}  // namespace
