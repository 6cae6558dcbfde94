// The string copies that reach a large buffer's block: the block's segment in GS or ES for one
// `addr32 rep movsb`, so the offsets are whole 32-bit registers and no copy wraps inside 64 KB.
// far_access.cpp calls them with a block's own segment; the DOS cases' negative control with one
// 64 KB lower.
#pragma once

#include <stdint.h>

// count bytes from segment:from to to in the data segment.
static inline void farCopyIn(uint16_t segment, uint32_t from, void* to, uint16_t count) {
    uint32_t length = count;
    asm volatile("movw %w3, %%gs\n\t"
                 "addr32 rep movsb %%gs:(%%esi), %%es:(%%edi)"
                 : "+S"(from), "+D"(to), "+c"(length)
                 : "r"(segment)
                 : "memory");
}

// count bytes from from in the data segment to segment:to.
static inline void farCopyOut(uint16_t segment, uint32_t to, const void* from, uint16_t count) {
    uint32_t length = count;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "addr32 rep movsb\n\t"
                 "popw %%es"
                 : "+S"(from), "+D"(to), "+c"(length)
                 : "r"(segment)
                 : "memory");
}

// count bytes from segment:from to segment:to, lowest first (an overlap repeats what it copied).
static inline void farCopyWithin(uint16_t segment, uint32_t to, uint32_t from, uint16_t count) {
    uint32_t length = count;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "addr32 rep movsb %%es:(%%esi), %%es:(%%edi)\n\t"
                 "popw %%es"
                 : "+S"(from), "+D"(to), "+c"(length)
                 : "r"(segment)
                 : "memory");
}
