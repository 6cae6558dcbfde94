// The LZW decoder's inner loop over a run of codes (archive/lzw_decoder.cpp), a separate step so
// that the DOS build can put a hand-written one in its place: archive/lzw_run.cpp is the
// reference and the host's, platform/dos/lzw_run.S the DOS build's. Both read and write this
// record, whose layout the assembly relies on.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The decoder's state between two codes. Places in the output are offsets from its first byte.
// starts[n - 255] is where the string of the code that defines entry n began (255: a
// generation's first code), stored before that code is looked up; entry e's string is then
// out[starts[e - 256], starts[e - 255]], both ends included.
struct LzwRun {
    uint32_t bitPos;       // the next code's first bit in window
    uint32_t target;       // where the next code's string goes
    uint32_t nextFree;     // the entry the next code defines
    uint32_t untilTest;    // codes left before the decoder's next test of the input
    uint32_t mask;         // codes' bits: 2^width - 1
    uint32_t width;
    uint16_t* starts;
    uintptr_t out;         // FarBlock::place of the output: its address, or on DOS its segment
    uint32_t fastEnd;      // the last target with 8 bytes of room
    uint32_t end;          // the count of bytes to produce
    const uint8_t* window;
};

// With 4-byte pointers, as in the DOS build:
static_assert(sizeof(void*) != 4 ||
              (offsetof(LzwRun, target) == 4 && offsetof(LzwRun, nextFree) == 8 &&
                  offsetof(LzwRun, untilTest) == 12 && offsetof(LzwRun, mask) == 16 &&
                  offsetof(LzwRun, width) == 20 && offsetof(LzwRun, starts) == 24 &&
                  offsetof(LzwRun, out) == 28 && offsetof(LzwRun, fastEnd) == 32 &&
                  offsetof(LzwRun, end) == 36 && offsetof(LzwRun, window) == 40),
              "platform/dos/lzw_run.S reads these offsets");

// Decodes codes while untilTest is above 0 and target is at most fastEnd: each literal, and each
// entry up to nextFree whose string fits before end. Stops before any other code (one that
// breaks the format), leaving it to the caller; what it has decoded is in run.
void lzwFastRun(LzwRun* run);
