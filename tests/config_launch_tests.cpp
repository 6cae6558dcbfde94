// Handing over to the package's configuration program, and ending the process: each runs in a
// forked child, since a successful hand-over replaces the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_services.h"
#include "platform/host/host_dos.h"
#include "temp_drive.h"

namespace {

// What the child's exit status means when the hand-over came back.
const int EXEC_RETURNED = 97;

// A configuration program that records how it was started: its arguments, its working directory
// and one variable of its environment.
const char RECORDER[] =
    "#!/bin/sh\n"
    "{\n"
    "  echo \"count=$#\"\n"
    "  for argument in \"$@\"; do echo \"argument=$argument\"; done\n"
    "  echo \"directory=$(pwd -P)\"\n"
    "  echo \"probe=$DOSINST_PROBE\"\n"
    "} > \"$DOSINST_RECORD\"\n";

// Runs body in a child process and returns its exit status (-1 when it did not exit normally).
int inChild(const std::function<void()>& body) {
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        body();
        _exit(EXEC_RETURNED);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

void writeProgram(const std::string& path, const std::string& content, mode_t mode) {
    writeHostFile(path, content);
    chmod(path.c_str(), mode);
}

TEST(ConfigLaunch, StartsConfigFromTheCurrentDirectoryWithTheArgumentsAfterTheFirst) {
    struct Case {
        const char* name;
        const char* arguments[4];
        const char* record;
    } cases[] = {
        {"no argument", {"C:\\INSTALL.EXE", nullptr}, "count=0\n"},
        {"the switch", {"C:\\INSTALL.EXE", "-s", nullptr}, "count=1\nargument=-s\n"},
    };
    for (const Case& c : cases) {
        TempDrive drive;
        std::filesystem::create_directories(drive.path("GAMES/FOO"));
        std::string target = std::filesystem::canonical(drive.path("GAMES/FOO")).string();
        writeProgram(drive.path("GAMES/FOO/CONFIG.EXE"), RECORDER, 0755);
        std::string record = drive.base + "/record";
        int status = inChild([&] {
            setenv("DOSINST_RECORD", record.c_str(), 1);
            setenv("DOSINST_PROBE", "kept", 1);
            if (dosChangeDir("\\GAMES\\FOO") == 0) {
                (void)dosExecInPlace("CONFIG.EXE", c.arguments);
            }
        });
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_EQ(readHostFile(record),
                  std::string(c.record) + "directory=" + target + "\nprobe=kept\n")
            << c.name;
    }
}

TEST(ConfigLaunch, MatchesTheProgramNameCaseInsensitively) {
    TempDrive drive;
    writeProgram(drive.path("config.exe"), RECORDER, 0755);
    std::string record = drive.base + "/record";
    const char* arguments[] = {"INSTALL", "-s", nullptr};
    int status = inChild([&] {
        setenv("DOSINST_RECORD", record.c_str(), 1);
        (void)dosExecInPlace("CONFIG.EXE", arguments);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readHostFile(record), "count=1\nargument=-s\ndirectory=" +
                                        std::filesystem::canonical(drive.root).string() +
                                        "\nprobe=\n");
}

TEST(ConfigLaunch, ReturnsWhenTheProgramCannotStart) {
    struct Case {
        const char* name;
        std::function<void(const TempDrive&)> prepare;
    } cases[] = {
        {"missing", [](const TempDrive&) {}},
        {"not executable",
         [](const TempDrive& d) { writeProgram(d.path("CONFIG.EXE"), RECORDER, 0644); }},
        {"a directory",
         [](const TempDrive& d) { std::filesystem::create_directory(d.path("CONFIG.EXE")); }},
        {"a symbolic link",
         [](const TempDrive& d) {
             writeProgram(d.base + "/elsewhere", RECORDER, 0755);
             std::filesystem::create_symlink(d.base + "/elsewhere", d.path("CONFIG.EXE"));
         }},
        {"only on the PATH, not in the current directory",
         [](const TempDrive& d) {
             std::filesystem::create_directory(d.base + "/bin");
             writeProgram(d.base + "/bin/CONFIG.EXE", RECORDER, 0755);
             setenv("PATH", (d.base + "/bin").c_str(), 1);
         }},
    };
    for (const Case& c : cases) {
        TempDrive drive;
        std::string record = drive.base + "/record";
        const char* arguments[] = {"INSTALL", nullptr};
        int status = inChild([&] {
            setenv("DOSINST_RECORD", record.c_str(), 1);
            c.prepare(drive);
            if (dosExecInPlace("CONFIG.EXE", arguments) < 0) {
                _exit(EXEC_RETURNED);
            }
            _exit(1);
        });
        EXPECT_EQ(status, EXEC_RETURNED) << c.name;
        EXPECT_FALSE(hostExists(record)) << c.name;
    }
}

// ---- a configuration program that is a DOS program -------------------------------------------

// What DOS would run: an MZ executable, and a .COM image (no signature, binary bytes).
const char MZ_PROGRAM[] = "MZ\x90\x00\x03\x00\x00\x00\x04\x00";
const char COM_PROGRAM[] = "\xBA\x1E\x01\x31\xC9\xB4\x3C\xCD\x21";

// A stand-in emulator: writes its name and every argument on a line of their own to
// $DOSINST_RECORD, and ends with status 5.
const char EMULATOR[] =
    "#!/bin/sh\n"
    "{ echo \"name=${0##*/}\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$DOSINST_RECORD\"\n"
    "exit 5\n";

struct DosProgramRun {
    int status;
    std::string errors;   // standard error of the run
    std::string record;   // what the stand-in emulator wrote; empty when it did not run
    std::string root;     // the host path of drive C:
};

// What the stand-in emulator records for a start by the hand-over.
std::string emulatorRecord(const std::string& emulator, const std::string& root,
                           const std::string& run) {
    return "name=" + emulator + "\n-c\nMOUNT C \"" + root + "\"\n-c\nC:\n-c\nCD \\GAME\n-c\n" +
           run + "\n-c\nEXIT\n";
}

// Installs CONFIG.EXE with the content in C:\GAME of a drive whose root is named rootName (beside
// it, in bin/, the stand-in emulators named), and runs the hand-over in a child with the
// environment given (name=value, or a bare name to unset it), PATH being bin/ only.
DosProgramRun runDosProgram(const std::string& content, const std::string& rootName,
                            const std::vector<std::string>& emulators,
                            const std::vector<std::string>& environment,
                            const char* const* arguments) {
    TempDrive drive;
    std::string root = drive.base + "/" + rootName;
    std::filesystem::create_directories(root + "/GAME");
    hostDosReset(root.c_str());
    writeProgram(root + "/GAME/CONFIG.EXE", content, 0755);
    std::filesystem::create_directory(drive.base + "/bin");
    for (const std::string& emulator : emulators) {
        writeProgram(drive.base + "/bin/" + emulator, EMULATOR, 0755);
    }
    std::string record = drive.base + "/record";
    std::string errors = drive.base + "/errors";
    DosProgramRun run;
    run.root = root;
    run.status = inChild([&] {
        setenv("PATH", (drive.base + "/bin").c_str(), 1);
        setenv("DOSINST_RECORD", record.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        for (const std::string& setting : environment) {
            size_t equals = setting.find('=');
            if (equals == std::string::npos) {
                unsetenv(setting.c_str());
            } else {
                setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
            }
        }
        int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        if (dosChangeDir("\\GAME") == 0) {
            (void)dosExecInPlace("CONFIG.EXE", arguments);
        }
    });
    run.errors = readHostFile(errors);
    run.record = hostExists(record) ? readHostFile(record) : "";
    hostDosReset(drive.root.c_str());
    return run;
}

const char* const NO_SWITCH[] = {"C:\\INSTALL.EXE", nullptr};
const char* const SWITCH[] = {"C:\\INSTALL.EXE", "-s", nullptr};

TEST(ConfigLaunch, DosProgramRunsInTheEmulatorWithDriveCAndTheTargetDirectory) {
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> emulators;
        std::vector<std::string> environment;
        const char* const* arguments;
        const char* emulator;
        const char* run;
    } cases[] = {
        {"MZ, X display", MZ_PROGRAM, {"dosbox"}, {"DISPLAY=:7"}, NO_SWITCH, "dosbox",
         "CONFIG.EXE"},
        {".COM image, Wayland, the switch", COM_PROGRAM, {"dosbox"}, {"WAYLAND_DISPLAY=w-0"},
         SWITCH, "dosbox", "CONFIG.EXE -s"},
        {"dosbox first", MZ_PROGRAM, {"dosbox-staging", "dosbox", "dosbox-x"}, {"DISPLAY=:7"},
         NO_SWITCH, "dosbox", "CONFIG.EXE"},
        {"dosbox-x", MZ_PROGRAM, {"dosbox-staging", "dosbox-x"}, {"DISPLAY=:7"}, NO_SWITCH,
         "dosbox-x", "CONFIG.EXE"},
        {"dosbox-staging", MZ_PROGRAM, {"dosbox-staging"}, {"DISPLAY=:7"}, SWITCH,
         "dosbox-staging", "CONFIG.EXE -s"},
    };
    for (const Case& c : cases) {
        // A root with a blank and a quote: the path reaches the emulator as one argument.
        DosProgramRun run = runDosProgram(c.program, "drive c's root", c.emulators,
                                          c.environment, c.arguments);
        EXPECT_EQ(run.status, 5) << c.name;
        EXPECT_EQ(run.errors, "") << c.name;
        EXPECT_EQ(run.record, emulatorRecord(c.emulator, run.root, c.run)) << c.name;
    }
}

TEST(ConfigLaunch, DosProgramWithoutEmulatorOrDisplayGetsOneLineWithTheCommand) {
    struct Case {
        const char* name;
        std::vector<std::string> emulators;
        std::vector<std::string> environment;
        const char* const* arguments;
        const char* emulator;
    } cases[] = {
        {"no emulator", {}, {"DISPLAY=:7"}, SWITCH, "dosbox"},
        {"no display", {"dosbox-x"}, {}, NO_SWITCH, "dosbox-x"},
        {"an empty display", {"dosbox"}, {"DISPLAY=", "WAYLAND_DISPLAY="}, SWITCH, "dosbox"},
    };
    for (const Case& c : cases) {
        DosProgramRun run =
            runDosProgram(MZ_PROGRAM, "it's c", c.emulators, c.environment, c.arguments);
        EXPECT_EQ(run.status, EXEC_RETURNED) << c.name;
        EXPECT_EQ(run.record, "") << c.name;
        const std::string lead = "dosinst: CONFIG.EXE is a DOS program; run it with: ";
        ASSERT_EQ(run.errors.rfind(lead, 0), 0u) << c.name << ": " << run.errors;
        ASSERT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        // The command, read by a shell, starts the emulator exactly as the hand-over would.
        std::string command = run.errors.substr(lead.size());
        command.pop_back();
        TempDrive shellDrive;
        std::filesystem::create_directory(shellDrive.base + "/bin");
        writeProgram(shellDrive.base + "/bin/" + c.emulator, EMULATOR, 0755);
        std::string record = shellDrive.base + "/record";
        int status = inChild([&] {
            setenv("PATH", (shellDrive.base + "/bin:/usr/bin:/bin").c_str(), 1);
            setenv("DOSINST_RECORD", record.c_str(), 1);
            execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
        });
        EXPECT_EQ(status, 5) << c.name << ": " << command;
        EXPECT_EQ(readHostFile(record),
                  emulatorRecord(c.emulator, run.root,
                                 c.arguments == SWITCH ? "CONFIG.EXE -s" : "CONFIG.EXE"))
            << c.name << ": " << command;
    }
}

TEST(ConfigLaunch, DosProgramUnderARootTheEmulatorCannotMountGetsItsDirectory) {
    DosProgramRun run = runDosProgram(MZ_PROGRAM, "say \"c\"", {"dosbox"}, {"DISPLAY=:7"},
                                      NO_SWITCH);
    EXPECT_EQ(run.status, EXEC_RETURNED);
    EXPECT_EQ(run.record, "");
    EXPECT_EQ(run.errors, "dosinst: CONFIG.EXE is a DOS program; start it in a DOS emulator, in '" +
                              run.root + "/GAME'\n");
}

TEST(ConfigLaunch, DosProgramInALevelWithALongerHostNameGetsItsDirectory) {
    // The level is reached by the name DOS makes of it, but an emulator would show it under an
    // alias of its own, so no command line could enter it.
    TempDrive drive;
    std::filesystem::create_directories(drive.path("RockfallGame"));
    writeProgram(drive.path("RockfallGame/CONFIG.EXE"), MZ_PROGRAM, 0755);
    std::filesystem::create_directory(drive.base + "/bin");
    writeProgram(drive.base + "/bin/dosbox", EMULATOR, 0755);
    std::string errors = drive.base + "/errors";
    int status = inChild([&] {
        setenv("PATH", (drive.base + "/bin").c_str(), 1);
        setenv("DISPLAY", ":7", 1);
        int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        if (dosChangeDir("\\ROCKFALLGAME") == 0) {
            (void)dosExecInPlace("CONFIG.EXE", NO_SWITCH);
        }
    });
    EXPECT_EQ(status, EXEC_RETURNED);
    EXPECT_EQ(readHostFile(errors),
              "dosinst: CONFIG.EXE is a DOS program; start it in a DOS emulator, in '" +
                  drive.path("RockfallGame") + "'\n");
}

TEST(ConfigLaunch, TextWithoutInterpreterLineIsNoDosProgram) {
    DosProgramRun run = runDosProgram("echo configured\n", "c", {"dosbox"}, {"DISPLAY=:7"},
                                      NO_SWITCH);
    EXPECT_EQ(run.status, EXEC_RETURNED);
    EXPECT_EQ(run.record, "");
    EXPECT_EQ(run.errors, "");
}

TEST(ConfigLaunch, ExitEndsWithTheStatus) {
    EXPECT_EQ(inChild([] { dosExit(0); }), 0);
    EXPECT_EQ(inChild([] { dosExit(2); }), 2);
}

}  // namespace
