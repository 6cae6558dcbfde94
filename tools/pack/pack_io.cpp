// File access and reporting for the commands.
#include "pack/pack_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/utf8.h"

// Formats numbers and characters for messages, and moves whole files between disk and memory
// through POSIX descriptors. Reading and writing both loop over partial transfers and retry
// interrupted ones; other failures become a PackError of status 2 with the path and the system's
// reason. The writer touches the destination name only by a final rename, after writing and
// closing have succeeded.
std::string withThousands(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Digits still to come decide the comma: 1048560 has seven, so commas precede i = 1 and i
        // = 4.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(digits[i]);
    }
    return grouped;
}

std::string describeCharacter(uint32_t codePoint) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", (unsigned)codePoint);
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) {
        return code;
    }
    std::string shown = "'";
    appendUtf8(shown, codePoint);
    return shown + "' (" + code + ")";
}

void packWarning(const std::string& text) {
    std::fprintf(stderr, "dosinst-pack: warning: %s\n", text.c_str());
}

std::vector<uint8_t> readWholeFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw PackError(PACK_EXIT_DAMAGED, path + ": cannot open: " + std::strerror(errno));
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        close(fd);
        throw PackError(PACK_EXIT_DAMAGED, path + ": cannot read: " + std::strerror(error));
    }
    // Read straight into the vector, sized by the file; whatever a growing file adds goes on
    // through a small buffer, which also sees the end.
    std::vector<uint8_t> bytes(S_ISREG(info.st_mode) ? (size_t)info.st_size : 0);
    size_t done = 0;
    uint8_t more[16384];
    for (;;) {
        // Once the sized part is full, done equals bytes.size() and stays so, since each insert
        // below grows both equally.
        bool inPlace = done < bytes.size();
        ssize_t got = inPlace ? read(fd, bytes.data() + done, bytes.size() - done)
                              : read(fd, more, sizeof more);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            int error = errno;
            close(fd);
            throw PackError(PACK_EXIT_DAMAGED, path + ": cannot read: " + std::strerror(error));
        }
        if (got == 0) {
            break;
        }
        if (!inPlace) {
            bytes.insert(bytes.end(), more, more + got);
        }
        done += (size_t)got;
    }
    // Cuts the zero-filled tail left when the file ended before its stated size.
    bytes.resize(done);
    close(fd);
    return bytes;
}

void writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, bool executable) {
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        throw PackError(PACK_EXIT_DAMAGED, path + ": cannot create: " + std::strerror(errno));
    }
    // umask can only be read by setting it, so it is put back at once. mkstemp creates the file
    // with owner-only access, hence the fchmod: a mask of 022 gives 0755 or 0644.
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, (executable ? 0777 : 0666) & ~mask) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        ok = wrote > 0;
        done += ok ? (size_t)wrote : 0;
    }
    // Saved before close and unlink, which may change errno.
    int error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        throw PackError(PACK_EXIT_DAMAGED, path + ": cannot write: " + std::strerror(error ? error : EIO));
    }
}
