// The checksum block: behind the archive's end record, where no reader of the archive's blocks
// looks, one entry per file (its size and FileSum) and a fixed footer at the very end of the
// archive area, so that it is found without reading the archive in order. An archive without it
// reads and installs as before; docs/format.md has the layout.
#pragma once

#include <stdint.h>

#include "archive/archive_source.h"
#include "archive/file_sum.h"

enum : uint16_t {
    CHECKSUM_ENTRY_SIZE = 20,
    CHECKSUM_FOOTER_SIZE = 32,
    CHECKSUM_MAGIC_SIZE = 8,
    // The footer's bytes that its own sum covers, after every entry: magic, start and count.
    CHECKSUM_FOOTER_SUMMED = 16,
};

extern const uint8_t CHECKSUM_MAGIC[CHECKSUM_MAGIC_SIZE];   // "CHECKSUM"

// One file's entry: its size, to tell that the entry is that file's, and the sums of its bytes.
struct ChecksumEntry {
    uint32_t size;       // offset 0
    uint64_t plain;      // offset 4
    uint64_t weighted;   // offset 12
};

// The footer, the last 32 bytes of the archive area: CHECKSUM_MAGIC at offset 0.
struct ChecksumFooter {
    uint32_t entriesStart;    // offset 8: archive offset of the first entry
    uint32_t fileCount;       // offset 12
    uint64_t blockPlain;      // offset 16: the FileSum of every entry and footer bytes 0-15
    uint64_t blockWeighted;   // offset 24
};

void readChecksumEntry(const uint8_t* bytes, ChecksumEntry* entry);
void writeChecksumEntry(const ChecksumEntry* entry, uint8_t* bytes);
// False when the bytes do not begin with CHECKSUM_MAGIC: no block.
bool readChecksumFooter(const uint8_t* bytes, ChecksumFooter* footer);
void writeChecksumFooter(const ChecksumFooter* footer, uint8_t* bytes);

// Whether an archive carries the block, as findChecksumBlock finds it.
enum : int16_t {
    CHECKSUMS_ABSENT = 0,    // no footer at the end of the archive area
    CHECKSUMS_PRESENT = 1,   // a footer, and the block matches its own sum
    CHECKSUMS_DAMAGED = 2,   // a footer, but the block does not fit the area or its sum is wrong
};

struct ChecksumBlock {
    int16_t state;
    uint32_t entriesAt;   // source offset of the first entry
    uint32_t fileCount;
};

// Looks for the footer in the last 32 bytes before areaEnd (the end of the archive area: of the
// MZ header area, or of the file) of an archive that starts at archiveStart, and checks the
// block's own sum, reading it through buffer (bufferSize bytes, a multiple of 4).
void findChecksumBlock(const ArchiveSource* source, uint32_t archiveStart, uint32_t areaEnd,
                       uint8_t* buffer, uint16_t bufferSize, ChecksumBlock* block);

// Reads file number index's entry (from 0); false when the block has no such entry or it cannot
// be read.
[[nodiscard]] bool readChecksumEntryAt(const ArchiveSource* source, const ChecksumBlock* block,
                                       uint32_t index, ChecksumEntry* entry);

// Whether a file of this size with these finished sums is the one the entry describes.
bool checksumMatches(const ChecksumEntry* entry, uint32_t size, const FileSum* sum);
