// Drive C: over a host directory: selecting drives, changing and making directories, free space.
// Every level is opened with openat(O_DIRECTORY | O_NOFOLLOW) from a descriptor of the level
// above, and ".." is taken off the recorded path instead of asking the file system, so no path
// reaches above the root or through a symbolic link.
#include "platform/host/dos_drive.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

#include "platform/dos_services.h"
#include "platform/host/dos_files.h"
#include "platform/host/host_dos.h"
#include "platform/host/host_faults.h"
#include "platform/host/host_names.h"

namespace {

enum : int16_t {
    DRIVE_C = 2,
};

enum : uint16_t {
    // Free space is reported in clusters of 64 sectors of 512 bytes (32,768 bytes), as many as a
    // 16-bit count holds.
    FREE_BYTES_PER_SECTOR = 512,
    FREE_SECTORS_PER_CLUSTER = 64,
    FREE_MAX_CLUSTERS = 0xFFFF,
};

struct Drive {
    bool ready = false;
    std::string rootPath;
    std::string absoluteRoot;   // rootPath made absolute when the drive was opened
    int rootFd = -1;
    int currentFd = -1;
    std::vector<std::string> currentNames;   // host names of the levels from the root down
};

Drive drive;

void closeDrive() {
    if (drive.currentFd >= 0) {
        close(drive.currentFd);
    }
    if (drive.rootFd >= 0) {
        close(drive.rootFd);
    }
    drive.rootFd = -1;
    drive.currentFd = -1;
    drive.currentNames.clear();
}

void openDrive(const char* rootDir) {
    closeDrive();
    drive.ready = true;
    drive.rootPath = rootDir;
    drive.absoluteRoot = rootDir;
    char start[4096];
    if (rootDir[0] != '/' && getcwd(start, sizeof start) != nullptr) {
        drive.absoluteRoot = std::string(start) + "/" + rootDir;
    }
    drive.rootFd = open(rootDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (drive.rootFd >= 0) {
        drive.currentFd = fcntl(drive.rootFd, F_DUPFD_CLOEXEC, 0);
    }
}

// Without hostDosReset, drive C: is the directory the program was started in.
void ensureDrive() {
    if (drive.ready) {
        return;
    }
    char start[4096];
    openDrive(getcwd(start, sizeof start) != nullptr ? start : ".");
}

int openLevel(int dirFd, const std::string& hostName) {
    return openat(dirFd, hostName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int openFromRoot(const std::vector<std::string>& names) {
    int dir = fcntl(drive.rootFd, F_DUPFD_CLOEXEC, 0);
    for (const std::string& name : names) {
        if (dir < 0) {
            return -1;
        }
        int next = openLevel(dir, name);
        close(dir);
        dir = next;
    }
    return dir;
}

bool allDots(const std::string& part) {
    return part.find_first_not_of('.') == std::string::npos;
}

// Splits a DOS path into its components, each as DOS makes it (dosShortName) unless it is all
// dots. False for an empty path or one that starts with a blank (DOS takes a blank for the end of
// a name), another drive than C:, or an empty or refused component (a doubled or trailing
// backslash, more than one dot, a byte DOS refuses).
bool splitDosPath(const char* path, bool* fromRoot, std::vector<std::string>* parts) {
    parts->clear();
    if (path == nullptr || path[0] == 0 || path[0] == ' ') {
        return false;
    }
    const char* p = path;
    if (p[1] == ':') {
        if (dosFoldCase((unsigned char)p[0]) != 'C') {
            return false;
        }
        p += 2;
    }
    *fromRoot = *p == '\\';
    if (*fromRoot) {
        ++p;
    }
    while (*p != 0) {
        const char* end = strchr(p, '\\');
        size_t length = end != nullptr ? (size_t)(end - p) : strlen(p);
        std::string part(p, length);
        std::string name;
        if (part.empty()) {
            return false;
        }
        if (allDots(part)) {
            name = part;
        } else if (!dosShortName(part, &name)) {
            return false;
        }
        parts->push_back(name);
        if (end == nullptr) {
            break;
        }
        p = end + 1;
        if (*p == 0) {
            return false;   // a trailing backslash leaves an empty last component
        }
    }
    return true;
}

// Enters parts[0, count) from the root or the current directory. On success *dirFd is the level
// reached (the caller closes it) and *names its host names from the root.
bool walkLevels(bool fromRoot, const std::vector<std::string>& parts, size_t count, int* dirFd,
                std::vector<std::string>* names) {
    if (drive.rootFd < 0 || drive.currentFd < 0) {
        return false;
    }
    if (fromRoot) {
        names->clear();
    } else {
        *names = drive.currentNames;
    }
    int dir = fcntl(fromRoot ? drive.rootFd : drive.currentFd, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; i < count && dir >= 0; ++i) {
        const std::string& part = parts[i];
        if (part == ".") {
            continue;
        }
        if (allDots(part)) {
            // ".." goes one level up, and each further dot one more, as DOSBox takes them; at the
            // root it is the root itself, as on DOS.
            size_t up = part.size() - 1;
            if (up > names->size()) {
                up = names->size();
            }
            if (up > 0) {
                names->resize(names->size() - up);
                close(dir);
                dir = openFromRoot(*names);
            }
            continue;
        }
        std::string hostName;
        int next = findDirEntry(dir, part, &hostName) ? openLevel(dir, hostName) : -1;
        close(dir);
        dir = next;
        names->push_back(hostName);
    }
    *dirFd = dir;
    return dir >= 0;
}

}  // namespace

bool resolveDosTarget(const char* path, DosTarget* target) {
    ensureDrive();
    bool fromRoot;
    std::vector<std::string> parts;
    if (!splitDosPath(path, &fromRoot, &parts) || parts.empty() || allDots(parts.back())) {
        return false;
    }
    if (!walkLevels(fromRoot, parts, parts.size() - 1, &target->dirFd, &target->levels)) {
        return false;
    }
    target->name = parts.back();
    return true;
}

int currentDirFd() {
    ensureDrive();
    return drive.currentFd;
}

std::string driveRootPath() {
    ensureDrive();
    return drive.absoluteRoot;
}

void hostDosReset(const char* rootDir) {
    hostCloseAllHandles();
    hostForgetPendingTemp();
    hostResetFaults();
    openDrive(rootDir);
}

const char* hostCurrentDir() {
    ensureDrive();
    static std::string path;
    path = drive.rootPath;
    for (const std::string& name : drive.currentNames) {
        if (path.empty() || path.back() != '/') {
            path.push_back('/');
        }
        path += name;
    }
    return path.c_str();
}

int16_t dosChangeDir(const char* path) {
    ensureDrive();
    if (hostCallFails(HOST_OP_CHANGE_DIR)) {
        return -1;
    }
    bool fromRoot;
    std::vector<std::string> parts;
    if (!splitDosPath(path, &fromRoot, &parts)) {
        return -1;
    }
    int dir;
    std::vector<std::string> names;
    if (!walkLevels(fromRoot, parts, parts.size(), &dir, &names)) {
        return -1;
    }
    close(drive.currentFd);
    drive.currentFd = dir;
    drive.currentNames = names;
    return 0;
}

int16_t dosMakeDir(const char* name) {
    ensureDrive();
    if (hostCallFails(HOST_OP_MAKE_DIR)) {
        return -1;
    }
    DosTarget target;
    if (!resolveDosTarget(name, &target)) {
        return -1;
    }
    // An entry that matches case-insensitively already holds the name.
    std::string existing;
    int result = -1;
    if (!findDirEntry(target.dirFd, target.name, &existing) &&
        mkdirat(target.dirFd, dosNameToHost(target.name).c_str(), 0777) == 0) {
        result = 0;
    }
    close(target.dirFd);
    return (int16_t)result;
}

void dosSetDrive(int16_t) {
    // C: is the only drive: selecting any other leaves it in force.
    ensureDrive();
}

int16_t dosGetDrive() {
    return DRIVE_C;
}

int16_t dosDiskFree(int16_t driveNumber, uint16_t* availableClusters,
                    uint16_t* sectorsPerCluster, uint16_t* bytesPerSector) {
    ensureDrive();
    if (hostCallFails(HOST_OP_DISK_FREE)) {
        return -1;
    }
    if (driveNumber != 0 && driveNumber != DRIVE_C + 1) {
        return -1;
    }
    if (hostDiskFreeOverride(availableClusters, sectorsPerCluster, bytesPerSector)) {
        return 0;
    }
    struct statvfs fs;
    if (drive.currentFd < 0 || fstatvfs(drive.currentFd, &fs) != 0) {
        return -1;
    }
    uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    uint64_t clusters = (uint64_t)fs.f_bavail * unit /
                        ((uint64_t)FREE_BYTES_PER_SECTOR * FREE_SECTORS_PER_CLUSTER);
    *availableClusters = (uint16_t)(clusters < FREE_MAX_CLUSTERS ? clusters : (uint64_t)FREE_MAX_CLUSTERS);
    *sectorsPerCluster = FREE_SECTORS_PER_CLUSTER;
    *bytesPerSector = FREE_BYTES_PER_SECTOR;
    return 0;
}
