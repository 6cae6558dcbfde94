// Replacing a file only by a complete new version: the installer's own temporary files of
// dosCreateTemp, each renamed over the file it replaces in one step (the host's rename replaces
// atomically), and removed again by the signal handler when a signal ends the process first.
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos_services.h"
#include "platform/host/dos_drive.h"
#include "platform/host/dos_files.h"
#include "platform/host/host_dos.h"
#include "platform/host/host_faults.h"
#include "platform/host/host_names.h"

namespace {

// A temporary file not yet renamed or removed. The nodes form a list that only grows while the
// process runs (a node let go is reused), and each is complete before it is armed, so that a
// signal handler can walk it and remove the files with async-signal-safe calls only.
struct PendingTemp {
    volatile sig_atomic_t armed;
    char* path;                         // absolute host path, owned by the node
    dev_t device;                       // the file itself, to know it again under any name
    ino_t inode;
    PendingTemp* volatile next;
};

PendingTemp* volatile pendingList = nullptr;

// The signals that end the process through the terminal device's handler.
void endingSignals(sigset_t* set) {
    sigemptyset(set);
    sigaddset(set, SIGTERM);
    sigaddset(set, SIGHUP);
    sigaddset(set, SIGINT);
    sigaddset(set, SIGQUIT);
}

void armPending(const std::string& path, const struct stat& info) {
    PendingTemp* node = pendingList;
    while (node != nullptr && node->armed) {
        node = node->next;
    }
    char* copy = strdup(path.c_str());
    if (copy == nullptr) {
        return;   // the file then stays behind after a signal, as after kill -9
    }
    if (node == nullptr) {
        node = new PendingTemp{0, nullptr, 0, 0, pendingList};
        pendingList = node;
    }
    free(node->path);
    node->path = copy;
    node->device = info.st_dev;
    node->inode = info.st_ino;
    node->armed = 1;
}

void forgetIfPending(const struct stat& info) {
    for (PendingTemp* node = pendingList; node != nullptr; node = node->next) {
        if (node->armed && node->device == info.st_dev && node->inode == info.st_ino) {
            node->armed = 0;
        }
    }
}

// The plain file (not a link, directory or device) that name names. On success the caller closes
// target->dirFd.
bool findPlainFile(const char* name, DosTarget* target, std::string* hostName,
                   struct stat* info) {
    if (name == nullptr || !resolveDosTarget(name, target)) {
        return false;
    }
    if (findDirEntry(target->dirFd, target->name, hostName) &&
        fstatat(target->dirFd, hostName->c_str(), info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info->st_mode)) {
        return true;
    }
    close(target->dirFd);
    return false;
}

// A file DOS would call read-only: no write permission at all, or none for this process. Root
// may write anything, so the mode is looked at as well as the access check.
bool isReadOnly(int dirFd, const std::string& hostName, const struct stat& info) {
    return (info.st_mode & 0222) == 0 || faccessat(dirFd, hostName.c_str(), W_OK, 0) != 0;
}

// What holds the name in the target's directory: 0 nothing, 1 a plain file that may be
// replaced (its host name and stat in *hostName and *info), -1 anything else.
int16_t nameHolder(const DosTarget& target, std::string* hostName, struct stat* info) {
    if (!findDirEntry(target.dirFd, target.name, hostName)) {
        return 0;
    }
    if (fstatat(target.dirFd, hostName->c_str(), info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info->st_mode) || isReadOnly(target.dirFd, *hostName, *info)) {
        return -1;
    }
    return 1;
}

std::string hostPathOf(const DosTarget& target, const std::string& hostName) {
    std::string path = driveRootPath();
    for (const std::string& level : target.levels) {
        path += "/" + level;
    }
    return path + "/" + hostName;
}

mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

int16_t dosCreateTemp(const char* name) {
    if (hostCallFails(HOST_OP_CREATE)) {
        return -1;
    }
    int16_t handle = hostCreateNew(name);
    if (handle < 0) {
        return handle;
    }
    DosTarget target;
    std::string hostName;
    struct stat info;
    if (findPlainFile(name, &target, &hostName, &info)) {
        armPending(hostPathOf(target, hostName), info);
        close(target.dirFd);
    }
    return handle;
}

int16_t dosDelete(const char* name) {
    if (hostCallFails(HOST_OP_DELETE)) {
        return -1;
    }
    DosTarget target;
    std::string hostName;
    struct stat info;
    if (!findPlainFile(name, &target, &hostName, &info)) {
        return -1;
    }
    int result = unlinkat(target.dirFd, hostName.c_str(), 0);
    close(target.dirFd);
    if (result != 0) {
        return -1;
    }
    forgetIfPending(info);
    return 0;
}

int16_t dosCanReplace(const char* name) {
    DosTarget target;
    if (name == nullptr || !resolveDosTarget(name, &target)) {
        return -1;
    }
    std::string hostName;
    struct stat info;
    int16_t holder = nameHolder(target, &hostName, &info);
    close(target.dirFd);
    return holder;
}

int16_t dosReplace(const char* from, const char* to, const char* keptAs) {
    if (hostCallFails(HOST_OP_REPLACE)) {
        return -1;
    }
    DosTarget source;
    std::string sourceName;
    struct stat sourceInfo;
    if (!findPlainFile(from, &source, &sourceName, &sourceInfo)) {
        return -1;
    }
    DosTarget target;
    if (to == nullptr || !resolveDosTarget(to, &target)) {
        close(source.dirFd);
        return -1;
    }
    // An existing file keeps its host name and lends its mode; anything else in the way (a
    // directory, a link, a read-only file) is not replaced. A new name gets the mode dosCreate
    // would give it.
    std::string targetName;
    struct stat targetInfo;
    int16_t holder = nameHolder(target, &targetName, &targetInfo);
    mode_t mode = holder == 1 ? targetInfo.st_mode & 07777
                              : (hasProgramSuffix(target.name) ? 0777 : 0666) & ~currentUmask();
    if (holder == 0) {
        targetName = dosNameToHost(target.name);
    }
    bool ok = holder >= 0 && fchmodat(source.dirFd, sourceName.c_str(), mode, 0) == 0;

    // The earlier file moves onto the kept name first; the new one then takes a free name.
    DosTarget kept{-1, {}, {}};
    std::string keptName;
    struct stat keptInfo;
    bool moved = false;
    if (ok && holder == 1 && keptAs != nullptr) {
        ok = findPlainFile(keptAs, &kept, &keptName, &keptInfo);
        if (ok) {
            forgetIfPending(keptInfo);   // the name is about to hold the earlier file
            ok = renameat(target.dirFd, targetName.c_str(), kept.dirFd, keptName.c_str()) == 0;
            moved = ok;
        }
    }
    ok = ok && renameat(source.dirFd, sourceName.c_str(), target.dirFd, targetName.c_str()) == 0;
    if (!ok && moved) {
        (void)renameat(kept.dirFd, keptName.c_str(), target.dirFd, targetName.c_str());
        moved = false;
    }
    if (kept.dirFd >= 0) {
        close(kept.dirFd);
    }
    close(source.dirFd);
    close(target.dirFd);
    if (!ok) {
        return -1;
    }
    forgetIfPending(sourceInfo);
    return moved ? 1 : 0;
}

void dosDeferBreak(bool defer) {
    // The mask before is put back afterwards, so that signals the process was started with
    // blocked stay blocked.
    static sigset_t before;
    static bool deferred = false;
    if (defer && !deferred) {
        sigset_t set;
        endingSignals(&set);
        deferred = sigprocmask(SIG_BLOCK, &set, &before) == 0;
    } else if (!defer && deferred) {
        deferred = false;
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
}

void hostRemovePendingTemp() {
    for (PendingTemp* node = pendingList; node != nullptr; node = node->next) {
        if (node->armed) {
            node->armed = 0;
            unlink(node->path);
        }
    }
}

void hostForgetPendingTemp() {
    for (PendingTemp* node = pendingList; node != nullptr; node = node->next) {
        node->armed = 0;
    }
}
