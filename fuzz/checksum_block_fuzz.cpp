// Arbitrary archive areas into the finder and reader of the checksum block, read from memory:
// nothing is read outside the area, a block is found only when it fits the area and matches its
// own sum, and every entry it counts can be read, none past them. The file sum of the same bytes
// fed in pieces of any size equals the plain model's.
//
// Input: a mode byte, the archive's start in the area (one byte), then the area. Mode bits 0-5:
// the pieces the block is summed in (4 to 256 bytes); bit 7: the footer's sums are made right
// first, so that the entries behind a well-formed footer are reached.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "archive/archive_source.h"
#include "archive/byte_order.h"
#include "archive/checksum_block.h"
#include "archive/file_sum.h"

namespace {

// The sums as the format defines them: 32-bit little-endian words, the last one zero-filled.
void modelSum(const uint8_t* bytes, size_t size, uint64_t* plain, uint64_t* weighted) {
    *plain = 0;
    *weighted = 0;
    for (size_t at = 0; at < size; at += 4) {
        uint8_t word[4] = {};
        memcpy(word, bytes + at, size - at < 4 ? size - at : 4);
        *plain += readLe32(word);
        *weighted += *plain;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 20) {
        return 0;
    }
    uint8_t mode = data[0];
    std::vector<uint8_t> area(data + 2, data + size);
    uint32_t archiveStart = data[1] < area.size() ? data[1] : 0;
    uint16_t pieceSize = (uint16_t)(4 * (1 + (mode & 63)));

    FileSum pieces;
    startFileSum(&pieces);
    for (size_t at = 0; at < area.size();) {
        uint16_t piece = (uint16_t)(1 + (at * 7 + mode) % pieceSize);
        if (piece > area.size() - at) {
            piece = (uint16_t)(area.size() - at);
        }
        addToFileSum(&pieces, area.data() + at, piece);
        at += piece;
    }
    finishFileSum(&pieces);
    uint64_t plain, weighted;
    modelSum(area.data(), area.size(), &plain, &weighted);
    if (pieces.plain != plain || pieces.weighted != weighted) {
        abort();
    }

    ChecksumFooter footer;
    size_t footerAt = area.size() - CHECKSUM_FOOTER_SIZE;
    if ((mode & 0x80) != 0 && area.size() >= CHECKSUM_FOOTER_SIZE &&
        readChecksumFooter(area.data() + footerAt, &footer)) {
        uint64_t start = (uint64_t)archiveStart + footer.entriesStart;
        if (start <= footerAt) {
            std::vector<uint8_t> summed(area.begin() + (long)start,
                                        area.begin() + (long)footerAt + CHECKSUM_FOOTER_SUMMED);
            modelSum(summed.data(), summed.size(), &footer.blockPlain, &footer.blockWeighted);
            writeChecksumFooter(&footer, area.data() + footerAt);
        }
    }

    MemorySource memory;
    openMemorySource(&memory, area.data(), (uint32_t)area.size());
    std::vector<uint8_t> buffer(pieceSize);
    ChecksumBlock block;
    findChecksumBlock(&memory.source, archiveStart, (uint32_t)area.size(), buffer.data(),
                      pieceSize, &block);
    if (block.state != CHECKSUMS_PRESENT) {
        return 0;
    }
    if ((uint64_t)block.entriesAt + (uint64_t)block.fileCount * CHECKSUM_ENTRY_SIZE +
            CHECKSUM_FOOTER_SIZE != area.size()) {
        abort();
    }
    ChecksumEntry entry;
    uint32_t shown = block.fileCount < 4096 ? block.fileCount : 4096;
    for (uint32_t index = 0; index < shown; ++index) {
        if (!readChecksumEntryAt(&memory.source, &block, index, &entry)) {
            abort();
        }
    }
    if (readChecksumEntryAt(&memory.source, &block, block.fileCount, &entry)) {
        abort();
    }
    return 0;
}
