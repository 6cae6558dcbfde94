// Decoding throughput of the LZW chunk decoder (MB/s of output) over the benchmark corpus, the
// chunks of a compressed file read from memory; and the encoder's (MB/s of input). Run bench/make-corpus first; without it, generated stand-ins of 4 MiB are used.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_source.h"
#include "archive/file_sum.h"
#include "archive/lzw.h"
#include "lzw_test_data.h"
#include "pack/format/lzw_encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const PARTS[] = {"text", "binaries", "random", "zeros"};

Bytes loadPart(const std::string& name) {
    std::ifstream file(std::string(DOSINST_CORPUS_DIR) + "/" + name, std::ios::binary);
    if (file) {
        return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    constexpr size_t size = 4 << 20;
    if (name == "text") {
        return textBytes(size, 1);
    }
    if (name == "binaries") {
        return binaryBytes(size, 2);
    }
    if (name == "random") {
        return randomBytes(size, 3);
    }
    return runBytes(size, 0);
}

// The part as a compressed file stores it: one stream per chunk, back to back.
Bytes chunkStreams(const Bytes& data) {
    Bytes streams;
    for (size_t at = 0; at < data.size(); at += LZW_CHUNK_SIZE) {
        size_t size = std::min<size_t>(LZW_CHUNK_SIZE, data.size() - at);
        Bytes stream = encodeLzw(data.data() + at, size);
        streams.insert(streams.end(), stream.begin(), stream.end());
    }
    return streams;
}

void decodePart(benchmark::State& state, const char* name) {
    Bytes data = loadPart(name);
    Bytes streams = chunkStreams(data);
    MemorySource memory;
    openMemorySource(&memory, streams.data(), (uint32_t)streams.size());
    static uint8_t chunk[LZW_CHUNK_SIZE];
    for (auto _ : state) {
        ArchiveCursor cursor;
        startArchiveCursor(&cursor, &memory.source, 0);
        for (size_t at = 0; at < data.size(); at += LZW_CHUNK_SIZE) {
            uint16_t size = (uint16_t)std::min<size_t>(LZW_CHUNK_SIZE, data.size() - at);
            if (decodeLzwChunk(&cursor, chunk, size) != size) {
                state.SkipWithError("the decoder refused a chunk");
                break;
            }
            benchmark::DoNotOptimize(chunk);
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}

void encodePart(benchmark::State& state, const char* name) {
    Bytes data = loadPart(name);
    for (auto _ : state) {
        for (size_t at = 0; at < data.size(); at += LZW_CHUNK_SIZE) {
            size_t size = std::min<size_t>(LZW_CHUNK_SIZE, data.size() - at);
            Bytes stream = encodeLzw(data.data() + at, size);
            benchmark::DoNotOptimize(stream.data());
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}

// The sum the installer adds to every file it writes, in the transfer buffer's pieces: against
// decodePart, what checking a file costs.
void sumPart(benchmark::State& state, const char* name) {
    Bytes data = loadPart(name);
    for (auto _ : state) {
        FileSum sum;
        startFileSum(&sum);
        for (size_t at = 0; at < data.size(); at += LZW_CHUNK_SIZE) {
            size_t size = std::min<size_t>(LZW_CHUNK_SIZE, data.size() - at);
            addToFileSum(&sum, data.data() + at, (uint16_t)size);
        }
        finishFileSum(&sum);
        benchmark::DoNotOptimize(sum.weighted);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)data.size());
}

[[maybe_unused]] const bool registered = [] {
    for (const char* part : PARTS) {
        benchmark::RegisterBenchmark((std::string("decode/") + part).c_str(), decodePart, part)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    for (const char* part : PARTS) {
        benchmark::RegisterBenchmark((std::string("sum/") + part).c_str(), sumPart, part)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    for (const char* part : PARTS) {
        benchmark::RegisterBenchmark((std::string("encode/") + part).c_str(), encodePart, part)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
