// Reading a whole install archive from a file's bytes, as the installer reads it, with every
// departure from the format named with its file offset: where the archive lies (DOS-format
// installer or host installer), the header, the message and version blocks, and the file entries
// up to the end record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/checksum_block.h"
#include "archive/file_entries.h"
#include "archive/file_record.h"
#include "archive/install_header.h"
#include "archive/version_record.h"

struct ArchiveProblem {
    uint64_t offset = 0;   // file offset of the first byte that is wrong
    std::string text;
    bool notAnInstaller = false;   // no archive at all: told without an offset
};

struct ArchivePlace {
    bool hostInstaller = false;   // an ELF program with the DOS image behind it
    uint64_t imageStart = 0;      // file offset of the DOS image (MZ header)
    uint64_t archiveStart = 0;    // file offset of the InstallHeader
    uint64_t archiveLimit = 0;    // the archive must end by here: end of the MZ header area, or
                                  // of the file when there is no MZ header covering the archive
    bool limitIsHeaderArea = false;
};

struct ArchiveInfo {
    ArchivePlace place;
    InstallHeader header{};
    std::vector<uint8_t> messageText;
    uint64_t messageOffset = 0, messageLength = 0;   // the message stream in the file
    std::vector<VersionRecord> versions;
    uint64_t versionOffset = 0, versionLength = 0;   // the version stream, when present
    uint64_t firstRecord = 0;                        // file offset of the first FileRecord
    ChecksumBlock checksums{};                       // behind the end record, if there is one
    uint64_t checksumFooter = 0;                     // file offset of the block's footer
};

struct ArchiveEntry {
    FileRecord record{};
    uint64_t recordOffset = 0;
    uint64_t dataOffset = 0;
    uint64_t dataLength = 0;   // bytes the file's data occupies in the archive
    FileSum sum{};             // of the file's bytes as the installer writes them
};

// Finds the archive: behind the ELF image of a host installer, else at the file's start; then
// behind the MZ relocation table. False when no archive lies there (wrong magic) or the ELF image
// cannot be measured.
bool locateArchive(const uint8_t* bytes, size_t size, ArchivePlace* place, ArchiveProblem* problem);

// Locates the archive and reads the header, message block and version block.
bool openArchive(const uint8_t* bytes, size_t size, ArchiveInfo* info, ArchiveProblem* problem);

// Reads the file entry at *pos (and moves *pos past it): ENTRY_FILE, ENTRY_END or ENTRY_DAMAGED. With data, the file's bytes are kept
// there; without, they are checked and dropped.
int readArchiveEntry(const uint8_t* bytes, const ArchiveInfo& info, uint64_t* pos,
                     ArchiveEntry* entry, std::vector<uint8_t>* data, ArchiveProblem* problem);

// How the file number index (from 0) compares with the checksum block.
enum : int {
    SUM_UNCHECKED = 0,   // the installer carries no block
    SUM_MATCHES = 1,
    SUM_WRONG = 2,       // the bytes are not those the block describes, or it has no such entry
    SUM_BLOCK_DAMAGED = 3,
};
int compareFileSum(const uint8_t* bytes, const ArchiveInfo& info, uint32_t index,
                   const ArchiveEntry& entry);

// The problem of a file whose sum is wrong, and of a damaged block.
ArchiveProblem fileSumProblem(const ArchiveEntry& entry);
ArchiveProblem blockProblem(const ArchiveInfo& info);

// Reads the whole archive and reports the first problem; true when it is sound. This is also
// where an MZ header area that does not cover the archive counts as a problem. With
// damagedFiles, a file whose sum is wrong is added there and the walk goes on (the result is
// then false too); without, it is the problem.
bool checkArchive(const uint8_t* bytes, size_t size, ArchiveProblem* problem,
                  std::vector<ArchiveProblem>* damagedFiles = nullptr);

// "FILE: TEXT at offset N (archive offset M)": the message of a problem in the named file (the
// archive offset when the archive does not start the file).
std::string describeProblem(const std::string& file, const ArchiveProblem& problem,
                            const ArchivePlace& place);
