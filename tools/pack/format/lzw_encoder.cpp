// Greedy LZW encoding into the installer's stream format.
#include "pack/format/lzw_encoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Collects codes least significant bit first. Every code stores the 8 pending bytes and moves on
// by the whole bytes among them, so no branch depends on the code; the buffer keeps 8 bytes of
// slack behind the last byte written.
struct BitWriter {
    uint8_t* next;
    uint64_t pending = 0;
    unsigned pendingBits = 0;   // at most 7 between codes

    void put(uint32_t code, unsigned width) {
        pending |= (uint64_t)code << pendingBits;
        pendingBits += width;
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i) {
            bytes[i] = (uint8_t)(pending >> (8 * i));
        }
        std::memcpy(next, bytes, 8);
        unsigned whole = pendingBits >> 3;
        next += whole;
        pending >>= 8 * whole;
        pendingBits &= 7;
    }

    // The end of the stream: a partly filled last byte counts.
    uint8_t* end() const {
        return next + (pendingBits > 0 ? 1 : 0);
    }
};

// The dictionary as a hash table from (byte, prefix code) to code. A slot holds the generation
// in its top 12 bits above the 20-bit key (byte << 12 | prefix); a slot of another generation is
// free, so a new generation costs no clearing. With 65,536 slots for at most 3,839 entries, and
// (byte << 8) ^ prefix as the slot, almost every look-up ends at its first slot.
struct EncoderTable {
    static constexpr unsigned SLOTS = 65536;
    static constexpr uint32_t TAG_MASK = 0xFFF00000u;
    uint32_t tagged[SLOTS];
    uint16_t codes[SLOTS];
    uint32_t generation = 0;

    // The tag of a fresh generation.
    uint32_t startGeneration() {
        if (++generation > (TAG_MASK >> 20)) {
            std::memset(tagged, 0, sizeof tagged);
            generation = 1;
        }
        return generation << 20;
    }
};

// One table and one output buffer per thread, so that chunks can be coded side by side; the
// buffer stays in the cache from one chunk to the next.
thread_local EncoderTable encoderTable;
thread_local std::vector<uint8_t> encoderScratch;

}  // namespace

unsigned lzwCodeWidth(unsigned codeNumber) {
    if (codeNumber <= 256) {
        return 9;
    }
    if (codeNumber <= 768) {
        return 10;
    }
    if (codeNumber <= 1792) {
        return 11;
    }
    return 12;
}

std::vector<uint8_t> encodeLzw(const uint8_t* data, size_t size) {
    if (size == 0) {
        return {};
    }
    // At most one code of at most 12 bits per input byte, and the writer's slack.
    std::vector<uint8_t>& bytes = encoderScratch;
    if (bytes.size() < size + size / 2 + 16) {
        bytes.resize(size + size / 2 + 16);
    }
    BitWriter out{bytes.data()};
    EncoderTable& table = encoderTable;
    uint32_t tag = table.startGeneration();
    unsigned nextIndex = 256;
    unsigned codeNumber = 1;   // of the code being built, in its generation
    unsigned width = lzwCodeWidth(codeNumber);
    // The greedy parse: extend the current string while (code, next byte) is an entry.
    unsigned code = data[0];
    for (size_t pos = 1; pos < size; ++pos) {
        unsigned byte = data[pos];
        uint32_t key = tag | byte << 12 | code;
        unsigned slot = (byte << 8) ^ code;
        uint32_t held = table.tagged[slot];
        if (held != key && (held & EncoderTable::TAG_MASK) == tag) {
            // An odd step visits every slot of the power-of-two table.
            unsigned step = (byte << 1) | 1;
            do {
                slot = (slot + step) & (EncoderTable::SLOTS - 1);
                held = table.tagged[slot];
            } while (held != key && (held & EncoderTable::TAG_MASK) == tag);
        }
        if (held == key) {
            code = table.codes[slot];
            continue;
        }
        out.put(code, width);
        if (codeNumber == LZW_GENERATION_CODES) {
            // The next code opens a new generation; this one defines nothing.
            tag = table.startGeneration();
            nextIndex = 256;
            codeNumber = 1;
        } else {
            table.tagged[slot] = key;
            table.codes[slot] = (uint16_t)nextIndex++;
            ++codeNumber;
        }
        width = lzwCodeWidth(codeNumber);
        code = byte;
    }
    out.put(code, width);
    return std::vector<uint8_t>(bytes.data(), out.end());
}

std::vector<uint8_t> encodeLzwChunks(const uint8_t* data, size_t size, size_t chunkSize) {
    size_t chunks = chunkSize == 0 ? 0 : (size + chunkSize - 1) / chunkSize;
    std::vector<std::vector<uint8_t>> streams(chunks);
    std::atomic<size_t> nextChunk{0};
    auto work = [&] {
        for (size_t i; (i = nextChunk++) < chunks;) {
            size_t at = i * chunkSize;
            streams[i] = encodeLzw(data + at, std::min(chunkSize, size - at));
        }
    };
    // A thread per few chunks, as many as the machine runs at once.
    size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()),
                                      chunks / 4 + 1);
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < threads; ++i) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    std::vector<uint8_t> joined;
    size_t total = 0;
    for (const auto& stream : streams) {
        total += stream.size();
    }
    joined.reserve(total);
    for (const auto& stream : streams) {
        joined.insert(joined.end(), stream.begin(), stream.end());
    }
    return joined;
}

std::vector<uint8_t> packLzwCodes(const std::vector<uint16_t>& codes) {
    std::vector<uint8_t> bytes(codes.size() * 2 + 16);
    BitWriter out{bytes.data()};
    for (size_t i = 0; i < codes.size(); ++i) {
        unsigned width = lzwCodeWidth((unsigned)(i % LZW_GENERATION_CODES) + 1);
        out.put(codes[i] & ((1u << width) - 1), width);
    }
    bytes.resize((size_t)(out.end() - bytes.data()));
    return bytes;
}
