// A fresh drive C: for tests of the host DOS services: a temporary directory whose "drive"
// subdirectory is made the drive root, so that a test can also check that nothing appeared beside
// the root. Plus small host-side file helpers.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/host_dos.h"

struct TempDrive {
    std::string base;   // the temporary directory; holds only root unless something escaped
    std::string root;   // drive C:

    TempDrive() {
        char pattern[] = "/tmp/dosinst-test-XXXXXX";
        base = mkdtemp(pattern);
        root = base + "/drive";
        std::filesystem::create_directory(root);
        hostDosReset(root.c_str());
    }
    ~TempDrive() {
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    std::string path(const std::string& relative) const {
        return relative.empty() ? root : root + "/" + relative;
    }
    // Entries of base other than the drive root: anything here escaped the root.
    std::vector<std::string> besideRoot() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(base)) {
            if (entry.path().filename() != "drive") {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    // Every entry below the root, sorted, directories with a trailing '/', in one line.
    std::string tree() const;
};

// A drive C: directory for the whole process, made on first use and removed when the process
// ends: for benchmarks and fuzz targets, whose runs are too many for a TempDrive each.
inline const std::string& processDriveDir() {
    static char pattern[] = "/tmp/dosinst-drive-XXXXXX";
    static std::string dir = [] {
        if (mkdtemp(pattern) == nullptr) {
            abort();
        }
        atexit([] { std::filesystem::remove_all(pattern); });
        return std::string(pattern);
    }();
    return dir;
}

// Every entry below root, sorted, as paths relative to it; directories (not links to them) end
// in '/'.
inline std::vector<std::string> hostTree(const std::filesystem::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string name = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_directory() && !entry.is_symlink()) {
            name += "/";
        }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string TempDrive::tree() const {
    std::string text;
    for (const std::string& name : hostTree(root)) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

inline void writeHostFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline bool hostExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}
