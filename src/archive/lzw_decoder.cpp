// The LZW chunk decoder: one stream of the archive into out[0, count), refusing any stream that
// breaks the format.
//
// How a stream is laid out. A stream is one string of bits read least significant bit first:
// codes of 9 to 12 bits, one after another with nothing between them, no clear code and no end
// code. Codes fall into generations of 3,840; each generation starts with the 256 literals and
// 9-bit codes, and code n of a generation (n >= 2) defines entry 254 + n as the string of code
// n - 1 followed by the first byte of code n's string. The width grows to 10, 11 and 12 bits after
// codes 256, 768 and 1792, one code before the dictionary would need it. A full generation is
// exactly 5,408 bytes, so each one starts on a byte. The caller names the number of bytes to
// produce; the stream ends on the last bit of the code whose string ends on the last byte asked
// for, rounded up to a byte, and it occupies at most 65,535 bytes.
//
// How this decoder walks it. The input passes through one static window of 16,384 + 2 bytes,
// refilled 16,384 bytes at a time. A code of up to 12 bits starting at any bit of byte b lies
// within bytes b .. b + 2, and a refill happens only once b reaches 16,384, so the two bytes
// carried over from the end of the window make every code's bytes present without looking at the
// boundary; two more bytes that no read fills let each code be loaded as one 32-bit word. Reading
// ahead past the stream is normal; `available` counts the window bytes the reads really
// delivered, and a code whose own bits lie beyond them belongs to a stream cut short.
//
// Instead of walking each entry's prefix chain, the decoder records where each code's string
// starts in `out`: the string of code n - 1 followed by the first byte of code n is exactly the
// bytes written from the start of code n - 1 through the start of code n, so the entry code n
// defines needs no more than the two starts, one 16-bit store per code. Decoding a code is then
// one copy from earlier output, of two 32-bit words for the short strings that most codes stand
// for. A code's start is stored before the code is looked up, so that a code naming the entry it
// defines itself (the previous string and its own first byte) is looked up like any other; only
// its last byte, which the copy reads before writing, is put right afterwards.
//
// The tests that do not depend on the code itself (a refill, the end of the delivered bytes or of
// the 65,535, a change of width) are made once for a run of codes that cannot meet any of them:
// `untilTest` counts the codes left in the run. A generation starts with nextFree at 255, so that
// its first code, which defines nothing, stores its start like every other code: into the slot
// of literal 255, where entry 256 finds it. The loop (archive/lzw_run.h) needs no 64-bit
// arithmetic, keeps 16-bit starts and calls nothing for the strings of up to 8 bytes, because
// the 16-bit DOS build runs it on processors that count every instruction.
#include "archive/byte_order.h"
#include "archive/lzw.h"
#include "archive/lzw_run.h"
#include "platform/far_memory.h"

namespace {

enum : uint16_t {
    WINDOW_STEP = 16384,
    WINDOW_READ = WINDOW_STEP + 2,   // bytes a read may deliver into the window
    WINDOW_SIZE = WINDOW_READ + 2,
    LAST_CONSUMED = 3 * WINDOW_STEP,   // no stream reaches past the window at this place
    DICTIONARY_ENTRIES = 4096,
    FIRST_ENTRY = 256,
    GENERATION_START = FIRST_ENTRY - 1,
    FIRST_WIDTH = 9,
    FIRST_LIMIT = 512,
    LAST_LIMIT = 4096,
    SHORT_STRING = 8,   // the room the run of codes needs behind its target
};

// The dictionary: starts[n - 255] is where the string of the code that defines entry n began,
// so entry e's string is out[starts[e - 256], starts[e - 255]], both ends included. The literals
// are never looked up; a generation's first code has the slot of 255.
struct LzwDictionary {
    uint16_t starts[DICTIONARY_ENTRIES - GENERATION_START];
};

uint8_t window[WINDOW_SIZE];
// Static like the window: the decoder runs one stream at a time, and on DOS both stay in the
// program's data segment, which the fast run of codes reads without a segment of its own.
LzwDictionary dictionary;

// Where the reading of one stream stands.
struct LzwInput {
    ArchiveCursor* cursor;
    uint32_t consumed;    // stream bytes that lay before window[0]
    uint32_t available;   // window bytes the reads delivered
    uint32_t bitPos;      // the next code's first bit in the window
};

// Moves the window on by 16,384 bytes, carrying its last two over. Bytes count as delivered only
// while the reads run on without a gap, so after a short read nothing more is read.
void refill(LzwInput* in) {
    in->consumed += WINDOW_STEP;
    in->bitPos -= WINDOW_STEP * 8;
    window[0] = window[WINDOW_STEP];
    window[1] = window[WINDOW_STEP + 1];
    uint32_t carried = in->available > WINDOW_STEP ? in->available - WINDOW_STEP : 0;
    in->available = carried;
    if (carried == 2) {
        in->available += readArchiveBytes(in->cursor->source,
                                          in->cursor->offset + in->consumed + 2, window + 2,
                                          WINDOW_STEP);
    }
}

uint32_t faultOffset(const LzwInput* in, uint32_t bit) {
    return in->cursor->offset + in->consumed + (bit >> 3);
}

// Makes the next code's bytes present and returns how many codes from it on start before the
// refill point, end within the delivered bytes and the stream's 65,535 and keep the width, at
// most atWidth: at least 1, or 0 with the fault noted.
uint16_t codesWithoutTest(LzwInput* in, uint16_t width, uint16_t atWidth) {
    if (in->bitPos >= (uint32_t)WINDOW_STEP * 8 && in->consumed < LAST_CONSUMED) {
        refill(in);
    }
    uint32_t end = in->bitPos + width;
    if (end > in->available * 8) {
        return (uint16_t)noteArchiveFault(in->cursor, ARCHIVE_LZW_CUT_SHORT,
                                          faultOffset(in, in->bitPos));
    }
    uint32_t streamBits = (LZW_STREAM_MAX_BYTES - in->consumed) * 8;
    if (end > streamBits) {
        return (uint16_t)noteArchiveFault(in->cursor, ARCHIVE_LZW_TOO_LONG,
                                          faultOffset(in, in->bitPos));
    }
    // From here the code starts before the refill point: at or past it, its bits lie past the
    // delivered bytes or the stream's end.
    uint32_t limit = in->available * 8 < streamBits ? in->available * 8 : streamBits;
    uint32_t ending = (limit - in->bitPos) / width;
    uint32_t starting = ((uint32_t)WINDOW_STEP * 8 - in->bitPos + width - 1) / width;
    uint32_t codes = ending < starting ? ending : starting;
    return codes < atWidth ? (uint16_t)codes : atWidth;
}

}  // namespace

uint16_t decodeLzwChunk(ArchiveCursor* cursor, uint8_t* out, uint16_t count) {
    FarBlock block = dosFarOfNear(out, count);
    return decodeLzwToBlock(cursor, &block, count);
}

// Every byte of the output goes through the block: the run of codes addresses it itself, and the
// codes with every test use the block's copies, which near the end of the output and at the
// tests are few.
uint16_t decodeLzwToBlock(ArchiveCursor* cursor, const FarBlock* out, uint16_t count) {
    if (count == 0) {
        return 0;
    }
    LzwInput in;
    in.cursor = cursor;
    in.consumed = 0;
    in.bitPos = 0;
    in.available = readArchiveBytes(cursor->source, cursor->offset, window, WINDOW_READ);

    LzwRun run;
    run.bitPos = 0;
    run.target = 0;
    run.nextFree = GENERATION_START;
    run.untilTest = 0;
    run.mask = FIRST_LIMIT - 1;
    run.width = FIRST_WIDTH;
    run.starts = dictionary.starts;
    run.out = out->place;
    run.end = count;
    run.window = window;
    // Outputs shorter than 8 bytes are decoded with every test.
    const bool anyFast = count >= SHORT_STRING;
    run.fastEnd = anyFast ? run.end - SHORT_STRING : 0;

    for (;;) {
        if (run.untilTest == 0) {
            if (run.nextFree == run.mask) {
                ++run.width;
                run.mask = run.mask * 2 + 1;
                if (run.mask >= LAST_LIMIT) {
                    run.width = FIRST_WIDTH;
                    run.mask = FIRST_LIMIT - 1;
                    run.nextFree = GENERATION_START;
                }
            }
            in.bitPos = run.bitPos;
            run.untilTest = codesWithoutTest(&in, (uint16_t)run.width,
                                             (uint16_t)(run.mask - run.nextFree));
            run.bitPos = in.bitPos;
            if (run.untilTest == 0) {
                return LZW_FAILED;
            }
        }
        if (anyFast) {
            lzwFastRun(&run);
            if (run.target == run.end) {
                break;
            }
            if (run.untilTest == 0) {
                continue;
            }
        }

        // One code with every test: near the end of the output, or one the run left.
        uint32_t codeBit = run.bitPos;
        uint32_t code = (readLe32(window + (codeBit >> 3)) >> (codeBit & 7)) & run.mask;
        run.starts[run.nextFree - GENERATION_START] = (uint16_t)run.target;
        uint32_t length;
        if (code < FIRST_ENTRY) {
            uint8_t literal = (uint8_t)code;
            dosFarPut(out, (uint16_t)run.target, &literal, 1);
            length = 1;
        } else {
            if (code > run.nextFree) {
                noteArchiveFault(cursor,
                                 run.nextFree == GENERATION_START ? ARCHIVE_LZW_FIRST_NOT_LITERAL
                                                                  : ARCHIVE_LZW_UNDEFINED,
                                 faultOffset(&in, codeBit));
                return LZW_FAILED;
            }
            uint16_t start = run.starts[code - FIRST_ENTRY];
            length = (uint32_t)(run.starts[code - GENERATION_START] - start) + 1;
            if (length > run.end - run.target) {
                noteArchiveFault(cursor, ARCHIVE_LZW_PAST_COUNT, faultOffset(&in, codeBit));
                return LZW_FAILED;
            }
            // Exactly, with no overshoot near the end of the output; byte by byte, so that a code
            // naming the entry it defines gets as its last byte its first.
            dosFarCopyForward(out, (uint16_t)run.target, start, (uint16_t)length);
        }
        run.target += length;
        run.bitPos = codeBit + run.width;
        ++run.nextFree;
        --run.untilTest;
        if (run.target == run.end) {
            break;
        }
    }
    in.bitPos = run.bitPos;
    // A partly used last byte belongs to the stream; the checks above keep it within 65,535.
    cursor->offset += in.consumed + (in.bitPos + 7) / 8;
    return count;
}
