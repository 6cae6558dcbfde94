// Code page 437, the code page of the installer's text screen, and UTF-8 at the host's side.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/cp437.h"

void appendUtf8(std::string& text, uint32_t codePoint);

// Each byte as its glyph's character in UTF-8.
std::string cp437ToUtf8(const uint8_t* bytes, size_t size);
inline std::string cp437ToUtf8(const std::string& bytes) {
    return cp437ToUtf8((const uint8_t*)bytes.data(), bytes.size());
}

// Decodes one UTF-8 character at text[pos]; returns its length in bytes (pos advanced by the
// caller), or 0 when the bytes there are not well-formed UTF-8.
size_t decodeUtf8(const std::string& text, size_t pos, uint32_t* codePoint);
