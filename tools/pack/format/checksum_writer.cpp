// The checksum block's bytes, and a DOS image grown by one.
#include "pack/format/checksum_writer.h"

#include <algorithm>

#include "archive/byte_order.h"
#include "archive/placement.h"
#include "pack/format/archive_reader.h"
#include "pack/format/dos_image.h"

// Makes checksum entries, each a size with a plain and a weighted sum, and lays them out as a
// block with a footer behind an archive. For an existing DOS image, the entries come from decoding
// its files; the archive is then cut out, extended by the block and put back between the MZ header
// and the load module. The new image is built in a separate buffer and swapped in after the last
// check, so a failure leaves the caller's image unchanged.
ChecksumEntry checksumEntryOf(const uint8_t* data, size_t size) {
    FileSum sum;
    startFileSum(&sum);
    for (size_t at = 0; at < size;) {
        // The piece length is held in 16 bits, so larger data goes in steps of at most 32,768
        // bytes: 100,000 bytes take three full pieces and one of 1,696.
        uint16_t piece = (uint16_t)std::min<size_t>(size - at, 0x8000);
        addToFileSum(&sum, data + at, piece);
        at += piece;
    }
    finishFileSum(&sum);
    return ChecksumEntry{(uint32_t)size, sum.plain, sum.weighted};
}

std::vector<ChecksumEntry> checksumEntriesOf(const std::vector<PackFile>& files) {
    std::vector<ChecksumEntry> entries;
    for (const PackFile& file : files) {
        entries.push_back(checksumEntryOf(file.data.data(), file.data.size()));
    }
    return entries;
}

void appendChecksumBlock(std::vector<uint8_t>* archive, const std::vector<ChecksumEntry>& entries,
                         uint64_t archiveStartInImage) {
    uint64_t blockSize = entries.size() * CHECKSUM_ENTRY_SIZE + CHECKSUM_FOOTER_SIZE;
    uint64_t end = archiveStartInImage + archive->size() + blockSize;
    // The padding goes before the entries so that the footer itself ends on the boundary. An end
    // at 1003 leaves 11 over and takes 5 zero bytes, to 1008; the outer remainder turns 16 into 0
    // when the end is already aligned.
    archive->resize(archive->size() + (size_t)((16 - end % 16) % 16), 0);
    size_t entriesStart = archive->size();
    archive->resize(entriesStart + (size_t)blockSize, 0);
    uint8_t* at = archive->data() + entriesStart;
    for (const ChecksumEntry& entry : entries) {
        writeChecksumEntry(&entry, at);
        at += CHECKSUM_ENTRY_SIZE;
    }
    // The footer is written twice because the block's sums also cover its first
    // CHECKSUM_FOOTER_SUMMED bytes, which must be in place before summing. The entries' position
    // counts from the start of the archive, not of the image.
    ChecksumFooter footer{(uint32_t)entriesStart, (uint32_t)entries.size(), 0, 0};
    writeChecksumFooter(&footer, at);
    ChecksumEntry block = checksumEntryOf(archive->data() + entriesStart,
                                          entries.size() * CHECKSUM_ENTRY_SIZE +
                                              CHECKSUM_FOOTER_SUMMED);
    footer.blockPlain = block.plain;
    footer.blockWeighted = block.weighted;
    writeChecksumFooter(&footer, at);
}

bool addChecksumBlockToImage(std::vector<uint8_t>* image, std::string* error) {
    ArchiveInfo info;
    ArchiveProblem problem;
    if (!openArchive(image->data(), image->size(), &info, &problem)) {
        *error = problem.text;
        return false;
    }
    if (info.checksums.state != CHECKSUMS_ABSENT) {
        return true;
    }
    const ArchivePlace& place = info.place;
    // The load module is later copied from archiveLimit onwards, so that must be exactly where the
    // header area ends; an image behind a host program is refused.
    if (place.imageStart != 0 || image->size() < MZ_FIXED_HEADER_SIZE ||
        (*image)[0] != 'M' || (*image)[1] != 'Z' ||
        readLe16(image->data() + MZ_HEADER_PARAGRAPHS_OFFSET) * 16u != place.archiveLimit) {
        *error = "the archive does not lie in the MZ header area, so no checksum block can be "
                 "added";
        return false;
    }
    // The reader sums each file as it decodes it: its sum is the entry.
    std::vector<ChecksumEntry> entries;
    // Each read moves pos on, and after the end record it marks where the archive copy below
    // stops. Bytes between there and the old limit are dropped.
    uint64_t pos = info.firstRecord;
    for (;;) {
        ArchiveEntry entry;
        int kind = readArchiveEntry(image->data(), info, &pos, &entry, nullptr, &problem);
        if (kind == ENTRY_END) {
            break;
        }
        if (kind == ENTRY_DAMAGED) {
            *error = problem.text;
            return false;
        }
        entries.push_back(ChecksumEntry{entry.record.size, entry.sum.plain, entry.sum.weighted});
    }
    // The archive up to its end record, the block, then the load module where it was.
    std::vector<uint8_t> archive(image->begin() + (ptrdiff_t)place.archiveStart,
                                 image->begin() + (ptrdiff_t)pos);
    appendChecksumBlock(&archive, entries, place.archiveStart);
    uint64_t headerArea = place.archiveStart + archive.size();
    // The padding has made headerArea a multiple of 16, so the division is exact.
    if (headerArea / 16 > MZ_MAX_HEADER_PARAGRAPHS) {
        *error = "the checksum block does not fit the MZ header area";
        return false;
    }
    // The relocation table is kept unchanged: its entries count from the load module, wherever
    // that lies in the file.
    std::vector<uint8_t> grown(image->begin(), image->begin() + (ptrdiff_t)place.archiveStart);
    grown.insert(grown.end(), archive.begin(), archive.end());
    grown.insert(grown.end(), image->begin() + (ptrdiff_t)place.archiveLimit, image->end());
    // The file-size words count the whole file; a file with more bytes behind its load module
    // (an overlay) keeps them behind it.
    uint64_t oldSize = mzFileSize(image->data());
    uint64_t newSize = oldSize + (grown.size() - image->size());
    // A partly used page counts as a whole one, so 1,000 bytes take 2 pages; the page count must
    // fit a 16-bit word.
    if ((newSize + 511) / 512 > 0xFFFF) {
        *error = "the DOS installer would exceed 65535 pages of 512 bytes";
        return false;
    }
    writeMzFileSize(grown.data(), newSize);
    writeLe16(grown.data() + MZ_HEADER_PARAGRAPHS_OFFSET, (uint16_t)(headerArea / 16));
    image->swap(grown);
    return true;
}
