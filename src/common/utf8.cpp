// UTF-8 encoding and decoding for the host installer, the packing tool and the tests.
#include "common/utf8.h"

#include "common/cp437.h"

// Converts between code points and UTF-8 bytes, and turns code page 437 text into UTF-8 with one
// table lookup per byte. The encoder picks the sequence length from the code point's size and
// checks nothing else, so a surrogate is encoded like any other value, while the decoder refuses
// it. U+00E9, for example, becomes C3 A9.
void appendUtf8(std::string& text, uint32_t codePoint) {
    if (codePoint < 0x80) {
        text.push_back((char)codePoint);
    } else if (codePoint < 0x800) {
        text.push_back((char)(0xC0 | (codePoint >> 6)));
        text.push_back((char)(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        text.push_back((char)(0xE0 | (codePoint >> 12)));
        text.push_back((char)(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back((char)(0x80 | (codePoint & 0x3F)));
    } else {
        text.push_back((char)(0xF0 | (codePoint >> 18)));
        text.push_back((char)(0x80 | ((codePoint >> 12) & 0x3F)));
        text.push_back((char)(0x80 | ((codePoint >> 6) & 0x3F)));
        text.push_back((char)(0x80 | (codePoint & 0x3F)));
    }
}

std::string cp437ToUtf8(const uint8_t* bytes, size_t size) {
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        appendUtf8(text, CP437_TO_UNICODE[bytes[i]]);
    }
    return text;
}

size_t decodeUtf8(const uint8_t* bytes, size_t size, uint32_t* codePoint) {
    if (size == 0) {
        return 0;
    }
    uint8_t lead = bytes[0];
    size_t length;
    uint32_t value;
    uint32_t least;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        // least is the smallest value that needs this many bytes; it exposes overlong forms later,
        // as C0 80 decodes to 0, below 0x80.
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // Has to precede the loop, which reads up to bytes[length - 1].
    if (length > size) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        // As on the other failures, *codePoint is left unwritten, so callers must test the
        // returned length first.
        return 0;
    }
    *codePoint = value;
    return length;
}
