// Decoding throughput of the LZW chunk decoder (MB/s of output) over the benchmark corpus, read
// through the DOS services as the installer reads a compressed file; and the encoder's (MB/s of
// input). Run bench/make-corpus first; without it, generated stand-ins of 4 MiB are used.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/lzw.h"
#include "lzw_test_data.h"
#include "pack/lzw_encoder.h"
#include "platform/dos.h"
#include "platform/host/host_dos.h"
#include "temp_drive.h"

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
std::string writeChunkFile(const std::string& name, const Bytes& data) {
    std::string fileName = name + ".LZW";
    std::ofstream file(processDriveDir() + "/" + fileName, std::ios::binary | std::ios::trunc);
    for (size_t at = 0; at < data.size(); at += LZW_CHUNK_SIZE) {
        size_t size = std::min<size_t>(LZW_CHUNK_SIZE, data.size() - at);
        Bytes stream = encodeLzw(data.data() + at, size);
        file.write((const char*)stream.data(), (std::streamsize)stream.size());
    }
    return fileName;
}

void decodePart(benchmark::State& state, const char* name) {
    Bytes data = loadPart(name);
    std::string fileName = writeChunkFile(name, data);
    hostDosReset(processDriveDir().c_str());
    static uint8_t chunk[LZW_CHUNK_SIZE];
    for (auto _ : state) {
        int16_t handle = dosOpenRead(fileName.c_str());
        for (size_t at = 0; at < data.size(); at += LZW_CHUNK_SIZE) {
            uint16_t size = (uint16_t)std::min<size_t>(LZW_CHUNK_SIZE, data.size() - at);
            if (decodeLzwChunk(handle, chunk, size) != size) {
                state.SkipWithError("the decoder refused a chunk");
                break;
            }
            benchmark::DoNotOptimize(chunk);
        }
        dosClose(handle);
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

[[maybe_unused]] const bool registered = [] {
    for (const char* part : PARTS) {
        benchmark::RegisterBenchmark((std::string("decode/") + part).c_str(), decodePart, part)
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
