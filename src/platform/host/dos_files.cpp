// File handles over host descriptors: opening, creating, reading, writing, seeking and dating.
#include "platform/host/dos_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "common/dos_time.h"
#include "platform/dos_services.h"
#include "platform/host/dos_drive.h"
#include "platform/host/host_dos.h"
#include "platform/host/host_faults.h"
#include "platform/host/host_names.h"

namespace {

enum : int {
    // As many files as a DOS configuration of FILES=20 leaves the program; handles run 1 to 20.
    MAX_HANDLES = 20,
};

// Results are 16-bit signed counts, so one transfer moves at most this much.
constexpr size_t MAX_TRANSFER = 32767;

struct HostHandle {
    int fd = -1;
    int64_t base = 0;
    bool timePending = false;   // a modification time to apply again when the handle closes
    struct timespec modified = {};
};

HostHandle handles[MAX_HANDLES];

bool discardingData = false;

HostHandle* handleOf(int16_t handle) {
    if (handle < 1 || handle > MAX_HANDLES || handles[handle - 1].fd < 0) {
        return nullptr;
    }
    return &handles[handle - 1];
}

// Opens name below the drive root, with flags (O_NOFOLLOW always), as an existing plain file or,
// with O_CREAT, a new one. An existing entry is matched case-insensitively. A new file gets 0666,
// or 0777 for a program's name, less the umask; an existing file keeps its own mode.
int openDosFile(const char* name, int flags) {
    DosTarget target;
    if (!resolveDosTarget(name, &target)) {
        return -1;
    }
    mode_t mode = hasProgramSuffix(target.name) ? 0777 : 0666;
    std::string hostName;
    if (!findDirEntry(target.dirFd, target.name, &hostName)) {
        if ((flags & O_CREAT) == 0) {
            close(target.dirFd);
            return -1;
        }
        hostName = dosNameToHost(target.name);
    }
    // O_NONBLOCK keeps a FIFO among the entries from blocking the open; it is refused below.
    int fd = openat(target.dirFd, hostName.c_str(),
                    flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    close(target.dirFd);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    int status = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || status < 0 ||
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The DOS packed date and time of a FAT entry as local time; fields out of their range are
// refused rather than normalised into another date.
bool dosDateTimeToLocal(uint16_t time, uint16_t date, time_t* result) {
    DosStamp stamp{time, date};
    if (!dosStampInRange(stamp)) {
        return false;
    }
    struct tm fields = dosStampTm(stamp);
    *result = mktime(&fields);
    return *result != (time_t)-1;
}

int setModified(int fd, const struct timespec& modified) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = modified;
    return futimens(fd, times);
}

}  // namespace

int16_t hostAddHandle(int fd, int64_t base) {
    for (int i = 0; i < MAX_HANDLES; ++i) {
        if (handles[i].fd < 0) {
            handles[i] = HostHandle{};
            handles[i].fd = fd;
            handles[i].base = base;
            return (int16_t)(i + 1);
        }
    }
    close(fd);
    return -1;
}

void hostCloseAllHandles() {
    for (HostHandle& handle : handles) {
        if (handle.fd >= 0) {
            close(handle.fd);
        }
        handle = HostHandle{};
    }
}

int16_t dosOpenRead(const char* name) {
    if (hostCallFails(HOST_OP_OPEN_READ)) {
        return -1;
    }
    int fd = openDosFile(name, O_RDONLY);
    return fd < 0 ? -1 : hostAddHandle(fd, 0);
}

int16_t dosCreate(const char* name, uint16_t) {
    // The DOS attribute (archive) has no host counterpart; only the name decides the mode.
    if (hostCallFails(HOST_OP_CREATE)) {
        return -1;
    }
    int fd = openDosFile(name, O_RDWR | O_CREAT | O_TRUNC);
    return fd < 0 ? -1 : hostAddHandle(fd, 0);
}

int16_t hostCreateNew(const char* name) {
    // O_EXCL refuses any entry of the name, a link or a FIFO included, and openDosFile refuses one
    // that differs only in case before the call.
    int fd = openDosFile(name, O_RDWR | O_CREAT | O_EXCL);
    return fd < 0 ? -1 : hostAddHandle(fd, 0);
}

int16_t dosRead(int16_t handle, void* buffer, uint16_t count) {
    HostHandle* h = handleOf(handle);
    if (hostCallFails(HOST_OP_READ) || h == nullptr) {
        return -1;
    }
    size_t wanted = count < MAX_TRANSFER ? count : MAX_TRANSFER;
    size_t done = 0;
    while (done < wanted) {
        ssize_t got = read(h->fd, (char*)buffer + done, wanted - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return done > 0 ? (int16_t)done : -1;
        }
        if (got == 0) {
            break;
        }
        done += (size_t)got;
    }
    return (int16_t)done;
}

void hostDiscardFileData(bool discard) {
    discardingData = discard;
}

int16_t dosWrite(int16_t handle, const void* buffer, uint16_t count) {
    HostHandle* h = handleOf(handle);
    if (hostCallFails(HOST_OP_WRITE) || h == nullptr) {
        return -1;
    }
    size_t wanted = count < MAX_TRANSFER ? count : MAX_TRANSFER;
    if (discardingData) {
        return (int16_t)wanted;
    }
    size_t allowed = (size_t)hostWriteAllowance((int64_t)wanted);
    size_t done = 0;
    while (done < allowed) {
        ssize_t put = write(h->fd, (const char*)buffer + done, allowed - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;   // a full disk (ENOSPC, EFBIG) or another error: report what got written
        }
        done += (size_t)put;
    }
    hostNoteWritten((int64_t)done);
    if (done == 0 && wanted > 0) {
        return -1;
    }
    return (int16_t)done;
}

int32_t dosSeek(int16_t handle, uint32_t offset) {
    HostHandle* h = handleOf(handle);
    if (h == nullptr) {
        return -1;
    }
    off_t position = lseek(h->fd, (off_t)(h->base + offset), SEEK_SET);
    if (position < 0 || position - h->base > INT32_MAX) {
        return -1;
    }
    return (int32_t)(position - h->base);
}

int32_t dosTell(int16_t handle) {
    HostHandle* h = handleOf(handle);
    if (h == nullptr) {
        return -1;
    }
    off_t position = lseek(h->fd, 0, SEEK_CUR);
    if (position < h->base || position - h->base > INT32_MAX) {
        return -1;
    }
    return (int32_t)(position - h->base);
}

int32_t dosFileLength(int16_t handle) {
    HostHandle* h = handleOf(handle);
    struct stat info;
    if (h == nullptr || fstat(h->fd, &info) != 0 || info.st_size < h->base ||
        info.st_size - h->base > INT32_MAX) {
        return -1;
    }
    return (int32_t)(info.st_size - h->base);
}

int16_t dosClose(int16_t handle) {
    HostHandle* h = handleOf(handle);
    if (h == nullptr) {
        return -1;
    }
    HostHandle closing = *h;
    *h = HostHandle{};
    if (hostCallFails(HOST_OP_CLOSE)) {
        close(closing.fd);   // the handle is gone either way; the pending time is not applied
        return -1;
    }
    // Applied once more here, so that a write after dosSetFileTime cannot leave another time.
    int timeResult = closing.timePending ? setModified(closing.fd, closing.modified) : 0;
    int closeResult = close(closing.fd);
    return timeResult == 0 && closeResult == 0 ? 0 : -1;
}

int16_t dosSetFileTime(int16_t handle, uint16_t time, uint16_t date) {
    HostHandle* h = handleOf(handle);
    if (hostCallFails(HOST_OP_SET_TIME) || h == nullptr) {
        return -1;
    }
    time_t local;
    if (!dosDateTimeToLocal(time, date, &local)) {
        return -1;
    }
    h->modified.tv_sec = local;
    h->modified.tv_nsec = 0;
    h->timePending = true;
    return setModified(h->fd, h->modified) == 0 ? 0 : -1;
}
