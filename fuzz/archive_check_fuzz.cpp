// Whole archives through dosinst-pack's check and extract readers: no crash, no read outside the
// input, whatever the bytes. An input that is not already an MZ or ELF file is taken as the
// archive itself and put into a DOS image, so that mutations land on the archive's records and
// streams rather than on the way to find them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pack/format/archive_reader.h"
#include "pack/format/dos_image.h"
#include "pack/format/dos_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    bool whole = size >= 2 && (std::memcmp(data, "MZ", 2) == 0 || std::memcmp(data, "\x7F" "E", 2) == 0);
    if (!whole) {
        std::vector<uint8_t> archive(data, data + size);
        std::string error;
        if (!buildDosImage(archive, dosStub(), &file, &error)) {
            return 0;
        }
    }
    ArchiveProblem problem;
    (void)checkArchive(file.data(), file.size(), &problem);   // sound or not, it must not fault

    // The extract path keeps each file's bytes.
    ArchiveInfo info;
    if (openArchive(file.data(), file.size(), &info, &problem)) {
        uint64_t pos = info.firstRecord;
        std::vector<uint8_t> bytes;
        for (int entries = 0; entries < 1000; ++entries) {
            ArchiveEntry entry;
            if (readArchiveEntry(file.data(), info, &pos, &entry, &bytes, &problem) != ENTRY_FILE) {
                break;
            }
        }
    }
    return 0;
}
