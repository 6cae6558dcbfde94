// Turning a load module of the DOS build into the stub that the MZ writer lays out.
#include "pack/format/dos_load_module.h"

#include <cstring>

#include "archive/byte_order.h"
#include "archive/placement.h"
#include "archive/version_record.h"
#include "driver/staged_files.h"
#include "platform/far_memory.h"
#include "pack/format/dos_image.h"

namespace {

enum : size_t {
    DESCRIPTION_OFFSET = 2,   // behind the two-byte jump over the description
    DESCRIPTION_SIZE = 10,    // "DILM", SS, SP, paragraphs needed
    PSP_PARAGRAPHS = 16,
};

}  // namespace

bool dosStubFromLoadModule(const uint8_t* bytes, size_t size, DosStub* stub) {
    if (size < DESCRIPTION_OFFSET + DESCRIPTION_SIZE ||
        std::memcmp(bytes + DESCRIPTION_OFFSET, "DILM", 4) != 0) {
        return false;
    }
    stub->loadModule.assign(bytes, bytes + size);
    stub->relocations.clear();   // the module addresses its data through its own segment words
    stub->initialIp = 0;
    stub->initialCs = 0;
    stub->initialSs = readLe16(bytes + DESCRIPTION_OFFSET + 4);
    stub->initialSp = readLe16(bytes + DESCRIPTION_OFFSET + 6);
    stub->minAlloc = readLe16(bytes + DESCRIPTION_OFFSET + 8);
    stub->maxAlloc = 0xFFFF;     // the heap grows into whatever DOS gives
    return true;
}

uint32_t dosInstallMemory(const uint8_t* image, size_t size, uint16_t messageSize,
                          int16_t versionCount, size_t fileCount) {
    if (size < MZ_FIXED_HEADER_SIZE || image[0] != 'M' || image[1] != 'Z') {
        return 0;
    }
    uint64_t imageSize = mzFileSize(image);
    uint64_t header = (uint64_t)readLe16(image + 8) * 16;
    if (imageSize > size || header + DESCRIPTION_OFFSET + DESCRIPTION_SIZE > imageSize ||
        std::memcmp(image + header + DESCRIPTION_OFFSET, "DILM", 4) != 0) {
        return 0;
    }
    // DOS gives the program its module and the header's minimum behind the PSP, and the DOS
    // build keeps just that block (its module ends on a paragraph).
    uint32_t program = PSP_PARAGRAPHS + (uint32_t)((imageSize - header + 15) / 16) +
                       readLe16(image + 10);
    const uint16_t sizes[2] = {
        messageSize,
        (uint16_t)(versionCount > 0 ? versionCount * VERSION_RECORD_SIZE : 0)};
    uint32_t need = dosMemoryNeed(program, sizes, 2);
    if (versionCount > 0) {
        // The update's staging block: a record of every file, in a block of DOS's of its own.
        uint64_t staged = (uint64_t)fileCount * STAGED_FILE_SIZE;
        const uint16_t staging[1] = {(uint16_t)(staged < 0xFFF0 ? staged : 0xFFF0)};
        need += dosMemoryNeed(0, staging, 1);
    }
    return need;
}
