// The DOS cases: one table of installations, each run by the DOS build on every machine of its
// row (DOSBox, FreeDOS on Bochs in real mode, FreeDOS under a V86 memory manager) and by the host
// build on the same archive with the same keys; screens, files and dates must be the same.
// DOSINST_DOS_KEEP=1 keeps every run's folder (a failed run's is kept anyway).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "case_names.h"
#include "dos_case_checks.h"
#include "dos_machines.h"
#include "dos_packages.h"
#include "host_files.h"

namespace {

// What drive C: holds before both runs.
enum DriveSetup {
    SETUP_NONE,
    SETUP_EARLIER_VERSION,   // the accepted version in C:\GAME
    SETUP_CHANGED_EARLIER,   // the same with DATA.BIN changed, so no version matches
    SETUP_EARLIER_MANUAL,    // an earlier MANUAL.TXT alone
    SETUP_FILE_IN_WAY,       // a file named GAME
    SETUP_DIR_IN_WAY,        // a directory where GAME\DATA.BIN goes
    SETUP_ROCKFALL,          // C:\ROCKFALL, which a name cut to eight letters enters
    SETUP_EMPTY_GAME,        // an empty C:\GAME
    SETUP_ACCEPTED_1100,     // the 1,100 files an update accepts, in C:\GAME
    SETUP_ACCEPTED_2977,     // the 2,977 files of the largest version table, in C:\GAME
    SETUP_EARLIER_BLOCKED,   // the accepted version, and a directory where GAME\CHUNK.DAT goes
    SETUP_READ_ONLY_MANUAL,  // an earlier MANUAL.TXT without write permission: DOS's read-only
    SETUP_LEFTOVERS,         // a directory under the first temporary name, an older run's
                             // DOSINST.$$$ file
};

// The fault the host run is given to meet what the DOS drive did.
enum HostFault {
    FAULT_NONE,
    FAULT_SHORT_WRITE,    // writes come back short after the bytes the DOS run wrote
    FAULT_FIRST_CREATE,   // the first file creation fails
};

enum ExtraCheck {
    EXTRA_NONE,
    EXTRA_CONFIG,          // CONFIG.EXE ran in the target on DOS, and the host said how to run it
    EXTRA_PARAMETER,       // the one-line complaint, status 1, no screen
    EXTRA_FREE_ASKED,      // the DOS run asked for the free space
    EXTRA_MISSING_DRIVE,   // the last screen refuses E:\GAME
    EXTRA_EARLIER_KEPT,    // the earlier MANUAL.TXT stayed on both drives
    EXTRA_IN_WAY_KEPT,     // the file named GAME stayed
    // DOS alone (the host has no drive B:): MANUAL.TXT failed, the bell rang once, and DOS's
    // critical-error prompt never came over the dialog
    EXTRA_CRITICAL_ERROR_FAILS,
    EXTRA_SEGMENT_FAULT,   // FAULTREP.COM reported the fault, and the installer never ended
    EXTRA_RUN_AGAIN,       // the earlier version stayed whole; without the directory in the
                           // way the same update, run again, finds it and installs
};

const unsigned ON_DOSBOX = 1u << RUNNER_DOSBOX;
const unsigned ON_FREEDOS = 1u << RUNNER_FREEDOS;
const unsigned ON_JEMMEX = 1u << RUNNER_FREEDOS_JEMMEX;
const unsigned EVERYWHERE = ON_DOSBOX | ON_FREEDOS | ON_JEMMEX;
// FreeDOS refuses names with an empty base (".PAR", ".HID") that the DOS name rule of both
// builds makes and DOSBox creates: these rows hold on DOSBox alone until the rule refuses them.
const unsigned NAME_RULE_ROWS = ON_DOSBOX;

struct DosCase {
    const char* name;
    const char* package;
    const char* keys;   // nullptr: the installer as dosinst-pack wrote it, run with a parameter
    DriveSetup setup;
    DriveKind drive;
    HostFault fault;
    int dosStatus;
    int hostStatus;
    const char* target;        // the target directory, relative to C:\ ...
    const char* exactFiles;    // ... the package files that must be there, exact and dated
    const char* targetHolds;   // what it holds and nothing else; nullptr: not checked
    const char* absent;
    const char* failedFile;
    const char* failedReason;
    const char* configTail;
    ExtraCheck extra;
    unsigned runners;
    // The installer as dosinst-pack wrote it (BIOS keyboard, speaker, delays), with these keys
    // typed by KEYTYPE.COM; keys are then the host run's alone, and there are no screens.
    const char* typed = nullptr;
    // The negative control: the test build whose large buffers are reached past 64 KB in a
    // segment, and whether the machine must stop it with a segment limit fault (no host run).
    bool past64k = false;
    bool faults = false;
};

const char* const ALL_FILES =
    "MANUAL.TXT DATA.BIN CHUNK.DAT PROGRAM.BIN CODES.BIN ONE.TXT PART1.TXT PART2.TXT PART3.TXT "
    "PART4.TXT PART5.TXT PART6.TXT PART7.TXT PART8.TXT CONFIG.EXE";
const char* const ALL_FILES_AND_LEFTOVER =
    "MANUAL.TXT DATA.BIN CHUNK.DAT PROGRAM.BIN CODES.BIN ONE.TXT PART1.TXT PART2.TXT PART3.TXT "
    "PART4.TXT PART5.TXT PART6.TXT PART7.TXT PART8.TXT CONFIG.EXE DOSI0000.$$$";

// End, then Backspace (code 8) enough times for the longest text: the DOS build reads at most
// 2,048 bytes of keys.
#define CLEAR "end 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 8 " \
              "8 8 8 8 8 8 8 8 8 8 "
// A name the directory prompt refuses: "nodir", Enter, and the field is cleared.
#define REFUSED(name) name " enter enter " CLEAR

const DosCase CASES[] = {
    // Into a directory edited with the editor's keys (End, Backspace, Home, Right, insertion in
    // the middle, Left, Del), the missing levels created; Esc on the configuration prompt.
    {"full", "FULL",
     "enter end backspace backspace backspace backspace 'tool home right right right 'apps\\ 'x "
     "left del enter enter esc",
     SETUP_NONE, DRIVE_FOLDER, FAULT_NONE, 0, 0, "APPS/TOOL", ALL_FILES, ALL_FILES, "", nullptr,
     nullptr, nullptr, EXTRA_NONE, EVERYWHERE},
    // The names the two builds make of the target path's levels and of the archive's file
    // names, and the names both refuse. (The editor takes no blank and types letters in upper
    // case; blanks and lower case come from the archive.)
    {"names of files", "NAMES",
     "enter " CLEAR REFUSED("'C:\\A.B.C") REFUSED("'C:\\NEW\\A,B") REFUSED("'C:\\A|B")
         REFUSED("'C:\\X..Y") REFUSED("'C:\\NEW\\A.B.") "'C:\\ROCKFALLGAME\\LONGEXTENSION.TEXT\\NAME. "
         "enter enter esc",
     SETUP_ROCKFALL, DRIVE_FOLDER, FAULT_NONE, 0, 0, "", "", nullptr, "", nullptr, nullptr,
     nullptr, EXTRA_NONE, NAME_RULE_ROWS},
    {"names with dots", "FULL",
     "enter " CLEAR REFUSED("'C:\\NEW\\NAME..") "'C:\\.HIDDEN\\ABCDEFGHI.\\...\\T~1\\ROCKFALLOTHER "
     "enter enter esc",
     SETUP_ROCKFALL, DRIVE_FOLDER, FAULT_NONE, 0, 0, "", "", nullptr, "", nullptr, nullptr,
     nullptr, EXTRA_NONE, NAME_RULE_ROWS},
    // Without the checksum block the package installs as it always did.
    {"without the checksum block", "NOSUMS", "enter enter enter esc", SETUP_NONE, DRIVE_FOLDER,
     FAULT_NONE, 0, 0, "GAME", ALL_FILES, ALL_FILES, "", nullptr, nullptr, nullptr, EXTRA_NONE,
     EVERYWHERE},
    // The wording of the package on both consoles: the welcome screen and the prompt, then Esc.
    {"messages", "MESSAGES", "enter esc", SETUP_NONE, DRIVE_FOLDER, FAULT_NONE, 0, 0, "", "",
     nullptr, "GAME", nullptr, nullptr, nullptr, EXTRA_NONE, EVERYWHERE},
    // A drive of about 1 MB and a package that says it needs 5,000 KB: "nospace", Enter installs
    // anyway.
    {"no space", "NOSPACE", "enter enter enter enter esc", SETUP_NONE, DRIVE_SMALL, FAULT_NONE, 0,
     0, "GAME", ALL_FILES, ALL_FILES, "", nullptr, nullptr, nullptr, EXTRA_FREE_ASKED, EVERYWHERE},
    // Enter on the configuration prompt starts CONFIG.EXE with an empty tail, S with " -s"; on
    // DOS the installer ends with its status (7), the host says how to run the DOS program.
    {"config plain", "FULL", "enter enter enter enter", SETUP_NONE, DRIVE_FOLDER, FAULT_NONE, 7, 0,
     "GAME", ALL_FILES, nullptr, "", nullptr, nullptr, "[empty]", EXTRA_CONFIG, EVERYWHERE},
    {"config switch", "FULL", "enter enter enter 's", SETUP_NONE, DRIVE_FOLDER, FAULT_NONE, 7, 0,
     "GAME", ALL_FILES, nullptr, "", nullptr, nullptr, " -s", EXTRA_CONFIG, EVERYWHERE},
    // The earlier version in C:\GAME gives "rev" and the files are replaced; a changed earlier
    // file gives "norev", Enter returns to the directory prompt, Esc ends with nothing copied.
    {"update of the earlier version", "UPDATE", "enter enter enter enter esc",
     SETUP_EARLIER_VERSION, DRIVE_FOLDER, FAULT_NONE, 0, 0, "GAME", ALL_FILES, ALL_FILES, "",
     nullptr, nullptr, nullptr, EXTRA_NONE, EVERYWHERE},
    {"update without an earlier version", "UPDATE", "enter enter enter esc",
     SETUP_CHANGED_EARLIER, DRIVE_FOLDER, FAULT_NONE, 0, 0, "GAME", "", "DATA.BIN MANUAL.TXT",
     "GAME/CONFIG.EXE", nullptr, nullptr, nullptr, EXTRA_EARLIER_KEPT, EVERYWHERE},
    // An update that fails leaves its earlier version as it was, MANUAL.TXT and DATA.BIN
    // having been "[ok]" before CHUNK.DAT failed, and can be run again.
    {"update run again after a failure", "UPDATE", "enter enter enter enter 'x enter",
     SETUP_EARLIER_BLOCKED, DRIVE_FOLDER, FAULT_NONE, 2, 2, "GAME", "",
     "CHUNK.DAT DATA.BIN MANUAL.TXT", "", "CHUNK.DAT", "cannot be created", nullptr,
     EXTRA_RUN_AGAIN, EVERYWHERE},
    // A file replaces its earlier version only when it is complete: MANUAL.TXT's data breaks
    // off inside, so the earlier MANUAL.TXT stays, and no temporary file is left.
    {"broken data keeps the earlier file", "BROKEN", "enter enter enter enter",
     SETUP_EARLIER_MANUAL, DRIVE_FOLDER, FAULT_NONE, 2, 2, "GAME", "", "MANUAL.TXT",
     "GAME/DATA.BIN", nullptr, nullptr, nullptr, EXTRA_EARLIER_KEPT, EVERYWHERE},
    // A read-only file is not replaced: FreeDOS reports the attribute as DOS does (DOSBox's
    // folder drives have none), and the host refuses a file without write permission the same
    // way.
    {"read-only file is refused", "FULL", "enter enter enter 'x enter", SETUP_READ_ONLY_MANUAL,
     DRIVE_FOLDER, FAULT_NONE, 2, 2, "GAME", "", "MANUAL.TXT", "GAME/DATA.BIN", "MANUAL.TXT",
     "cannot be created", nullptr, EXTRA_EARLIER_KEPT, ON_FREEDOS},
    // One flipped bit fails exactly that file: its bytes do not match the checksum block, or a
    // damaged block vouches for none, and the earlier MANUAL.TXT stays.
    {"flipped bit in the first byte of compressed data", "FLIPFIRST", "enter enter enter enter",
     SETUP_EARLIER_MANUAL, DRIVE_FOLDER, FAULT_NONE, 2, 2, "GAME", "", "MANUAL.TXT",
     "GAME/DATA.BIN", "MANUAL.TXT", "the installer is damaged", nullptr, EXTRA_EARLIER_KEPT,
     EVERYWHERE},
    {"flipped bit in a middle byte of compressed data", "FLIPMIDDLE", "enter enter enter enter",
     SETUP_EARLIER_MANUAL, DRIVE_FOLDER, FAULT_NONE, 2, 2, "GAME", "", "MANUAL.TXT",
     "GAME/DATA.BIN", "MANUAL.TXT", "the installer is damaged", nullptr, EXTRA_EARLIER_KEPT,
     EVERYWHERE},
    {"flipped bit in the last byte of compressed data", "FLIPLAST", "enter enter enter enter",
     SETUP_EARLIER_MANUAL, DRIVE_FOLDER, FAULT_NONE, 2, 2, "GAME", "", "MANUAL.TXT",
     "GAME/DATA.BIN", "MANUAL.TXT", "the installer is damaged", nullptr, EXTRA_EARLIER_KEPT,
     EVERYWHERE},
    {"flipped bit in stored data", "FLIPSTORED", "enter enter enter enter", SETUP_NONE,
     DRIVE_FOLDER, FAULT_NONE, 2, 2, "GAME", "MANUAL.TXT", "MANUAL.TXT", "GAME/DATA.BIN",
     "DATA.BIN", "the installer is damaged", nullptr, EXTRA_NONE, EVERYWHERE},
    {"flipped bit in the checksum block", "FLIPBLOCK", "enter enter enter enter",
     SETUP_EARLIER_MANUAL, DRIVE_FOLDER, FAULT_NONE, 2, 2, "GAME", "", "MANUAL.TXT",
     "GAME/DATA.BIN", "MANUAL.TXT", "the installer is damaged", nullptr, EXTRA_EARLIER_KEPT,
     EVERYWHERE},
    // What stands under a temporary name never blocks a run: the first name is passed over, and
    // a DOSINST.$$$ that is no journal goes once the directory is accepted.
    {"leftovers under temporary names", "FULL", "enter enter enter esc", SETUP_LEFTOVERS,
     DRIVE_FOLDER, FAULT_NONE, 0, 0, "GAME", ALL_FILES, ALL_FILES_AND_LEFTOVER, "", nullptr,
     nullptr, nullptr, EXTRA_NONE, EVERYWHERE},
    // Esc typed while the first file is copied stops the copying after it.
    {"escape while copying", "FULL", "enter enter enter +esc", SETUP_NONE, DRIVE_FOLDER,
     FAULT_NONE, 0, 0, "GAME", "MANUAL.TXT", "MANUAL.TXT", "GAME/DATA.BIN", nullptr, nullptr,
     nullptr, EXTRA_NONE, EVERYWHERE},
    // A file where the target directory should be: "nodir", Enter back to the prompt, Esc.
    {"file in the way", "FULL", "enter enter enter esc", SETUP_FILE_IN_WAY, DRIVE_FOLDER,
     FAULT_NONE, 0, 0, "", "", nullptr, "", nullptr, nullptr, nullptr, EXTRA_IN_WAY_KEPT,
     EVERYWHERE},
    // Any parameter: the one-line complaint on standard output, status 1, no screen, with the
    // program's own DOS build.
    {"parameter", "FULL", nullptr, SETUP_NONE, DRIVE_FOLDER, FAULT_NONE, 1, 1, "", "", nullptr,
     "", nullptr, nullptr, nullptr, EXTRA_PARAMETER, EVERYWHERE},
    // A directory where the second file should be created: MANUAL.TXT is written, DATA.BIN
    // fails, nothing after it is created.
    {"cannot create", "FULL", "enter enter enter 'x enter", SETUP_DIR_IN_WAY, DRIVE_FOLDER,
     FAULT_NONE, 2, 2, "GAME", "MANUAL.TXT", "DATA.BIN MANUAL.TXT", "GAME/CHUNK.DAT", "DATA.BIN",
     "cannot be created", nullptr, EXTRA_NONE, EVERYWHERE},
    // A full disk with room for MANUAL.TXT and part of DATA.BIN: DOS writes what fits; the host
    // takes as many bytes as the complete files left on the drive hold.
    {"disk full", "FULL", "enter enter enter enter 'x enter", SETUP_NONE, DRIVE_FULL,
     FAULT_SHORT_WRITE, 2, 2, "GAME", "MANUAL.TXT", "MANUAL.TXT", "GAME/CHUNK.DAT", "DATA.BIN",
     "cannot be written completely (disk full?)", nullptr, EXTRA_NONE, EVERYWHERE},
    // A drive that refuses writes (DOSBox's CD-ROM drive): creating the first file fails, as on
    // a write-protected disk once the critical-error handler has answered "fail".
    {"write protected", "FULL", "enter enter enter enter 'x enter", SETUP_EMPTY_GAME,
     DRIVE_READ_ONLY, FAULT_FIRST_CREATE, 2, 2, "GAME", "", "", "", "MANUAL.TXT",
     "cannot be created", nullptr, EXTRA_NONE, ON_DOSBOX},
    // The real build: Enter on the welcome screen, the directory prompt, the last confirmation,
    // and the configuration prompt, whose CONFIG.EXE starts from the target.
    {"real build starts the configuration", "FULL", "enter enter enter enter", SETUP_NONE,
     DRIVE_FOLDER, FAULT_NONE, 7, 0, "GAME", ALL_FILES, nullptr, "", nullptr, nullptr, "[empty]",
     EXTRA_CONFIG, EVERYWHERE, "EEEE"},
    // The largest archive the format allows: its 32,767 bytes of wording shown to the end, its
    // 2,978 version records checked against the files in C:\GAME ("rev"), its files installed.
    {"largest archive", "LARGEST", "enter enter enter enter esc", SETUP_ACCEPTED_2977,
     DRIVE_FOLDER, FAULT_NONE, 0, 0, "GAME", ALL_FILES, nullptr, "", nullptr, nullptr, nullptr,
     EXTRA_NONE, EVERYWHERE},
    // An update that accepts 1,100 files finds them ("rev") and installs.
    {"update against 1100 files", "UPDATE1100", "enter enter enter enter esc",
     SETUP_ACCEPTED_1100, DRIVE_FOLDER, FAULT_NONE, 0, 0, "GAME", ALL_FILES, nullptr, "", nullptr,
     nullptr, nullptr, EXTRA_NONE, EVERYWHERE},
    // A write-protected floppy: DOS calls the critical-error handler, which answers "fail", so
    // the first creation fails as on the read-only drive above and nothing of DOS's shows.
    {"write protected floppy", "FULL",
     "enter end backspace backspace backspace backspace backspace backspace backspace 'B:\\GAME "
     "enter enter enter 'x enter",
     SETUP_EMPTY_GAME, DRIVE_WRITE_PROTECTED_FLOPPY, FAULT_NONE, 2, 0, "GAME", "", "", "", nullptr,
     nullptr, nullptr, EXTRA_CRITICAL_ERROR_FAILS, ON_FREEDOS | ON_JEMMEX},
    // The negative control: the test build that reaches its large buffers past 64 KB in a
    // segment installs as the host does where segment limits are not enforced, and faults where
    // they are, so the rows above would catch an offset past 64 KB. (Under JEMMEX the fault goes
    // to the memory manager, not to int 0Dh, and the machine stops without a word: Bochs' log
    // says "read beyond limit", but the run would end only on the guard.)
    {"buffer past 64 KB runs without segment limits", "FULL", "enter enter enter esc",
     SETUP_NONE, DRIVE_FOLDER, FAULT_NONE, 0, 0, "GAME", ALL_FILES, ALL_FILES, "", nullptr,
     nullptr, nullptr, EXTRA_NONE, ON_DOSBOX, nullptr, true},
    {"buffer past 64 KB faults on segment limits", "FULL", "enter enter enter esc", SETUP_NONE,
     DRIVE_FOLDER, FAULT_NONE, -1, 0, "", "", nullptr, "", nullptr, nullptr, nullptr,
     EXTRA_SEGMENT_FAULT, ON_FREEDOS, nullptr, true, true},
    // A target on a drive that does not exist: "nodir" on both, no DOS message over the dialog.
    {"missing drive", "FULL",
     "enter end backspace backspace backspace backspace backspace backspace backspace 'E:\\GAME "
     "enter esc",
     SETUP_NONE, DRIVE_FOLDER, FAULT_NONE, 0, 0, "", "", nullptr, "", nullptr, nullptr, nullptr,
     EXTRA_MISSING_DRIVE, EVERYWHERE},
};

struct Row {
    const DosCase* c;
    DosRunner runner;
    std::string name;
};

// The sanitizer build runs the same DOS program as the release build; the large updates on
// Bochs, minutes of emulated DOS lookups each, are left to the release build.
bool leftToRelease(const DosCase& c, DosRunner runner) {
#ifdef DOS_CASES_SANITIZED
    std::string package = c.package;
    return runner != RUNNER_DOSBOX && (package == "LARGEST" || package == "UPDATE1100");
#else
    (void)c;
    (void)runner;
    return false;
#endif
}

std::vector<Row> rows() {
    std::vector<Row> all;
    for (const DosRunner runner : {RUNNER_DOSBOX, RUNNER_FREEDOS, RUNNER_FREEDOS_JEMMEX}) {
        for (const DosCase& c : CASES) {
            if ((c.runners & (1u << runner)) != 0 && !leftToRelease(c, runner)) {
                all.push_back({&c, runner, caseTestName((std::string(c.name) + " on " +
                                                         runnerName(runner)).c_str())});
            }
        }
    }
    return all;
}

void prepareDrive(DriveSetup setup, const std::string& c) {
    std::filesystem::create_directories(c);
    switch (setup) {
    case SETUP_NONE:
        break;
    case SETUP_EARLIER_VERSION:
    case SETUP_CHANGED_EARLIER:
    case SETUP_EARLIER_BLOCKED:
        writeHostBytes(c + "/GAME/MANUAL.TXT", readHostBytes(earlierSource("MANUAL.TXT")));
        writeHostBytes(c + "/GAME/DATA.BIN", readHostBytes(earlierSource("DATA.BIN")));
        if (setup == SETUP_CHANGED_EARLIER) {
            std::string changed = readHostFile(c + "/GAME/DATA.BIN") + "changed";
            writeHostFile(c + "/GAME/DATA.BIN", changed);
        }
        if (setup == SETUP_EARLIER_BLOCKED) {
            std::filesystem::create_directories(c + "/GAME/CHUNK.DAT");
        }
        break;
    case SETUP_EARLIER_MANUAL:
    case SETUP_READ_ONLY_MANUAL:
        writeHostBytes(c + "/GAME/MANUAL.TXT", readHostBytes(earlierSource("MANUAL.TXT")));
        if (setup == SETUP_READ_ONLY_MANUAL) {
            chmod((c + "/GAME/MANUAL.TXT").c_str(), 0444);
        }
        break;
    case SETUP_FILE_IN_WAY:
        writeHostFile(c + "/GAME", "in the way");
        break;
    case SETUP_DIR_IN_WAY:
        std::filesystem::create_directories(c + "/GAME/DATA.BIN");
        break;
    case SETUP_ROCKFALL:
        std::filesystem::create_directories(c + "/ROCKFALL");
        break;
    case SETUP_EMPTY_GAME:
        std::filesystem::create_directories(c + "/GAME");
        break;
    case SETUP_ACCEPTED_1100:
    case SETUP_ACCEPTED_2977:
        std::filesystem::copy(acceptedFolder(setup == SETUP_ACCEPTED_1100 ? 1100 : 2977),
                              c + "/GAME", std::filesystem::copy_options::recursive);
        break;
    case SETUP_LEFTOVERS:
        std::filesystem::create_directories(c + "/GAME/DOSI0000.$$$");
        writeHostFile(c + "/GAME/DOSINST.$$$", "left by an older run");
        break;
    }
}

// The batch the machine runs on D:. The status is told by jumps from the highest level down, as
// DOSBox applies a redirection even where the IF before it is false.
std::string runBatch(const std::string& before, const char* arguments) {
    std::string batch = "@ECHO OFF\r\n" + before + "INSTALL.EXE" + arguments + "\r\n";
    for (int level = 9; level >= 1; --level) {
        batch += "IF ERRORLEVEL " + std::to_string(level) + " GOTO L" + std::to_string(level) +
                 "\r\n";
    }
    for (int level = 0; level <= 9; ++level) {
        batch += ":L" + std::to_string(level) + "\r\nECHO " + std::to_string(level) +
                 "> D:\\RC.TXT\r\nGOTO END\r\n";
    }
    return batch + ":END\r\n";
}

int statusIn(const std::string& path) {
    std::string text = readHostFile(path);
    return text.empty() || text[0] < '0' || text[0] > '9' ? -1 : text[0] - '0';
}

uint64_t bytesBelow(const std::string& dir) {
    uint64_t total = 0;
    for (const std::string& name : listHostDir(dir)) {
        total += readHostBytes(dir + "/" + name).size();
    }
    return total;
}

// DOSBox reports this free space for a mounted folder; the host run is given what the DOS run
// was told, or this.
const char* const DOSBOX_DISK_FREE = "4031 127 512";

int runHost(const std::string& setup, const std::string& c, const std::string& keys,
            const std::string& screens, const std::string& free, const std::string& out,
            const std::vector<std::string>& env) {
    std::vector<std::string> argv = {hostBinDir() + "/dosinst-screen-runner", setup, c, keys,
                                     screens};
    for (const std::string& word : splitWords(free.c_str())) {
        argv.push_back(word);
    }
    return runProgram(argv, out, env, {"DISPLAY", "WAYLAND_DISPLAY"});
}

class DosCases : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
        std::string missing = runnerMissing(GetParam().runner);
        if (!missing.empty()) {
            GTEST_SKIP() << missing;
        }
        work = makeTempDir("dos-case");
        ASSERT_FALSE(work.empty());
    }
    void TearDown() override {
        if (work.empty()) {
            return;
        }
        if (HasFailure() || getenv("DOSINST_DOS_KEEP") != nullptr) {
            printf("the run's folder is kept: %s\n", work.c_str());
        } else {
            removeTree(work);
        }
    }
    std::string work;
};

void checkExtra(const DosCase& c, const CaseRuns& runs, DosRunner runner, const std::string& work,
                Failures* failures);

TEST_P(DosCases, RunsAsOnTheHost) {
    const DosCase& c = *GetParam().c;
    DosRunner runner = GetParam().runner;
    std::string failure;
    std::string package = packageInstaller(c.package, &failure);
    ASSERT_EQ(failure, "");
    CaseRuns runs;
    runs.dosC = work + "/dos-c";
    runs.dosD = work + "/dos-d";
    runs.hostC = work + "/host-c";
    runs.hostScreens = work + "/screens.host";
    runs.hostOut = work + "/host.out";
    runs.realDates = runner != RUNNER_DOSBOX;
    runs.traced = c.typed == nullptr;
    prepareDrive(c.setup, runs.dosC);
    prepareDrive(c.setup, runs.hostC);
    std::filesystem::create_directories(runs.dosD);
    std::string setup = work + "/setup";
    writeHostBytes(setup, readHostBytes(hostBinDir() + "/dosinst"));
    std::vector<uint8_t> archive = readHostBytes(package);
    std::vector<uint8_t> whole = readHostBytes(setup);
    whole.insert(whole.end(), archive.begin(), archive.end());
    writeHostBytes(setup, whole);
    chmod(setup.c_str(), 0755);
    std::string keys = work + "/keys";
    if (c.typed != nullptr) {
        writeHostBytes(runs.dosD + "/INSTALL.EXE", archive);
        writeHostBytes(runs.dosD + "/KEYTYPE.COM", readHostBytes(dosBuildDir() + "/KEYTYPE.COM"));
        writeHostFile(keys, std::string(c.keys) + "\n");
        writeHostFile(runs.dosD + "/RUN.BAT",
                      runBatch("D:\\KEYTYPE.COM " + std::string(c.typed) + "\r\n", ""));
    } else if (c.keys != nullptr) {
        std::string module = c.past64k ? "/dosinst16-test-past64k.bin" : "/dosinst16-test.bin";
        ASSERT_EQ(runProgram({hostBinDir() + "/dosinst-module-swap", package,
                              dosBuildDir() + module, runs.dosD + "/INSTALL.EXE"},
                             work + "/swap.log"),
                  0)
            << readHostFile(work + "/swap.log");
        writeHostFile(keys, std::string(c.keys) + "\n");
        writeHostFile(runs.dosD + "/KEYS.TXT", std::string(c.keys) + "\n");
        std::string before;
        if (c.faults) {
            writeHostBytes(runs.dosD + "/FAULTREP.COM",
                           readHostBytes(dosBuildDir() + "/FAULTREP.COM"));
            before = "D:\\FAULTREP.COM\r\n";
        }
        writeHostFile(runs.dosD + "/RUN.BAT", runBatch(before, ""));
    } else {
        writeHostBytes(runs.dosD + "/INSTALL.EXE", archive);
        writeHostFile(runs.dosD + "/RUN.BAT", runBatch("", " /X > D:\\OUT.TXT"));
    }
    DosMachine machine = {runner, work + "/machine", runs.dosC, runs.dosD, c.drive};
    std::string ended = runDosMachine(machine);
    ASSERT_EQ(ended, "");
    runs.dosStatus = statusIn(runs.dosD + "/RC.TXT");
    Failures failures;
    runs.machineOutput = readHostFile(machine.work + "/bochs.out");
    if (c.keys != nullptr && c.drive != DRIVE_WRITE_PROTECTED_FLOPPY && !c.faults) {
        std::vector<std::string> env;
        if (c.fault == FAULT_SHORT_WRITE) {
            env.push_back("DOSINST_RUNNER_SHORT_WRITE_AFTER=" +
                          std::to_string(bytesBelow(runs.dosC + "/" + c.target)));
        } else if (c.fault == FAULT_FIRST_CREATE) {
            env.push_back("DOSINST_RUNNER_FAIL_CREATE=1");
        }
        std::string free = traceFreeSpace(runs.dosD + "/TRACE.TXT");
        runs.hostStatus = runHost(setup, runs.hostC, keys, runs.hostScreens,
                                  free.empty() ? DOSBOX_DISK_FREE : free, runs.hostOut, env);
        EXPECT_EQ(runs.hostStatus, c.hostStatus) << readHostFile(runs.hostOut);
        if (c.typed == nullptr) {
            checkScreens(runs, &failures);
        }
        checkFiles(runs, c.target, splitWords(c.exactFiles), &failures);
        if (c.targetHolds != nullptr) {
            checkTargetHolds(runs, c.target, splitWords(c.targetHolds), &failures);
        }
        checkAbsent(runs, splitWords(c.absent), &failures);
        // The full drive's filler and what the CONFIG.EXE stand-in wrote are the DOS drive's
        // alone.
        checkTrees(runs, {"FILLER.BIN", "GAME/TAIL.TXT"}, &failures);
        if (c.failedFile != nullptr) {
            checkFailedFile(runs, c.failedFile, c.failedReason, &failures);
        }
    }
    EXPECT_EQ(runs.dosStatus, c.dosStatus);
    checkExtra(c, runs, runner, work, &failures);
    for (const std::string& line : failures) {
        ADD_FAILURE() << line;
    }
}

void checkConfig(const DosCase& c, const CaseRuns& runs, DosRunner runner, const std::string& work,
                 Failures* failures) {
    std::string tail = readHostFile(runs.dosC + "/GAME/TAIL.TXT");
    if (tail != c.configTail) {
        failures->push_back("CONFIG.EXE got the tail '" + tail + "', expected '" + c.configTail +
                            "'");
    }
    std::string run = std::string(c.configTail) == "[empty]"
                          ? "CONFIG.EXE"
                          : "'CONFIG.EXE" + std::string(c.configTail) + "'";
    std::string line = "dosinst: CONFIG.EXE is a DOS program; run it with: dosbox -c 'MOUNT C \"" +
                       runs.hostC + "\"' -c C: -c 'CD \\GAME' -c " + run + " -c EXIT";
    if (readHostFile(runs.hostOut).find(line + "\n") == std::string::npos) {
        failures->push_back("the host did not say: " + line);
    }
    if (hostExists(runs.hostC + "/GAME/TAIL.TXT")) {
        failures->push_back("the host ran CONFIG.EXE without a display");
    }
    // With a display the host hands over to DOSBox, which runs CONFIG.EXE in the target
    // directory; that does not depend on the DOS machine, so DOSBox's row alone tries it.
    if (runner != RUNNER_DOSBOX || testDisplay().empty()) {
        return;
    }
    std::string shown = work + "/shown";
    std::filesystem::create_directories(shown);
    int status = runProgram({hostBinDir() + "/dosinst-screen-runner", work + "/setup", shown,
                             work + "/keys", work + "/screens.shown", "4031", "127", "512"},
                            work + "/shown.out",
                            {"DISPLAY=" + testDisplay(), "HOME=" + work, "SDL_AUDIODRIVER=dummy"},
                            {"WAYLAND_DISPLAY"});
    if (status != 0) {
        failures->push_back("the host run that started DOSBox ended with " + std::to_string(status));
    }
    tail = readHostFile(shown + "/GAME/TAIL.TXT");
    if (tail != c.configTail) {
        failures->push_back("CONFIG.EXE in DOSBox from the host got the tail '" + tail + "'");
    }
}

// The update of the case once more on both drives, without the directory in the way: it must
// find the earlier version the failed run left, and install every file.
void checkRunAgain(const DosCase& c, const CaseRuns& first, DosRunner runner,
                   const std::string& work, Failures* failures) {
    for (const std::string& drive : {first.dosC, first.hostC}) {
        for (const char* name : {"MANUAL.TXT", "DATA.BIN"}) {
            if (readHostBytes(drive + "/GAME/" + name) != readHostBytes(earlierSource(name))) {
                failures->push_back(drive + ": the failed update changed the earlier " + name);
            }
        }
        std::filesystem::remove(drive + "/GAME/CHUNK.DAT");
    }
    CaseRuns runs = first;
    const char* keys = "enter enter enter enter esc\n";
    writeHostFile(work + "/keys", keys);
    writeHostFile(runs.dosD + "/KEYS.TXT", keys);
    DosMachine machine = {runner, work + "/machine-again", runs.dosC, runs.dosD, c.drive};
    std::string ended = runDosMachine(machine);
    if (!ended.empty()) {
        failures->push_back("the second run: " + ended);
        return;
    }
    runs.dosStatus = statusIn(runs.dosD + "/RC.TXT");
    std::string free = traceFreeSpace(runs.dosD + "/TRACE.TXT");
    runs.hostStatus = runHost(work + "/setup", runs.hostC, work + "/keys", runs.hostScreens,
                              free.empty() ? DOSBOX_DISK_FREE : free, runs.hostOut, {});
    if (runs.dosStatus != 0 || runs.hostStatus != 0) {
        failures->push_back("the second run ended with " + std::to_string(runs.dosStatus) +
                            " on DOS, " + std::to_string(runs.hostStatus) + " on the host");
    }
    checkScreens(runs, failures);
    checkFiles(runs, "GAME", splitWords(ALL_FILES), failures);
    checkTargetHolds(runs, "GAME", splitWords(ALL_FILES), failures);
}

void checkExtra(const DosCase& c, const CaseRuns& runs, DosRunner runner, const std::string& work,
                Failures* failures) {
    std::string screens = runs.dosD + "/SCREENS.BIN";
    size_t last = screenCount(screens) - 1;
    switch (c.extra) {
    case EXTRA_NONE:
        break;
    case EXTRA_CONFIG:
        checkConfig(c, runs, runner, work, failures);
        break;
    case EXTRA_PARAMETER:
        if (readHostFile(runs.dosD + "/OUT.TXT") !=
            "This install program does not need any parameters.\r\n") {
            failures->push_back("unexpected output: " + readHostFile(runs.dosD + "/OUT.TXT"));
        }
        if (hostExists(screens)) {
            failures->push_back("the installer wrote screens");
        }
        break;
    case EXTRA_FREE_ASKED:
        if (traceFreeSpace(runs.dosD + "/TRACE.TXT").empty()) {
            failures->push_back("the DOS run did not ask for the free space");
        }
        break;
    case EXTRA_MISSING_DRIVE:
        if (screenCount(screens) < 2 ||
            screenText(screens, last - 1).find("E:\\GAME") == std::string::npos ||
            screenText(screens, last).find("cannot be used") == std::string::npos) {
            failures->push_back("the last screens are not E:\\GAME's prompt and its refusal");
        }
        break;
    case EXTRA_EARLIER_KEPT:
        for (const std::string& c : {runs.dosC, runs.hostC}) {
            if (readHostBytes(c + "/GAME/MANUAL.TXT") != readHostBytes(earlierSource("MANUAL.TXT"))) {
                failures->push_back(c + ": the earlier MANUAL.TXT did not stay");
            }
        }
        break;
    case EXTRA_CRITICAL_ERROR_FAILS:
        if (screenCount(screens) < 2 ||
            screenText(screens, last).find("MANUAL.TXT [failed]") == std::string::npos) {
            failures->push_back("the last screen does not show MANUAL.TXT [failed]");
        }
        for (size_t screen = 0; screen + 1 < screenCount(screens); ++screen) {
            if (screenText(screens, screen).find("Retry") != std::string::npos) {
                failures->push_back("DOS's critical-error prompt is on screen " +
                                    std::to_string(screen));
            }
        }
        if (!listHostDir(runs.dosC + "/GAME").empty()) {
            failures->push_back("something was written to the write-protected floppy");
        }
        break;
    case EXTRA_SEGMENT_FAULT:
        if (runs.machineOutput.find("segment limit fault") == std::string::npos) {
            failures->push_back("no segment limit fault was reported");
        }
        break;
    case EXTRA_IN_WAY_KEPT:
        if (readHostFile(runs.dosC + "/GAME") != "in the way") {
            failures->push_back("DOS changed the file in the way");
        }
        break;
    case EXTRA_RUN_AGAIN:
        checkRunAgain(c, runs, runner, work, failures);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DosCases, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return info.param.name;
                         });

}  // namespace
