// Screens of the screen model as a terminal or a picture shows them: code page 437 as UTF-8 text,
// the same with the IBM text colours as ANSI escapes, or a PNG drawn with a VGA console font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/screen_model.h"

// 25 lines of 80 characters, each ending with a line feed.
std::string screenText(const ScreenModel& screen);
// The same with SGR colour escapes; every line ends with the escape that resets the colours.
std::string screenAnsi(const ScreenModel& screen);

// A PSF console font (PSF1 or PSF2, gzip-compressed or not) with a Unicode table.
struct ConsoleFont {
    unsigned width = 0;
    unsigned height = 0;
    unsigned bytesPerRow = 0;
    std::vector<std::vector<uint8_t>> glyphs;
    std::vector<std::pair<uint32_t, uint32_t>> byCodePoint;   // code point, glyph; sorted
};

// False with the reason when the file cannot be read or is no PSF font with a Unicode table.
bool loadConsoleFont(const std::string& path, ConsoleFont* font, std::string* error);

// The screen as a PNG file's bytes: 80 x 25 cells of the font's size in the 16 colours of the
// text mode; a cursor that shows is drawn as an underline. False with the reason on failure.
bool screenPng(const ScreenModel& screen, const ConsoleFont& font, std::vector<uint8_t>* png,
               std::string* error);
