// Writing an install archive: the InstallHeader, the message block, the version block of an
// update package, every file stored or in LZW chunks, and the end record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/version_record.h"
#include "common/dos_time.h"

struct PackFile {
    std::string dosName;         // 8.3, upper case, code page 437
    std::vector<uint8_t> data;   // 1 to 2,147,483,647 bytes
    DosStamp stamp{};
    bool store = false;          // stored as it is, whatever the input's store says
};

struct PackInput {
    int16_t requiredKb = 0;
    std::string defaultDir;                 // code page 437, at most 79 bytes
    std::vector<uint8_t> messageText;       // 1 to 32,767 bytes
    std::vector<VersionRecord> versions;    // empty for a full installation
    std::vector<PackFile> files;            // in archive order
    bool store = false;                     // never compress
    unsigned jobs = 1;                      // threads coding chunks; the bytes do not depend on it
};

// What became of each file: compressed or stored, and the bytes its data occupies.
struct PackedFile {
    bool compressed = false;
    uint64_t archiveBytes = 0;
};

// The archive for the input, or false with the reason (a value outside the format, a block whose
// stream would exceed 65,535 bytes).
bool writeArchive(const PackInput& input, std::vector<uint8_t>* archive,
                  std::vector<PackedFile>* packed, std::string* error);
