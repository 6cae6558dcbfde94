// UTF-8, the host's side of the code page 437 text: encoding and decoding one character, and
// whole code page 437 texts as UTF-8.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

void appendUtf8(std::string& text, uint32_t codePoint);

// Each byte as its glyph's character in UTF-8 (common/cp437.h).
std::string cp437ToUtf8(const uint8_t* bytes, size_t size);
inline std::string cp437ToUtf8(const std::string& bytes) {
    return cp437ToUtf8((const uint8_t*)bytes.data(), bytes.size());
}

// Decodes the one UTF-8 character that bytes[0, size) starts with; returns its length in bytes,
// or 0 when the bytes are not well-formed UTF-8 there (a malformed, cut-off, overlong or
// surrogate sequence, or one beyond U+10FFFF).
size_t decodeUtf8(const uint8_t* bytes, size_t size, uint32_t* codePoint);
// The same at text[pos] (pos advanced by the caller).
inline size_t decodeUtf8(const std::string& text, size_t pos, uint32_t* codePoint) {
    return decodeUtf8((const uint8_t*)text.data() + pos, text.size() - pos, codePoint);
}
