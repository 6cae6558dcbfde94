// Code page 437 <-> UTF-8 for names, case-insensitive DOS name matching, and the directory
// lookup that finds an existing entry for a DOS name.
#include "platform/host/host_names.h"

#include "common/cp437.h"
#include "common/utf8.h"
#include "platform/dos_name_rules.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lower-case letters of code page 437 and their upper-case partners (only pairs that both exist).
const unsigned char CP437_CASE_PAIRS[][2] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
    {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
};

bool isControlByte(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// The code page 437 byte of a character of a host name; the control bytes, whose pictures the
// code page also has, are no characters of a DOS name.
bool codePointToCp437(unsigned codePoint, unsigned char* byte) {
    int found = cp437FromUnicode(codePoint);
    if (found < 0 || isControlByte((unsigned char)found)) {
        return false;
    }
    *byte = (unsigned char)found;
    return true;
}

}  // namespace

bool dosShortName(const std::string& component, std::string* name) {
    std::string base;
    std::string extension;
    bool dotSeen = false;
    for (unsigned char byte : component) {
        if (byte == ' ') {
            continue;   // DOS drops blanks inside a name
        }
        if (isControlByte(byte) || dosNameRefuses(byte)) {
            return false;
        }
        if (byte == '.') {
            if (dotSeen) {
                return false;
            }
            dotSeen = true;
            continue;
        }
        std::string* part = dotSeen ? &extension : &base;
        part->push_back((char)dosFoldCase(byte));
    }
    if (base.size() > DOS_NAME_BASE_MAX) {
        base.resize(DOS_NAME_BASE_MAX);
    }
    if (extension.size() > DOS_NAME_EXTENSION_MAX) {
        extension.resize(DOS_NAME_EXTENSION_MAX);
    }
    if (base.empty() && extension.empty()) {
        return false;
    }
    *name = extension.empty() ? base : base + "." + extension;
    return true;
}

std::string dosNameToHost(const std::string& name) {
    std::string out;
    out.reserve(name.size() * 2);
    for (unsigned char byte : name) {
        appendUtf8(out, byte < 0x80 ? byte : CP437_TO_UNICODE[byte]);
    }
    return out;
}

bool hostNameToDos(const char* hostName, std::string* name) {
    name->clear();
    const unsigned char* p = (const unsigned char*)hostName;
    const unsigned char* end = p + strlen(hostName);
    while (p < end) {
        uint32_t codePoint;
        unsigned char byte;
        size_t length = decodeUtf8(p, (size_t)(end - p), &codePoint);
        if (length == 0 || !codePointToCp437(codePoint, &byte)) {
            return false;
        }
        p += length;
        name->push_back((char)byte);
    }
    return true;
}

unsigned char dosFoldCase(unsigned char byte) {
    if (byte >= 'a' && byte <= 'z') {
        return (unsigned char)(byte - 'a' + 'A');
    }
    for (const auto& pair : CP437_CASE_PAIRS) {
        if (pair[0] == byte) {
            return pair[1];
        }
    }
    return byte;
}

bool dosNamesEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (dosFoldCase((unsigned char)a[i]) != dosFoldCase((unsigned char)b[i])) {
            return false;
        }
    }
    return true;
}

bool findDirEntry(int dirFd, const std::string& name, std::string* hostName) {
    std::string exact = dosNameToHost(name);
    struct stat info;
    if (fstatat(dirFd, exact.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        *hostName = exact;
        return true;
    }
    // fdopendir takes over the descriptor it is given, so list a fresh one of the same directory.
    int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) {
        return false;
    }
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return false;
    }
    bool found = false;
    // Longer names that DOS would cut to the name: taken only when there is exactly one, since
    // DOS itself could name none of them so.
    int longerMatches = 0;
    std::string longerName;
    std::string entryName;
    std::string shortName;
    while (const dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0 ||
            !hostNameToDos(entry->d_name, &entryName)) {
            continue;
        }
        if (dosNamesEqual(entryName, name)) {
            if (!found || strcmp(entry->d_name, hostName->c_str()) < 0) {
                *hostName = entry->d_name;
                found = true;
            }
        } else if (dosShortName(entryName, &shortName) && dosNamesEqual(shortName, name)) {
            ++longerMatches;
            longerName = entry->d_name;
        }
    }
    closedir(dir);
    if (!found && longerMatches == 1) {
        *hostName = longerName;
        found = true;
    }
    return found;
}

bool hasProgramSuffix(const std::string& name) {
    if (name.size() < 4 || name[name.size() - 4] != '.') {
        return false;
    }
    std::string suffix;
    for (size_t i = name.size() - 3; i < name.size(); ++i) {
        suffix.push_back((char)dosFoldCase((unsigned char)name[i]));
    }
    return suffix == "EXE" || suffix == "COM" || suffix == "BAT";
}
