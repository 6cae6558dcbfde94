// Whole installations end to end: a real host installer in a tmux pseudo-terminal, real keys,
// the screen read back, and the disk and exit status checked afterwards.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive_builder.h"
#include "common/dos_time.h"
#include "e2e_support.h"
#include "temp_drive.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- running the installer in tmux -------------------------------------------------------

// One installer run in a tmux pane of 80 x 25, drive C: being `drive`. Standard error goes to a
// file outside the drive, so that the one line a failure leaves there can be read.
struct InstallerRun {
    e2e::Tmux tmux{"install"};
    fs::path stderrFile;

    void start(const fs::path& installer, const fs::path& drive, const fs::path& logDir,
               const std::vector<std::string>& environment) {
        stderrFile = logDir / "stderr";
        fs::remove(stderrFile);
        std::vector<std::string> env = {"TZ=UTC"};
        env.insert(env.end(), environment.begin(), environment.end());
        tmux.startProgram({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", installer.string(),
                           stderrFile.string()},
                          drive.string(), 80, 25, env);
    }

    e2e::PaneScreen screen() const {
        return tmux.captureScreen();
    }

    // Row `row` (from 1) of the dialog window, screen columns 16 to 65.
    static std::string dialogRow(const e2e::PaneScreen& screen, int row) {
        return screen.text(5 + row, 16, 50);
    }

    static std::string dialogText(const e2e::PaneScreen& screen) {
        std::string text;
        for (int row = 1; row <= 15; ++row) {
            text += dialogRow(screen, row) + "\n";
        }
        return text;
    }

    bool waitForDialog(const std::string& needle, std::chrono::milliseconds limit = 20s) const {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (dialogText(screen()).find(needle) != std::string::npos) {
                return true;
            }
            if (exited()) {
                return false;
            }
        }
        return false;
    }

    // Keys by tmux's names, separated by blanks.
    void keys(const std::string& names) const {
        std::vector<std::string> list;
        std::stringstream parts(names);
        std::string name;
        while (parts >> name) {
            list.push_back(name);
        }
        tmux.sendKeys(list);
    }

    void text(const std::string& literal) const {
        tmux.sendKeys({literal}, true);
    }

    bool exited() const {
        return tmux.waitForExit(1) != -1;
    }

    // The exit status, or -1 when the run has not ended within the limit.
    int waitForExit(std::chrono::milliseconds limit = 30s) const {
        return tmux.waitForExit((int)limit.count());
    }

    std::string errors() const {
        return readHostFile(stderrFile);
    }
};

// ---- packages -------------------------------------------------------------------------------

const char* const MESSAGES =
    "[welcome]\n#welcome\nWelcome to the test package.\n"
    "[dir]\n#dir\nInstall into:\n%d\n"
    "[nodir]\n#nodir\nThat directory cannot be used.\n"
    "[rev]\n#rev\nFound version %v.\n"
    "[norev]\n#norev\nNo earlier version; last tried %v.\n"
    "[nospace]\n#nospace\nFree %f KB, need %k KB.\n"
    "[copyinfo]\n#copyinfo\nReady to copy %k KB.\n"
    "[installing]\n#installing\nCopying:\n"
    "[done]\n#done\n"
    "[config]\n#config\nConfigure now?\n";

// CONFIG.EXE of the test packages: writes its arguments and its directory to $CONFIG_LOG.
const char* const CONFIG_SCRIPT =
    "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$#\" \"$*\" \"$(pwd)\" > \"$CONFIG_LOG\"\n";

TestPackage testPackage() {
    TestPackage package;
    package.messages = messageText(MESSAGES);
    package.defaultDir = "C:\\DEMO\\APP";
    package.requiredKb = 40;
    package.files = {
        {"README.TXT", bytesOf("Read me first.\r\nA second line.\r\n"), false, 0x7A3C, 0x5A35},
        {"BIG.BIN", patternBytes(40000, 3), true, 0x0000, 0x2821},
        {"EMPTYISH.DAT", patternBytes(1, 4), false, 0xBF7D, 0xFF9F},
        {"CONFIG.EXE", bytesOf(CONFIG_SCRIPT), false, 0x6000, 0x5A21},
    };
    return package;
}

// The modification time that a DOS date and time stand for, read as UTC.
time_t dosTimeUtc(uint16_t time, uint16_t date) {
    struct tm parts = dosStampTm(DosStamp{time, date});
    return timegm(&parts);
}

class EndToEnd : public ::testing::Test {
protected:
    fs::path base;
    fs::path drive;
    fs::path installer;
    fs::path configLog;

    void SetUp() override {
        if (std::getenv("DOSINST_BIN") == nullptr) {
            GTEST_SKIP() << "DOSINST_BIN is not set";
        }
        if (std::system("command -v tmux >/dev/null") != 0) {
            GTEST_SKIP() << "tmux is not installed";
        }
        char pattern[] = "/tmp/dosinst-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        drive = base / "c";
        fs::create_directories(drive);
        installer = base / "setup";
        configLog = base / "config.log";
    }

    void TearDown() override {
        if (!base.empty()) {
            fs::remove_all(base);
        }
    }

    // The host installer: the dosinst program followed by a DOS-format image of the archive.
    // With endsWithArchive the file ends right behind the archive, as a download cut short
    // would, instead of going on with the DOS load module.
    void buildInstaller(const std::vector<uint8_t>& archive, bool endsWithArchive = false) {
        std::vector<uint8_t> bytes = readHostBytes(e2e::dosinstPath());
        ASSERT_FALSE(bytes.empty());
        std::vector<uint8_t> image = dosImage(archive);
        ASSERT_FALSE(image.empty());
        if (endsWithArchive) {
            image.resize(readLe16(image.data() + 24) + 4u * readLe16(image.data() + 6) +
                         archive.size());
        }
        appendBytes(bytes, image);
        writeHostBytes(installer, bytes);
        fs::permissions(installer, fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    }

    void start(InstallerRun& run) {
        run.start(installer, drive, base, {"CONFIG_LOG=" + configLog.string()});
    }

    // Answers the screens from "welcome" to "copyinfo" with Enter, checking each one appears.
    void throughCopyinfo(InstallerRun& run) {
        ASSERT_TRUE(run.waitForDialog("#welcome"));
        run.keys("Enter");
        ASSERT_TRUE(run.waitForDialog("#dir"));
        run.keys("Enter");
        ASSERT_TRUE(run.waitForDialog("#copyinfo"));
        run.keys("Enter");
    }

    void expectInstalled(const TestPackage& package, const fs::path& target) {
        for (const TestFile& file : package.files) {
            SCOPED_TRACE(file.name);
            EXPECT_EQ(readHostBytes(target / file.name), file.data);
            struct stat info = {};
            ASSERT_EQ(stat((target / file.name).c_str(), &info), 0);
            EXPECT_EQ(info.st_mtime, dosTimeUtc(file.fileTime, file.fileDate));
        }
    }
};

TEST_F(EndToEnd, FullInstallationWithTheDefaultDirectory) {
    TestPackage package = testPackage();
    buildInstaller(archiveBytes(package));
    InstallerRun run;
    start(run);
    ASSERT_TRUE(run.waitForDialog("#welcome"));
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#dir"));
    e2e::PaneScreen dirScreen = run.screen();
    // The %d on window row 3 puts the field at its first column.
    EXPECT_EQ(InstallerRun::dialogRow(dirScreen, 3).substr(0, 12), "C:\\DEMO\\APP ");
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#copyinfo"));
    EXPECT_NE(InstallerRun::dialogText(run.screen()).find("Ready to copy 40 KB."),
              std::string::npos);
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#config"));
    std::string config = InstallerRun::dialogText(run.screen());
    EXPECT_EQ(config.find("#rev"), std::string::npos);
    EXPECT_EQ(config.find("#norev"), std::string::npos);
    run.keys("Escape");
    EXPECT_EQ(run.waitForExit(), 0);
    EXPECT_EQ(run.errors(), "");
    expectInstalled(package, drive / "DEMO" / "APP");
    EXPECT_EQ(hostTree(drive),
              (std::vector<std::string>{"DEMO/", "DEMO/APP/", "DEMO/APP/BIG.BIN",
                                        "DEMO/APP/CONFIG.EXE", "DEMO/APP/EMPTYISH.DAT",
                                        "DEMO/APP/README.TXT"}));
    EXPECT_FALSE(fs::exists(configLog));
}

TEST_F(EndToEnd, DoneStandsDirectlyBelowTheFileList) {
    TestPackage package = testPackage();
    buildInstaller(archiveBytes(package));
    // "done" is on the screen for 250 ms; a loaded machine may miss it, so a few runs are tried.
    std::string seen;
    for (int attempt = 0; attempt < 3 && seen.empty(); ++attempt) {
        fs::remove_all(drive);
        fs::create_directories(drive);
        InstallerRun run;
        start(run);
        throughCopyinfo(run);
        auto until = std::chrono::steady_clock::now() + 10s;
        while (seen.empty() && std::chrono::steady_clock::now() < until) {
            std::string text = InstallerRun::dialogText(run.screen());
            if (text.find("#done") != std::string::npos) {
                seen = text;
            } else if (text.find("#config") != std::string::npos) {
                break;
            }
        }
        ASSERT_TRUE(run.waitForDialog("#config"));
        run.keys("Escape");
        EXPECT_EQ(run.waitForExit(), 0);
    }
    ASSERT_FALSE(seen.empty()) << "the done screen was never caught";
    // Window rows, trailing blanks dropped: the section, one line per file, then "done".
    std::string rows;
    size_t at = 0;
    for (int row = 0; row < 15; ++row) {
        size_t end = seen.find('\n', at);
        std::string line = seen.substr(at, end - at);
        line.erase(line.find_last_not_of(' ') + 1);
        rows += line + "\n";
        at = end + 1;
    }
    std::string expected = "#installing\nCopying:\n";
    for (const TestFile& file : package.files) {
        expected += "  " + file.name + " [ok]\n";
    }
    expected += "#done\n";
    EXPECT_EQ(rows.substr(0, expected.size()), expected);
}

enum EscPackage { FULL, UPDATE };

struct EscCase {
    const char* name;
    EscPackage kind;
    const char* defaultDir;
    std::vector<const char*> screens;   // each answered with Enter, the last with Esc
    std::vector<std::string> tree;      // drive C: afterwards
};

// Esc on the first screen and on the last ones before the copying, as a whole process shows
// them: status 0, nothing on standard error, the drive as it was (bar the directory made on the
// way). Every screen's Esc is covered by the dialog sequence's unit tests; the free-space
// warning's with a drive of known size below.
TEST_F(EndToEnd, EscBeforeTheCopyingEndsWithStatusZeroAndChangesNothing) {
    const std::vector<std::string> untouched = {"KEEP.TXT", "OLD/", "OLD/PROG.DAT"};
    const std::vector<std::string> created = {"DEMO/", "DEMO/APP/", "KEEP.TXT", "OLD/",
                                              "OLD/PROG.DAT"};
    const EscCase cases[] = {
        {"welcome", FULL, "C:\\DEMO\\APP", {"#welcome"}, untouched},
        {"rev", UPDATE, "C:\\OLD", {"#welcome", "#dir", "#rev"}, untouched},
        {"copyinfo", FULL, "C:\\DEMO\\APP", {"#welcome", "#dir", "#copyinfo"}, created},
    };
    const std::vector<uint8_t> old = patternBytes(2000, 31);
    writeHostBytes(drive / "KEEP.TXT", bytesOf("an existing file"));
    writeHostBytes(drive / "OLD" / "PROG.DAT", old);
    for (const EscCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(drive / "DEMO");
        TestPackage package = testPackage();
        package.defaultDir = c.defaultDir;
        if (c.kind != FULL) {
            package.versions = {labelRecord("1.0"), memberRecord("PROG.DAT", old)};
        }
        buildInstaller(archiveBytes(package));
        InstallerRun run;
        start(run);
        for (size_t i = 0; i < c.screens.size(); ++i) {
            ASSERT_TRUE(run.waitForDialog(c.screens[i]));
            run.keys(i + 1 < c.screens.size() ? "Enter" : "Escape");
        }
        EXPECT_EQ(run.waitForExit(), 0);
        EXPECT_EQ(run.errors(), "");
        EXPECT_EQ(hostTree(drive), c.tree);
        EXPECT_EQ(readHostFile(drive / "KEEP.TXT"), "an existing file");
        EXPECT_EQ(readHostBytes(drive / "OLD" / "PROG.DAT"), old);
        EXPECT_FALSE(fs::exists(configLog));
    }
}

TEST_F(EndToEnd, RefusedDirectoryComesBackAndAnEmptyLineInstallsHere) {
    TestPackage package = testPackage();
    buildInstaller(archiveBytes(package));
    writeHostBytes(drive / "FILE", bytesOf("a file where a directory is asked for"));
    InstallerRun run;
    start(run);
    ASSERT_TRUE(run.waitForDialog("#welcome"));
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#dir"));
    run.keys("C-h C-h C-h C-h C-h C-h C-h C-h C-h C-h C-h");
    run.text("c:\\file\\x");
    ASSERT_TRUE(run.waitForDialog("C:\\FILE\\X"));
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#nodir"));
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#dir"));
    EXPECT_EQ(InstallerRun::dialogRow(run.screen(), 3).substr(0, 10), "C:\\FILE\\X ");
    // Emptied, the line names the current directory: the drive's root.
    run.keys("C-h C-h C-h C-h C-h C-h C-h C-h C-h");
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#copyinfo"));
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#config"));
    run.keys("Escape");
    EXPECT_EQ(run.waitForExit(), 0);
    expectInstalled(package, drive);
    EXPECT_FALSE(fs::exists(drive / "DEMO"));
}

TEST_F(EndToEnd, UpdatePackageFindsItsEarlierVersionOrGoesBackToTheDirectory) {
    const std::vector<uint8_t> first = patternBytes(3000, 21);
    const std::vector<uint8_t> second = patternBytes(5000, 22);
    writeHostBytes(drive / "OLD" / "PROG.DAT", patternBytes(3000, 23));   // neither version
    writeHostBytes(drive / "OLD2" / "PROG.DAT", second);                  // version 2.0
    TestPackage package = testPackage();
    package.defaultDir = "C:\\OLD";
    package.versions = {labelRecord("1.0"), memberRecord("PROG.DAT", first), labelRecord("2.0"),
                        memberRecord("PROG.DAT", second)};
    buildInstaller(archiveBytes(package));
    InstallerRun run;
    start(run);
    ASSERT_TRUE(run.waitForDialog("#welcome"));
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#dir"));
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#norev"));
    EXPECT_NE(InstallerRun::dialogText(run.screen()).find("last tried 2.0."), std::string::npos);
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#dir"));
    run.text("2");
    ASSERT_TRUE(run.waitForDialog("C:\\OLD2"));
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#rev"));
    EXPECT_NE(InstallerRun::dialogText(run.screen()).find("Found version 2.0."),
              std::string::npos);
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#copyinfo"));
    run.keys("Enter");
    ASSERT_TRUE(run.waitForDialog("#config"));
    run.keys("Escape");
    EXPECT_EQ(run.waitForExit(), 0);
    expectInstalled(package, drive / "OLD2");
    EXPECT_EQ(readHostBytes(drive / "OLD2" / "PROG.DAT"), second);
    EXPECT_FALSE(fs::exists(drive / "OLD" / "README.TXT"));
}

// A tmpfs of exactly known size as drive C:, when the tests may mount one.
class FreeSpaceEndToEnd : public EndToEnd {
protected:
    bool mounted = false;

    void SetUp() override {
        EndToEnd::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (geteuid() != 0 ||
            mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=1m") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here; the unit tests cover the check";
        }
        mounted = true;
    }

    void TearDown() override {
        if (mounted) {
            // Detached rather than unmounted: the pane's processes may still be leaving the
            // drive, and a busy tmpfs would otherwise stay mounted under the test directory.
            umount2(drive.c_str(), MNT_DETACH);
        }
        EndToEnd::TearDown();
    }

    // The free space as the host reports it: whole clusters of 32 KB.
    int32_t driveFreeKb() {
        struct statvfs info = {};
        statvfs(drive.c_str(), &info);
        uint64_t clusters = std::min<uint64_t>((uint64_t)info.f_bavail * info.f_frsize / 32768,
                                               65535);
        return (int32_t)(clusters * 32);
    }
};

TEST_F(FreeSpaceEndToEnd, WarnsOnlyWhenMoreIsRequiredThanFreeAndEnterGoesOn) {
    fs::create_directories(drive / "DEMO" / "APP");
    const int32_t free = driveFreeKb();
    ASSERT_GT(free, 0);
    struct Case {
        int32_t requiredKb;
        bool warns;
        bool escOnWarning;
    } cases[] = {{free, false, false}, {free + 1, true, false}, {-5, false, false},
                 {free + 1, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requiredKb);
        for (const auto& entry : fs::directory_iterator(drive / "DEMO" / "APP")) {
            fs::remove(entry.path());
        }
        TestPackage package = testPackage();
        package.files = {{"SMALL.TXT", bytesOf("small"), false}};
        package.requiredKb = (int16_t)c.requiredKb;
        buildInstaller(archiveBytes(package));
        InstallerRun run;
        start(run);
        ASSERT_TRUE(run.waitForDialog("#welcome"));
        run.keys("Enter");
        ASSERT_TRUE(run.waitForDialog("#dir"));
        run.keys("Enter");
        if (c.warns) {
            ASSERT_TRUE(run.waitForDialog("#nospace"));
            EXPECT_NE(InstallerRun::dialogText(run.screen())
                          .find("Free " + std::to_string(free) + " KB, need " +
                                std::to_string(c.requiredKb) + " KB."),
                      std::string::npos);
            if (c.escOnWarning) {
                run.keys("Escape");
                EXPECT_EQ(run.waitForExit(), 0);
                EXPECT_FALSE(fs::exists(drive / "DEMO" / "APP" / "SMALL.TXT"));
                continue;
            }
            run.keys("Enter");
        }
        ASSERT_TRUE(run.waitForDialog("#copyinfo"));
        run.keys("Enter");
        ASSERT_TRUE(run.waitForDialog("#config"));
        run.keys("Escape");
        EXPECT_EQ(run.waitForExit(), 0);
        EXPECT_EQ(readHostFile(drive / "DEMO" / "APP" / "SMALL.TXT"), "small");
    }
}

TEST_F(EndToEnd, KeysTypedAheadAnswerTheNextScreens) {
    TestPackage package = testPackage();
    buildInstaller(archiveBytes(package));
    InstallerRun run;
    start(run);
    // Typed while the backdrop is still being wiped on: welcome, dir and copyinfo take one
    // Enter each.
    auto until = std::chrono::steady_clock::now() + 10s;
    while (run.screen().text(1, 1, 80).find_first_not_of(' ') == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    run.keys("Enter Enter Enter");
    ASSERT_TRUE(run.waitForDialog("#config"));
    run.keys("Escape");
    EXPECT_EQ(run.waitForExit(), 0);
    expectInstalled(package, drive / "DEMO" / "APP");
}

struct ConfigCase {
    const char* name;
    const char* keys;   // tmux key names
    const char* log;    // what CONFIG.EXE wrote: argument count and arguments; "" if not started
};

TEST_F(EndToEnd, ConfigPromptStartsTheConfigurationProgramAsAnswered) {
    TestPackage package = testPackage();
    buildInstaller(archiveBytes(package));
    // Each way the process can end at the prompt; which keys give which answer is for the dialog
    // sequence's unit tests.
    const ConfigCase cases[] = {
        {"Enter", "Enter", "0|"},
        {"S", "S", "1|-s"},
        {"Esc", "Escape", ""},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(drive);
        fs::create_directories(drive);
        fs::remove(configLog);
        InstallerRun run;
        start(run);
        throughCopyinfo(run);
        ASSERT_TRUE(run.waitForDialog("#config"));
        run.keys(c.keys);
        EXPECT_EQ(run.waitForExit(), 0);
        if (*c.log == 0) {
            EXPECT_FALSE(fs::exists(configLog));
        } else {
            std::string target = fs::canonical(drive / "DEMO" / "APP").string();
            EXPECT_EQ(readHostFile(configLog), std::string(c.log) + "|" + target + "\n");
        }
    }
}

TEST_F(EndToEnd, MissingConfigurationProgramEndsWithStatusZero) {
    TestPackage package = testPackage();
    package.files.pop_back();   // CONFIG.EXE
    buildInstaller(archiveBytes(package));
    InstallerRun run;
    start(run);
    throughCopyinfo(run);
    ASSERT_TRUE(run.waitForDialog("#config"));
    run.keys("Enter");
    EXPECT_EQ(run.waitForExit(), 0);
    EXPECT_EQ(run.errors(), "");
}

// A package made for DOS: its CONFIG.EXE is an MZ program. Without a display the installer names
// it in one line, after the terminal is given back, and ends with status 0. (The emulator named
// is dosbox whether it is installed or not.)
TEST_F(EndToEnd, DosConfigurationProgramWithoutEmulatorGetsOneLine) {
    TestPackage package = testPackage();
    package.files.back().data = bytesOf(std::string("MZ\x90\x00\x03\x00\x00\x00", 8));
    buildInstaller(archiveBytes(package));
    InstallerRun run;
    run.start(installer, drive, base, {"DISPLAY=", "WAYLAND_DISPLAY="});
    throughCopyinfo(run);
    ASSERT_TRUE(run.waitForDialog("#config"));
    run.keys("S");
    EXPECT_EQ(run.waitForExit(), 0);
    EXPECT_EQ(run.errors(), "dosinst: CONFIG.EXE is a DOS program; run it with: dosbox -c 'MOUNT C \"" +
                                fs::canonical(drive).string() +
                                "\"' -c C: -c 'CD \\DEMO\\APP' -c 'CONFIG.EXE -s' -c EXIT\n");
}

// ---- damaged archives -----------------------------------------------------------------------

struct DamageCase {
    const char* name;
    std::vector<uint8_t> archive;
    bool showsScreens;   // damage that only the copying meets
    bool cutShort = false;   // the installer file ends with the archive
};

std::vector<uint8_t> withHeader(const TestPackage& package, void (*change)(InstallHeader*)) {
    InstallHeader header = packageHeader(package);
    change(&header);
    std::vector<uint8_t> archive = headerBytes(header);
    appendBytes(archive, archiveBody(package));
    return archive;
}

// One case of each way a damaged archive ends the process: a header fault, a block that breaks
// the format, an installer cut short before and during the copying, a chunk that breaks the
// format, a name that reaches outside the target. The unit tests of the dialog sequence and the
// extraction go through every fault.
std::vector<DamageCase> damageCases() {
    TestPackage package = testPackage();
    std::vector<uint8_t> whole = archiveBytes(package);
    std::vector<uint8_t> messages =
        encodeLzw((const uint8_t*)package.messages.data(), package.messages.size());
    const size_t firstRecord = INSTALL_HEADER_SIZE + messages.size();
    std::vector<DamageCase> cases;
    cases.push_back({"message size 0",
                     withHeader(package, [](InstallHeader* h) { h->messageSize = 0; }), false});
    {
        std::vector<uint8_t> archive(whole.begin(), whole.begin() + INSTALL_HEADER_SIZE);
        appendBytes(archive, packLzwCodes({'A', 700, 'B'}));
        cases.push_back({"message block breaks the format", archive, false});
    }
    {
        std::vector<uint8_t> archive(whole.begin(), whole.begin() + INSTALL_HEADER_SIZE + 10);
        cases.push_back({"archive ends in the message block", archive, false, true});
    }
    {
        std::vector<uint8_t> archive(whole.begin(), whole.begin() + firstRecord + 22 + 5);
        cases.push_back({"archive ends inside stored data", archive, true, true});
    }
    {
        TestPackage broken = testPackage();
        broken.files = {{"BROKEN.BIN", patternBytes(100, 5), true}};
        std::vector<uint8_t> archive = archiveBytes(broken);
        // The chunk's first code, a literal, becomes code 509: an entry not yet defined.
        std::vector<uint8_t> bad = packLzwCodes({509});
        archive[firstRecord + 22] = bad[0];
        archive[firstRecord + 23] = (uint8_t)((archive[firstRecord + 23] & 0xFE) | (bad[1] & 1));
        cases.push_back({"compressed chunk breaks the format", archive, true});
    }
    {
        TestPackage escaping = testPackage();
        escaping.files = {{"..\\OUT.TXT", bytesOf("must stay inside"), false}};
        cases.push_back({"a name reaching outside the target", archiveBytes(escaping), true});
    }
    return cases;
}

TEST_F(EndToEnd, DamagedArchivesEndWithStatusTwoAndOneLineOnStandardError) {
    for (const DamageCase& c : damageCases()) {
        SCOPED_TRACE(c.name);
        fs::remove_all(drive);
        fs::create_directories(drive / "DEMO" / "APP");
        buildInstaller(c.archive, c.cutShort);
        InstallerRun run;
        start(run);
        if (c.showsScreens) {
            throughCopyinfo(run);
            // A failed file keeps the list on the screen until Enter or Esc.
            if (run.waitForDialog("[failed]", 5s)) {
                run.keys("Enter");
            }
        }
        int status = run.waitForExit();
        if (status == -1) {
            ADD_FAILURE() << "the installer did not end; the screen:\n"
                          << InstallerRun::dialogText(run.screen());
            continue;
        }
        EXPECT_EQ(status, 2);
        std::string errors = run.errors();
        EXPECT_EQ(errors.rfind("dosinst: ", 0), 0u) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_FALSE(fs::exists(configLog));
        // Nothing outside the target directory: only the target's own files may be there.
        for (const std::string& entry : hostTree(base)) {
            bool inTarget = entry.rfind("c/DEMO/APP/", 0) == 0;
            bool known = entry == "c/" || entry == "c/DEMO/" || entry == "setup" ||
                         entry == "stderr";
            EXPECT_TRUE(inTarget || known) << entry;
        }
    }
}

}  // namespace
