// Text, ANSI and PNG forms of a screen. The glyph of every byte is the host terminal's
// (cp437Glyph); the picture takes that glyph from the console font's Unicode table.
#include "pack/authoring/screen_picture.h"

#include <algorithm>
#include <cstring>
#include <png.h>
#include <zlib.h>

#include "archive/byte_order.h"
#include "common/utf8.h"
#include "pack/host_io/safe_file.h"
#include "platform/console.h"
#include "platform/host/terminal_glyphs.h"

namespace {

// IBM colour order (black, blue, green, cyan, red, magenta, brown, light grey) to ANSI's.
const int IBM_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Indexed by a 4-bit colour of an attribute; the red, green and blue bytes are copied straight
// into the pixels of screenPng. The order is IBM's own, so no IBM_TO_ANSI step is needed here.
// Entry 6 has half the green of its red, which makes it brown and not dark yellow.
const uint8_t PALETTE[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// A console font, gzipped or not, is read as every input is (a regular file, bounded) and
// inflated in memory up to a bound of its own: the largest font the Linux console takes, 512
// glyphs of 64 x 128 pixels, and its Unicode table are well under 1 MiB.
enum : uint64_t {
    FONT_MAX_WIDTH = 64,
    FONT_MAX_HEIGHT = 128,
    FONT_MAX_GLYPHS = 512,
    FONT_FILE_LIMIT = 4ull << 20,
    FONT_DATA_LIMIT = 4ull << 20,
};

// Tells gzip by its two leading bytes, 1F 8B, and hands any other file on unchanged for
// loadConsoleFont to judge. Inflated data is appended to *bytes, so the caller passes an empty
// vector. After false, *bytes may hold the part inflated so far.
bool readGzip(const std::string& path, std::vector<uint8_t>* bytes) {
    std::vector<uint8_t> file = readInputFile(path, FONT_FILE_LIMIT, "a console font");
    if (file.size() < 2 || file[0] != 0x1F || file[1] != 0x8B) {
        *bytes = std::move(file);
        return true;
    }
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer in place of its
    // own, and check the trailer's CRC and length.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_in = file.data();
    stream.avail_in = (uInt)file.size();
    uint8_t buffer[16384];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        bytes->insert(bytes->end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        // Checked after every piece, so a small file that inflates to gigabytes is stopped no more
        // than one buffer, 16 KiB, past the limit.
        if (bytes->size() > FONT_DATA_LIMIT || (result == Z_BUF_ERROR && stream.avail_in == 0)) {
            break;
        }
    }
    inflateEnd(&stream);
    // Z_STREAM_END comes only after the trailer has been checked; a file cut short ends the loop
    // with Z_BUF_ERROR and is refused.
    return result == Z_STREAM_END;
}

// A binary search, so byCodePoint must be sorted by code point, as loadConsoleFont leaves it.
// Glyph 0 in the searched pair is the lowest possible, so the search lands on the first entry of
// the code point. The result points into the font and is null when the font lacks the character.
const std::vector<uint8_t>* glyphFor(const ConsoleFont& font, uint32_t codePoint) {
    auto found = std::lower_bound(font.byCodePoint.begin(), font.byCodePoint.end(),
                                  std::make_pair(codePoint, (uint32_t)0));
    if (found == font.byCodePoint.end() || found->first != codePoint) {
        return nullptr;
    }
    return &font.glyphs[found->second];
}

}  // namespace

std::string screenText(const ScreenModel& screen) {
    std::string text;
    for (const auto& row : screen.cells) {
        for (const ScreenCell& cell : row) {
            appendUtf8(text, cp437Glyph(cell.ch));
        }
        text += '\n';
    }
    return text;
}

std::string screenAnsi(const ScreenModel& screen) {
    std::string text;
    for (const auto& row : screen.cells) {
        // Starting from -1 makes the first cell of a line write its colours, which the reset at
        // the end of the line before has cleared.
        int current = -1;
        for (const ScreenCell& cell : row) {
            if (cell.attr != current) {
                current = cell.attr;
                int fg = cell.attr & 0x0F;
                int bg = (cell.attr >> 4) & 0x07;   // bit 7 blinks on a real screen; drawn plain
                // Attribute 0x1E, yellow on blue, has fg 14 and bg 1: 90 + IBM_TO_ANSI[6] is 93
                // and 40 + IBM_TO_ANSI[1] is 44, so the escape is ESC[0;93;44m.
                text += "\x1b[0;" +
                        std::to_string(fg < 8 ? 30 + IBM_TO_ANSI[fg] : 90 + IBM_TO_ANSI[fg - 8]) +
                        ";" + std::to_string(40 + IBM_TO_ANSI[bg]) + "m";
            }
            appendUtf8(text, cp437Glyph(cell.ch));
        }
        text += "\x1b[0m\n";
    }
    return text;
}

// Reads the header of either PSF form into the same few variables, checks them, then copies the
// glyphs and builds the sorted character table that glyphFor searches. The fields of *font are
// filled before the checks, so after false its contents must not be used.
bool loadConsoleFont(const std::string& path, ConsoleFont* font, std::string* error) {
    std::vector<uint8_t> data;
    if (!readGzip(path, &data)) {
        *error = path + ": cannot read the font";
        return false;
    }
    size_t headerSize, count, glyphSize;
    bool unicode;
    // The PSF2 header takes 32 bytes; testing the size here keeps all the header reads below
    // inside the data.
    bool psf2 = data.size() >= 32 && readLe32(data.data()) == 0x864AB572;
    if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
        headerSize = 4;
        // In the PSF1 mode byte, bit 0 doubles the glyphs to 512 and bit 1 announces the Unicode
        // table. Glyphs are 8 pixels wide, one byte a row, so the one byte data[3] is both the
        // glyph's size and its height.
        count = (data[2] & 1) ? 512 : 256;
        glyphSize = data[3];
        unicode = (data[2] & 2) != 0;
        font->width = 8;
        font->height = data[3];
    } else if (psf2) {
        // The header gives its own length, so the glyphs are looked for there and not at a fixed
        // offset of 32.
        headerSize = readLe32(&data[8]);
        count = readLe32(&data[16]);
        glyphSize = readLe32(&data[20]);
        font->height = readLe32(&data[24]);
        font->width = readLe32(&data[28]);
        unicode = (readLe32(&data[12]) & 1) != 0;
    } else {
        *error = path + ": not a PSF console font";
        return false;
    }
    // The largest font the console takes: a larger one is no console font, and its picture
    // would be a giant (a height of 40,000 makes 25 rows a million pixels tall).
    if (font->width > FONT_MAX_WIDTH || font->height > FONT_MAX_HEIGHT || count > FONT_MAX_GLYPHS ||
        glyphSize > (size_t)FONT_MAX_WIDTH / 8 * FONT_MAX_HEIGHT) {
        *error = path + ": a console font has at most " + std::to_string(FONT_MAX_GLYPHS) +
                 " glyphs of " + std::to_string(FONT_MAX_WIDTH) + " x " +
                 std::to_string(FONT_MAX_HEIGHT) + " pixels; this one has " +
                 std::to_string(count) + " of " + std::to_string(font->width) + " x " +
                 std::to_string(font->height);
        return false;
    }
    // Each row of a glyph starts on a new byte: a width of 9 takes 2 bytes.
    font->bytesPerRow = (font->width + 7) / 8;
    // The limits above hold count * glyphSize to 512 x 1024 bytes, so the product cannot wrap.
    // screenPng indexes glyphs without a check and relies on each one having all its rows, which
    // the second condition ensures.
    if (!unicode || font->width == 0 || font->height == 0 ||
        glyphSize < (size_t)font->bytesPerRow * font->height ||
        headerSize + count * glyphSize > data.size()) {
        *error = path + ": not a PSF console font with a Unicode table";
        return false;
    }
    font->glyphs.clear();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* glyph = data.data() + headerSize + i * glyphSize;
        font->glyphs.emplace_back(glyph, glyph + glyphSize);
    }
    // The table lists, glyph by glyph, the characters it shows, up to a terminator; a sequence
    // (which combines characters) starts after a separator and is skipped here.
    size_t pos = headerSize + count * glyphSize;
    font->byCodePoint.clear();
    for (uint32_t glyph = 0; glyph < count && pos < data.size(); ++glyph) {
        bool inSequence = false;
        while (pos < data.size()) {
            uint32_t codePoint;
            if (!psf2) {
                if (pos + 1 >= data.size()) {
                    // A lone last byte is no 16-bit unit; moving to the end stops both loops.
                    pos = data.size();
                    break;
                }
                codePoint = readLe16(&data[pos]);
                pos += 2;
                if (codePoint == 0xFFFF) {
                    break;
                }
                if (codePoint == 0xFFFE) {
                    inSequence = true;
                    continue;
                }
            } else {
                // PSF2 lists its characters in UTF-8, where the bytes FE and FF never occur, so
                // they can serve as separator and terminator.
                if (data[pos] == 0xFF) {
                    ++pos;
                    break;
                }
                if (data[pos] == 0xFE) {
                    ++pos;
                    inSequence = true;
                    continue;
                }
                std::string rest(data.begin() + (long)pos, data.begin() + (long)std::min(pos + 4, data.size()));
                size_t length = decodeUtf8(rest, 0, &codePoint);
                // A byte that does not decode is passed over alone, so the scan moves on even in a
                // malformed table.
                pos += length == 0 ? 1 : length;
                if (length == 0) {
                    continue;
                }
            }
            if (!inSequence) {
                font->byCodePoint.emplace_back(codePoint, glyph);
            }
        }
    }
    // The first glyph listed for a character is the one it gets.
    std::stable_sort(font->byCodePoint.begin(), font->byCodePoint.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The stable sort has left equal code points in glyph order and unique keeps the first: of
    // (0x41, 5) and (0x41, 9), glyph 5 stays.
    font->byCodePoint.erase(std::unique(font->byCodePoint.begin(), font->byCodePoint.end(),
                                        [](const auto& a, const auto& b) { return a.first == b.first; }),
                            font->byCodePoint.end());
    return true;
}

// Paints every cell into an RGB buffer, lays the cursor over it and has libpng encode the whole.
// The font must come from a loadConsoleFont that returned true. With an 8 x 16 font the picture is
// 640 x 400.
bool screenPng(const ScreenModel& screen, const ConsoleFont& font, std::vector<uint8_t>* png,
               std::string* error) {
    const unsigned width = CON_COLUMNS * font.width;
    const unsigned height = CON_ROWS * font.height;
    std::vector<uint8_t> pixels((size_t)width * height * 3);
    std::vector<uint8_t> blank(font.bytesPerRow * font.height, 0);
    const std::vector<uint8_t>* fallback = glyphFor(font, '?');
    auto plot = [&](unsigned x, unsigned y, int colour) {
        uint8_t* pixel = &pixels[((size_t)y * width + x) * 3];
        std::memcpy(pixel, PALETTE[colour], 3);
    };
    for (int row = 0; row < CON_ROWS; ++row) {
        for (int column = 0; column < CON_COLUMNS; ++column) {
            const ScreenCell& cell = screen.cells[row][column];
            const std::vector<uint8_t>* glyph = glyphFor(font, cp437Glyph(cell.ch));
            // Byte 0 and the space are drawn empty whatever the font holds for them; other
            // characters the font lacks become its question mark, or empty if it has none.
            if (cell.ch == 0 || cell.ch == ' ') {
                glyph = &blank;
            } else if (glyph == nullptr) {
                glyph = fallback != nullptr ? fallback : &blank;
            }
            int fg = cell.attr & 0x0F;
            int bg = (cell.attr >> 4) & 0x07;
            for (unsigned gy = 0; gy < font.height; ++gy) {
                for (unsigned gx = 0; gx < font.width; ++gx) {
                    uint8_t bits = (*glyph)[gy * font.bytesPerRow + gx / 8];
                    // The highest bit of a byte is the leftmost pixel: for gx 10 the byte is the
                    // row's second and the bit is 7 - 2 = 5.
                    bool lit = (bits >> (7 - gx % 8)) & 1;
                    plot(column * font.width + gx, row * font.height + gy, lit ? fg : bg);
                }
            }
        }
    }
    // The cursor's position counts from 1 and the cells from 0; a position off the screen draws
    // nothing and is never used as an index.
    if (screen.cursorShape == CON_CURSOR_NORMAL && screen.cursorX >= 1 &&
        screen.cursorX <= CON_COLUMNS && screen.cursorY >= 1 && screen.cursorY <= CON_ROWS) {
        int fg = screen.cells[screen.cursorY - 1][screen.cursorX - 1].attr & 0x0F;
        // The underline is the lowest eighth of the cell but at least one row: rows 14 and 15 of
        // 16, or row 5 of 6.
        for (unsigned gy = font.height - std::max(1u, font.height / 8); gy < font.height; ++gy) {
            for (unsigned gx = 0; gx < font.width; ++gx) {
                plot((screen.cursorX - 1) * font.width + gx, (screen.cursorY - 1) * font.height + gy, fg);
            }
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // Without a buffer libpng only works out the size needed; the second call writes the file. The
    // row stride of 0 means rows packed without gaps, as pixels holds them.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) {
        *error = std::string("cannot make the picture: ") + image.message;
        return false;
    }
    png->resize(size);
    if (!png_image_write_to_memory(&image, png->data(), &size, 0, pixels.data(), 0, nullptr)) {
        *error = std::string("cannot make the picture: ") + image.message;
        return false;
    }
    png->resize(size);
    return true;
}
