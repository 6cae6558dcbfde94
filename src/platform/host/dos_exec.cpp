// Handing over to another program, ending the process, and the run's few lines of text: each
// gives the terminal back to the system first. A configuration program that is a DOS program
// goes to a DOS emulator, or gets one line saying how to run it.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/dos_services.h"
#include "platform/host/dos_drive.h"
#include "platform/host/host_names.h"

extern char** environ;

namespace {

// The DOS emulators a hand-over may use, in the order they are looked for on the PATH.
const char* const DOS_EMULATORS[] = {"dosbox", "dosbox-x", "dosbox-staging"};

enum : size_t {
    // How much of a refused program is looked at to tell a script from a DOS program.
    PROGRAM_PROBE_SIZE = 512,
};

// Exec refused the file as no format it knows. It is a script (which a shell would read) when it
// starts with "#!" or holds nothing but text; anything else, an MZ executable or a .COM image, is
// taken as a DOS program.
bool isDosProgram(int dirFd, const std::string& hostName) {
    int fd = openat(dirFd, hostName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    unsigned char start[PROGRAM_PROBE_SIZE];
    ssize_t got = read(fd, start, sizeof start);
    close(fd);
    if (got < 2) {
        return false;
    }
    if ((start[0] == 'M' && start[1] == 'Z') || (start[0] == 'Z' && start[1] == 'M')) {
        return true;
    }
    if (start[0] == '#' && start[1] == '!') {
        return false;
    }
    for (ssize_t i = 0; i < got; ++i) {
        unsigned char byte = start[i];
        bool text = byte >= 0x20 ? byte != 0x7F
                                 : (byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f');
        if (!text) {
            return true;
        }
    }
    return false;
}

// The first emulator found in an absolute directory of the PATH (a relative entry could name a
// folder of the package itself), as its path; false when there is none.
bool findEmulator(std::string* name, std::string* path) {
    const char* searchPath = getenv("PATH");
    if (searchPath == nullptr) {
        return false;
    }
    for (const char* emulator : DOS_EMULATORS) {
        const char* entry = searchPath;
        while (*entry != 0) {
            const char* end = strchr(entry, ':');
            size_t length = end != nullptr ? (size_t)(end - entry) : strlen(entry);
            std::string candidate(entry, length);
            if (!candidate.empty() && candidate[0] == '/') {
                candidate += "/";
                candidate += emulator;
                struct stat info;
                if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                    access(candidate.c_str(), X_OK) == 0) {
                    *name = emulator;
                    *path = candidate;
                    return true;
                }
            }
            if (end == nullptr) {
                break;
            }
            entry = end + 1;
        }
    }
    return false;
}

bool displayPresent() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != 0) || (wayland != nullptr && wayland[0] != 0);
}

// The emulator's arguments after its name: mount drive C: at the drive root, enter the program's
// directory, run the program with the arguments after argument 0, and end the emulator. False
// when the emulator could not be told the way: the root path holds a double quote or a control
// byte (its mount command has no escape for them), or a level is not a DOS name as it stands
// (the emulator shows such a level under a name of its own making).
bool emulatorCommands(const DosTarget& target, const char* const* arguments,
                      std::vector<std::string>* commands) {
    std::string root = driveRootPath();
    for (unsigned char byte : root) {
        if (byte == '"' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    std::string directory = "\\";
    for (const std::string& level : target.levels) {
        std::string dosName;
        std::string shortName;
        if (!hostNameToDos(level.c_str(), &dosName) || !dosShortName(dosName, &shortName) ||
            !dosNamesEqual(dosName, shortName)) {
            return false;
        }
        if (directory.size() > 1) {
            directory += "\\";
        }
        directory += shortName;
    }
    std::string run = target.name;
    if (arguments != nullptr && arguments[0] != nullptr) {
        for (const char* const* argument = arguments + 1; *argument != nullptr; ++argument) {
            run += " ";
            run += *argument;
        }
    }
    *commands = {"-c", "MOUNT C \"" + root + "\"", "-c", "C:", "-c", "CD " + directory,
                 "-c", run, "-c", "EXIT"};
    return true;
}

// A word in single quotes, as a POSIX shell reads it back unchanged.
std::string shellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (char ch : word) {
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return quoted + "'";
}

// A word of a command line: bare when it holds only characters a shell takes as they are.
std::string shellWord(const std::string& word) {
    bool safe = !word.empty();
    for (unsigned char byte : word) {
        if (!((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
              (byte >= '0' && byte <= '9') || strchr("_-+=/.,:@%", byte) != nullptr)) {
            safe = false;
        }
    }
    return safe ? word : shellQuoted(word);
}

void writeLine(const std::string& line) {
    fflush(stdout);
    fputs(line.c_str(), stderr);
    fputc('\n', stderr);
    fflush(stderr);
}

// The DOS program goes to an emulator in the installer's place when there is one and a display
// for it; otherwise one line says how to run it. Returns only when it did not start.
void handOverToEmulator(const DosTarget& target, const char* program,
                        const char* const* arguments) {
    std::string emulator = DOS_EMULATORS[0];
    std::string emulatorPath;
    bool found = findEmulator(&emulator, &emulatorPath);
    std::vector<std::string> commands;
    if (!emulatorCommands(target, arguments, &commands)) {
        std::string directory = driveRootPath();
        for (const std::string& level : target.levels) {
            directory += '/';
            directory += level;
        }
        writeLine(std::string("dosinst: ") + program +
                  " is a DOS program; start it in a DOS emulator, in " + shellQuoted(directory));
        return;
    }
    if (found && displayPresent()) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(emulator.c_str()));
        for (std::string& command : commands) {
            argv.push_back(command.data());
        }
        argv.push_back(nullptr);
        fflush(nullptr);
        execve(emulatorPath.c_str(), argv.data(), environ);
    }
    std::string line = std::string("dosinst: ") + program + " is a DOS program; run it with: " +
                       shellWord(emulator);
    for (const std::string& command : commands) {
        line += ' ';
        line += shellWord(command);
    }
    writeLine(line);
}

}  // namespace

int16_t dosExecInPlace(const char* program, const char* const* arguments) {
    devRestore();
    DosTarget target;
    if (program == nullptr || !resolveDosTarget(program, &target)) {
        return -1;
    }
    std::string hostName;
    struct stat info;
    if (!findDirEntry(target.dirFd, target.name, &hostName) ||
        fstatat(target.dirFd, hostName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
        close(target.dirFd);
        return -1;
    }
    // The program runs in its own directory (the current one for a bare name), and is named by a
    // path relative to it, so that the host never searches PATH and an interpreted program can
    // reopen itself.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    if (arguments != nullptr && arguments[0] != nullptr) {
        for (const char* const* argument = arguments + 1; *argument != nullptr; ++argument) {
            argv.push_back(const_cast<char*>(*argument));
        }
    }
    argv.push_back(nullptr);
    std::string relative = "./" + hostName;
    int startDir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fchdir(target.dirFd) == 0) {
        fflush(nullptr);
        execve(relative.c_str(), argv.data(), environ);
        if (errno == ENOEXEC && isDosProgram(target.dirFd, hostName)) {
            handOverToEmulator(target, program, arguments);
        }
    }
    // Still here: put the process's own working directory back (the drive does not use it).
    if (startDir >= 0) {
        int restored = fchdir(startDir);
        (void)restored;   // nothing depends on the process's working directory any more
        close(startDir);
    }
    close(target.dirFd);
    return -1;
}

void dosExit(int status) {
    devRestore();
    fflush(stdout);
    exit(status);
}

void dosWriteStdout(const char* text) {
    fputs(text, stdout);
    fflush(stdout);
}

void dosWriteStderr(const char* text) {
    devRestore();
    fflush(stdout);
    fputs(text, stderr);
    fflush(stderr);
}
