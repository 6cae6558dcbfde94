// Text for the messages of the host programs: safe to show, numbers grouped, characters named.
#include "common/shown_text.h"

#include <cstdio>

#include "common/utf8.h"

std::string shownText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        uint32_t codePoint;
        size_t length = decodeUtf8(text, pos, &codePoint);
        if (length == 0 || codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) {
            // One byte at a time, so that a bad lead byte does not swallow what follows.
            size_t bytes = length == 0 ? 1 : length;
            for (size_t i = 0; i < bytes; ++i) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02X", (unsigned char)text[pos + i]);
                out += escape;
            }
            pos += bytes;
            continue;
        }
        out.append(text, pos, length);
        pos += length;
    }
    return out;
}

std::string withThousands(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped.push_back(',');
        }
        grouped.push_back(digits[i]);
    }
    return grouped;
}

std::string describeCharacter(uint32_t codePoint) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", (unsigned)codePoint);
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) {
        return code;
    }
    std::string shown = "'";
    appendUtf8(shown, codePoint);
    return shown + "' (" + code + ")";
}
