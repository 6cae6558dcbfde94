// The negative control of the DOS cases: the large buffers' reads and writes of
// platform/dos/far_access.cpp, but each reaches its block 64 KB up a segment that starts 64 KB
// below it, the way a heap above 64 KB was reached before. The addresses are the same, so the
// control installs where segment limits are not enforced (DOSBox) and must fault where they are
// (Bochs, in real and in virtual 8086 mode): a test that passes it proves nothing.
#include <stdint.h>

#include "platform/dos/far_copy.h"
#include "platform/far_memory.h"

namespace {

enum : uint32_t {
    PARAGRAPHS_64K = 0x1000,
    BYTES_64K = 0x10000,
};

// The segment 64 KB below the block, where there is one.
uint16_t lowSegment(const FarBlock* block) {
    uint16_t segment = (uint16_t)block->place;
    return segment >= PARAGRAPHS_64K ? (uint16_t)(segment - PARAGRAPHS_64K) : segment;
}

uint32_t highOffset(const FarBlock* block, uint16_t offset) {
    return (uint16_t)block->place >= PARAGRAPHS_64K ? BYTES_64K + offset : offset;
}

}  // namespace

void dosFarGet(const FarBlock* block, uint16_t offset, void* to, uint16_t count) {
    farCopyIn(lowSegment(block), highOffset(block, offset), to, count);
}

void dosFarPut(const FarBlock* block, uint16_t offset, const void* from, uint16_t count) {
    farCopyOut(lowSegment(block), highOffset(block, offset), from, count);
}

void dosFarCopyForward(const FarBlock* block, uint16_t to, uint16_t from, uint16_t count) {
    farCopyWithin(lowSegment(block), highOffset(block, to), highOffset(block, from), count);
}
