// Reporting for the commands.
#include "pack/host_io/pack_io.h"

#include <cstdio>
#include <cstdlib>

#include "common/cp437.h"
#include "common/utf8.h"

// Prints one-line failures and warnings on standard error through shownText, and turns
// command-line text into code page 437 bytes one character at a time, throwing a usage PackError
// at the first character without a printable code.
void packFailure(const std::string& text) {
    std::fprintf(stderr, "dosinst-pack: %s\n", shownText(text).c_str());
}

void packWarning(const std::string& text) {
    std::fprintf(stderr, "dosinst-pack: warning: %s\n", shownText(text).c_str());
}

std::string cp437Argument(const std::string& text, const char* what) {
    std::string bytes;
    for (size_t pos = 0; pos < text.size();) {
        uint32_t codePoint;
        size_t length = decodeUtf8(text, pos, &codePoint);
        int byte = length == 0 ? -1 : cp437FromUnicode(codePoint);
        // Malformed UTF-8 was given -1 above, so the test against 0x20 refuses it together with
        // the control codes.
        if (byte < 0x20 || byte == 0x7F || byte == 0xFF) {
            std::string shown = length == 0 ? "bytes that are not UTF-8"
                                            : "the character " + describeCharacter(codePoint);
            throw PackError(PACK_EXIT_USAGE, std::string(what) + " \"" + text + "\" holds " +
                                                 shown + ", which has no printable code in code "
                                                 "page 437");
        }
        bytes.push_back((char)byte);
        pos += length;
    }
    return bytes;
}
