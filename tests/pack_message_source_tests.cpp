// The message text source: every message text has a source that builds back into the same
// bytes, plain text stands as written, and a source that cannot be converted is refused with
// the place of the fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/authoring/message_source.h"

namespace {

// A literal's bytes with its NULs, without the terminating one.
template <size_t N>
std::string raw(const char (&literal)[N]) {
    // The length is passed because a string built from the pointer alone would end at the first
    // NUL, and the texts here hold NULs inside. N counts the terminator: "a\0" has N = 3 and gives
    // two bytes.
    return std::string(literal, N - 1);
}

std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// EXPECT rather than ASSERT, which cannot be used in a function that returns a value. After a
// refused source the caller still gets whatever text holds, so the place printed here is the
// failure to read first.
std::vector<uint8_t> parsed(const std::string& source) {
    std::vector<uint8_t> text;
    MessageSourceError error;
    EXPECT_TRUE(parseMessageSource(source, &text, &error))
        << error.line << ":" << error.column << ": " << error.text;
    return text;
}

TEST(PackMessageSource, TextPathsAndEscapesStandAsWritten) {
    // The line [dir] becomes 0xFF, the name and a NUL, and the end of a body line becomes a NUL.
    // "\xFF" and "dir" are separate literals because d is a hex digit and would be read as part of
    // the escape.
    EXPECT_EQ(parsed("intro\n[dir]\n Install into %d C:\\GAMES\\FOO %! 100%% %v\n"),
              bytesOf(raw("intro\0\xFF" "dir\0 Install into %d C:\\GAMES\\FOO %! 100%% %v\0")));
    // Code page 437 characters from their UTF-8 form; a CR LF line end is a line end.
    EXPECT_EQ(parsed("[w]\r\nGr\xC3\xBC\xC3\x9F" "e \xE2\x96\x92\r\n"),
              bytesOf(raw("\xFFw\0Gr\x81\xE1" "e \xB1\0")));
}

TEST(PackMessageSource, EveryTextBuildsBackFromItsSource) {
    std::string every;
    for (int b = 1; b < 256; ++b) {
        every.push_back((char)b);   // every byte but NUL inside one body line, 0xFF included
    }
    struct Case {
        const char* what;
        std::string text;
    };
    // Several texts look like source syntax themselves: a body line starting with [, or
    // C:\{X}\{-}, must come back as those characters and not as a section or an escape.
    const Case cases[] = {
        {"every byte in a body line", raw("\xFFs\0") + every + raw("\0")},
        {"every byte in a section name", "\xFF" + every + raw("\0body\0")},
        {"lines before the first section", raw("note\0[x]\0\0\xFFw\0")},
        {"a body line that starts with [", raw("\xFFw\0[not a section]\0")},
        {"a last line without its NUL", raw("\xFFw\0line\0last")},
        {"a last section line without its NUL", raw("\xFFw\0\xFF" "end")},
        {"a text without any NUL", "just text"},
        {"empty lines and an empty section", raw("\xFF\0\0\0\xFF" "a\0")},
        {"backslash before a brace", raw("\xFFw\0C:\\{X}\\{-}\0")},
        {"controls and a lone percent at a line end", raw("\xFFw\0\r\n\a\b%\0%")},
        {"trailing blanks and CR", raw("\xFFw\0a  \0b\r\0")},
        {"section name with brackets", raw("\xFF[a]]\0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string source = writeMessageSource((const uint8_t*)c.text.data(), c.text.size());
        SCOPED_TRACE(source);
        // The source's own form is left open here: the check is that the bytes return unchanged,
        // NULs and a missing last NUL included.
        EXPECT_EQ(parsed(source), bytesOf(c.text));
    }
}

TEST(PackMessageSource, RefusesWhatHasNoPlaceInTheText) {
    struct Case {
        const char* what;
        std::string source;
        int line;
        int column;
        const char* fault;
    };
    // Lines and columns count from 1, and the column is where the offending character or escape
    // begins: in ab\{41 the escape opens at column 3.
    const Case cases[] = {
        {"a character outside code page 437", "[w]\nab\xE2\x82\xAC\n", 2, 3, "U+20AC"},
        {"bytes that are not UTF-8", "[w]\n\xC3(\n", 2, 1, "UTF-8"},
        {"a raw control character", "[w]\na\tb\n", 2, 2, "\\{09}"},
        {"a glyph the console takes as a bell", "[w]\n\xE2\x80\xA2 item\n", 2, 1, "\\{07}"},
        {"the character that is byte 0xFF", "[w]\nx\xC2\xA0y\n", 2, 2, "\\{FF}"},
        {"an unclosed escape", "[w]\nab\\{41\n", 2, 3, "closing"},
        {"an escape that is not hex", "[w]\n\\{4G}\n", 2, 1, "two-digit"},
        {"an empty escape", "[w]\n\\{}\n", 2, 1, "empty"},
        {"a section line without its ]", "[w]\n[dir\n", 2, 1, "must end with ]"},
        {"no NUL mark before the last line", "[w]\na\\{-}\nb\n", 2, 2, "last line"},
        {"an empty source", "", 1, 1, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> text;
        MessageSourceError error;
        ASSERT_FALSE(parseMessageSource(c.source, &text, &error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.column, c.column);
        // A part of the message is enough, so its wording can change as long as it still names the
        // character, the escape to write or the rule.
        EXPECT_NE(error.text.find(c.fault), std::string::npos) << error.text;
    }
}

TEST(PackMessageSource, PlacesPointAtTheSourceCharacterOfEveryByte) {
    std::vector<uint8_t> text;
    std::vector<MessageSourcePlace> places;
    MessageSourceError error;
    ASSERT_TRUE(parseMessageSource("[a]\n\u00e9x\\{41 42}y\n", &text, &error, &places));
    ASSERT_EQ(text, bytesOf(raw("\xFF" "a\0" "\x82x" "AB" "y\0")));
    ASSERT_EQ(places.size(), text.size());
    // Columns count characters, not UTF-8 bytes: the two-byte é takes column 1, so x is at 2. Both
    // bytes of \{41 42} point at its backslash in column 3, and its eight characters put y at 11.
    // A line's closing NUL points at the line end, as in 1:4 after [a].
    const std::pair<int, int> expected[] = {{1, 1}, {1, 2}, {1, 4}, {2, 1}, {2, 2},
                                            {2, 3}, {2, 3}, {2, 11}, {2, 12}};
    for (size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(places[i].line, expected[i].first);
        EXPECT_EQ(places[i].column, expected[i].second);
    }
}

}  // namespace
