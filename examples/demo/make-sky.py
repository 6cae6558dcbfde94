#!/usr/bin/env python3
"""Draws files/SKY.BMP, the demo package's star chart, from files/STARS.DAT.

A 160 x 120 picture with 256 palette entries (8 bits a pixel, as DOS paint programs wrote them):
right ascension from 24 h at the left edge to 0 h at the right, declination from +90 degrees at
the top to -90 at the bottom, a faint grid every 2 h and 30 degrees, the equator a little
brighter, and each star a dot whose size and brightness follow its magnitude.
"""
import os
import struct

WIDTH, HEIGHT = 160, 120
HERE = os.path.dirname(os.path.abspath(__file__))


def stars():
    with open(os.path.join(HERE, "files", "STARS.DAT"), encoding="ascii") as data:
        for line in data:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, ra, dec, mag = line.split(",")
            hours, minutes = (int(part) for part in ra.split())
            degrees, arcmin = dec.split()
            sign = -1 if degrees.startswith("-") else 1
            yield name, hours + minutes / 60, sign * (abs(int(degrees)) + int(arcmin) / 60), float(mag)


def main():
    # Palette: 0 night blue, 1 grid, 2 equator, 16..255 a ramp from dim blue-white to white.
    palette = [(0, 0, 40), (20, 20, 80), (60, 60, 120)] + [(0, 0, 0)] * 13
    palette += [(96 + i * 159 // 239, 96 + i * 159 // 239, 128 + i * 127 // 239) for i in range(240)]
    pixels = [[0] * WIDTH for _ in range(HEIGHT)]
    for x in range(WIDTH):
        for y in range(0, HEIGHT, 20):
            pixels[y][x] = 1
        pixels[HEIGHT // 2][x] = 2
    for y in range(HEIGHT):
        for x in range(0, WIDTH, WIDTH // 12):
            pixels[y][x] = 1
    for _, ra, dec, mag in stars():
        cx = round((24 - ra) / 24 * (WIDTH - 1))
        cy = round((90 - dec) / 180 * (HEIGHT - 1))
        radius = 2 if mag < 0 else 1 if mag < 1 else 0
        shade = 16 + round(min(239, max(0, (2 - mag) / 3.5 * 239)))
        for dy in range(-radius, radius + 1):
            for dx in range(-radius, radius + 1):
                if dx * dx + dy * dy <= radius * radius and 0 <= cx + dx < WIDTH and 0 <= cy + dy < HEIGHT:
                    pixels[cy + dy][cx + dx] = shade
    rows = b"".join(bytes(row) for row in reversed(pixels))   # bottom-up, rows already 4-aligned
    palette_bytes = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 14 + 40 + len(palette_bytes)
    header = b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    with open(os.path.join(HERE, "files", "SKY.BMP"), "wb") as out:
        out.write(header + info + palette_bytes + rows)


if __name__ == "__main__":
    main()
