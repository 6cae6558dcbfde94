// Reading and writing the checksum block's entries and footer, and finding the block.
#include "archive/checksum_block.h"

#include <string.h>

#include "archive/byte_order.h"
#include "archive/file_record.h"
#include "archive/install_header.h"

// Converts checksum entries and the footer between bytes and structs, and locates the block from
// the end of the archive area. findChecksumBlock has to run first: it reads the footer, tests its
// numbers against the area, sums the entries through the caller's buffer and only then records
// where they start. readChecksumEntryAt works from that result, and checksumMatches compares an
// entry with a finished sum.
const uint8_t CHECKSUM_MAGIC[CHECKSUM_MAGIC_SIZE] = {'C', 'H', 'E', 'C', 'K', 'S', 'U', 'M'};

void readChecksumEntry(const uint8_t* bytes, ChecksumEntry* entry) {
    entry->size = readLe32(bytes);
    entry->plain = readLe64(bytes + 4);
    entry->weighted = readLe64(bytes + 12);
}

void writeChecksumEntry(const ChecksumEntry* entry, uint8_t* bytes) {
    writeLe32(bytes, entry->size);
    writeLe64(bytes + 4, entry->plain);
    writeLe64(bytes + 12, entry->weighted);
}

// With a wrong magic the footer is left unwritten, so its fields may be used only after true.
bool readChecksumFooter(const uint8_t* bytes, ChecksumFooter* footer) {
    if (memcmp(bytes, CHECKSUM_MAGIC, CHECKSUM_MAGIC_SIZE) != 0) {
        return false;
    }
    footer->entriesStart = readLe32(bytes + 8);
    footer->fileCount = readLe32(bytes + 12);
    footer->blockPlain = readLe64(bytes + 16);
    footer->blockWeighted = readLe64(bytes + 24);
    return true;
}

void writeChecksumFooter(const ChecksumFooter* footer, uint8_t* bytes) {
    memcpy(bytes, CHECKSUM_MAGIC, CHECKSUM_MAGIC_SIZE);
    writeLe32(bytes + 8, footer->entriesStart);
    writeLe32(bytes + 12, footer->fileCount);
    writeLe64(bytes + 16, footer->blockPlain);
    writeLe64(bytes + 24, footer->blockWeighted);
}

// The entries fill the area from entriesStart up to the footer, and begin behind at least the
// header and an end record.
static bool blockFitsArea(const ChecksumFooter* footer, uint32_t areaLength) {
    // Cannot wrap: the caller has already turned away areas shorter than 90 + 22 + 32 = 144 bytes.
    uint32_t entriesSpace = areaLength - CHECKSUM_FOOTER_SIZE;
    if (footer->entriesStart < (uint32_t)INSTALL_HEADER_SIZE + FILE_RECORD_SIZE ||
        footer->entriesStart > entriesSpace) {
        return false;
    }
    // The upper bound tested above keeps this from wrapping. In an area of 1,000 bytes the entries
    // must end at 968; with entriesStart 928 they take 40 bytes, so fileCount has to be 2.
    uint32_t entryBytes = entriesSpace - footer->entriesStart;
    // Dividing the space, instead of multiplying fileCount by 20, keeps a huge count from wrapping
    // into a match.
    return entryBytes % CHECKSUM_ENTRY_SIZE == 0 &&
           entryBytes / CHECKSUM_ENTRY_SIZE == footer->fileCount;
}

void findChecksumBlock(const ArchiveSource* source, uint32_t archiveStart, uint32_t areaEnd,
                       uint8_t* buffer, uint16_t bufferSize, ChecksumBlock* block) {
    block->state = CHECKSUMS_ABSENT;
    block->entriesAt = 0;
    block->fileCount = 0;
    if (areaEnd < archiveStart || areaEnd - archiveStart < (uint32_t)INSTALL_HEADER_SIZE +
                                                               FILE_RECORD_SIZE +
                                                               CHECKSUM_FOOTER_SIZE) {
        return;
    }
    uint32_t footerAt = areaEnd - CHECKSUM_FOOTER_SIZE;
    uint8_t footerBytes[CHECKSUM_FOOTER_SIZE];
    ChecksumFooter footer;
    if (readArchiveBytes(source, footerAt, footerBytes, CHECKSUM_FOOTER_SIZE) !=
            CHECKSUM_FOOTER_SIZE ||
        !readChecksumFooter(footerBytes, &footer)) {
        return;
    }
    // The magic has been seen, so every early return from here on reports damage, not absence.
    block->state = CHECKSUMS_DAMAGED;
    if (!blockFitsArea(&footer, areaEnd - archiveStart)) {
        return;
    }
    FileSum sum;
    startFileSum(&sum);
    uint32_t at = archiveStart + footer.entriesStart;
    while (at < footerAt) {
        uint32_t left = footerAt - at;
        uint16_t want = left < bufferSize ? (uint16_t)left : bufferSize;
        if (readArchiveBytes(source, at, buffer, want) != want) {
            return;
        }
        addToFileSum(&sum, buffer, want);
        at += want;
    }
    // Added after the entries because the weighted sum depends on order. Bytes 16 to 31 hold the
    // sums themselves and stay out.
    addToFileSum(&sum, footerBytes, CHECKSUM_FOOTER_SUMMED);
    finishFileSum(&sum);
    if (sum.plain != footer.blockPlain || sum.weighted != footer.blockWeighted) {
        return;
    }
    // Set only now, so entriesAt and fileCount stay 0 for a block that failed a check.
    block->state = CHECKSUMS_PRESENT;
    block->entriesAt = archiveStart + footer.entriesStart;
    block->fileCount = footer.fileCount;
}

bool readChecksumEntryAt(const ArchiveSource* source, const ChecksumBlock* block, uint32_t index,
                         ChecksumEntry* entry) {
    if (block->state != CHECKSUMS_PRESENT || index >= block->fileCount) {
        return false;
    }
    uint8_t bytes[CHECKSUM_ENTRY_SIZE];
    // The index is below a count that was checked against the area, so the product stays inside
    // the block: entry 3 begins 60 bytes after entriesAt.
    if (readArchiveBytes(source, block->entriesAt + index * CHECKSUM_ENTRY_SIZE, bytes,
                         CHECKSUM_ENTRY_SIZE) != CHECKSUM_ENTRY_SIZE) {
        return false;
    }
    readChecksumEntry(bytes, entry);
    return true;
}

// The sum must have been through finishFileSum, or up to three trailing bytes are missing from it.
bool checksumMatches(const ChecksumEntry* entry, uint32_t size, const FileSum* sum) {
    return entry->size == size && entry->plain == sum->plain && entry->weighted == sum->weighted;
}
