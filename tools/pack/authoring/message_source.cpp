// Reading and writing the message text source.
#include "pack/authoring/message_source.h"

#include <cstdio>

#include "common/cp437.h"
#include "common/utf8.h"
#include "dialogs/message_text.h"
#include "platform/console.h"

namespace {

// Converts the author's UTF-8 source into message text bytes and back. Reading splits the source
// into lines and runs one parser per line; all parsers append to the same byte vector and, if
// asked, to a parallel vector of places, and the first error ends the run. Writing escapes just
// those bytes that reading would refuse or take as syntax, so that the two directions undo each
// other. This mark is four characters long, which the parser counts on when it cuts it off.
const char NO_NUL_MARK[] = "\\{-}";

// The bytes that conPutChar acts on instead of showing their glyph.
bool consoleControl(int byte) {
    return byte == CON_CHAR_BEL || byte == CON_CHAR_BS || byte == CON_CHAR_LF || byte == CON_CHAR_CR;
}

// Parser for a single line. It refers to the line without owning it, and error must point to an
// object because every failure writes to it; places may be null.
struct LineParser {
    const std::string& line;
    int lineNumber;
    MessageSourceError* error;
    std::vector<MessageSourcePlace>* places;

    // Gives every byte pushed since the last call this column of the line.
    void placeBytes(const std::vector<uint8_t>* out, int column) {
        if (places != nullptr) {
            // The resize fills only the new entries, so earlier bytes keep their places. It has to
            // run before the column moves on: after \{41 42} at column 5, both bytes get column 5.
            places->resize(out->size(), MessageSourcePlace{lineNumber, column});
        }
    }

    // Returns false so that a caller can report and leave in one statement.
    bool fail(int column, const std::string& text) {
        error->line = lineNumber;
        error->column = column;
        error->text = text;
        return false;
    }

    static std::string hex2(unsigned value) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFF);
        return buffer;
    }

    static std::string unicodeName(uint32_t codePoint) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "U+%04X", (unsigned)codePoint);
        return buffer;
    }

    // Converts line[begin, end) into bytes; column is the character column of begin.
    bool convert(size_t begin, size_t end, int column, std::vector<uint8_t>* out) {
        size_t pos = begin;
        while (pos < end) {
            // A backslash without a { behind it is ordinary text, as DOS paths need.
            if (line.compare(pos, 2, "\\{") == 0) {
                size_t close = line.find('}', pos + 2);
                // The search runs over the whole line, so a brace past end must be refused. In a
                // last line \{41\{-} the mark is already cut off and end is 4, but the brace found
                // is the mark's own, at 7.
                if (close == std::string::npos || close >= end) {
                    return fail(column, "escape \\{ without its closing }");
                }
                if (!escapeBytes(pos + 2, close, column, out)) {
                    return false;
                }
                placeBytes(out, column);
                // Counting bytes as columns works here because an accepted escape holds nothing
                // but spaces and hex digits, one byte each.
                column += (int)(close + 1 - pos);
                pos = close + 1;
                continue;
            }
            uint32_t codePoint;
            size_t length = decodeUtf8(line, pos, &codePoint);
            if (length == 0) {
                return fail(column, "bytes that are not UTF-8");
            }
            if (codePoint < 0x20 || codePoint == 0x7F) {
                return fail(column, "control character " + unicodeName(codePoint) +
                                        "; write it as \\{" + hex2(codePoint) + "}");
            }
            int byte = cp437FromUnicode(codePoint);
            if (byte < 0) {
                return fail(column, "character " + unicodeName(codePoint) +
                                        " has no code in code page 437");
            }
            // These glyphs stand for bytes that the console takes as controls (bell, backspace,
            // line feed, carriage return) or that end a section; only an escape may write them.
            if (consoleControl(byte) || byte == MESSAGE_SECTION_MARK) {
                return fail(column, "character " + unicodeName(codePoint) + " is the byte " +
                                        hex2(byte) + ", which " +
                                        (byte == MESSAGE_SECTION_MARK ? "ends a section"
                                                                      : "the console takes as a control") +
                                        "; write \\{" + hex2(byte) + "} if that is meant");
            }
            out->push_back((uint8_t)byte);
            placeBytes(out, column);
            pos += length;
            ++column;
        }
        return true;
    }

    // Reads hex bytes separated by spaces. The values are not checked further, so this is the way
    // to write a control, a section mark or even a NUL into the text.
    bool escapeBytes(size_t begin, size_t end, int column, std::vector<uint8_t>* out) {
        size_t pos = begin;
        bool any = false;
        while (pos < end) {
            if (line[pos] == ' ') {
                ++pos;
                continue;
            }
            size_t tokenEnd = line.find(' ', pos);
            // A space found behind the closing brace belongs to the text after the escape, so the
            // token is cut at end.
            if (tokenEnd == std::string::npos || tokenEnd > end) {
                tokenEnd = end;
            }
            std::string token = line.substr(pos, tokenEnd - pos);
            // A mark in its proper place was taken off by parse before this runs, so one that
            // arrives here is misplaced.
            if (token == "-") {
                return fail(column, "\\{-} may stand only at the end of the last line");
            }
            unsigned value = 0;
            bool ok = token.size() == 2;
            for (char c : token) {
                int digit = (c >= '0' && c <= '9')   ? c - '0'
                            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                     : -1;
                // One bad digit makes the token fail for good; the 0 put in for it never reaches
                // the output. A good token such as 1b gives 1 * 16 + 11 = 27.
                ok = ok && digit >= 0;
                value = value * 16 + (unsigned)(digit < 0 ? 0 : digit);
            }
            if (!ok) {
                return fail(column, "escape \\{...} holds \"" + token +
                                        "\", which is not a two-digit hex byte");
            }
            out->push_back((uint8_t)value);
            any = true;
            pos = tokenEnd;
        }
        if (!any) {
            return fail(column, "empty escape \\{}");
        }
        return true;
    }

    // The mark is cut off first, so that the tests for [ and ] see the line's real end: [done]\{-}
    // is a section line without its NUL.
    bool parse(bool last, std::vector<uint8_t>* out) {
        size_t end = line.size();
        bool withNul = true;
        if (end >= 4 && line.compare(end - 4, 4, NO_NUL_MARK) == 0) {
            if (!last) {
                return fail((int)charColumn(end - 4), "\\{-} may stand only at the end of the last line");
            }
            end -= 4;
            withNul = false;
        }
        if (end > 0 && line[0] == '[') {
            if (line[end - 1] != ']' || end < 2) {
                return fail(1, "a line that starts with [ opens a section and must end with ]; "
                               "write \\{5B} for a body line that starts with [");
            }
            out->push_back(MESSAGE_SECTION_MARK);
            placeBytes(out, 1);
            // The name starts at column 2, behind the bracket, and takes escapes like a body line.
            if (!convert(1, end - 1, 2, out)) {
                return false;
            }
        } else if (!convert(0, end, 1, out)) {
            return false;
        }
        if (withNul) {
            out->push_back(0);
            placeBytes(out, (int)charColumn(end));
        }
        return true;
    }

    // Counts the bytes that start a character, leaving out UTF-8 continuation bytes. For an é of
    // two bytes and a !, the position behind them is byte 3 and column 3.
    size_t charColumn(size_t bytePos) const {
        size_t column = 1;
        for (size_t i = 0; i < bytePos; ++i) {
            if (((uint8_t)line[i] & 0xC0) != 0x80) {
                ++column;
            }
        }
        return column;
    }
};

// Adjacent escaped bytes are collected and written as one escape, 0D and 0A as \{0D 0A}. It must
// run before any plain character and at the line's end, or the bytes would come out late or be
// lost.
void flushEscape(std::string& source, std::string& pending) {
    if (!pending.empty()) {
        source += "\\{" + pending + "}";
        pending.clear();
    }
}

// One line's bytes (without its NUL) as source text.
void writeLine(std::string& source, const uint8_t* bytes, size_t size) {
    size_t start = 0;
    if (size > 0 && bytes[0] == MESSAGE_SECTION_MARK) {
        source += '[';
        start = 1;
    }
    std::string pending;
    for (size_t i = start; i < size; ++i) {
        uint8_t b = bytes[i];
        // A [ is a problem only as the first byte of a body line, where it would open a section;
        // in a section line i starts at 1. A backslash is escaped only before {, and a section
        // mark only when it is not the line's first byte.
        bool escape = b < 0x20 || b == MESSAGE_SECTION_MARK || (b == '[' && i == 0) ||
                      (b == '\\' && i + 1 < size && bytes[i + 1] == '{') || consoleControl(b);
        if (escape) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", b);
            if (!pending.empty()) {
                pending += ' ';
            }
            pending += hex;
            continue;
        }
        flushEscape(source, pending);
        appendUtf8(source, CP437_TO_UNICODE[b]);
    }
    flushEscape(source, pending);
    if (start == 1) {
        source += ']';
    }
}

}  // namespace

bool parseMessageSource(const std::string& source, std::vector<uint8_t>* text,
                        MessageSourceError* error, std::vector<MessageSourcePlace>* places) {
    text->clear();
    if (places != nullptr) {
        places->clear();
    }
    size_t pos = 0;
    if (source.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        pos = 3;   // a byte order mark some editors write
    }
    std::vector<std::string> lines;
    // A line end closes a line and does not open another, so a source ending in a newline has no
    // empty last line, and \{-} before that newline still stands on the last one.
    while (pos < source.size()) {
        size_t newline = source.find('\n', pos);
        size_t end = newline == std::string::npos ? source.size() : newline;
        size_t contentEnd = end;
        if (contentEnd > pos && source[contentEnd - 1] == '\r') {
            --contentEnd;   // a line end written as CR LF
        }
        lines.push_back(source.substr(pos, contentEnd - pos));
        pos = newline == std::string::npos ? source.size() : newline + 1;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        LineParser parser{lines[i], (int)i + 1, error, places};
        // Stops at the first error; text and places then hold what was converted up to there.
        if (!parser.parse(i + 1 == lines.size(), text)) {
            return false;
        }
    }
    // Each line without the mark gives at least its NUL, so this means a source without lines or
    // one that is just \{-}.
    if (text->empty()) {
        error->line = 1;
        error->column = 1;
        error->text = "the message text is empty";
        return false;
    }
    return true;
}

std::string writeMessageSource(const uint8_t* text, size_t size) {
    std::string source;
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && text[end] != 0) {
            ++end;
        }
        writeLine(source, text + start, end - start);
        // No NUL was found before the end, so the last line lacks one and the mark records that.
        if (end == size) {
            source += NO_NUL_MARK;
            source += '\n';
            break;
        }
        source += '\n';
        start = end + 1;
    }
    return source;
}
