// Laying out the MZ header, relocation table, archive and load module.
//
// The 28-byte header is followed by the relocation table (at offset 28) and the archive, which
// the installer finds at table offset + 4 x count. The header area is rounded up to a paragraph
// and is what the header-size word counts; the file-size words (bytes in the last 512-byte page,
// number of pages) count the whole file, load module included.
#include "pack/format/dos_image.h"

#include <algorithm>

#include "archive/byte_order.h"
#include "archive/placement.h"
#include "common/shown_text.h"

uint64_t mzFileSize(const uint8_t* mz) {
    uint16_t lastPage = readLe16(mz + 2);
    return readLe16(mz + 4) * 512ull - (lastPage != 0 ? 512 - lastPage : 0);
}

void writeMzFileSize(uint8_t* mz, uint64_t size) {
    writeLe16(mz + 2, (uint16_t)(size % 512));           // bytes in the last page
    writeLe16(mz + 4, (uint16_t)((size + 511) / 512));   // pages, the last one partly used
}

bool buildDosImage(const std::vector<uint8_t>& archive, const DosStub& stub,
                   std::vector<uint8_t>* image, std::string* error) {
    uint64_t relocationBytes = (uint64_t)stub.relocations.size() * 4;
    uint64_t headerBytes = MZ_FIXED_HEADER_SIZE + relocationBytes + archive.size();
    uint64_t paragraphs = (headerBytes + 15) / 16;
    if (stub.relocations.size() > 0xFFFF) {
        *error = "the DOS program has more than 65535 relocations";
        return false;
    }
    if (paragraphs > MZ_MAX_HEADER_PARAGRAPHS) {
        uint64_t limit = MZ_MAX_HEADER_BYTES;
        *error = "the package is too large for one installer: its archive takes " +
                 withThousands(headerBytes) + " bytes, " + withThousands(headerBytes - limit) +
                 " over the " + withThousands(limit) +
                 " that one installer can hold; leave some files out, or split the package into "
                 "two installers";
        return false;
    }
    uint64_t total = paragraphs * 16 + stub.loadModule.size();
    uint64_t pages = (total + 511) / 512;
    if (pages > 0xFFFF) {
        *error = "the DOS installer would exceed 65535 pages of 512 bytes";
        return false;
    }
    image->assign((size_t)total, 0);
    uint8_t* mz = image->data();
    mz[0] = 'M';
    mz[1] = 'Z';
    writeMzFileSize(mz, total);
    writeLe16(mz + MZ_RELOCATION_COUNT_OFFSET, (uint16_t)stub.relocations.size());
    writeLe16(mz + 8, (uint16_t)paragraphs);                  // header area, relocations and archive
    writeLe16(mz + 10, stub.minAlloc);
    writeLe16(mz + 12, stub.maxAlloc);
    writeLe16(mz + 14, stub.initialSs);
    writeLe16(mz + 16, stub.initialSp);
    writeLe16(mz + 18, 0);                                    // checksum, not used by DOS
    writeLe16(mz + 20, stub.initialIp);
    writeLe16(mz + 22, stub.initialCs);
    writeLe16(mz + MZ_RELOCATION_TABLE_OFFSET, MZ_FIXED_HEADER_SIZE);
    writeLe16(mz + 26, 0);                                    // overlay number: the main program
    uint8_t* table = mz + MZ_FIXED_HEADER_SIZE;
    for (const DosRelocation& relocation : stub.relocations) {
        writeLe16(table, relocation.offset);
        writeLe16(table + 2, relocation.segment);
        table += 4;
    }
    std::copy(archive.begin(), archive.end(), table);
    std::copy(stub.loadModule.begin(), stub.loadModule.end(), mz + paragraphs * 16);
    return true;
}
