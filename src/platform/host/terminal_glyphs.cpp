// The code page 437 glyph table and its inverse for typed characters.
#include "platform/host/terminal_glyphs.h"

#include "common/cp437.h"

namespace {

// Stand-ins for 0x80-0xFF: letters without their accents, '#' for the shades and blocks, and
// the VT100 line-drawing letters (j k l m n q t u v w x; a is the checker board, 0 the block)
// for the box lines, double lines drawn as single ones. '?' where nothing fits.
const char HIGH_STAND_INS[] =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--24!<>"
    "aaaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjl00000"
    "aBgpSsmtfTOd8fen"
    "=+><()/=o..vn2# ";
static_assert(sizeof HIGH_STAND_INS == 129, "one stand-in for each of 0x80-0xFF");

// Which entries of HIGH_STAND_INS are line-drawing letters: 0xB0-0xDF.
bool isLineDrawingStandIn(uint8_t ch) {
    return ch >= 0xB0 && ch <= 0xDF;
}

}  // namespace

uint32_t cp437Glyph(uint8_t ch) {
    // 0x00 is blank on the IBM screen.
    return ch == 0 ? 0x20 : CP437_TO_UNICODE[ch];
}

int cp437TypedByte(uint32_t codePoint) {
    if (codePoint >= 0x20 && codePoint < 0x7F) {
        return (int)codePoint;
    }
    int byte = cp437FromUnicode(codePoint);
    return byte >= 0x80 ? byte : -1;
}

AsciiStandIn cp437AsciiStandIn(uint8_t ch) {
    if (ch >= 0x20 && ch < 0x7F) {
        return AsciiStandIn{(char)ch, false};
    }
    if (ch < 0x80) {
        return AsciiStandIn{ch == 0 ? ' ' : '?', false};
    }
    return AsciiStandIn{HIGH_STAND_INS[ch - 0x80], isLineDrawingStandIn(ch)};
}
