// The dialog sequence over the screen model, the test device and the POSIX services: screen
// order, every transition, the directory buffer, the free-space check, the configuration answer
// and damaged archives.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "case_names.h"
#include "dialogs/screen_layout.h"
#include "dialogs/message_renderer.h"
#include "driver/dialog_sequence.h"
#include "driver/free_space.h"
#include "driver/run_state.h"
#include "platform/dos_services.h"
#include "platform/host/host_dos.h"
#include "platform/host/screen_model.h"
#include "platform/host/test_device.h"
#include "temp_drive.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// markersOf recognises these names alone, so a section added to the messages needs its name here
// before a test can see it.
const char* const SECTION_NAMES[] = {"welcome", "dir",      "nodir",      "rev",  "norev",
                                     "nospace", "copyinfo", "installing", "done", "config"};

// Every section starts with a marker line "#name", so a screen tells which sections it shows.
const char* const STANDARD_MESSAGES =
    "[welcome]\n#welcome\nWelcome.\n"
    "[dir]\n#dir\nWhere to?\n"
    "[nodir]\n#nodir\nThat directory cannot be used.\n"
    "[rev]\n#rev\nFound version %v.\n"
    "[norev]\n#norev\nNo earlier version; last tried %v.\n"
    "[nospace]\n#nospace\nFree %f KB, need %k KB.\n"
    "[copyinfo]\n#copyinfo\nReady.\n"
    "[installing]\n#installing\nCopying:\n"
    "[done]\n#done\n"
    "[config]\n#config\nConfigure now?\n";

const int ENTER = 13;
const int ESC = 27;
const int BACKSPACE = 8;

// A step of the key script: when a screen first shows the marker, the keys are pressed.
struct KeyStep {
    // One step is taken at a time and in order: a later step waits until the earlier ones have
    // found their screens.
    std::string marker;
    std::vector<int> keys;
};

// One picture of the dialog window, taken each time the screen is shown, with the sections
// recognised in it from top to bottom. It can hold several: the "done" text appears below
// "installing".
struct Shot {
    std::vector<std::string> rows;   // the 15 rows of the dialog window
    std::vector<std::string> markers;
};

// These stand outside the fixture because recordShow is handed over as a plain function and has no
// object to reach. SetUp empties them for each test.
std::vector<Shot> shots;
std::vector<KeyStep> script;
size_t scriptNext = 0;

std::vector<std::string> markersOf(const std::vector<std::string>& rows) {
    std::vector<std::string> found;
    for (const std::string& row : rows) {
        // Only a '#' in the first column marks a section.
        if (row.rfind('#', 0) != 0) {
            continue;
        }
        // Rows are padded with blanks, so the name ends at the first one: in "#dir   " it is found
        // at 4, which gives the 3 characters from position 1.
        std::string name = row.substr(1, row.find(' ') - 1);
        for (const char* section : SECTION_NAMES) {
            if (name == section) {
                found.push_back(name);
            }
        }
    }
    return found;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The hook that drives a run: it copies the window, finds its markers and, if the next step of the
// script waits for one of them, queues that step's keys. Queuing them while the screen is being
// shown means that they arrive after it appears and not ahead of an earlier screen's keys.
void recordShow() {
    Shot shot;
    for (int row = 1; row <= 15; ++row) {
        shot.rows.push_back(dialogRowText(row));
    }
    shot.markers = markersOf(shot.rows);
    // At most one step fires per show, even if the step after it names a marker that is on the
    // same screen.
    if (scriptNext < script.size() && contains(shot.markers, script[scriptNext].marker)) {
        const std::vector<int>& keys = script[scriptNext].keys;
        pushTestKeys(keys.data(), keys.size());
        ++scriptNext;
    }
    shots.push_back(shot);
}

std::vector<int> typed(const std::string& text) {
    return std::vector<int>(text.begin(), text.end());
}

// Takes the left list by value and appends to that copy, so key lists can be chained in a script
// without changing their parts.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Parentheses matter here: braces would make a list of the two numbers instead of count copies of
// the key.
std::vector<int> backspaces(int count) {
    return std::vector<int>(count, BACKSPACE);
}

// Each call builds a new package, so a test may change its copy freely. It sets no version
// records; tests that add them turn it into an update, which shows "rev" or "norev" after the
// directory.
TestPackage standardPackage() {
    TestPackage package;
    package.messages = messageText(STANDARD_MESSAGES);
    package.files = {
        {"README.TXT", bytesOf("Read me first.\r\n"), false},
        {"DATA.BIN", patternBytes(20000, 7), true},
        {"TOOL.EXE", patternBytes(300, 9), false},
    };
    return package;
}

// Runs the real sequence against a temporary directory that serves as drive C:. SetUp prepares the
// drive, the state and the script, runPackage or runArchive performs one run, and the test then
// reads the shots, the device's events, the state and the files left on the drive.
class DialogSequence : public ::testing::Test {
protected:
    fs::path base;
    fs::path drive;
    InstallState state;   // the run's, as the frame passes it to the sequence

    void SetUp() override {
        char pattern[] = "/tmp/dosinst-sequence-XXXXXX";
        // mkdtemp writes the final name into its argument, so the pattern has to be a modifiable
        // array.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        drive = base / "c";
        fs::create_directories(drive);
        hostDosReset(drive.c_str());
        // With this setting the full installation finds more than 0 KB free. Tests that need an
        // exact figure set their own afterwards.
        hostSetDiskFree(-1, 0, 0);
        startInstallState(&state);
        resetScreenModel();
        resetTestDevice();
        shots.clear();
        script.clear();
        scriptNext = 0;
    }

    void TearDown() override {
        setTestShowHook(nullptr);
        // The run holds these to its end; between test runs they are given back here.
        dosFarRelease(state.blocks, RUN_BLOCK_COUNT);
        hostDosReset(base.c_str());
        fs::remove_all(base);
    }

    // Runs the sequence over the archive whose header is `header` and whose blocks are `body`.
    // The archive lies in a file that is removed once open, so the drive holds only what the
    // installation writes.
    void runArchive(const InstallHeader& header, const std::vector<uint8_t>& body,
                    std::vector<KeyStep> keys) {
        // The file is the header followed directly by the blocks, which is why the cursor below
        // starts at INSTALL_HEADER_SIZE.
        std::vector<uint8_t> archive = headerBytes(header);
        appendBytes(archive, body);
        writeHostBytes(drive / "ARCHIVE.BIN", archive);
        int16_t handle = dosOpenRead("ARCHIVE.BIN");
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_GT(handle, 0);
        // On POSIX an open file stays readable after its name is removed, so the handle still
        // serves the whole run.
        fs::remove(drive / "ARCHIVE.BIN");
        openHandleSource(&state.archiveFile, handle, 0);
        startArchiveCursor(&state.archive, &state.archiveFile.source,
                           INSTALL_HEADER_SIZE);
        // The sequence gets the header from the state and not from the file, since the cursor
        // starts behind it.
        state.header = header;
        script = std::move(keys);
        // The script starts over but shots is not emptied, so a second run in the same process
        // would add to the first one's pictures.
        scriptNext = 0;
        setTestShowHook(recordShow);
        runDialogSequence(&state);
        setTestShowHook(nullptr);
        (void)dosClose(handle);   // a handle only read from
    }

    // Header and blocks come from the same package and therefore agree; the damage tests call
    // runArchive themselves to make them differ.
    void runPackage(const TestPackage& package, std::vector<KeyStep> keys) {
        runArchive(packageHeader(package), archiveBody(package), std::move(keys));
    }

    // The sections in the order in which they first appeared on a shown screen.
    std::vector<std::string> screenOrder() const {
        // A section is listed once, at its first appearance. Going back to a screen does not show
        // here, so tests that return to one use visitsOf as well.
        std::vector<std::string> order;
        for (const Shot& shot : shots) {
            for (const std::string& marker : shot.markers) {
                if (!contains(order, marker)) {
                    order.push_back(marker);
                }
            }
        }
        return order;
    }

    // The shots at which a screen with this marker appeared anew (one per visit).
    std::vector<const Shot*> visitsOf(const std::string& marker) const {
        // Picks the shots where the marker is present and was absent in the shot before, so
        // redraws during one visit count once. The first shot of a visit shows the screen before
        // its scripted keys take effect. The pointers lead into shots and hold only until another
        // shot is added.
        std::vector<const Shot*> visits;
        bool showing = false;
        for (const Shot& shot : shots) {
            bool now = contains(shot.markers, marker);
            if (now && !showing) {
                visits.push_back(&shot);
            }
            showing = now;
        }
        return visits;
    }

    // Looks for the event the device logs under TEST_EVENT_NO_KEYS. Its absence shows that the
    // script answered each question the run asked.
    bool ranDry() const {
        for (size_t i = 0; i < testEventCount(); ++i) {
            if (testEvents()[i].kind == TEST_EVENT_NO_KEYS) {
                return true;
            }
        }
        return false;
    }
};

// x and y count from 1 within the dialog window. Callers ask for one character more than the
// expected text, so the blank after it proves that the text ends there.
std::string fieldText(const Shot& shot, int x, int y, size_t length) {
    return shot.rows[y - 1].substr(x - 1, length);
}

TEST_F(DialogSequence, FullInstallationShowsEveryScreenInOrderAndWritesTheFiles) {
    TestPackage package = standardPackage();
    runPackage(package, {{"welcome", {ENTER}},
                         {"dir", {ENTER}},
                         {"copyinfo", {ENTER}},
                         // Pressed during the pause after "done": it answers the prompt.
                         {"done", {ENTER}}});
    // The sections "rev", "norev", "nodir" and "nospace" must be missing as well, because the
    // whole list is compared.
    EXPECT_EQ(screenOrder(), (std::vector<std::string>{"welcome", "dir", "copyinfo", "installing",
                                                        "done", "config"}));
    EXPECT_FALSE(ranDry());
    EXPECT_EQ(state.runConfig, 1);
    EXPECT_EQ(state.withSwitch, 0);
    EXPECT_EQ(state.failure.kind, RUN_FAILURE_NONE);
    EXPECT_GT(state.shown.freeKb, 0);
    // The contents are compared byte for byte with the package, so the two ways the files are
    // flagged must both come out as the original data.
    for (const TestFile& file : package.files) {
        EXPECT_EQ(readHostBytes(drive / "DEMO" / "APP" / file.name), file.data) << file.name;
    }
    EXPECT_EQ(hostCurrentDir(), (drive / "DEMO" / "APP").string());
}

TEST_F(DialogSequence, DoneFollowsTheFileListAndPausesBeforeTheConfigPrompt) {
    TestPackage package = standardPackage();
    runPackage(package,
               {{"welcome", {ENTER}}, {"dir", {ENTER}}, {"copyinfo", {ENTER}}, {"done", {ESC}}});
    std::vector<const Shot*> done = visitsOf("done");
    ASSERT_EQ(done.size(), 1u);
    // With three files the list takes rows[2] to rows[4], below the marker and "Copying:", so
    // "done" is expected in rows[5].
    const std::vector<std::string>& rows = done[0]->rows;
    // "#installing", "Copying:", one line per file, then "done" on the next row.
    EXPECT_EQ(rows[0].substr(0, 11), "#installing");
    for (size_t i = 0; i < package.files.size(); ++i) {
        EXPECT_EQ(rows[2 + i].substr(0, 2 + package.files[i].name.size()),
                  "  " + package.files[i].name)
            << i;
    }
    EXPECT_EQ(rows[2 + package.files.size()].substr(0, 5), "#done");
    bool paused = false;
    // Searches the whole log because other events, and perhaps other delays, may surround the
    // pause; one delay of 250 is enough.
    for (size_t i = 0; i < testEventCount(); ++i) {
        paused |= testEvents()[i].kind == TEST_EVENT_DELAY && testEvents()[i].value == 250;
    }
    EXPECT_TRUE(paused);
    EXPECT_EQ(screenOrder().back(), "config");
    EXPECT_EQ(state.runConfig, 0);
}

TEST_F(DialogSequence, KeysTypedAheadAnswerTheNextScreens) {
    TestPackage package = standardPackage();
    package.files.clear();   // no files, so no key poll between files takes the keys away
    // Codes other than 13 and 27 are dropped on a waiting screen, from whatever key they come:
    // LF, a letter, and Del (0 then 83) on the welcome screen.
    const std::vector<int> ahead = {10, 'a', 0, 83, ENTER, ENTER, 'x', ENTER, 's'};
    // The keys are queued before the run and the script is empty, so the screens must take them in
    // order: the first Enter leaves welcome, the second accepts the directory, the third starts
    // the copying and 's' answers the prompt.
    pushTestKeys(ahead.data(), ahead.size());
    runPackage(package, {});
    EXPECT_EQ(screenOrder(), (std::vector<std::string>{"welcome", "dir", "copyinfo", "installing",
                                                        "done", "config"}));
    // Nothing left over and no request without a key together show that each screen took just its
    // own share.
    EXPECT_EQ(testKeysLeft(), 0u);
    EXPECT_FALSE(ranDry());
    EXPECT_EQ(state.runConfig, 1);
    EXPECT_EQ(state.withSwitch, 1);
    // The editor ended at the second Enter, so 'x' was dropped by the copyinfo screen.
    EXPECT_TRUE(fs::is_directory(drive / "DEMO" / "APP"));
}

// One way of leaving at each screen. dirCreated tells whether the target directory exists at the
// end; for the update cases it was there from the start.
struct EscCase {
    const char* name;
    bool update;           // an update package with an earlier version in C:\DEMO\APP
    bool matching;         // that earlier version is one the table accepts
    int16_t requiredKb;
    const char* defaultDir;
    std::vector<KeyStep> keys;
    const char* lastScreen;
    bool dirCreated;
};

// Each script answers the earlier screens with Enter and the last with Esc. The "nospace" case
// asks for 32,767 KB of the 100 KB free, and the "nodir" case starts with a default directory that
// is refused.
const EscCase ESC_CASES[] = {
    {"welcome", false, false, 1, "C:\\DEMO\\APP", {{"welcome", {ESC}}}, "welcome", false},
    {"dir", false, false, 1, "C:\\DEMO\\APP", {{"welcome", {ENTER}}, {"dir", {ESC}}}, "dir",
     false},
    {"nodir", false, false, 1, "C:\\BAD+NAME", {{"welcome", {ENTER}}, {"dir", {ENTER}},
                                              {"nodir", {ESC}}}, "nodir", false},
    {"nospace", false, false, 32767, "C:\\DEMO\\APP",
     {{"welcome", {ENTER}}, {"dir", {ENTER}}, {"nospace", {ESC}}}, "nospace", true},
    {"copyinfo", false, false, 1, "C:\\DEMO\\APP",
     {{"welcome", {ENTER}}, {"dir", {ENTER}}, {"copyinfo", {ESC}}}, "copyinfo", true},
    {"rev", true, true, 1, "C:\\DEMO\\APP",
     {{"welcome", {ENTER}}, {"dir", {ENTER}}, {"rev", {ESC}}}, "rev", true},
    {"norev", true, false, 1, "C:\\DEMO\\APP",
     {{"welcome", {ENTER}}, {"dir", {ENTER}}, {"norev", {ESC}}}, "norev", true},
};

class DialogSequenceEsc : public DialogSequence,
                          public ::testing::WithParamInterface<EscCase> {};

TEST_P(DialogSequenceEsc, EscOnEveryScreenBeforeTheCopyingEndsTheRunWithNothingWritten) {
    const EscCase& c = GetParam();
    const std::vector<uint8_t> oldFile = patternBytes(100, 1);
    hostSetDiskFree(100, 2, 512);   // 100 KB
    TestPackage package = standardPackage();
    package.requiredKb = c.requiredKb;
    package.defaultDir = c.defaultDir;
    // The file that does not match has the same name and the same 100 bytes of length, so the
    // version check has to tell it apart by its contents.
    if (c.update) {
        writeHostBytes(drive / "DEMO" / "APP" / "OLD.DAT",
                       c.matching ? oldFile : patternBytes(100, 2));
        package.versions = {labelRecord("1.0"), memberRecord("OLD.DAT", oldFile)};
    }
    // Taken after the old version is laid out, so the comparison at the end covers only what the
    // run itself did.
    std::vector<std::string> before = hostTree(drive);
    runPackage(package, c.keys);
    EXPECT_EQ(screenOrder().back(), c.lastScreen);
    EXPECT_FALSE(contains(screenOrder(), "installing"));
    EXPECT_EQ(state.runConfig, 0);
    EXPECT_EQ(state.withSwitch, 0);
    EXPECT_FALSE(ranDry());
    std::vector<std::string> expected = before;
    // The one change allowed before copying is the accepted directory of a first installation. For
    // an update the directories and OLD.DAT must be just as before.
    if (c.dirCreated && !c.update) {
        expected = {"DEMO/", "DEMO/APP/"};
    }
    EXPECT_EQ(hostTree(drive), expected);
    // A run that ends before a directory is accepted must leave the current directory at the root
    // of the drive.
    if (!c.dirCreated) {
        EXPECT_EQ(hostCurrentDir(), drive.string());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogSequenceEsc, ::testing::ValuesIn(ESC_CASES),
                         caseTestName<EscCase>);

struct ConfigCase {
    const char* name;
    std::vector<int> keys;
    uint16_t runConfig;
    uint16_t withSwitch;
};

// The pairs starting with 0 are keys that arrive as two codes. Both halves are dropped for 59, 72
// and 71, whereas a second code of 83 counts as an answer. LF (10) does not count as Enter.
const ConfigCase CONFIG_CASES[] = {
    {"Enter", {ENTER}, 1, 0},
    {"S", {'S'}, 1, 1},
    {"s", {'s'}, 1, 1},
    // Del arrives as 0 and 83, and 83 is the code of "S".
    {"Del", {0, 83}, 1, 1},
    // Esc starts nothing; the switch flag is set too but has no effect then.
    {"Esc", {ESC}, 0, 1},
    {"other keys dropped, then Enter", {'x', ' ', 0, 59, 0, 72, 10, ENTER}, 1, 0},
    {"other keys dropped, then s", {'y', 3, 0, 71, 's'}, 1, 1},
};

class DialogSequenceConfig : public DialogSequence,
                             public ::testing::WithParamInterface<ConfigCase> {};

// The script has no step for "done", so the keys are first queued when the prompt itself shows and
// the pause before it cannot take them.
TEST_P(DialogSequenceConfig, ConfigPromptAnswerSetsBothFlagsFromOneKey) {
    const ConfigCase& c = GetParam();
    TestPackage package = standardPackage();
    runPackage(package, {{"welcome", {ENTER}},
                         {"dir", {ENTER}},
                         {"copyinfo", {ENTER}},
                         {"config", c.keys}});
    EXPECT_EQ(state.runConfig, c.runConfig);
    EXPECT_EQ(state.withSwitch, c.withSwitch);
    EXPECT_EQ(testKeysLeft(), 0u);
    EXPECT_FALSE(ranDry());
    // Checks the whole run, so a dropped key must produce neither a bell nor a sound.
    for (size_t i = 0; i < testEventCount(); ++i) {
        EXPECT_NE(testEvents()[i].kind, TEST_EVENT_SOUND);
        EXPECT_NE(testEvents()[i].kind, TEST_EVENT_BELL);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogSequenceConfig, ::testing::ValuesIn(CONFIG_CASES),
                         caseTestName<ConfigCase>);

// C:\FILE is a plain file, so no directory can be made below it and the first entry is refused.
TEST_F(DialogSequence, EnterOnNoDirectoryBringsBackTheRefusedText) {
    writeHostBytes(drive / "FILE", bytesOf("a file, not a directory"));
    TestPackage package = standardPackage();
    // The backspace counts are the lengths of the text in the field: 11 for C:\DEMO\APP, then 9
    // for C:\FILE\X. The second count works only because the refused text comes back instead of
    // the default.
    runPackage(package, {{"welcome", {ENTER}},
                         {"dir", backspaces(11) + typed("C:\\FILE\\X") + std::vector<int>{ENTER}},
                         {"nodir", {ENTER}},
                         {"dir", backspaces(9) + typed("C:\\OK") + std::vector<int>{ENTER}},
                         {"copyinfo", {ESC}}});
    EXPECT_EQ(screenOrder(), (std::vector<std::string>{"welcome", "dir", "nodir", "copyinfo"}));
    std::vector<const Shot*> dirVisits = visitsOf("dir");
    ASSERT_EQ(dirVisits.size(), 2u);
    EXPECT_EQ(fieldText(*dirVisits[0], 3, 8, 12), "C:\\DEMO\\APP ");
    EXPECT_EQ(fieldText(*dirVisits[1], 3, 8, 10), "C:\\FILE\\X ");
    EXPECT_TRUE(fs::is_directory(drive / "OK"));
    EXPECT_FALSE(ranDry());
}

// 11 backspaces empty the field. The files must then land in the drive's root, which is the
// current directory, and the default directory must not be created.
TEST_F(DialogSequence, EmptyDirectoryLineInstallsIntoTheCurrentDirectory) {
    TestPackage package = standardPackage();
    runPackage(package, {{"welcome", {ENTER}},
                         {"dir", backspaces(11) + std::vector<int>{ENTER}},
                         {"copyinfo", {ENTER}},
                         {"done", {ESC}}});
    EXPECT_FALSE(ranDry());
    for (const TestFile& file : package.files) {
        EXPECT_EQ(readHostBytes(drive / file.name), file.data) << file.name;
    }
    EXPECT_FALSE(fs::exists(drive / "DEMO"));
}

// The file in C:\APP has the length of version 1.0 but other contents, so it fails both groups.
// The table is tried in order, which makes 2.0 the label shown as last tried.
TEST_F(DialogSequence, UpdatePackageShowsTheMatchingLabelAndGoesBackFromNoRevision) {
    const std::vector<uint8_t> first = patternBytes(500, 11);
    const std::vector<uint8_t> second = patternBytes(700, 12);
    // C:\APP holds neither version, C:\APP2 holds version 1.0.
    writeHostBytes(drive / "APP" / "OLD.DAT", patternBytes(500, 13));
    writeHostBytes(drive / "APP2" / "OLD.DAT", first);
    TestPackage package = standardPackage();
    package.defaultDir = "C:\\APP";
    package.versions = {labelRecord("1.0"), memberRecord("OLD.DAT", first), labelRecord("2.0"),
                        memberRecord("OLD.DAT", second)};
    // The field still holds C:\APP when the screen comes back, so typing "2" is enough to turn it
    // into C:\APP2.
    runPackage(package, {{"welcome", {ENTER}},
                         {"dir", {ENTER}},
                         {"norev", {ENTER}},
                         {"dir", typed("2") + std::vector<int>{ENTER}},
                         {"rev", {ENTER}},
                         {"copyinfo", {ESC}}});
    EXPECT_EQ(screenOrder(),
              (std::vector<std::string>{"welcome", "dir", "norev", "rev", "copyinfo"}));
    EXPECT_FALSE(ranDry());
    std::vector<const Shot*> norev = visitsOf("norev");
    ASSERT_EQ(norev.size(), 1u);
    EXPECT_EQ(norev[0]->rows[1].substr(0, 34), "No earlier version; last tried 2.0");
    std::vector<const Shot*> rev = visitsOf("rev");
    ASSERT_EQ(rev.size(), 1u);
    EXPECT_EQ(rev[0]->rows[1].substr(0, 18), "Found version 1.0.");
    std::vector<const Shot*> dirVisits = visitsOf("dir");
    ASSERT_EQ(dirVisits.size(), 2u);
    // This picture is from before the "2" was typed; the trailing blank shows that the field holds
    // just C:\APP.
    EXPECT_EQ(fieldText(*dirVisits[1], 3, 8, 7), "C:\\APP ");
    // An update package creates no directories.
    EXPECT_EQ(hostTree(drive), (std::vector<std::string>{"APP/", "APP/OLD.DAT", "APP2/",
                                                       "APP2/OLD.DAT"}));
}

// The most the format allows: a 32,767-byte message text whose sections stand at its end, and a
// 2,978-record version table whose matching group is its last.
TEST_F(DialogSequence, TheLargestArchiveIsReadToTheEndOfBothBlocks) {
    const std::vector<uint8_t> old = patternBytes(300, 21);
    writeHostBytes(drive / "APP" / "OLD.DAT", old);
    TestPackage package = standardPackage();
    package.defaultDir = "C:\\APP";
    std::string filler = messageText("[filler]\n");
    // Each pass adds a line of up to 60 letters and its NUL, at most 61 bytes. The last pass adds
    // just the room left, even if that is a single NUL, so the text ends at exactly 32,767 bytes
    // with the real sections last.
    while (filler.size() + package.messages.size() < 32767) {
        size_t room = 32767 - filler.size() - package.messages.size();
        filler.append(std::min<size_t>(room, 61) - 1, 'f');
        filler.push_back('\0');
    }
    package.messages = filler + package.messages;
    ASSERT_EQ(package.messages.size(), 32767u);
    package.versions = {labelRecord("0.9")};
    // One label and 2,975 members, followed by the label and the member of version 1.0, make 1 +
    // 2975 + 2 = 2978 records.
    for (int i = 0; i < 2975; ++i) {
        char name[] = "M0000.DAT";
        // Writes i in decimal from the last digit position back to the first, so 2974 gives
        // M2974.DAT. None of these names exists in C:\APP, so group 0.9 cannot match.
        for (int digit = 4, n = i; digit >= 1; --digit, n /= 10) {
            name[digit] = (char)('0' + n % 10);
        }
        package.versions.push_back(memberRecord(name, old));
    }
    package.versions.push_back(labelRecord("1.0"));
    package.versions.push_back(memberRecord("OLD.DAT", old));
    ASSERT_EQ(package.versions.size(), 2978u);
    runPackage(package, {{"welcome", {ENTER}}, {"dir", {ENTER}}, {"rev", {ENTER}},
                         {"copyinfo", {ESC}}});
    // A failure here would mean that a size at the limit was refused; the damage cases use 32768
    // and 2979, one above each limit.
    EXPECT_EQ(state.failure.kind, RUN_FAILURE_NONE) << state.failure.text;
    EXPECT_EQ(screenOrder(), (std::vector<std::string>{"welcome", "dir", "rev", "copyinfo"}));
    std::vector<const Shot*> rev = visitsOf("rev");
    ASSERT_EQ(rev.size(), 1u);
    EXPECT_EQ(rev[0]->rows[1].substr(0, 18), "Found version 1.0.");
}

// A run of an update killed in its final step, OLD.DAT already replaced: the next run undoes the
// step once the directory is accepted, so the check finds the earlier version again.
TEST_F(DialogSequence, AnUpdateCutShortInItsFinalStepIsUndoneBeforeTheCheck) {
    const std::vector<uint8_t> oldFile = patternBytes(300, 1);
    writeHostBytes(drive / "DEMO" / "APP" / "OLD.DAT", oldFile);
    TestPackage package = standardPackage();
    package.files.insert(package.files.begin(), {"OLD.DAT", patternBytes(400, 2), false});
    package.versions = {labelRecord("1.0"), memberRecord("OLD.DAT", oldFile)};
    // Both marker files lie beside the drive directory and not in it, so they do not appear among
    // the installed files.
    std::string paused = (base / "paused").string();
    std::string resume = (base / "resume").string();   // never made: the kill ends the wait
    // Empties the output buffers before the fork; otherwise text still waiting in them could be
    // printed by both processes.
    fflush(nullptr);
    pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        // The child stops at its second replace call. By then OLD.DAT has already changed, which
        // the parent confirms after the kill.
        hostPauseAtCall(HOST_OP_REPLACE, 2, paused.c_str(), resume.c_str());
        runPackage(package, {{"welcome", {ENTER}}, {"dir", {ENTER}}, {"rev", {ENTER}},
                             {"copyinfo", {ENTER}}});
        // Ends a child that was never stopped without running the test program's exit handlers a
        // second time.
        _exit(0);
    }
    // Waits for the marker file but also ends if the child exits early: waitpid with WNOHANG
    // returns 0 only while the child is still running. Without that second condition such a child
    // would leave the test waiting forever.
    while (!fs::exists(paused) && waitpid(first, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(fs::exists(paused)) << "the first run ended before its final step";
    // SIGKILL cannot be caught, so the child gets no chance to tidy up, much as if the machine had
    // been switched off.
    kill(first, SIGKILL);
    ASSERT_EQ(waitpid(first, nullptr, 0), first);
    // Guards the test's premise: if OLD.DAT still had its old contents, there would be nothing to
    // undo and the rest would pass without proving anything.
    ASSERT_NE(readHostBytes(drive / "DEMO" / "APP" / "OLD.DAT"), oldFile);

    // The fork gave the child its own copy of the memory, so the state and shots here are still
    // unused. Only the drive carries over from the first run.
    runPackage(package, {{"welcome", {ENTER}}, {"dir", {ENTER}}, {"rev", {ESC}}});
    EXPECT_EQ(screenOrder(), (std::vector<std::string>{"welcome", "dir", "rev"}));
    EXPECT_EQ(readHostBytes(drive / "DEMO" / "APP" / "OLD.DAT"), oldFile);
    // The run's temporary files stay (a kill removes nothing); no file of the update is there.
    for (const std::string& name : listHostDir((drive / "DEMO" / "APP").string())) {
        // Temporary names are 8 characters and ".$$$", 12 in all. "DOSINST.$$$" has only 11 and
        // would fail here too; the separate check below names the cause.
        EXPECT_TRUE(name == "OLD.DAT" || (name.size() == 12 && name.compare(8, 4, ".$$$") == 0))
            << name;
        EXPECT_NE(name, "DOSINST.$$$") << "the journal was not removed";
    }
    fs::remove(paused);
}

// A first installation would create the missing directory, but an update needs the earlier
// version's files in it, so the directory is refused and the drive stays empty.
TEST_F(DialogSequence, UpdatePackageRefusesADirectoryThatDoesNotExist) {
    TestPackage package = standardPackage();
    package.versions = {labelRecord("1.0"), memberRecord("OLD.DAT", patternBytes(10, 1))};
    runPackage(package, {{"welcome", {ENTER}}, {"dir", {ENTER}}, {"nodir", {ESC}}});
    EXPECT_EQ(screenOrder(), (std::vector<std::string>{"welcome", "dir", "nodir"}));
    EXPECT_TRUE(hostTree(drive).empty());
}

// Free space is clusters times sectors times bytes, in whole KB rounded down.
struct SpaceCase {
    const char* name;
    int16_t requiredKb;
    int32_t clusters;
    uint16_t sectorsPerCluster;
    uint16_t bytesPerSector;
    bool warns;
    const char* warning;   // the nospace line, when it warns
};

// Example: 3 clusters of 512 bytes are 1,536 bytes and count as 1 KB, so 1 is enough and 2 warns.
// 0x8000 in 16 signed bits is -32768, which is never more than what is free. The last case has
// 4,194,240 KB free, whose byte count does not fit 32 signed bits.
const SpaceCase SPACE_CASES[] = {
    {"required equal to free", 100, 100, 2, 512, false, nullptr},
    {"one KB more required", 101, 100, 2, 512, true, "Free 100 KB, need 101 KB."},
    {"free rounded down to whole KB", 1, 3, 1, 512, false, nullptr},
    {"free rounded down, one more", 2, 3, 1, 512, true, "Free 1 KB, need 2 KB."},
    {"negative required, nothing free", -1, 0, 0, 0, false, nullptr},
    {"top bit set counts as negative", (int16_t)0x8000, 0, 512, 512, false, nullptr},
    {"nothing free", 1, 0, 64, 512, true, "Free 0 KB, need 1 KB."},
    {"beyond 2 GB stays positive", 32767, 65535, 128, 512, false, nullptr},
};

class DialogSequenceSpace : public DialogSequence,
                            public ::testing::WithParamInterface<SpaceCase> {};

TEST_P(DialogSequenceSpace, FreeSpaceWarningIsDueOnlyWhenMoreIsRequiredThanFree) {
    const SpaceCase& c = GetParam();
    hostSetDiskFree(c.clusters, c.sectorsPerCluster, c.bytesPerSector);
    TestPackage package = standardPackage();
    package.requiredKb = c.requiredKb;
    // Enter on the warning goes on to "copyinfo", so a warned run differs from the others by just
    // one screen and one key.
    std::vector<KeyStep> keys = {{"welcome", {ENTER}}, {"dir", {ENTER}}};
    if (c.warns) {
        keys.push_back({"nospace", {ENTER}});
    }
    keys.push_back({"copyinfo", {ESC}});
    runPackage(package, keys);
    // The figure kept for the screens must be the one freeSpaceKb computes, so the warning and the
    // displayed number cannot drift apart.
    EXPECT_EQ(state.shown.freeKb, freeSpaceKb((uint16_t)c.clusters, c.sectorsPerCluster,
                                  c.bytesPerSector));
    std::vector<std::string> expected = {"welcome", "dir", "copyinfo"};
    if (c.warns) {
        expected = {"welcome", "dir", "nospace", "copyinfo"};
        std::vector<const Shot*> warning = visitsOf("nospace");
        ASSERT_EQ(warning.size(), 1u);
        EXPECT_EQ(warning[0]->rows[1].substr(0, strlen(c.warning)), c.warning);
    }
    EXPECT_EQ(screenOrder(), expected);
    EXPECT_FALSE(ranDry());
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogSequenceSpace, ::testing::ValuesIn(SPACE_CASES),
                         caseTestName<SpaceCase>);

// An update's earlier version stays beside the new files until the last is complete: its files'
// KB (each rounded up) count with the package's figure, which the screens still show.
struct KeptSpaceCase {
    const char* name;
    int16_t requiredKb;   // of 100 KB free, the earlier version taking 3 KB
    bool warns;
};

// 97 + 3 = 100 just fits and 98 + 3 = 101 does not.
const KeptSpaceCase KEPT_SPACE_CASES[] = {
    {"package and earlier version fit exactly", 97, false},
    {"one KB more than fits beside the earlier version", 98, true},
};

class DialogSequenceKeptSpace : public DialogSequence,
                                public ::testing::WithParamInterface<KeptSpaceCase> {};

TEST_P(DialogSequenceKeptSpace, AnUpdateNeedsRoomForItsEarlierVersionAsWell) {
    const KeptSpaceCase& c = GetParam();
    // The sizes make rounding each file matter: 1,025 and 10 bytes count as 2 + 1 = 3 KB, whereas
    // their sum of 1,035 bytes would count as 2 and the 98 KB case would fit.
    const std::vector<uint8_t> oldData = patternBytes(1025, 1);   // 2 KB
    const std::vector<uint8_t> oldText = patternBytes(10, 2);     // 1 KB
    hostSetDiskFree(100, 2, 512);
    writeHostBytes(drive / "DEMO" / "APP" / "OLD.DAT", oldData);
    writeHostBytes(drive / "DEMO" / "APP" / "OLD.TXT", oldText);
    TestPackage package = standardPackage();
    package.requiredKb = c.requiredKb;
    package.versions = {labelRecord("1.0"), memberRecord("OLD.DAT", oldData),
                        memberRecord("OLD.TXT", oldText)};
    std::vector<KeyStep> keys = {{"welcome", {ENTER}}, {"dir", {ENTER}}, {"rev", {ENTER}}};
    if (c.warns) {
        keys.push_back({"nospace", {ENTER}});
    }
    keys.push_back({"copyinfo", {ESC}});
    runPackage(package, keys);
    EXPECT_EQ(contains(screenOrder(), "nospace"), c.warns);
    if (c.warns) {
        std::vector<const Shot*> warning = visitsOf("nospace");
        ASSERT_EQ(warning.size(), 1u);
        // The line gives the package's own 98 KB and not 101, so the two numbers shown do not by
        // themselves explain the warning.
        EXPECT_EQ(warning[0]->rows[1].substr(0, 24), "Free 100 KB, need 98 KB.");
    }
    EXPECT_FALSE(ranDry());
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogSequenceKeptSpace, ::testing::ValuesIn(KEPT_SPACE_CASES),
                         caseTestName<KeptSpaceCase>);

struct KbCase {
    uint16_t clusters;
    uint16_t sectorsPerCluster;
    uint16_t bytesPerSector;
    int32_t kb;
};

// Each row is checked twice: against the figure written in the table and against a 64-bit product
// cut off at FREE_KB_MAX. At the limit, 32768 x 65535 KB is 2,147,450,880 and still fits, while
// one cluster more gives 2,147,516,415 and is capped.
TEST(FreeSpaceKb, IsTheProductInWholeKbAndStaysCorrectBeyondTwoGigabytes) {
    const KbCase cases[] = {
        {0, 64, 512, 0},
        {1, 1, 512, 0},
        {3, 1, 512, 1},
        {100, 2, 512, 100},
        {65535, 64, 512, 2097120},      // the largest a host drive reports, just below 2^31 bytes
        {65535, 128, 512, 4194240},     // 2^32 - 2^15 bytes: negative as a signed 32-bit product
        {65535, 1, 1023, 65471},        // 67,042,305 bytes
        {65535, 65535, 65535, FREE_KB_MAX},
        {65535, 65535, 1024, FREE_KB_MAX},
        {32768, 65535, 1024, 2147450880},   // whole KB per cluster, just within the count
        {32769, 65535, 1024, FREE_KB_MAX},
    };
    for (const KbCase& c : cases) {
        int32_t kb = freeSpaceKb(c.clusters, c.sectorsPerCluster, c.bytesPerSector);
        // The cast on the first factor makes the whole product 64 bits wide; the largest row,
        // 65535 cubed, is about 2.8 x 10^14.
        uint64_t exact = (uint64_t)c.clusters * c.sectorsPerCluster * c.bytesPerSector / 1024;
        EXPECT_EQ(kb, c.kb) << c.clusters << " x " << c.sectorsPerCluster << " x "
                            << c.bytesPerSector;
        EXPECT_EQ((uint64_t)kb, std::min<uint64_t>(exact, FREE_KB_MAX));
    }
}

// Neither the line before the first section nor the unknown section may appear. The three Enters
// and the 's' must still answer welcome, directory, "copyinfo" and the prompt, as no step depends
// on its text being there.
TEST_F(DialogSequence, MissingSectionsLeaveTheScreensBlankButTheirKeysWork) {
    TestPackage package = standardPackage();
    package.messages = messageText("a line before any section\n[other]\nnot shown");
    package.files.clear();
    const std::vector<int> keys = {ENTER, ENTER, ENTER, 's'};
    pushTestKeys(keys.data(), keys.size());
    runPackage(package, {});
    EXPECT_EQ(testKeysLeft(), 0u);
    EXPECT_FALSE(ranDry());
    EXPECT_EQ(state.runConfig, 1);
    EXPECT_EQ(state.withSwitch, 1);
    ASSERT_FALSE(shots.empty());
    for (const Shot& shot : shots) {
        for (int row = 0; row < 15; ++row) {
            if (row == 7) {
                continue;   // the directory field at its default place, window row 8
            }
            // All 50 columns must be blank, which also rules out stray borders or names.
            EXPECT_EQ(shot.rows[row], std::string(50, ' ')) << row + 1;
        }
    }
    EXPECT_TRUE(fs::is_directory(drive / "DEMO" / "APP"));
}

struct FieldCase {
    const char* name;
    const char* welcome;
    const char* dir;
    int x;
    int y;
};

// The expected position is where %d stands in the text: "Into: " has 6 characters on the second
// line, so column 7, row 2. Without any %d the field goes to column 3, row 8. A position from the
// welcome screen stays valid until a later %d replaces it.
const FieldCase FIELD_CASES[] = {
    {"no %d anywhere", "#welcome", "#dir\nWhere?", 3, 8},
    {"%d in the dir section", "#welcome", "#dir\nInto: %d", 7, 2},
    {"%d of an earlier screen", "#welcome\n\n    %d", "#dir\nWhere?", 5, 3},
    {"dir section's %d wins", "#welcome\n%d", "#dir\n\n\n  %d", 3, 4},
};

class DialogSequenceField : public DialogSequence,
                            public ::testing::WithParamInterface<FieldCase> {};

TEST_P(DialogSequenceField, DirectoryFieldIsDrawnWhereTheLastPercentDPutIt) {
    const FieldCase& c = GetParam();
    TestPackage package = standardPackage();
    package.messages = messageText(std::string("[welcome]\n") + c.welcome + "\n[dir]\n" +
                                   c.dir + "\n[copyinfo]\n#copyinfo");
    runPackage(package, {{"welcome", {ENTER}}, {"dir", {ESC}}});
    std::vector<const Shot*> dirVisits = visitsOf("dir");
    ASSERT_EQ(dirVisits.size(), 1u);
    EXPECT_EQ(fieldText(*dirVisits[0], c.x, c.y, 12), "C:\\DEMO\\APP ");
    // The dialog window starts at screen column 16, row 6, so field position (3, 8) is screen cell
    // (18, 13).
    EXPECT_EQ(screenAttrAt(15 + c.x, 5 + c.y), ATTR_FIELD);
    EXPECT_EQ(state.field.x, c.x);
    EXPECT_EQ(state.field.y, c.y);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogSequenceField, ::testing::ValuesIn(FIELD_CASES),
                         caseTestName<FieldCase>);

// damageHeader changes a header that was correct for the package, and body builds the blocks that
// follow it. Both are plain function pointers, so the lambdas in the table must not capture
// anything.
struct DamageCase {
    const char* name;
    void (*damageHeader)(InstallHeader*);
    std::vector<uint8_t> (*body)(const TestPackage&);
};

// 32768 and 2979 are each one above the largest size that the sequence accepts. Filling the whole
// default directory leaves no terminator in it.
const DamageCase DAMAGE_CASES[] = {
    {"message size 0", [](InstallHeader* h) { h->messageSize = 0; }, archiveBody},
    {"message size 32768", [](InstallHeader* h) { h->messageSize = 32768; }, archiveBody},
    {"message size 65535", [](InstallHeader* h) { h->messageSize = 65535; }, archiveBody},
    {"version count -1", [](InstallHeader* h) { h->versionCount = -1; }, archiveBody},
    {"version count 2979", [](InstallHeader* h) { h->versionCount = 2979; }, archiveBody},
    {"default directory without NUL",
     [](InstallHeader* h) { memset(h->defaultDir, 'A', INSTALL_DIR_SIZE); }, archiveBody},
    {"message block breaks the format", [](InstallHeader*) {},
     [](const TestPackage&) {
         // Code 300 names an entry that no code has defined yet.
         std::vector<uint8_t> body = packLzwCodes({'A', 300, 'B'});
         // The zero bytes keep data available after the bad code, so this case stays distinct from
         // the one where the block simply ends too soon.
         appendBytes(body, std::vector<uint8_t>(64, 0));
         return body;
     }},
    {"message block cut short", [](InstallHeader*) {},
     [](const TestPackage& p) {
         std::vector<uint8_t> stream =
             encodeLzw((const uint8_t*)p.messages.data(), p.messages.size());
         stream.resize(stream.size() / 2);
         return stream;
     }},
    {"version block breaks the format",
     [](InstallHeader* h) { h->versionCount = 2; },
     [](const TestPackage& p) {
         // The message block is intact here, so the run has to get past it and fail on the second
         // block, which the changed version count makes it read.
         std::vector<uint8_t> body =
             encodeLzw((const uint8_t*)p.messages.data(), p.messages.size());
         appendBytes(body, packLzwCodes({'A', 400, 'B', 'C'}));
         appendBytes(body, std::vector<uint8_t>(64, 0));
         return body;
     }},
};

class DialogSequenceDamage : public DialogSequence,
                             public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DialogSequenceDamage, DamagedArchiveEndsBeforeAnyScreen) {
    const DamageCase& c = GetParam();
    TestPackage package = standardPackage();
    InstallHeader header = packageHeader(package);
    c.damageHeader(&header);
    const std::vector<int> keys = {ENTER, ENTER, ENTER, ENTER};
    // The keys are queued in advance and counted again afterwards: if any were gone, the run would
    // have asked a question before noticing the damage.
    pushTestKeys(keys.data(), keys.size());
    runArchive(header, c.body(package), {});
    EXPECT_EQ(state.failure.kind, RUN_FAILURE_DAMAGED);
    // rfind with position 0 only tests whether the text starts this way; what follows may differ
    // from case to case.
    EXPECT_EQ(std::string(state.failure.text).rfind("damaged archive", 0), 0u) << state.failure.text;
    EXPECT_EQ(testShowCount(), 0u);
    EXPECT_EQ(testKeysLeft(), keys.size());
    EXPECT_EQ(screenModel.windowRight, 80) << "the dialog window was never set";
    // Row 6 is the first row of the dialog window, so it would show a background or text had the
    // dialog been drawn.
    EXPECT_EQ(screenRowText(6), std::string(80, ' '));
    EXPECT_EQ(state.runConfig, 0);
    EXPECT_TRUE(hostTree(drive).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogSequenceDamage, ::testing::ValuesIn(DAMAGE_CASES),
                         caseTestName<DamageCase>);

TEST_F(DialogSequence, MemoryTheSystemCannotGiveEndsBeforeAnyScreenWithTheFigures) {
    TestPackage package = standardPackage();
    package.messages += std::string(1200, 'm');   // a need of four digits, grouped
    package.versions = {labelRecord("1.0"), memberRecord("OLD.DAT", patternBytes(10, 1))};
    // The first request for far memory fails, so the run must stop before the welcome screen and
    // the Enter in the script is never queued.
    hostFailCall(HOST_OP_FAR_RESERVE, 1);
    runPackage(package, {{"welcome", {ENTER}}});
    EXPECT_EQ(state.failure.kind, RUN_FAILURE_MEMORY);
    // The need is the message text plus one record each for the label and the member.
    size_t needed = package.messages.size() + 2 * VERSION_RECORD_SIZE;
    // Adding 1000 and dropping the first digit keeps leading zeros in the last group: 1045 gives
    // "1" and, from 45 + 1000, "045". This works from 1,000 to 999,999 bytes, which the 1,200
    // extra letters ensure from below.
    std::string grouped = std::to_string(needed / 1000) + "," +
                          std::to_string(needed % 1000 + 1000).substr(1);
    EXPECT_EQ(std::string(state.failure.text),
              "not enough memory: the installation needs " + grouped + " bytes");
    EXPECT_EQ(testShowCount(), 0u);
    EXPECT_TRUE(hostTree(drive).empty());
}

// A second figure of 0 means that the system did not say what it had, and the part about DOS is
// then left out. Numbers below a thousand get no comma, and a million gets two.
TEST(MemoryShortfall, TheLineGivesBothFiguresInGroupsOfThree) {
    struct Case {
        const char* what;
        FarShortfall figures;
        const char* line;
    };
    const Case cases[] = {
        {"DOS says what it gave", {170128, 120000},
         "not enough memory: the installation needs 170,128 bytes, DOS gave 120,000"},
        {"below a thousand", {999, 16}, "not enough memory: the installation needs 999 bytes, DOS gave 16"},
        {"a system that cannot say", {1000000, 0},
         "not enough memory: the installation needs 1,000,000 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFailure failure{};
        noteMemoryShortfall(&failure, &c.figures);
        EXPECT_EQ(failure.kind, RUN_FAILURE_MEMORY);
        EXPECT_STREQ(failure.text, c.line);
    }
}

struct EarlyEndCase {
    const char* name;
    std::vector<int> copyinfoKeys;
    int failReplace;   // the nth complete file cannot take its name; 0 for none
    int16_t failure;
};

// In the first case the Esc is queued together with the Enter that starts the copying and is read
// between two files. In the second the second file fails, which must be recorded as a file
// failure, while Esc counts as no failure at all.
const EarlyEndCase EARLY_END_CASES[] = {
    {"Esc between two files", {ENTER, ESC}, 0, RUN_FAILURE_NONE},
    {"a file cannot be created", {ENTER}, 2, RUN_FAILURE_FILE},
};

class DialogSequenceEarlyEnd : public DialogSequence,
                               public ::testing::WithParamInterface<EarlyEndCase> {};

TEST_P(DialogSequenceEarlyEnd, FailedOrAbortedCopyingEndsWithoutDoneOrConfig) {
    const EarlyEndCase& c = GetParam();
    // The failure is arranged before the run, since calls are counted from here on.
    if (c.failReplace != 0) {
        hostFailCall(HOST_OP_REPLACE, c.failReplace);
    }
    TestPackage package = standardPackage();
    runPackage(package, {{"welcome", {ENTER}}, {"dir", {ENTER}}, {"copyinfo", c.copyinfoKeys}});
    EXPECT_FALSE(contains(screenOrder(), "done"));
    EXPECT_FALSE(contains(screenOrder(), "config"));
    EXPECT_EQ(state.runConfig, 0);
    EXPECT_EQ(state.withSwitch, 0);
    EXPECT_EQ(state.failure.kind, c.failure);
    // Both cases stop after the first file, which must stay complete under its own name.
    EXPECT_EQ(readHostBytes(drive / "DEMO" / "APP" / package.files[0].name),
              package.files[0].data);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogSequenceEarlyEnd, ::testing::ValuesIn(EARLY_END_CASES),
                         caseTestName<EarlyEndCase>);

}  // namespace
