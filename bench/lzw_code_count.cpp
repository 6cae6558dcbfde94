// For bench/dos-install-speed: the package data and the LZW codes in an installer's archive, so
// that a timed installation can be given per byte and per code.
//
//   lzw_code_count INSTALL.EXE    prints "FILES BYTES CODES": the files, the bytes they hold and
//                                 the codes of their compressed chunks
#include <stdio.h>

#include <string>
#include <vector>

#include "archive/archive_source.h"
#include "archive/lzw.h"
#include "pack/format/archive_reader.h"

namespace {

// The codes of a stream of `length` bytes: codes are 9 to 12 bits and the spare bits of the last
// byte fewer than 8, so whole codes fit exactly. A generation is 3,840 codes in 43,264 bits.
uint64_t codesOfStream(uint64_t length) {
    uint64_t bits = length * 8;
    uint64_t codes = bits / 43264 * 3840;
    uint64_t rest = bits % 43264;
    const uint64_t widths[] = {9, 10, 11, 12};
    const uint64_t counts[] = {256, 512, 1024, 2048};
    for (int i = 0; i < 4 && rest > 0; ++i) {
        uint64_t here = rest / widths[i] < counts[i] ? rest / widths[i] : counts[i];
        codes += here;
        rest -= here * widths[i];
        if (here < counts[i]) {
            break;
        }
    }
    return codes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: lzw_code_count INSTALL.EXE\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    FILE* file = fopen(argv[1], "rb");
    if (file == nullptr) {
        fprintf(stderr, "lzw_code_count: cannot open %s\n", argv[1]);
        return 2;
    }
    uint8_t block[65536];
    for (size_t got; (got = fread(block, 1, sizeof block, file)) > 0;) {
        bytes.insert(bytes.end(), block, block + got);
    }
    fclose(file);
    ArchiveInfo info;
    ArchiveProblem problem;
    if (!openArchive(bytes.data(), bytes.size(), &info, &problem)) {
        fprintf(stderr, "lzw_code_count: %s\n", describeProblem(argv[1], problem, info.place).c_str());
        return 2;
    }
    MemorySource memory;
    openMemorySource(&memory, bytes.data(), (uint32_t)bytes.size());
    std::vector<uint8_t> chunk(LZW_CHUNK_SIZE);
    uint64_t files = 0, data = 0, codes = 0, pos = info.firstRecord;
    for (;;) {
        ArchiveEntry entry;
        int kind = readArchiveEntry(bytes.data(), info, &pos, &entry, nullptr, &problem);
        if (kind == ENTRY_END) {
            break;
        }
        if (kind != ENTRY_FILE) {
            fprintf(stderr, "lzw_code_count: %s\n",
                    describeProblem(argv[1], problem, info.place).c_str());
            return 2;
        }
        ++files;
        data += entry.record.size;
        if (entry.record.compressed == 0) {
            continue;
        }
        ArchiveCursor cursor;
        startArchiveCursor(&cursor, &memory.source, (uint32_t)entry.dataOffset);
        for (uint32_t left = entry.record.size; left > 0;) {
            uint16_t count = left < LZW_CHUNK_SIZE ? (uint16_t)left : (uint16_t)LZW_CHUNK_SIZE;
            uint32_t start = cursor.offset;
            if (decodeLzwChunk(&cursor, chunk.data(), count) != count) {
                fprintf(stderr, "lzw_code_count: a chunk does not decode\n");
                return 2;
            }
            codes += codesOfStream(cursor.offset - start);
            left -= count;
        }
    }
    printf("%llu %llu %llu\n", (unsigned long long)files, (unsigned long long)data,
           (unsigned long long)codes);
    return 0;
}
