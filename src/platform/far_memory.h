// Memory of their own for the run's large buffers (the message text, the version table, and the
// decoder's output wherever it goes). On DOS a block is reached through a segment register of its
// own, so that no offset in any segment passes 64 KB whatever the archive holds; on the host it
// is plain memory. The core reads and writes a block only through these operations.
#pragma once

#include <stdint.h>

// Offsets into a block are 16-bit: a block holds at most 65,535 bytes, the most one archive
// stream decodes to.
struct FarBlock {
    uintptr_t place;   // 0: no block. Host: the address of byte 0; DOS: the segment of byte 0
    uint16_t size;
};

// Memory figures of a request DOS could not meet, in bytes: what the whole run needs (the
// program and its blocks), and what there was (the program and the largest free memory).
struct FarShortfall {
    uint32_t needed;
    uint32_t given;
};

// Reserves a block for each of sizes[0, count); a size of 0 gets an empty block. All or none:
// false with every block empty and *shortfall filled in when the memory cannot be had.
[[nodiscard]] bool dosFarReserve(FarBlock* blocks, const uint16_t* sizes, uint16_t count,
                                 FarShortfall* shortfall);
// Gives back the blocks of one dosFarReserve call and empties them (empty ones are passed over).
void dosFarRelease(FarBlock* blocks, uint16_t count);

// The block over size bytes of the program's own memory. On DOS they must start on a 16-byte
// boundary (alignas(16)), so that the block's byte 0 is offset 0 of its segment.
FarBlock dosFarOfNear(const void* bytes, uint16_t size);

// Copies between the block and the program's own memory; offset + count stays within the block.
void dosFarGet(const FarBlock* block, uint16_t offset, void* to, uint16_t count);
void dosFarPut(const FarBlock* block, uint16_t offset, const void* from, uint16_t count);
// Copies count bytes within the block from `from` to `to`, one byte after the other from the
// first, so that a byte written early is read again later when the two overlap (LZW strings).
void dosFarCopyForward(const FarBlock* block, uint16_t to, uint16_t from, uint16_t count);

// The conventional memory a DOS installation needs, in bytes: the program's own block of
// programParagraphs (PSP, code, data segment), then one block of DOS's (behind its 16-byte
// header) that holds each large buffer of sizes[0, count) from a paragraph of its own. The DOS
// build reserves exactly this, and dosinst-pack reports it.
inline uint32_t dosMemoryNeed(uint32_t programParagraphs, const uint16_t* sizes, uint16_t count) {
    uint32_t paragraphs = programParagraphs;
    uint32_t buffers = 0;
    for (uint16_t i = 0; i < count; ++i) {
        buffers += ((uint32_t)sizes[i] + 15) >> 4;
    }
    if (buffers != 0) {
        paragraphs += 1 + buffers;
    }
    return paragraphs << 4;
}
