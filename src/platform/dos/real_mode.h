// Calling BIOS and DOS interrupts from the 32-bit-addressing real-mode code, and reaching memory
// outside the program's own segment (PSP fields, the environment, the BIOS data area, video).
//
// The program runs with CS = its load segment (the paragraph after the PSP) and DS = ES = SS = its
// data segment, which follows the code; a data pointer is an offset below 64 KB from the data
// segment's base. DOS and the BIOS take 16-bit segment:offset pairs, so a buffer is handed to them
// as the segment and offset of its linear address.
#pragma once

#include <stdint.h>

// The data segment (DS, ES and SS), the code segment (CS) and the PSP segment; set by dosStart
// before anything else.
extern uint16_t dataSegment;
extern uint16_t codeSegment;
extern uint16_t pspSegment;

// Register image of one interrupt call. ds and es of 0 mean the program's own segment; es comes
// back as the interrupt left it.
struct RealRegs {
    uint32_t eax;
    uint32_t ebx;
    uint32_t ecx;
    uint32_t edx;
    uint32_t esi;
    uint32_t edi;
    uint16_t ds;
    uint16_t es;
};

// Issues interrupt N with the registers in r and returns them there; the result is the carry
// flag (the failure flag of DOS calls).
template <uint8_t N>
inline bool realInterrupt(RealRegs& r) {
    bool carry;
    uint16_t ds = r.ds != 0 ? r.ds : dataSegment;
    uint16_t es = r.es != 0 ? r.es : dataSegment;
    uint16_t esOut;
    // The segment values go through FS and GS because every general register carries an
    // argument; FS and GS are reloaded wherever they are used.
    asm volatile(
        "movw %[ds], %%gs\n\t"
        "movw %[es], %%fs\n\t"
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "pushl %%ebp\n\t"
        "pushw %%gs\n\t"
        "popw %%ds\n\t"
        "pushw %%fs\n\t"
        "popw %%es\n\t"
        "int %[n]\n\t"
        "popl %%ebp\n\t"
        "pushw %%es\n\t"
        "popw %%fs\n\t"
        "popw %%es\n\t"
        "popw %%ds\n\t"
        "movw %%fs, %[esOut]\n\t"
        "cld"
        : "+a"(r.eax), "+b"(r.ebx), "+c"(r.ecx), "+d"(r.edx), "+S"(r.esi), "+D"(r.edi),
          "=@ccc"(carry), [esOut] "=m"(esOut)
        : [n] "i"(N), [ds] "m"(ds), [es] "m"(es)
        : "memory");
    r.es = esOut;
    return carry;
}

inline uint32_t linearAddress(const void* pointer) {
    return ((uint32_t)dataSegment << 4) + (uint32_t)pointer;
}

// Segment and offset (0 to 15) of a buffer, for DS:DX, ES:BX and the like.
inline uint16_t segmentOf(const void* pointer) {
    return (uint16_t)(linearAddress(pointer) >> 4);
}
inline uint16_t offsetOf(const void* pointer) {
    return (uint16_t)(linearAddress(pointer) & 15);
}

// A 32-bit far pointer (offset in the low word, segment in the high word) as DOS stores it.
inline uint32_t farPointerOf(const void* pointer) {
    return ((uint32_t)segmentOf(pointer) << 16) | offsetOf(pointer);
}

inline uint8_t farPeek8(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%gs\n\tmovb %%gs:(%2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"((uint32_t)offset)
                 : "memory");
    return value;
}

inline uint16_t farPeek16(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %w1, %%gs\n\tmovw %%gs:(%2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"((uint32_t)offset)
                 : "memory");
    return value;
}

inline void farPoke16(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %w0, %%gs\n\tmovw %1, %%gs:(%2)"
                 :
                 : "r"(segment), "r"(value), "r"((uint32_t)offset)
                 : "memory");
}

inline uint8_t portIn8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void portOut8(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}
