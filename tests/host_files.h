// The one set of host file helpers for the tests: binary and text files (their directories made
// as needed), directory listings and trees, temporary directories. Drive C: and counting the
// calls of a DOS operation are in temp_drive.h.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline void makeParentDirs(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;   // a write into a directory that cannot be made fails by itself
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ignored);
    }
}

inline void writeHostBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    makeParentDirs(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

inline void writeHostFile(const std::string& path, const std::string& content) {
    makeParentDirs(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// The bytes of a regular file; nothing for a missing file or anything else.
inline std::vector<uint8_t> readHostBytes(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The contents of a file as text; empty for a missing one.
inline std::string readHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Whether anything, a dangling link included, has this name.
inline bool hostExists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The names in a directory, sorted, without "." and "..".
inline std::vector<std::string> listHostDir(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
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

// A fresh empty directory under the system's temporary directory; "" when none can be made.
inline std::string makeTempDir(const char* tag) {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr ? base : "/tmp") + "/dosinst-" + tag + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()) == nullptr) {
        return "";
    }
    return buffer.data();
}

// Removes a directory that makeTempDir made, with everything in it.
inline void removeTree(const std::string& dir) {
    if (!dir.empty() && dir.find("/dosinst-") != std::string::npos) {
        std::error_code ignored;   // left behind in the temporary directory; nothing depends on it
        std::filesystem::remove_all(dir, ignored);
    }
}

// A temporary directory removed when the test leaves its scope, also by a failed assertion.
struct ScopedTempDir {
    std::string path;
    explicit ScopedTempDir(const char* tag) : path(makeTempDir(tag)) {}
    ~ScopedTempDir() {
        removeTree(path);
    }
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
};
