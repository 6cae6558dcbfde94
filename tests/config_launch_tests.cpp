// Handing over to the package's configuration program, and ending the process: each runs in a
// forked child, since a successful hand-over replaces the process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/dos.h"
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

TEST(ConfigLaunch, ExitEndsWithTheStatus) {
    EXPECT_EQ(inChild([] { dosExit(0); }), 0);
    EXPECT_EQ(inChild([] { dosExit(2); }), 2);
}

}  // namespace
