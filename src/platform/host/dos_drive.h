// Drive C: of the POSIX DOS services: its root and current directory as open descriptors, and
// DOS paths resolved level by level below the root, never following a symbolic link.
#pragma once

#include <string>
#include <vector>

// A DOS path resolved up to its last component.
struct DosTarget {
    int dirFd;          // the directory that holds the last component; the caller closes it
    std::string name;   // the last component, code page 437
    std::vector<std::string> levels;   // host names of that directory's levels from the root down
};

// Resolves all but the last component of path. False when the path names another drive, holds a
// refused component, a level is missing or not a plain directory, or the path names a directory
// rather than an entry of one (the root, ".", "..").
[[nodiscard]] bool resolveDosTarget(const char* path, DosTarget* target);

// The descriptor of drive C:'s current directory (owned by the drive), or -1 when the drive root
// could not be opened.
int currentDirFd();

// The host path of drive C:'s root, made absolute against the working directory it was opened in.
std::string driveRootPath();
