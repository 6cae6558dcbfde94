// The large buffers' blocks on DOS: one memory block from DOS (int 21h, 48h) for each
// reservation, cut into a segment for each buffer whose offset 0 is the buffer's first byte
// (far_access.cpp reads and writes them).
#include "platform/far_memory.h"

#include <stdint.h>

#include "platform/dos/memory.h"
#include "platform/dos/real_mode.h"

namespace {

enum : uint16_t {
    MCB_PARAGRAPHS = 1,   // the arena header DOS puts in front of each block
};

uint32_t farHighWater;   // paragraphs, for the test build's memory figures
uint32_t farHeld;

uint16_t paragraphsOf(uint16_t size) {
    return (uint16_t)(((uint32_t)size + 15) >> 4);
}

uint32_t bytesOfParagraphs(uint32_t paragraphs) {
    return paragraphs << 4;
}

}  // namespace

bool dosFarReserve(FarBlock* blocks, const uint16_t* sizes, uint16_t count,
                   FarShortfall* shortfall) {
    uint32_t paragraphs = 0;
    for (uint16_t i = 0; i < count; ++i) {
        blocks[i] = FarBlock{0, 0};
        paragraphs += paragraphsOf(sizes[i]);
    }
    if (paragraphs == 0) {
        return true;
    }
    RealRegs r{};
    r.eax = 0x4800;
    r.ebx = paragraphs;
    // At most a few blocks of 4,096 paragraphs each: the sum is far below the 0xFFFF that would
    // read as "all there is".
    if (paragraphs >= 0xFFFF || realInterrupt<0x21>(r)) {
        uint16_t largest = paragraphs >= 0xFFFF ? 0 : (uint16_t)r.ebx;
        *shortfall = FarShortfall{
            dosMemoryNeed(programParagraphs, sizes, count),
            bytesOfParagraphs((uint32_t)programParagraphs + MCB_PARAGRAPHS + largest)};
        return false;
    }
    uint16_t segment = (uint16_t)r.eax;
    for (uint16_t i = 0; i < count; ++i) {
        if (sizes[i] != 0) {
            blocks[i] = FarBlock{segment, sizes[i]};
            segment = (uint16_t)(segment + paragraphsOf(sizes[i]));
        }
    }
    farHeld += paragraphs;
    if (farHeld > farHighWater) {
        farHighWater = farHeld;
    }
    return true;
}

void dosFarRelease(FarBlock* blocks, uint16_t count) {
    // The first block that has memory starts the DOS block of the whole reservation.
    uint16_t first = 0;
    uint32_t paragraphs = 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (blocks[i].place != 0 && first == 0) {
            first = (uint16_t)blocks[i].place;
        }
        paragraphs += paragraphsOf(blocks[i].size);
        blocks[i] = FarBlock{0, 0};
    }
    if (first == 0) {
        return;
    }
    RealRegs r{};
    r.eax = 0x4900;
    r.es = first;
    (void)realInterrupt<0x21>(r);   // DOS frees the process's blocks at its end in any case
    farHeld -= paragraphs;
}

FarBlock dosFarOfNear(const void* bytes, uint16_t size) {
    return FarBlock{segmentOf(bytes), size};
}

uint32_t farMemoryHighWater() {
    return bytesOfParagraphs(farHighWater);
}
