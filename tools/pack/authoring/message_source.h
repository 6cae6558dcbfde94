// The message text source: the UTF-8 text an author writes for --messages, and its conversion to
// and from the archive's message text (NUL-terminated code page 437 lines, 0xFF opening a section).
//
// A line "[name]" opens a section; every other line is a body line (lines before the first
// section are kept as they are). Text, DOS backslashes and %-escapes stand as written. The escape
// \{XX ...} writes bytes by their hex codes; \{-} at the very end of the last line leaves that line
// without its NUL. The full description is in docs/format.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MessageSourceError {
    int line = 0;      // from 1
    int column = 0;    // characters from 1
    std::string text;
};

// Where a byte of the message text was written in the source: line and character column from 1
// (a line's NUL has the column just after the line's end; the bytes of a \{...} escape all have
// the escape's column).
struct MessageSourcePlace {
    int line = 0;
    int column = 0;
};

// Converts the source into message text bytes. False with the error's place when the source
// holds a character without a code in code page 437, a malformed escape, or similar. With places,
// it receives one place per byte of the text.
bool parseMessageSource(const std::string& source, std::vector<uint8_t>* text,
                        MessageSourceError* error,
                        std::vector<MessageSourcePlace>* places = nullptr);

// The source that parses back into exactly these bytes.
std::string writeMessageSource(const uint8_t* text, size_t size);
