// Replacing a file only by a complete new version: the temporary file of dosCreateTemp, renamed
// over the old file in one step (the host's rename replaces atomically), and removed again by the
// signal handler when a signal ends the process first.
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

enum : size_t {
    PENDING_NAME_SIZE = 1024,
};

// The temporary file not yet renamed or removed, kept as plain data so that a signal handler can
// remove it with async-signal-safe calls only.
struct PendingTemp {
    volatile sig_atomic_t armed;
    int dirFd;                          // its directory, owned here
    char hostName[PENDING_NAME_SIZE];
    dev_t device;                       // the file itself, to know it again under any name
    ino_t inode;
};

PendingTemp pending = {0, -1, {}, 0, 0};

void forgetPending() {
    pending.armed = 0;
    if (pending.dirFd >= 0) {
        close(pending.dirFd);
    }
    pending.dirFd = -1;
}

void forgetIfPending(const struct stat& info) {
    if (pending.armed && info.st_dev == pending.device && info.st_ino == pending.inode) {
        forgetPending();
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

mode_t currentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

int16_t dosCreateTemp(const char* name) {
    int16_t handle = dosCreate(name, DOS_ATTR_ARCHIVE);
    if (handle < 0) {
        return handle;
    }
    DosTarget target;
    std::string hostName;
    struct stat info;
    if (findPlainFile(name, &target, &hostName, &info)) {
        forgetPending();
        if (hostName.size() < PENDING_NAME_SIZE) {
            memcpy(pending.hostName, hostName.c_str(), hostName.size() + 1);
            pending.dirFd = target.dirFd;
            pending.device = info.st_dev;
            pending.inode = info.st_ino;
            pending.armed = 1;
        } else {
            close(target.dirFd);
        }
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

int16_t dosReplace(const char* from, const char* to) {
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
    // directory, a link) is not replaced. A new name gets the mode dosCreate would give it.
    std::string targetName;
    struct stat targetInfo;
    mode_t mode;
    bool ok = true;
    if (findDirEntry(target.dirFd, target.name, &targetName)) {
        ok = fstatat(target.dirFd, targetName.c_str(), &targetInfo, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(targetInfo.st_mode);
        mode = targetInfo.st_mode & 07777;
    } else {
        targetName = dosNameToHost(target.name);
        mode = (hasProgramSuffix(target.name) ? 0777 : 0666) & ~currentUmask();
    }
    ok = ok && fchmodat(source.dirFd, sourceName.c_str(), mode, 0) == 0 &&
         renameat(source.dirFd, sourceName.c_str(), target.dirFd, targetName.c_str()) == 0;
    close(source.dirFd);
    close(target.dirFd);
    if (!ok) {
        return -1;
    }
    forgetIfPending(sourceInfo);
    return 0;
}

void hostRemovePendingTemp() {
    if (pending.armed) {
        pending.armed = 0;
        unlinkat(pending.dirFd, pending.hostName, 0);
    }
}

void hostForgetPendingTemp() {
    forgetPending();
}
