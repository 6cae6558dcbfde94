// Reproducible sample data for the LZW tests, fuzz seeds and benchmarks: text, binary-like
// records, random bytes and runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Bytes drawn uniformly from 0 to alphabet - 1.
inline std::vector<uint8_t> randomBytes(size_t size, uint32_t seed, unsigned alphabet = 256) {
    std::mt19937 random(seed);
    std::vector<uint8_t> data(size);
    for (auto& byte : data) {
        byte = (uint8_t)(random() % alphabet);
    }
    return data;
}

// Prose-like lines over a small vocabulary, words drawn with a skewed distribution.
inline std::vector<uint8_t> textBytes(size_t size, uint32_t seed) {
    static const char* const words[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with",
        "be", "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but",
        "have", "an", "had", "they", "you", "were", "their", "one", "all", "we", "can", "her",
        "has", "there", "been", "if", "more", "when", "will", "would", "who", "so", "no",
        "install", "directory", "package", "configuration", "program", "disk", "drive", "file",
        "version", "update", "Press", "ENTER", "to", "continue", "ESC", "abort", "copying",
        "space", "required", "free", "target", "setup", "README.TXT", "CONFIG.EXE", "sound",
        "card", "memory", "expanded", "extended", "kilobytes", "screen", "keyboard", "(c)",
    };
    constexpr size_t wordCount = sizeof(words) / sizeof(words[0]);
    std::mt19937 random(seed);
    std::vector<uint8_t> data;
    data.reserve(size + 32);
    size_t lineLength = 0;
    while (data.size() < size) {
        // Squaring a uniform draw favours the first, most common words.
        double u = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        const char* word = words[(size_t)(u * u * wordCount) % wordCount];
        std::string piece = word;
        unsigned r = random() % 16;
        if (r == 0) {
            piece += ".";
        } else if (r == 1) {
            piece += ",";
        }
        if (lineLength + piece.size() > 72) {
            data.push_back('\r');
            data.push_back('\n');
            lineLength = 0;
        } else if (lineLength > 0) {
            data.push_back(' ');
            ++lineLength;
        }
        data.insert(data.end(), piece.begin(), piece.end());
        lineLength += piece.size();
    }
    data.resize(size);
    return data;
}

// Records of little-endian numbers, small counters and padding, as in program images and tables.
inline std::vector<uint8_t> binaryBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> data;
    data.reserve(size + 32);
    uint32_t counter = 0x1000;
    while (data.size() < size) {
        switch (random() % 4) {
        case 0:  // an instruction-like opcode and a near address
            data.push_back((uint8_t)(0xE8 + random() % 4));
            data.push_back((uint8_t)(counter & 0xFF));
            data.push_back((uint8_t)(counter >> 8));
            counter += random() % 64;
            break;
        case 1:  // a 32-bit little-endian value from a small range
            for (uint32_t v = random() % 4096, i = 0; i < 4; ++i, v >>= 8) {
                data.push_back((uint8_t)v);
            }
            break;
        case 2:  // padding
            data.insert(data.end(), random() % 12, 0);
            break;
        default:  // noise
            data.push_back((uint8_t)random());
            break;
        }
    }
    data.resize(size);
    return data;
}

inline std::vector<uint8_t> runBytes(size_t size, uint8_t value) {
    return std::vector<uint8_t>(size, value);
}
