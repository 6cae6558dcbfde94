// The checksum of a file's installed bytes that the checksum block behind the end record keeps
// for every file: two 64-bit sums over the data taken as 32-bit little-endian words (the last one
// filled up with zero bytes), `plain` their sum and `weighted` the sum of `plain` after each word.
// docs/performance.md says what it detects and why it is this sum and not a CRC.
#pragma once

#include <stdint.h>

// The sums so far, and the bytes of a word not yet complete. The layout is read by the DOS
// build's hand-written loop (platform/dos/file_sum_run.S).
struct FileSum {
    uint64_t plain;      // offset 0
    uint64_t weighted;   // offset 8
    uint32_t pending;    // the incomplete word's bytes, little-endian, the rest zero
    uint16_t pendingCount;
};

void startFileSum(FileSum* sum);

// Adds count more bytes of the data; pieces may have any length.
void addToFileSum(FileSum* sum, const uint8_t* bytes, uint16_t count);

// Adds the incomplete last word, if any: the sums are then the data's.
void finishFileSum(FileSum* sum);

// The loop over whole words, a step of its own so that the DOS build can put a hand-written one
// in its place: archive/file_sum_run.cpp is the reference and the host's.
void addFileSumWords(FileSum* sum, const uint8_t* words, uint16_t wordCount);
