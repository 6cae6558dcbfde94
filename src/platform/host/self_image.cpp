// dosOpenSelf on the host: the bytes behind the ELF image of the installer's own file, presented
// as a file of their own. A file that is not a well-formed ELF file has nothing appended.
#include "platform/host/self_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dos.h"
#include "platform/host/dos_files.h"
#include "platform/host/host_dos.h"
#include "platform/host/host_faults.h"

namespace {

std::string selfPath = "/proc/self/exe";

enum : uint32_t {
    ELF_CLASS32 = 1,
    ELF_CLASS64 = 2,
    ELF_DATA_LSB = 1,
    ELF_DATA_MSB = 2,
    SHT_NULL_TYPE = 0,
    SHT_NOBITS_TYPE = 8,
    PT_NULL_TYPE = 0,
    PN_XNUM_COUNT = 0xFFFF,   // e_phnum of a file whose segment count is in section 0's sh_info
};

// Field offsets and record sizes of the two ELF classes.
struct ElfLayout {
    uint32_t headerSize;
    uint32_t phoff, shoff, ehsize, phentsize, phnum, shentsize, shnum;
    uint32_t wordSize;                           // 4 or 8: width of offsets and sizes
    uint32_t shdrSize, shType, shOffset, shSize, shInfo;
    uint32_t phdrSize, phType, phOffset, phFilesz;
};

const ElfLayout ELF32_LAYOUT = {52, 28, 32, 40, 42, 44, 46, 48, 4,
                                40, 4, 16, 20, 28, 32, 0, 4, 16};
const ElfLayout ELF64_LAYOUT = {64, 32, 40, 52, 54, 56, 58, 60, 8,
                                64, 4, 24, 32, 44, 56, 0, 8, 32};

struct ElfReader {
    int fd;
    uint64_t fileSize;
    bool bigEndian;
    const ElfLayout* layout;
};

uint64_t decode(const uint8_t* bytes, uint32_t width, bool bigEndian) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i) {
        uint32_t index = bigEndian ? i : width - 1 - i;
        value = (value << 8) | bytes[index];
    }
    return value;
}

// Reads the record of `size` bytes at offset; false when it does not lie within the file.
bool readRecord(const ElfReader& elf, uint64_t offset, uint32_t size, uint8_t* record) {
    if (offset > elf.fileSize || size > elf.fileSize - offset) {
        return false;
    }
    return pread(elf.fd, record, size, (off_t)offset) == (ssize_t)size;
}

uint64_t field(const ElfReader& elf, const uint8_t* record, uint32_t offset, uint32_t width) {
    return decode(record + offset, width, elf.bigEndian);
}

// Extends *end by the part [offset, offset + size); false when it reaches past the end of file.
bool coverPart(const ElfReader& elf, uint64_t offset, uint64_t size, uint64_t* end) {
    if (offset > elf.fileSize || size > elf.fileSize - offset) {
        return false;
    }
    if (offset + size > *end) {
        *end = offset + size;
    }
    return true;
}

bool coverTable(const ElfReader& elf, uint64_t offset, uint64_t count, uint64_t entrySize,
                uint32_t recordSize, uint64_t* end) {
    if (count == 0) {
        return true;
    }
    // Each entry must hold the record we read from it; the count is bounded by the file first,
    // so the product cannot overflow.
    if (entrySize < recordSize || count > elf.fileSize / entrySize) {
        return false;
    }
    return coverPart(elf, offset, count * entrySize, end);
}

}  // namespace

int64_t findElfImageEnd(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < 0) {
        return -1;
    }
    uint8_t header[64];
    ElfReader elf = {fd, (uint64_t)info.st_size, false, nullptr};
    if (!readRecord(elf, 0, 16, header) || header[0] != 0x7F || header[1] != 'E' ||
        header[2] != 'L' || header[3] != 'F' || header[6] != 1) {
        return -1;
    }
    if (header[4] == ELF_CLASS32) {
        elf.layout = &ELF32_LAYOUT;
    } else if (header[4] == ELF_CLASS64) {
        elf.layout = &ELF64_LAYOUT;
    } else {
        return -1;
    }
    if (header[5] != ELF_DATA_LSB && header[5] != ELF_DATA_MSB) {
        return -1;
    }
    elf.bigEndian = header[5] == ELF_DATA_MSB;
    const ElfLayout& l = *elf.layout;
    if (!readRecord(elf, 0, l.headerSize, header)) {
        return -1;
    }
    uint64_t phoff = field(elf, header, l.phoff, l.wordSize);
    uint64_t shoff = field(elf, header, l.shoff, l.wordSize);
    uint64_t ehsize = field(elf, header, l.ehsize, 2);
    uint64_t phentsize = field(elf, header, l.phentsize, 2);
    uint64_t phnum = field(elf, header, l.phnum, 2);
    uint64_t shentsize = field(elf, header, l.shentsize, 2);
    uint64_t shnum = field(elf, header, l.shnum, 2);

    uint64_t end = 0;
    if (ehsize < l.headerSize || !coverPart(elf, 0, ehsize, &end)) {
        return -1;
    }
    // Very large counts live in section 0: sh_size for the sections, sh_info for the segments.
    uint8_t record[64];
    if (shoff != 0 && (shnum == 0 || phnum == PN_XNUM_COUNT)) {
        if (shentsize < l.shdrSize || !readRecord(elf, shoff, l.shdrSize, record)) {
            return -1;
        }
        if (shnum == 0) {
            shnum = field(elf, record, l.shSize, l.wordSize);
        }
        if (phnum == PN_XNUM_COUNT) {
            phnum = field(elf, record, l.shInfo, 4);
        }
    }
    if (shoff == 0) {
        shnum = 0;
    }
    if (!coverTable(elf, shoff, shnum, shentsize, l.shdrSize, &end) ||
        !coverTable(elf, phoff, phnum, phentsize, l.phdrSize, &end)) {
        return -1;
    }
    for (uint64_t i = 0; i < shnum; ++i) {
        if (!readRecord(elf, shoff + i * shentsize, l.shdrSize, record)) {
            return -1;
        }
        uint64_t type = field(elf, record, l.shType, 4);
        if (type == SHT_NULL_TYPE || type == SHT_NOBITS_TYPE) {
            continue;
        }
        if (!coverPart(elf, field(elf, record, l.shOffset, l.wordSize),
                       field(elf, record, l.shSize, l.wordSize), &end)) {
            return -1;
        }
    }
    for (uint64_t i = 0; i < phnum; ++i) {
        if (!readRecord(elf, phoff + i * phentsize, l.phdrSize, record)) {
            return -1;
        }
        if (field(elf, record, l.phType, 4) == PT_NULL_TYPE) {
            continue;
        }
        if (!coverPart(elf, field(elf, record, l.phOffset, l.wordSize),
                       field(elf, record, l.phFilesz, l.wordSize), &end)) {
            return -1;
        }
    }
    return (int64_t)end;
}

void hostSetSelfPath(const char* path) {
    selfPath = path != nullptr ? path : "/proc/self/exe";
}

int16_t dosOpenSelf(const char*) {
    // The host ignores the first argument: /proc/self/exe names the running file whatever argv[0]
    // says.
    if (hostCallFails(HOST_OP_OPEN_READ)) {
        return -1;
    }
    int fd = open(selfPath.c_str(), O_RDONLY | O_CLOEXEC);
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
        base = info.st_size;   // not an ELF image we can measure: nothing is appended
    }
    if (lseek(fd, (off_t)base, SEEK_SET) < 0) {
        close(fd);
        return -1;
    }
    return hostAddHandle(fd, base);
}
