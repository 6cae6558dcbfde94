// A whole-process peer of `compress` for benchmarks: packs a file into LZW chunks as a
// compressed archive file stores them, and unpacks such a file through the installer's decoder.
//
//   lzw_chunk_file encode [--serial] INPUT OUTPUT
//                                        the input's length (32-bit little-endian), then one
//                                        stream per 16,384 bytes of input, back to back, coded
//                                        on several threads (--serial: one chunk after another)
//   lzw_chunk_file decode INPUT          the original bytes to standard output
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/archive_source.h"
#include "archive/byte_order.h"
#include "archive/lzw.h"
#include "pack/format/lzw_encoder.h"

namespace {

int encodeFile(const char* inputPath, const char* outputPath, bool serial) {
    FILE* input = fopen(inputPath, "rb");
    FILE* output = fopen(outputPath, "wb");
    if (input == nullptr || output == nullptr) {
        fprintf(stderr, "lzw_chunk_file: cannot open %s or %s\n", inputPath, outputPath);
        return 1;
    }
    std::vector<uint8_t> data;
    if (fseek(input, 0, SEEK_END) == 0) {
        data.resize((size_t)ftell(input));
        rewind(input);
        data.resize(fread(data.data(), 1, data.size(), input));
    }
    fclose(input);
    uint8_t length[4];
    writeLe32(length, (uint32_t)data.size());
    fwrite(length, 1, 4, output);
    if (serial) {
        for (size_t at = 0; at < data.size(); at += LZW_CHUNK_SIZE) {
            size_t size = std::min(data.size() - at, (size_t)LZW_CHUNK_SIZE);
            std::vector<uint8_t> stream = encodeLzw(data.data() + at, size);
            fwrite(stream.data(), 1, stream.size(), output);
        }
    } else {
        std::vector<uint8_t> streams = encodeLzwChunks(data.data(), data.size(), LZW_CHUNK_SIZE);
        fwrite(streams.data(), 1, streams.size(), output);
    }
    return fclose(output) == 0 ? 0 : 1;
}

// Maps the whole file, as a compressed file stores it behind its 4-byte length, and decodes it
// chunk by chunk through a source over those bytes. Mapping rather than reading keeps the
// process's own cost out of the decoder's figures: no zero-filled copy of the input.
int decodeFile(const char* inputPath) {
    int fd = open(inputPath, O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size < 4 || info.st_size > 0xFFFFFFFF) {
        fprintf(stderr, "lzw_chunk_file: cannot read %s\n", inputPath);
        return 1;
    }
    size_t size = (size_t)info.st_size;
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) {
        fprintf(stderr, "lzw_chunk_file: cannot read %s\n", inputPath);
        return 1;
    }
    const uint8_t* bytes = (const uint8_t*)mapped;
    MemorySource memory;
    openMemorySource(&memory, bytes, (uint32_t)size);
    ArchiveCursor cursor;
    startArchiveCursor(&cursor, &memory.source, 4);
    static uint8_t chunk[LZW_CHUNK_SIZE];
    for (uint32_t left = readLe32(bytes); left > 0;) {
        uint16_t size = left < LZW_CHUNK_SIZE ? (uint16_t)left : (uint16_t)LZW_CHUNK_SIZE;
        if (decodeLzwChunk(&cursor, chunk, size) != size) {
            fprintf(stderr, "lzw_chunk_file: damaged stream in %s\n", inputPath);
            return 1;
        }
        if (fwrite(chunk, 1, size, stdout) != size) {
            return 1;
        }
        left -= size;
    }
    return fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "encode") == 0) {
        return encodeFile(argv[2], argv[3], false);
    }
    if (argc == 5 && strcmp(argv[1], "encode") == 0 && strcmp(argv[2], "--serial") == 0) {
        return encodeFile(argv[3], argv[4], true);
    }
    if (argc == 3 && strcmp(argv[1], "decode") == 0) {
        return decodeFile(argv[2]);
    }
    fprintf(stderr, "usage: lzw_chunk_file encode [--serial] INPUT OUTPUT | decode INPUT\n");
    return 2;
}
