// Reading and writing the large buffers' blocks on DOS: the block's segment in GS or ES for one
// string instruction, with offsets below 64 KB, so that every access stays inside its segment in
// real and in virtual 8086 mode.
#include <stdint.h>

#include "platform/far_memory.h"

void dosFarGet(const FarBlock* block, uint16_t offset, void* to, uint16_t count) {
    uint32_t from = offset;
    uint32_t length = count;
    asm volatile("movw %w3, %%gs\n\t"
                 "addr32 rep movsb %%gs:(%%esi), %%es:(%%edi)"
                 : "+S"(from), "+D"(to), "+c"(length)
                 : "r"((uint16_t)block->place)
                 : "memory");
}

void dosFarPut(const FarBlock* block, uint16_t offset, const void* from, uint16_t count) {
    uint32_t to = offset;
    uint32_t length = count;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "addr32 rep movsb\n\t"
                 "popw %%es"
                 : "+S"(from), "+D"(to), "+c"(length)
                 : "r"((uint16_t)block->place)
                 : "memory");
}

void dosFarCopyForward(const FarBlock* block, uint16_t to, uint16_t from, uint16_t count) {
    uint32_t target = to;
    uint32_t source = from;
    uint32_t length = count;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "addr32 rep movsb %%es:(%%esi), %%es:(%%edi)\n\t"
                 "popw %%es"
                 : "+S"(source), "+D"(target), "+c"(length)
                 : "r"((uint16_t)block->place)
                 : "memory");
}
