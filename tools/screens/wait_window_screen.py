#!/usr/bin/env python3
"""Waits until an X window showing an 80 x 25 text mode (DOSBox) shows a given screen.

    wait_window_screen.py WINDOW SCREENS SECONDS

SCREENS is a screens file of the screen runner (4,000 bytes a screen, character and attribute
per cell); the last screen in it is the one waited for. The window is grabbed with xwd and
convert again and again until every cell agrees with the expected one, or SECONDS pass (exit
status 1, with the cells that still disagree on standard error).

The glyphs of the emulator's font are not ours, so a cell agrees by its colours: it shows only
its foreground and background colour, and the foreground only when its character has a glyph.
The text cursor is let through as foreground in the lowest scan lines of a blank cell.
"""
import subprocess
import sys
import time

PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
BLANK = (0x00, 0x20, 0xFF)
nearest_cache = {}


def nearest(rgb):
    index = nearest_cache.get(rgb)
    if index is None:
        index = min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(PALETTE[i], rgb)))
        nearest_cache[rgb] = index
    return index


def grab(window):
    """The window as (width, height, rows of palette indexes), or None while it cannot be read."""
    try:
        xwd = subprocess.run(["xwd", "-id", window, "-silent"], capture_output=True, check=True)
        ppm = subprocess.run(["convert", "xwd:-", "-depth", "8", "ppm:-"], input=xwd.stdout,
                             capture_output=True, check=True).stdout
    except subprocess.CalledProcessError:
        return None
    # P6 header: magic, width, height, maximum, with comments between them, the last one
    # followed by one whitespace byte.
    fields = []
    pos = 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace() or ppm[pos:pos + 1] == b"#":
            if ppm[pos:pos + 1] == b"#":
                pos = ppm.index(b"\n", pos)
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    data = ppm[pos:]
    if len(data) < width * height * 3:
        return None
    rows = []
    for y in range(height):
        row = data[y * width * 3:(y + 1) * width * 3]
        rows.append([nearest((row[x], row[x + 1], row[x + 2])) for x in range(0, width * 3, 3)])
    return width, height, rows


def disagreements(image, screen):
    width, height, rows = image
    cell_w, cell_h = width // 80, height // 25
    if cell_w == 0 or cell_h == 0:
        return ["the window is too small"]
    wrong = []
    for r in range(25):
        for c in range(80):
            ch, attr = screen[2 * (80 * r + c)], screen[2 * (80 * r + c) + 1]
            fg = attr & 15
            backgrounds = {(attr >> 4) & 7, attr >> 4}   # bit 7 blinks or brightens
            seen_fg = seen_fg_high = False
            bad = False
            for y in range(r * cell_h, (r + 1) * cell_h):
                line = rows[y][c * cell_w:(c + 1) * cell_w]
                for colour in line:
                    if colour == fg and fg not in backgrounds:
                        seen_fg = True
                        if y < r * cell_h + cell_h * 3 // 4:
                            seen_fg_high = True
                    elif colour not in backgrounds and colour != fg:
                        bad = True
            if ch in BLANK:
                bad = bad or seen_fg_high
            elif fg not in backgrounds:
                bad = bad or not seen_fg
            if bad:
                wrong.append((r, c, ch, attr))
    return wrong


def main():
    window, screens_path, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    with open(screens_path, "rb") as file:
        data = file.read()
    if len(data) < 4000:
        print("wait_window_screen: no screen in " + screens_path, file=sys.stderr)
        return 2
    screen = data[len(data) - 4000:]
    deadline = time.monotonic() + seconds
    wrong = ["the window could not be grabbed"]
    while time.monotonic() < deadline:
        image = grab(window)
        if image is not None:
            wrong = disagreements(image, screen)
            if not wrong:
                return 0
        time.sleep(0.2)
    print("wait_window_screen: after %g s the window does not show the expected screen:" % seconds,
          file=sys.stderr)
    text = "".join(chr(b) if 32 <= b < 127 else "." for b in screen[0::2])
    for r in range(25):
        print("  " + text[80 * r:80 * r + 80], file=sys.stderr)
    for item in wrong[:10]:
        if isinstance(item, str):
            print("  " + item, file=sys.stderr)
        else:
            print("  row %d column %d (character %d, attribute %02X) differs" % item,
                  file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
