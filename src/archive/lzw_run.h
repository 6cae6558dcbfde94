// The LZW decoder's inner loop over a run of codes (archive/lzw_decoder.cpp), a separate step so
// that the DOS build can put a hand-written one in its place: archive/lzw_run.cpp is the
// reference and the host's, platform/dos/lzw_run.S the DOS build's. Both read and write this
// record, whose layout the assembly relies on.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The decoder's state between two codes. Places in the output are offsets from its first byte;
// an entry is its string's start (low 16 bits) and length (high 16 bits); entries[0] is the slot
// of code 255.
struct LzwRun {
    uint32_t bitPos;       // the next code's first bit in window
    uint32_t target;       // where the next code's string goes
    uint32_t defined;      // the entry the previous code defines, stored before the next look-up
    uint32_t nextFree;     // the entry the next code defines
    uint32_t untilTest;    // codes left before the decoder's next test of the input
    uint32_t mask;         // codes' bits: 2^width - 1
    uint32_t width;
    uint32_t* entries;
    uintptr_t out;         // FarBlock::place of the output: its address, or on DOS its segment
    uint32_t fastEnd;      // the last target with 8 bytes of room
    uint32_t end;          // the count of bytes to produce
    const uint8_t* window;
};

// With 4-byte pointers, as in the DOS build:
static_assert(sizeof(void*) != 4 ||
              (offsetof(LzwRun, target) == 4 && offsetof(LzwRun, defined) == 8 &&
                  offsetof(LzwRun, nextFree) == 12 && offsetof(LzwRun, untilTest) == 16 &&
                  offsetof(LzwRun, mask) == 20 && offsetof(LzwRun, width) == 24 &&
                  offsetof(LzwRun, entries) == 28 && offsetof(LzwRun, out) == 32 &&
                  offsetof(LzwRun, fastEnd) == 36 && offsetof(LzwRun, end) == 40 &&
                  offsetof(LzwRun, window) == 44),
              "platform/dos/lzw_run.S reads these offsets");

// Decodes codes while untilTest is above 0 and target is at most fastEnd: each literal, and each
// entry up to nextFree whose string fits before end. Stops before any other code (one that
// breaks the format), leaving it to the caller; what it has decoded is in run.
void lzwFastRun(LzwRun* run);
