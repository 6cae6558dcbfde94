// The LZW chunk decoder: one stream of the archive into out[0, count), refusing any stream that
// breaks the format.
//
// How a stream is laid out, and how this decoder walks it. A stream is one string of bits read
// least significant bit first: codes of 9 to 12 bits, one after another with nothing between
// them, no clear code and no end code. Codes fall into generations of 3,840; each generation
// starts with the 256 literals and 9-bit codes, and code n of a generation (n >= 2) defines entry
// 254 + n as the string of code n - 1 followed by the first byte of code n's string. The width
// grows to 10, 11 and 12 bits after codes 256, 768 and 1792, one code before the dictionary
// would need it. A full generation is exactly 5,408 bytes, so each one starts on a byte. The
// caller names the number of bytes to produce; the stream ends on the last bit of the code whose
// string ends on the last byte asked for, rounded up to a byte, and the handle is put back there.
//
// The input passes through one static window of 16,384 + 2 bytes, refilled 16,384 bytes at a
// time. A code of up to 12 bits starting at any bit of byte b lies within bytes b .. b + 2, and a
// refill happens only once b reaches 16,384, so the two bytes carried over from the end of the
// window make every code's three bytes present without looking at the boundary. Reading ahead
// past the stream is normal; `available` counts the window bytes the reads really delivered, and
// a code whose own bits lie beyond them belongs to a stream cut short by the end of the file.
//
// Instead of walking each entry's prefix chain, an entry records where its string already stands
// in `out`: the string of code n - 1 followed by the first byte of code n is exactly the bytes
// written from the start of code n - 1 on. Decoding a code is then one copy from earlier output.
// Most codes are decoded in runs that cannot meet a refill, the end of the delivered bytes or a
// change of width, so that those tests are made once per run instead of once per code.
#include <stdlib.h>
#include <string.h>

#include "archive/lzw.h"
#include "platform/dos.h"

namespace {

enum : uint16_t {
    WINDOW_STEP = 16384,
    WINDOW_SIZE = WINDOW_STEP + 2,
    // A run reads each code as 4 bytes, so its codes start no later than this window byte.
    RUN_LAST_BYTE = WINDOW_SIZE - 4,
    DICTIONARY_ENTRIES = 4096,
    FIRST_ENTRY = 256,
    FIRST_WIDTH = 9,
    FIRST_LIMIT = 512,
    LAST_LIMIT = 4096,
    // consumed is 16-bit: a stream must end before byte 65,536.
    LAST_REFILL_CONSUMED = 3 * WINDOW_STEP,
};

// One dictionary entry: its string is out[start, start + length). Entries 0 to 255, the
// literals, have length 1 and a start that copyEntry reads but does not use.
struct LzwEntry {
    uint16_t start;
    uint16_t length;
};

uint8_t window[WINDOW_SIZE];

// Copies length bytes (at least 1) from source to target, where source + length <= target, in
// whole 16-byte blocks; target needs room for length + 15 bytes. The bytes a block needs all lie
// before target, so a block never reads what this copy wrote except bytes past the string's end,
// and the bytes written past the string are overwritten by the codes that follow.
inline void copyBlocks(uint8_t* target, const uint8_t* source, uint16_t length) {
    uint16_t done = 0;
    do {
        uint64_t low, high;
        memcpy(&low, source + done, 8);
        memcpy(&high, source + done + 8, 8);
        memcpy(target + done, &low, 8);
        memcpy(target + done + 8, &high, 8);
        done = (uint16_t)(done + 16);
    } while (done < length);
}

// copyBlocks where room allows it, else an exact copy.
inline void copyString(uint8_t* target, const uint8_t* source, uint16_t length, uint16_t room) {
    if (room >= (uint32_t)length + 16) {
        copyBlocks(target, source, length);
    } else {
        memcpy(target, source, length);
    }
}

// Copies the string of a defined entry or literal code to target, with 16 bytes to spare before
// count, without a branch on the code's kind: the first block is read from source (for a
// literal, any 16 bytes of out) and replaced by the literal byte and zeros when the code is one.
inline void copyEntry(uint8_t* target, const uint8_t* source, uint16_t code, uint16_t length) {
    uint64_t low, high;
    memcpy(&low, source, 8);
    memcpy(&high, source + 8, 8);
    uint64_t literal = (uint64_t)0 - (uint64_t)(code < FIRST_ENTRY);
    low = (low & ~literal) | (code & literal);
    high &= ~literal;
    memcpy(target, &low, 8);
    memcpy(target + 8, &high, 8);
    if (length > 16) {
        copyBlocks(target + 16, source + 16, (uint16_t)(length - 16));
    }
}

// Writes the string of code at out[outCount] and returns its length, or 0 when the code breaks
// the format: above nextFree, an entry as a generation's first code (prevLength 0), or a string
// running past count.
inline uint16_t writeString(uint8_t* out, uint16_t outCount, uint16_t count,
                            const LzwEntry* dictionary, uint16_t code, uint16_t nextFree,
                            uint16_t prevStart, uint16_t prevLength) {
    if (code < FIRST_ENTRY) {
        out[outCount] = (uint8_t)code;   // outCount < count: there is room for one byte
        return 1;
    }
    uint16_t room = (uint16_t)(count - outCount);
    if (code < nextFree) {
        uint16_t length = dictionary[code].length;
        if (length > room) {
            return 0;
        }
        copyString(out + outCount, out + dictionary[code].start, length, room);
        return length;
    }
    if (code == nextFree && prevLength != 0) {
        // The entry this code defines itself: the previous string and its own first byte.
        uint16_t length = (uint16_t)(prevLength + 1);
        if (length > room) {
            return 0;
        }
        copyString(out + outCount, out + prevStart, prevLength, room);
        out[outCount + prevLength] = out[prevStart];
        return length;
    }
    return 0;
}

// The stream's failure: put the handle back where the stream starts.
uint16_t refuse(int16_t handle, uint32_t streamStart, LzwEntry* dictionary) {
    free(dictionary);
    (void)dosSeek(handle, streamStart);   // the caller gives up on the archive; the result is moot
    return LZW_FAILED;
}

}  // namespace

uint16_t decodeLzwChunk(int16_t handle, uint8_t* out, uint16_t count) {
    LzwEntry* dictionary = (LzwEntry*)malloc(DICTIONARY_ENTRIES * sizeof(LzwEntry));
    if (dictionary == nullptr) {
        return LZW_FAILED;
    }
    int32_t position = dosTell(handle);
    if (position < 0) {
        free(dictionary);
        return LZW_FAILED;
    }
    uint32_t streamStart = (uint32_t)position;

    int16_t got = dosRead(handle, window, WINDOW_SIZE);
    uint16_t available = got > 0 ? (uint16_t)got : 0;
    // Literals copy like entries: one byte, from a place that is ignored.
    for (uint16_t i = 0; i < FIRST_ENTRY; ++i) {
        dictionary[i].start = 0;
        dictionary[i].length = 1;
    }

    uint16_t consumed = 0;
    uint16_t bytePos = 0;
    uint16_t bitOffset = 0;
    uint16_t codeWidth = FIRST_WIDTH;
    uint16_t codeLimit = FIRST_LIMIT;
    uint16_t nextFree = FIRST_ENTRY;
    uint16_t outCount = 0;
    // The previous code of this generation as the place and length of its string; a length of 0
    // marks a generation's start.
    uint16_t prevStart = 0;
    uint16_t prevLength = 0;
    // The longest string written so far; a code's string is at most one byte longer.
    uint16_t longest = 1;
    // Whether three in four codes of the last run were literals.
    bool mostlyLiterals = false;

    while (outCount < count) {
        // A run: codes that all start at or before RUN_LAST_BYTE and end within the delivered
        // bytes, and that leave nextFree below codeLimit - 1, so the width stays.
        uint16_t runEnd =
            available <= RUN_LAST_BYTE ? (uint16_t)(available - 1) : (uint16_t)RUN_LAST_BYTE;
        if (prevLength != 0 && available > 0 && bytePos <= runEnd) {
            uint32_t bits = ((uint32_t)(runEnd - bytePos) + 1) * 8 - 1 - bitOffset;
            uint32_t run = bits / codeWidth;
            uint32_t runAtWidth = (uint32_t)(codeLimit - 2 - nextFree);
            if (run > runAtWidth) {
                run = runAtWidth;
            }
            uint32_t bitPos = (uint32_t)bytePos * 8 + bitOffset;
            uint16_t mask = (uint16_t)(codeLimit - 1);
            // No string is longer than longest + 1, so up to fastEnd every copy has 16 bytes to
            // spare before count and needs no test of its own.
            int32_t fastEnd = (int32_t)count - longest - 17;
            uint32_t runCodes = run;
            uint32_t literals = 0;
            // Two copies of the loop: when most codes were literals, a branch on each code's
            // kind guesses well and is the quicker way; otherwise every code is copied alike,
            // with no branch to mispredict.
            if (mostlyLiterals) {
                for (; run > 0 && (int32_t)outCount <= fastEnd; --run) {
                    uint32_t word;
                    memcpy(&word, window + (bitPos >> 3), 4);
                    uint16_t code = (uint16_t)((word >> (bitPos & 7)) & mask);
                    bitPos += codeWidth;
                    uint16_t length;
                    if (code < nextFree) {
                        if (code < FIRST_ENTRY) {
                            ++literals;
                            out[outCount] = (uint8_t)code;
                            length = 1;
                        } else {
                            length = dictionary[code].length;
                            copyEntry(out + outCount, out + dictionary[code].start, code, length);
                        }
                    } else if (code == nextFree) {
                        length = (uint16_t)(prevLength + 1);
                        copyBlocks(out + outCount, out + prevStart, prevLength);
                        out[outCount + prevLength] = out[prevStart];
                    } else {
                        return refuse(handle, streamStart, dictionary);
                    }
                    dictionary[nextFree].start = prevStart;
                    dictionary[nextFree].length = (uint16_t)(prevLength + 1);
                    ++nextFree;
                    if (length > longest) {
                        longest = length;
                        fastEnd = (int32_t)count - longest - 17;
                    }
                    prevStart = outCount;
                    prevLength = length;
                    outCount = (uint16_t)(outCount + length);
                }
            } else {
                for (; run > 0 && (int32_t)outCount <= fastEnd; --run) {
                    uint32_t word;
                    memcpy(&word, window + (bitPos >> 3), 4);
                    uint16_t code = (uint16_t)((word >> (bitPos & 7)) & mask);
                    bitPos += codeWidth;
                    uint16_t length;
                    if (code < nextFree) {
                        literals += code < FIRST_ENTRY ? 1 : 0;
                        length = dictionary[code].length;
                        copyEntry(out + outCount, out + dictionary[code].start, code, length);
                    } else if (code == nextFree) {
                        length = (uint16_t)(prevLength + 1);
                        copyBlocks(out + outCount, out + prevStart, prevLength);
                        out[outCount + prevLength] = out[prevStart];
                    } else {
                        return refuse(handle, streamStart, dictionary);
                    }
                    dictionary[nextFree].start = prevStart;
                    dictionary[nextFree].length = (uint16_t)(prevLength + 1);
                    ++nextFree;
                    if (length > longest) {
                        longest = length;
                        fastEnd = (int32_t)count - longest - 17;
                    }
                    prevStart = outCount;
                    prevLength = length;
                    outCount = (uint16_t)(outCount + length);
                }
            }
            runCodes -= run;
            mostlyLiterals = literals * 4 > runCodes * 3;
            bytePos = (uint16_t)(bitPos >> 3);
            bitOffset = (uint16_t)(bitPos & 7);
            if (outCount >= count) {
                break;
            }
        }

        // One code with every test: a refill, a generation's first code, a change of width, the
        // end of the delivered bytes.
        if (bytePos >= WINDOW_STEP) {
            if (consumed == LAST_REFILL_CONSUMED) {
                return refuse(handle, streamStart, dictionary);
            }
            consumed = (uint16_t)(consumed + WINDOW_STEP);
            bytePos = (uint16_t)(bytePos - WINDOW_STEP);
            window[0] = window[WINDOW_STEP];
            window[1] = window[WINDOW_STEP + 1];
            // Bytes count as delivered only while the reads run on without a gap.
            uint16_t carried = available > WINDOW_STEP ? (uint16_t)(available - WINDOW_STEP) : 0;
            available = carried;
            if (carried == 2) {
                got = dosRead(handle, window + 2, WINDOW_STEP);
                if (got > 0) {
                    available = (uint16_t)(available + got);
                }
            }
        }
        if (bytePos + ((bitOffset + codeWidth - 1) >> 3) >= available) {
            return refuse(handle, streamStart, dictionary);   // cut short by the end of the file
        }
        uint32_t bits = (uint32_t)window[bytePos] | ((uint32_t)window[bytePos + 1] << 8) |
                        ((uint32_t)window[bytePos + 2] << 16);
        uint16_t code = (uint16_t)((bits >> bitOffset) & (codeLimit - 1));
        bitOffset = (uint16_t)(bitOffset + codeWidth);
        bytePos = (uint16_t)(bytePos + (bitOffset >> 3));
        bitOffset &= 7;

        uint16_t length =
            writeString(out, outCount, count, dictionary, code, nextFree, prevStart, prevLength);
        if (length == 0) {
            return refuse(handle, streamStart, dictionary);
        }
        uint16_t start = outCount;
        outCount = (uint16_t)(outCount + length);
        if (length > longest) {
            longest = length;
        }

        if (prevLength != 0) {
            dictionary[nextFree].start = prevStart;
            dictionary[nextFree].length = (uint16_t)(prevLength + 1);
            ++nextFree;
            if (nextFree >= codeLimit - 1) {
                ++codeWidth;
                codeLimit = (uint16_t)(codeLimit << 1);
                if (codeLimit > LAST_LIMIT) {
                    codeWidth = FIRST_WIDTH;
                    codeLimit = FIRST_LIMIT;
                    nextFree = FIRST_ENTRY;
                    length = 0;
                }
            }
        }
        prevStart = start;
        prevLength = length;
    }
    free(dictionary);

    // A partly used last byte belongs to the stream.
    uint32_t streamLength = (uint32_t)consumed + bytePos + (bitOffset != 0 ? 1 : 0);
    if (streamLength > 0xFFFF) {
        (void)dosSeek(handle, streamStart);
        return LZW_FAILED;
    }
    (void)dosSeek(handle, streamStart + streamLength);   // callers check the next block's bytes
    return outCount;
}
