// dosOpenSelf on the host: the bytes behind the ELF image of the installer's own file, presented
// as a file of their own. A file that is not a well-formed ELF file has nothing appended.
#include "platform/host/self_image.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/elf_image.h"
#include "platform/dos_services.h"
#include "platform/host/dos_files.h"
#include "platform/host/host_dos.h"
#include "platform/host/host_faults.h"

namespace {

std::string selfPath = "/proc/self/exe";
bool wholeWhenNotElf = false;

// Reads from the file in the ElfSource's context, a pointer to its descriptor.
bool readFromFile(const void* context, uint64_t offset, uint32_t length, uint8_t* record) {
    return pread(*(const int*)context, record, length, (off_t)offset) == (ssize_t)length;
}

}  // namespace

int64_t findElfImageEnd(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < 0) {
        return -1;
    }
    ElfSource source = {&fd, (uint64_t)info.st_size, readFromFile};
    uint64_t end = 0;
    if (measureElfImage(source, &end) != ELF_WELL_FORMED) {
        return -1;
    }
    return (int64_t)end;
}

void hostSetSelfPath(const char* path) {
    selfPath = path != nullptr ? path : "/proc/self/exe";
    wholeWhenNotElf = false;
}

void hostSetSelfFile(const char* path) {
    hostSetSelfPath(path);
    wholeWhenNotElf = true;
}

int16_t dosOpenSelf(const char*) {
    // The host ignores the first argument: /proc/self/exe names the running file whatever argv[0]
    // says.
    if (hostCallFails(HOST_OP_OPEN_READ)) {
        return -1;
    }
    int fd = open(selfPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && selfPath == "/proc/self/exe") {
        // No /proc (a bare chroot, a minimal container): the name the kernel was given to start
        // this program still names it, as long as the working directory has not changed.
        const char* started = (const char*)getauxval(AT_EXECFN);
        if (started != nullptr) {
            fd = open(started, O_RDONLY | O_CLOEXEC);
        }
    }
    struct stat info;
    if (fd < 0) {
        return -1;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    int64_t base = findElfImageEnd(fd);
    if (base < 0) {
        // Not an ELF image we can measure: nothing is appended, unless the file is the image.
        base = wholeWhenNotElf ? 0 : info.st_size;
    }
    if (lseek(fd, (off_t)base, SEEK_SET) < 0) {
        close(fd);
        return -1;
    }
    return hostAddHandle(fd, base);
}
