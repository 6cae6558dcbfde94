// Handing over to another program, ending the process, and the run's few lines of text: each
// gives the terminal back to the system first.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/dos.h"
#include "platform/host/dos_drive.h"
#include "platform/host/host_names.h"

extern char** environ;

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
