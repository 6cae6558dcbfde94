#!/usr/bin/env python3
"""Renders screen dumps of screen-tour (80 x 25 cells, code page 437 byte then attribute, then the
cursor's column, row and visibility) as PNG pictures, with a VGA console font and the 16 colours
of the IBM text mode; a visible cursor is drawn as the usual underline.

    render_screens.py FONT.psf.gz OUTDIR DUMP.screen...

Each DUMP.screen becomes OUTDIR/DUMP.png (640 x 400 with an 8 x 16 font). The font is a PSF
console font with a Unicode table (such as Uni2-VGA16.psf.gz of Debian's console-setup-linux);
each code page 437 byte is drawn with the glyph of its Unicode character.
"""
import gzip
import os
import struct
import sys
import zlib

# Code page 437 bytes 0x01-0x1F and 0x7F have glyphs on the text screen; Python's codec maps them
# to controls, so they are listed here.
LOW_GLYPHS = "\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]


def cp437_char(byte):
    if byte < 0x20:
        return LOW_GLYPHS[byte] if byte else " "
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


def load_psf(path):
    """Returns (width, height, glyph rows by Unicode character)."""
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, size, offset = 8, height, 4
        glyphs = [data[offset + i * size: offset + (i + 1) * size] for i in range(count)]
        table = data[offset + count * size:]
        chars = {}
        if mode & 2:
            index, pos = 0, 0
            while index < count and pos + 1 < len(table):
                (value,) = struct.unpack_from("<H", table, pos)
                pos += 2
                if value == 0xFFFF:
                    index += 1
                elif value != 0xFFFE:
                    chars.setdefault(chr(value), glyphs[index])
        return width, height, chars
    if data[:4] == b"\x72\xb5\x4a\x86":
        _, header_size, flags, count, size, height, width = struct.unpack_from("<7I", data, 4)
        glyphs = [data[header_size + i * size: header_size + (i + 1) * size] for i in range(count)]
        chars = {}
        if flags & 1:
            table = data[header_size + count * size:]
            for index, entry in enumerate(table.split(b"\xff")[:count]):
                for char in entry.split(b"\xfe")[0].decode("utf-8", "replace"):
                    chars.setdefault(char, glyphs[index])
        return width, height, chars
    raise SystemExit(f"render_screens: {path} is not a PSF font")


def png(path, width, height, rows):
    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body))

    palette = b"".join(bytes(colour) for colour in PALETTE)
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)))
        out.write(chunk(b"PLTE", palette))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def render(dump, font, out_path):
    width, height, chars = font
    cells = open(dump, "rb").read()
    if len(cells) != 80 * 25 * 2 + 3:
        raise SystemExit(f"render_screens: {dump} is not an 80 x 25 screen dump")
    row_bytes = (width + 7) // 8
    blank = bytes(height * row_bytes)
    rows = [[0] * (80 * width) for _ in range(25 * height)]
    for y in range(25):
        for x in range(80):
            byte, attr = cells[(y * 80 + x) * 2], cells[(y * 80 + x) * 2 + 1]
            glyph = chars.get(cp437_char(byte), chars.get("?", blank))
            fg, bg = attr & 0x0F, (attr >> 4) & 0x07   # bit 7 blinks on a real screen; drawn plain
            for gy in range(height):
                line = int.from_bytes(glyph[gy * row_bytes:(gy + 1) * row_bytes], "big")
                target = rows[y * height + gy]
                for gx in range(width):
                    lit = line >> (row_bytes * 8 - 1 - gx) & 1
                    target[x * width + gx] = fg if lit else bg
    cursor_x, cursor_y, shown = cells[4000], cells[4001], cells[4002]
    if shown and 1 <= cursor_x <= 80 and 1 <= cursor_y <= 25:
        fg = cells[((cursor_y - 1) * 80 + cursor_x - 1) * 2 + 1] & 0x0F
        for gy in range(height - height // 8, height):
            for gx in range(width):
                rows[(cursor_y - 1) * height + gy][(cursor_x - 1) * width + gx] = fg
    png(out_path, 80 * width, 25 * height, rows)


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    font = load_psf(sys.argv[1])
    for dump in sys.argv[3:]:
        name = os.path.splitext(os.path.basename(dump))[0]
        render(dump, font, os.path.join(sys.argv[2], name + ".png"))


if __name__ == "__main__":
    main()
