// The negative control of the DOS cases: the large buffers' reads and writes of
// platform/dos/far_access.cpp, but each reaches its block 64 KB up a segment that starts 64 KB
// below it, the way a heap above 64 KB was reached before. The addresses are the same, so the
// control installs where segment limits are not enforced (DOSBox) and must fault where they are
// (Bochs, in real and in virtual 8086 mode): a test that passes it proves nothing.
#include <stdint.h>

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
    uint32_t from = highOffset(block, offset);
    uint32_t length = count;
    asm volatile("movw %w3, %%gs\n\t"
                 "addr32 rep movsb %%gs:(%%esi), %%es:(%%edi)"
                 : "+S"(from), "+D"(to), "+c"(length)
                 : "r"(lowSegment(block))
                 : "memory");
}

void dosFarPut(const FarBlock* block, uint16_t offset, const void* from, uint16_t count) {
    uint32_t to = highOffset(block, offset);
    uint32_t length = count;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "addr32 rep movsb\n\t"
                 "popw %%es"
                 : "+S"(from), "+D"(to), "+c"(length)
                 : "r"(lowSegment(block))
                 : "memory");
}

void dosFarCopyForward(const FarBlock* block, uint16_t to, uint16_t from, uint16_t count) {
    uint32_t target = highOffset(block, to);
    uint32_t source = highOffset(block, from);
    uint32_t length = count;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "addr32 rep movsb %%es:(%%esi), %%es:(%%edi)\n\t"
                 "popw %%es"
                 : "+S"(source), "+D"(target), "+c"(length)
                 : "r"(lowSegment(block))
                 : "memory");
}
