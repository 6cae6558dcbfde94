// The reference of the decoder's inner loop (archive/lzw_run.h), and the host build's.
#include "archive/lzw_run.h"

#include <string.h>

#include "archive/byte_order.h"

void lzwFastRun(LzwRun* run) {
    uint32_t bitPos = run->bitPos;
    uint32_t target = run->target;
    uint32_t nextFree = run->nextFree;
    uint32_t untilTest = run->untilTest;
    uint16_t* const starts = run->starts;
    uint8_t* const out = (uint8_t*)run->out;
    // The stores into out and starts could alias run for the compiler, which would load these
    // again for every code if they were read through run.
    const uint32_t fastEnd = run->fastEnd;
    const uint32_t end = run->end;
    const uint8_t* const window = run->window;
    const uint32_t mask = run->mask;
    const uint32_t width = run->width;
    while (untilTest > 0 && target <= fastEnd) {
        uint32_t code = (readLe32(window + (bitPos >> 3)) >> (bitPos & 7)) & mask;
        // Where this code's string starts, before it is looked up: a code may name the entry it
        // defines itself, whose string ends there.
        starts[nextFree - 255] = (uint16_t)target;
        uint32_t length;
        if (code < 256) {
            out[target] = (uint8_t)code;
            length = 1;
        } else {
            if (code > nextFree) {
                break;
            }
            uint32_t start = starts[code - 256];
            length = starts[code - 255] - start + 1u;
            const uint8_t* source = out + start;
            if (length <= 8) {
                // Two words, up to 6 bytes past the string, which the codes after overwrite.
                uint32_t words[2];
                __builtin_memcpy(words, source, 8);
                __builtin_memcpy(out + target, words, 8);
            } else if (length + 7 <= end - target) {
                // Whole words, up to 7 bytes past the string. The string lies before target (an
                // entry's string ends where the next one begins at the latest), so a word never
                // reads what this copy wrote except past the string's end.
                uint32_t done = 0;
                do {
                    uint64_t word;
                    __builtin_memcpy(&word, source + done, 8);
                    __builtin_memcpy(out + target + done, &word, 8);
                    done += 8;
                } while (done < length - 1);
            } else if (length <= end - target) {
                memcpy(out + target, source, length - 1);
            } else {
                break;
            }
            // When the code names the entry it defines, its last byte is its first, which the
            // copy read before writing it.
            out[target + length - 1] = source[length - 1];
        }
        target += length;
        bitPos += width;
        ++nextFree;
        --untilTest;
    }
    run->bitPos = bitPos;
    run->target = target;
    run->nextFree = nextFree;
    run->untilTest = untilTest;
}
