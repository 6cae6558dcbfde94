// Measuring a TOML text's nesting with a scan that knows only strings, comments, keys and brackets.
#include "pack/authoring/toml_nesting.h"

#include <vector>

namespace {

// The place of tomlNestingWithin in the text. Every line feed that is passed over, inside a string
// too, has to go through newLine, or the line and column reported later would be wrong.
struct Scan {
    const char* text;
    size_t size;
    size_t line = 1;
    size_t lineStart = 0;

    void newLine(size_t at) {
        ++line;
        lineStart = at + 1;
    }

    // The index of the string's last byte; a one-line string cut short by the end of its line
    // ends before it, so that the line is still counted.
    size_t skipString(size_t at) {
        char quote = text[at];
        // Only double-quoted strings have escapes; between single quotes a backslash is a plain
        // character and cannot hide the closing quote.
        bool escapes = quote == '"';
        if (at + 2 < size && text[at + 1] == quote && text[at + 2] == quote) {
            for (size_t i = at + 3; i < size; ++i) {
                // The byte after a backslash is skipped so that an escaped quote does not count
                // towards the closing three; an escaped line feed is still counted.
                if (escapes && text[i] == '\\' && i + 1 < size) {
                    if (text[i + 1] == '\n') {
                        newLine(i + 1);
                    }
                    ++i;
                } else if (text[i] == '\n') {
                    newLine(i);
                } else if (i + 2 < size && text[i] == quote && text[i + 1] == quote &&
                           text[i + 2] == quote) {
                    size_t end = i + 2;
                    // Up to two more quotes belong to the string.
                    for (int extra = 0; extra < 2 && end + 1 < size && text[end + 1] == quote;
                         ++extra) {
                        ++end;
                    }
                    return end;
                }
            }
            // An unclosed string takes the rest of the text, which ends the caller's scan.
            return size - 1;
        }
        for (size_t i = at + 1; i < size; ++i) {
            if (text[i] == '\n') {
                return i - 1;
            }
            // A backslash at the end of the line does not hide the line feed, which must still end
            // the string on the next turn.
            if (escapes && text[i] == '\\' && i + 1 < size && text[i + 1] != '\n') {
                ++i;
            } else if (text[i] == quote) {
                return i;
            }
        }
        return size - 1;
    }
};

}  // namespace

// Walks the text once, keeping the open brackets on a stack and whether a key or a value is being
// read. In a.b = [[1]] the dot gives depth 2, then the two brackets give 1 and 2, as the parts of
// a finished key are not added to its value's depth. *place is written only on false.
bool tomlNestingWithin(const char* text, size_t size, int limit, TomlPlace* place) {
    Scan scan{text, size};
    std::vector<char> open;   // the lists ('[') and inline tables ('{') the value is inside
    bool inKey = true;        // a key, of a line, an inline table's entry or a table header
    bool inHeader = false;
    int keyParts = 1;
    auto within = [&](size_t at, size_t depth) {
        if (depth <= (size_t)limit) {
            return true;
        }
        place->line = scan.line;
        place->column = at - scan.lineStart + 1;
        return false;
    };
    for (size_t i = 0; i < size; ++i) {
        switch (text[i]) {
        case '\n':
            scan.newLine(i);
            // Inside a list or inline table a line feed does not start a new key.
            if (open.empty()) {
                inKey = true;
                inHeader = false;
                keyParts = 1;
            }
            break;
        case '#':
            while (i + 1 < size && text[i + 1] != '\n') {
                ++i;
            }
            break;
        case '"':
        case '\'':
            i = scan.skipString(i);
            break;
        case '.':
            // Dots in values, as in 1.5, do not count. Inside one inline table the key a.b has
            // depth 1 + 2 = 3.
            if (inKey && !within(i, open.size() + (size_t)++keyParts)) {
                return false;
            }
            break;
        case '=':
            if (inKey && !inHeader) {
                inKey = false;
            }
            break;
        case '[':
            if (inKey && open.empty() && !inHeader) {
                inHeader = true;
                keyParts = 1;
                // The second bracket of [[accept]] belongs to the same header and opens no list.
                if (i + 1 < size && text[i + 1] == '[') {
                    ++i;
                }
            } else if (!inKey) {
                open.push_back('[');
                if (!within(i, open.size())) {
                    return false;
                }
            }
            break;
        case ']':
            if (inHeader) {
                inHeader = false;
                // With inKey false and nothing open, the second bracket of a closing ]] has no
                // effect.
                inKey = false;
            } else if (!inKey && !open.empty() && open.back() == '[') {
                open.pop_back();
            }
            break;
        case '{':
            if (!inKey) {
                open.push_back('{');
                if (!within(i, open.size())) {
                    return false;
                }
                inKey = true;
                keyParts = 1;
            }
            break;
        case '}':
            if (!open.empty() && open.back() == '{') {
                // The table was itself a value, so the scan is back in a value of whatever
                // encloses it.
                open.pop_back();
                inKey = false;
            }
            break;
        case ',':
            // After a comma an inline table goes on with a key, a list with another value.
            if (!inKey && !open.empty() && open.back() == '{') {
                inKey = true;
                keyParts = 1;
            }
            break;
        default:
            break;
        }
    }
    return true;
}
