// The DOS file, directory, drive and free-space services over int 21h.
#include <stdint.h>

#include "platform/dos_services.h"
#include "platform/dos/real_mode.h"
#include "platform/dos/trace.h"

namespace {

enum : uint16_t {
    DOS_ERROR_FILE_NOT_FOUND = 2,
    // Directory, volume label, read-only: never replaced (whether a system file may go is left
    // to the delete call).
    ATTRIBUTES_NOT_REPLACED = 0x10 | 0x08 | 0x01,
};

// DS:DX for a name or buffer.
void pointDsDx(RealRegs& r, const void* pointer) {
    r.ds = segmentOf(pointer);
    r.edx = offsetOf(pointer);
}

// AH = function, AL = subfunction; the result is AX, or -1 when DOS reports failure.
int32_t callDos(RealRegs& r, uint16_t function) {
    r.eax = function;
    if (realInterrupt<0x21>(r)) {
        return -1;
    }
    return (int32_t)(r.eax & 0xFFFF);
}

int16_t handleResult(int32_t result) {
    return result < 0 ? (int16_t)-1 : (int16_t)result;
}

// Moves the handle: method 0 from the start, 1 from the current position, 2 from the end.
int32_t movePointer(int16_t handle, uint8_t method, uint32_t offset) {
    RealRegs r{};
    r.ebx = (uint16_t)handle;
    r.ecx = offset >> 16;
    r.edx = offset & 0xFFFF;
    if (callDos(r, (uint16_t)(0x4200 | method)) < 0) {
        return -1;
    }
    return (int32_t)(((r.edx & 0xFFFF) << 16) | (r.eax & 0xFFFF));
}

int16_t renameFile(const char* from, const char* to) {
    RealRegs r{};
    pointDsDx(r, from);
    r.es = segmentOf(to);
    r.edi = offsetOf(to);
    return callDos(r, 0x5600) < 0 ? -1 : 0;
}

}  // namespace

int16_t dosOpenRead(const char* name) {
    RealRegs r{};
    pointDsDx(r, name);
    return handleResult(callDos(r, 0x3D00));
}

int16_t dosOpenSelf(const char* firstArgument) {
    return dosOpenRead(firstArgument);
}

int16_t dosRead(int16_t handle, void* buffer, uint16_t count) {
    if (count > DOS_MAX_READ) {
        return -1;
    }
    RealRegs r{};
    r.ebx = (uint16_t)handle;
    r.ecx = count;
    pointDsDx(r, buffer);
    return handleResult(callDos(r, 0x3F00));
}

int16_t dosWrite(int16_t handle, const void* buffer, uint16_t count) {
    // A write of 0 bytes would cut the file at the current position.
    if (count == 0) {
        return 0;
    }
    RealRegs r{};
    r.ebx = (uint16_t)handle;
    r.ecx = count;
    pointDsDx(r, buffer);
    int32_t written = callDos(r, 0x4000);
    if (written < 0) {
        return -1;
    }
    // The count is signed in the interface; a full 32 KB or more comes back as its low part.
    return (int16_t)written;
}

int32_t dosSeek(int16_t handle, uint32_t offset) {
    return movePointer(handle, 0, offset);
}

int32_t dosTell(int16_t handle) {
    return movePointer(handle, 1, 0);
}

int32_t dosFileLength(int16_t handle) {
    int32_t position = dosTell(handle);
    if (position < 0) {
        return -1;
    }
    int32_t length = movePointer(handle, 2, 0);
    (void)movePointer(handle, 0, (uint32_t)position);   // back where it was; cannot fail now
    return length;
}

int16_t dosClose(int16_t handle) {
    RealRegs r{};
    r.ebx = (uint16_t)handle;
    return callDos(r, 0x3E00) < 0 ? -1 : 0;
}

int16_t dosCreate(const char* name, uint16_t attribute) {
    traceCreate(name);
    RealRegs r{};
    r.ecx = attribute;
    pointDsDx(r, name);
    return handleResult(callDos(r, 0x3C00));
}

int16_t dosCreateTemp(const char* name) {
    // "Create new" fails on any entry of the name, so the file is this run's own.
    traceCreate(name);
    RealRegs r{};
    r.ecx = DOS_ATTR_ARCHIVE;
    pointDsDx(r, name);
    return handleResult(callDos(r, 0x5B00));
}

int16_t dosDelete(const char* name) {
    RealRegs r{};
    pointDsDx(r, name);
    return callDos(r, 0x4100) < 0 ? -1 : 0;
}

int16_t dosCanReplace(const char* name) {
    RealRegs r{};
    pointDsDx(r, name);
    r.eax = 0x4300;
    if (realInterrupt<0x21>(r)) {
        return (r.eax & 0xFFFF) == DOS_ERROR_FILE_NOT_FOUND ? 0 : -1;
    }
    return (r.ecx & ATTRIBUTES_NOT_REPLACED) != 0 ? -1 : 1;
}

int16_t dosReplace(const char* from, const char* to, const char* keptAs) {
    traceReplace(from, to);
    int16_t holder = dosCanReplace(to);
    if (holder < 0) {
        return -1;
    }
    // DOS renames only onto a free name: the kept name is freed first, or the earlier file goes.
    bool moved = false;
    if (holder == 1 && keptAs != nullptr) {
        if (dosDelete(keptAs) < 0 || renameFile(to, keptAs) < 0) {
            return -1;
        }
        moved = true;
    } else if (holder == 1 && dosDelete(to) < 0) {
        return -1;
    }
    if (renameFile(from, to) < 0) {
        if (moved) {
            (void)renameFile(keptAs, to);   // the earlier file back under its own name
        }
        return -1;
    }
    return moved ? 1 : 0;
}

void dosDeferBreak(bool) {
    // Ctrl-Break never ends the DOS build (its int 23h handler goes on), so there is nothing to
    // defer.
}

int16_t dosSetFileTime(int16_t handle, uint16_t time, uint16_t date) {
    traceFileTime(time, date);
    RealRegs r{};
    r.ebx = (uint16_t)handle;
    r.ecx = time;
    r.edx = date;
    return callDos(r, 0x5701) < 0 ? -1 : 0;
}

int16_t dosChangeDir(const char* path) {
    RealRegs r{};
    pointDsDx(r, path);
    return callDos(r, 0x3B00) < 0 ? -1 : 0;
}

int16_t dosMakeDir(const char* name) {
    RealRegs r{};
    pointDsDx(r, name);
    return callDos(r, 0x3900) < 0 ? -1 : 0;
}

void dosSetDrive(int16_t drive) {
    RealRegs r{};
    r.edx = (uint8_t)drive;
    // DOS leaves the current drive when the drive does not exist; the result is the drive count.
    (void)callDos(r, 0x0E00);
}

int16_t dosGetDrive() {
    RealRegs r{};
    return (int16_t)(callDos(r, 0x1900) & 0xFF);
}

int16_t dosDiskFree(int16_t drive, uint16_t* availableClusters, uint16_t* sectorsPerCluster,
                    uint16_t* bytesPerSector) {
    RealRegs r{};
    r.edx = (uint8_t)drive;
    r.eax = 0x3600;
    (void)realInterrupt<0x21>(r);   // this function reports failure in AX, not in the carry
    if ((r.eax & 0xFFFF) == 0xFFFF) {
        return -1;
    }
    *sectorsPerCluster = (uint16_t)r.eax;
    *availableClusters = (uint16_t)r.ebx;
    *bytesPerSector = (uint16_t)r.ecx;
    traceDiskFree(*availableClusters, *sectorsPerCluster, *bytesPerSector);
    return 0;
}
