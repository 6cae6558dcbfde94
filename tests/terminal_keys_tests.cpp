// The terminal device's tables: glyphs of code page 437 and the mapping of terminal keys.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <gtest/gtest.h>

#include "platform/host/terminal_glyphs.h"
#include "platform/host/terminal_keys.h"

namespace {

// Pins the glyph and key tables with fixed expectations: bytes to pictures, pictures back to typed
// bytes, plain ASCII substitutes, and terminal input to key codes. The glyph tests compare numbers
// directly. The key tests turn a KeyCodes result into text through describe, so that one code, a
// pair and no code at all can stand in the same table of expected strings.
TEST(Cp437Glyphs, ChosenBytesShowTheirIbmPictures) {
    struct Case {
        uint8_t ch;
        uint32_t glyph;
    } cases[] = {
        {0x00, 0x0020}, {0x01, 0x263A}, {0x07, 0x2022}, {0x0A, 0x25D9}, {0x0D, 0x266A},
        {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x20, 0x0020}, {'A', 'A'},     {0x7E, '~'},
        {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9E, 0x20A7}, {0xB0, 0x2591}, {0xB1, 0x2592},
        {0xB2, 0x2593}, {0xC4, 0x2500}, {0xCD, 0x2550}, {0xDB, 0x2588}, {0xE1, 0x00DF},
        {0xF9, 0x2219}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
    };
    for (const Case& c : cases) {
        // The cast to int matters for the message: a uint8_t would be streamed as a character, not
        // as a hexadecimal number.
        EXPECT_EQ(cp437Glyph(c.ch), c.glyph) << "byte 0x" << std::hex << (int)c.ch;
    }
}

TEST(Cp437Glyphs, EveryByteHasAPrintableGlyphAndTheHighHalfIsOneToOne) {
    for (int ch = 1; ch < 256; ++ch) {
        uint32_t glyph = cp437Glyph((uint8_t)ch);
        EXPECT_GE(glyph, 0x20u) << "byte " << ch;
        EXPECT_NE(glyph, 0x7Fu) << "byte " << ch;
        // Getting each byte back from its own glyph proves that no two bytes of this range share a
        // glyph. Bytes below 0x20 and 0x7F are left out because their pictures are for display
        // only: 0x01 shows U+263A, but typing U+263A gives no byte.
        if (ch >= 0x20 && ch != 0x7F) {
            EXPECT_EQ(cp437TypedByte(glyph), ch) << "byte " << ch;
        }
    }
}

TEST(Cp437Glyphs, CharactersOutsideTheCodePageHaveNoByte) {
    // U+263A and U+2302 are pictures of 0x01 and 0x7F and still have no typed byte. The controls
    // 0x09 and 0x7F are refused here too; keyCodesForCharacter is what gives them codes, 9 and 8.
    const uint32_t outside[] = {0x20AC, 0x00C0, 0x4E2D, 0x1F600, 0x263A, 0x2302, 0x09, 0x7F};
    for (uint32_t codePoint : outside) {
        EXPECT_EQ(cp437TypedByte(codePoint), -1) << "U+" << std::hex << codePoint;
    }
}

// With lineDrawing set, the character is a position in the terminal's alternate line set and not a
// letter to show: 0xC4 gives 'q', the horizontal line. Without it the character is shown as it is,
// so 0x82 becomes a plain 'e' and 0x01 a '?'.
TEST(Cp437Glyphs, AsciiStandInsDrawLinesAndShadesWithTheLineSet) {
    struct Case {
        uint8_t ch;
        char standIn;
        bool lineDrawing;
    } cases[] = {
        {'A', 'A', false}, {0x00, ' ', false}, {0x01, '?', false}, {0x82, 'e', false},
        {0xB1, 'a', true}, {0xB3, 'x', true},  {0xC4, 'q', true},  {0xC9, 'l', true},
        {0xBC, 'j', true}, {0xC5, 'n', true},  {0xDB, '0', true},  {0xFF, ' ', false},
    };
    for (const Case& c : cases) {
        AsciiStandIn standIn = cp437AsciiStandIn(c.ch);
        EXPECT_EQ(standIn.ch, c.standIn) << "byte 0x" << std::hex << (int)c.ch;
        EXPECT_EQ(standIn.lineDrawing, c.lineDrawing) << "byte 0x" << std::hex << (int)c.ch;
    }
}

// Joins the codes in decimal with single spaces, so an extended key reads "0 71". A count of zero
// becomes "dropped", which keeps a key without codes apart from the real code 0.
std::string describe(KeyCodes codes) {
    std::string text;
    for (int i = 0; i < codes.count; ++i) {
        if (i > 0) {
            text.push_back(' ');
        }
        text.append(std::to_string(codes.codes[i]));
    }
    return text.empty() ? "dropped" : text;
}

TEST(TerminalKeys, TypedCharactersBecomeTheirCodes) {
    struct Case {
        uint32_t codePoint;
        const char* expected;
    } cases[] = {
        {13, "13"},          // Enter as CR
        {10, "13"},          // Enter as LF
        {27, "27"},          // Esc
        {8, "8"},            // Backspace as BS
        {127, "8"},          // Backspace as DEL
        {3, "3"},            // Ctrl-C in raw mode
        {9, "9"},            // Tab
        {'a', "97"},         {'S', "83"},   {' ', "32"}, {'~', "126"},
        {0, "dropped"},      // Ctrl-Space
        {0x00E9, "130"},     // é
        {0x00DC, "154"},     // Ü
        {0x00A0, "255"},     // no-break space
        {0x2592, "177"},     // the shade block, pasted
        {0x20AC, "dropped"}, // the euro sign has no code
        {0x263A, "dropped"}, // the picture of 0x01 is not a typed 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(keyCodesForCharacter(c.codePoint)), c.expected)
            << "U+" << std::hex << c.codePoint;
    }
}

// An extended key is two codes, 0 and then the key's number. F1 to F10 run from 59 to 68, so F5 is
// 58 + 5 = 63, and F11 is dropped. Keypad Enter and Backspace give the same single code as their
// typed forms.
TEST(TerminalKeys, FunctionKeysBecomeExtendedCodes) {
    struct Case {
        int key;
        const char* name;
        const char* expected;
    } cases[] = {
        {KEY_HOME, "Home", "0 71"},     {KEY_UP, "Up", "0 72"},
        {KEY_PPAGE, "PgUp", "0 73"},    {KEY_LEFT, "Left", "0 75"},
        {KEY_RIGHT, "Right", "0 77"},   {KEY_END, "End", "0 79"},
        {KEY_DOWN, "Down", "0 80"},     {KEY_NPAGE, "PgDn", "0 81"},
        {KEY_IC, "Ins", "0 82"},        {KEY_DC, "Del", "0 83"},
        {KEY_F(1), "F1", "0 59"},       {KEY_F(5), "F5", "0 63"},
        {KEY_F(10), "F10", "0 68"},     {KEY_F(11), "F11", "dropped"},
        {KEY_ENTER, "keypad Enter", "13"}, {KEY_BACKSPACE, "Backspace", "8"},
        {KEY_A1, "keypad Home", "0 71"}, {KEY_C3, "keypad PgDn", "0 81"},
        {KEY_MOUSE, "mouse", "dropped"}, {KEY_BTAB, "Shift-Tab", "dropped"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(keyCodesForFunctionKey(c.key)), c.expected) << c.name;
    }
}

}  // namespace
