#!/usr/bin/env python3
"""Draws the launcher's skin: the background bitmap, the button bitmaps and
the icon. Standard library only; the output is the same byte for byte on
every run and every machine (no timestamps, PNG data in stored deflate
blocks so no compressor version can change it).

Usage: make_art.py [OUTPUT_FOLDER]   (default: the folder of this script)

Files: bitmap_<id>.bmp (24-bit, bottom-up BMP) and icon_168.png (48 x 48)
plus icon_168_32.png (32 x 32), both RGBA.
"""

import binascii
import os
import struct
import sys
import zlib

KEY = (0, 255, 0)  # pixels of exactly this colour lie outside the window

# Palette.
INK = (12, 14, 20)
PANEL_TOP = (34, 39, 52)
PANEL_BOTTOM = (18, 21, 29)
EDGE = (70, 80, 104)
EDGE_DARK = (8, 9, 13)
GOLD = (226, 170, 60)
GOLD_DARK = (150, 98, 24)
TEAL = (56, 168, 184)
TEXT_DIM = (120, 130, 150)
SEAT = (16, 18, 25)

# A 5 x 7 pixel font; "." and " " are narrower. Rows top to bottom.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "W": ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Y": ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    ".": ["0", "0", "0", "0", "0", "0", "1"],
    " ": ["000", "000", "000", "000", "000", "000", "000"],
}


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


class Canvas:
    """RGB pixels, top row first."""

    def __init__(self, width, height, color):
        self.w, self.h = width, height
        self.px = bytearray(bytes(color) * (width * height))

    def get(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.px[i:i + 3])

    def put(self, x, y, color):
        if 0 <= x < self.w and 0 <= y < self.h:
            i = (y * self.w + x) * 3
            self.px[i:i + 3] = bytes(color)

    def hline(self, x0, x1, y, color):
        """Pixels x0 <= x < x1 of row y."""
        x0, x1 = max(x0, 0), min(x1, self.w)
        if 0 <= y < self.h and x0 < x1:
            i = (y * self.w + x0) * 3
            self.px[i:i + (x1 - x0) * 3] = bytes(color) * (x1 - x0)

    def rect(self, x, y, w, h, color):
        for yy in range(y, y + h):
            self.hline(x, x + w, yy, color)

    def frame(self, x, y, w, h, color):
        self.hline(x, x + w, y, color)
        self.hline(x, x + w, y + h - 1, color)
        for yy in range(y, y + h):
            self.put(x, yy, color)
            self.put(x + w - 1, yy, color)

    def rounded(self, x, y, w, h, r, color_of_row, inset=0):
        """Rounded rectangle; COLOR_OF_ROW(t) gives the colour at height
        fraction t. INSET shrinks it (for borders drawn as nested shapes)."""
        x, y, w, h, r = x + inset, y + inset, w - 2 * inset, h - 2 * inset, max(r - inset, 0)
        for row in range(h):
            dy = 0
            if row < r:
                dy = r - row - 0.5
            elif row >= h - r:
                dy = row - (h - r) + 0.5
            cut = 0
            if dy > 0:
                cut = int(round(r - (r * r - dy * dy) ** 0.5)) if dy < r else r
            self.hline(x + cut, x + w - cut, y + row, color_of_row(row / max(h - 1, 1)))

    def text(self, x, y, s, scale, color):
        for ch in s:
            glyph = FONT[ch]
            for gy, bits in enumerate(glyph):
                for gx, bit in enumerate(bits):
                    if bit == "1":
                        self.rect(x + gx * scale, y + gy * scale, scale, scale, color)
            x += (len(glyph[0]) + 1) * scale


def text_width(s, scale):
    return sum((len(FONT[c][0]) + 1) * scale for c in s) - scale


def shadowed_text(c, cx, cy, s, scale, color, shadow):
    """Text centred on (cx, cy) with a one-step drop shadow."""
    x = cx - text_width(s, scale) // 2
    y = cy - 7 * scale // 2
    step = max(scale // 2, 1)
    c.text(x + step, y + step, s, scale, shadow)
    c.text(x, y, s, scale, color)


def vertical(top, bottom):
    return lambda t: mix(top, bottom, t)


# ---------------------------------------------------------------- background

def background():
    w, h = 1042, 706
    c = Canvas(w, h, KEY)
    # Outline: a rounded body with a raised tab on the left for the logo,
    # so the window's shape is visibly not a plain rectangle.
    c.rounded(14, 4, 236, 60, 14, lambda t: EDGE)
    c.rounded(14, 4, 236, 60, 14, vertical((48, 54, 72), PANEL_TOP), inset=1)
    c.rounded(2, 28, 1038, 676, 22, lambda t: EDGE)
    c.rounded(2, 28, 1038, 676, 22, vertical(PANEL_TOP, PANEL_BOTTOM), inset=1)
    # Merge tab and body: repaint the joint with the body's colours.
    for y in range(28, 40):
        c.hline(15, 249, y, mix(PANEL_TOP, PANEL_BOTTOM, (y - 28) / 675))
    # Logo in the tab.
    shadowed_text(c, 70, 24, "GX", 3, GOLD, GOLD_DARK)
    c.text(102, 18, "LAUNCHER", 2, TEXT_DIM)
    # Header band with a thin gold rule.
    for y in range(40, 74):
        c.hline(24, 1018, y, mix((40, 46, 62), PANEL_TOP, (y - 40) / 34))
    c.hline(24, 1018, 74, GOLD_DARK)
    c.hline(24, 1018, 75, EDGE_DARK)

    # Left column: a panel with a large emblem and a diamond pattern.
    c.rounded(20, 80, 228, 420, 10, lambda t: EDGE)
    c.rounded(20, 80, 228, 420, 10, vertical((26, 30, 41), (14, 16, 22)), inset=1)
    for gy in range(96, 488, 16):
        for gx in range(36, 236, 16):
            for d in range(3):
                c.hline(gx - d, gx + d + 1, gy - 2 + d, (30, 35, 48))
                c.hline(gx - d, gx + d + 1, gy + 2 - d, (30, 35, 48))
    c.rounded(48, 200, 172, 130, 12, lambda t: GOLD_DARK)
    c.rounded(48, 200, 172, 130, 12, vertical((52, 44, 30), (24, 20, 16)), inset=2)
    shadowed_text(c, 134, 262, "GX", 10, GOLD, (60, 36, 8))
    c.hline(64, 204, 312, GOLD_DARK)

    # News page frame (the page itself covers 257,80 780 x 420).
    c.frame(255, 78, 784, 424, EDGE_DARK)
    c.frame(256, 79, 782, 422, EDGE)
    c.rect(257, 80, 780, 420, INK)

    # Lower panel: texts on the left, buttons on the right.
    c.rounded(250, 506, 500, 132, 8, lambda t: EDGE)
    c.rounded(250, 506, 500, 132, 8, vertical((24, 28, 38), (16, 18, 25)), inset=1)
    for y in (532, 553):
        c.hline(262, 660, y, (34, 39, 52))
    # Progress bar troughs (the bars cover 262,575 and 262,590, 378 x 14).
    for y in (575, 590):
        c.frame(261, y - 1, 380, 16, EDGE_DARK)
        c.rect(262, y, 378, 14, (10, 11, 16))
        c.hline(262, 640, y + 14, (44, 50, 66))
    # Button seats.
    for x, y, bw, bh in ((764, 519, 96, 36), (764, 570, 96, 38), (866, 518, 170, 94)):
        c.rect(x - 2, y - 2, bw + 4, bh + 4, EDGE_DARK)
        c.rect(x, y, bw, bh, SEAT)
    # Footer rule and a small mark.
    c.hline(24, 1018, 648, GOLD_DARK)
    c.hline(24, 1018, 649, EDGE_DARK)
    c.text(30, 664, "GX", 2, GOLD_DARK)
    for i in range(6):
        c.rect(60 + i * 10, 668, 6, 6, mix(GOLD_DARK, PANEL_BOTTOM, i / 6))
    return c


# ------------------------------------------------------------------- buttons

def button(w, h, top, bottom, border, label_lines, scale, text_color, shadow,
           pressed=False):
    c = Canvas(w, h, SEAT)
    c.rounded(0, 0, w, h, 6, lambda t: border)
    c.rounded(0, 0, w, h, 6, vertical(top, bottom), inset=1)
    if not pressed:  # highlight along the top edge
        c.hline(6, w - 6, 2, mix(top, (255, 255, 255), 0.35))
    offset = 1 if pressed else 0
    line_h = 7 * scale
    gap = 3
    total = len(label_lines) * line_h + (len(label_lines) - 1) * gap
    y = (h - total) // 2 + line_h // 2 + offset
    for line in label_lines:
        shadowed_text(c, w // 2 + offset, y, line, scale, text_color, shadow)
        y += line_h + gap
    return c


def big_button(label, top, bottom, border, text_color, shadow, scale=5):
    return button(170, 94, top, bottom, border, [label], scale, text_color, shadow)


def window_button(kind, pressed):
    c = Canvas(25, 25, PANEL_TOP)
    base = (150, 40, 40) if (pressed and kind == "close") else ((70, 80, 104) if pressed else (44, 50, 66))
    c.rounded(0, 0, 25, 25, 5, lambda t: EDGE)
    c.rounded(0, 0, 25, 25, 5, vertical(mix(base, (255, 255, 255), 0.1), base), inset=1)
    ink = (255, 255, 255) if pressed else (200, 206, 220)
    if kind == "close":
        for i in range(11):
            for d in (0, 1):
                c.put(7 + i + d, 7 + i, ink)
                c.put(17 - i - d, 7 + i, ink)
    else:
        c.rect(7, 15, 11, 3, ink)
    return c


def icon(size):
    """RGBA rows: a gold rounded square with "GX", transparent corners."""
    c = Canvas(size, size, (0, 0, 0))
    mask = Canvas(size, size, (0, 0, 0))
    r = size // 5
    c.rounded(0, 0, size, size, r, lambda t: GOLD_DARK)
    c.rounded(0, 0, size, size, r, vertical((248, 204, 104), (196, 128, 36)), inset=2)
    mask.rounded(0, 0, size, size, r, lambda t: (255, 255, 255))
    scale = 3 if size >= 48 else 2
    shadowed_text(c, size // 2, size // 2, "GX", scale, (40, 26, 8), (250, 226, 160))
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            row += bytes(c.get(x, y)) + bytes([mask.get(x, y)[0]])
        rows.append(bytes(row))
    return rows


# ------------------------------------------------------------------- writers

def bmp_bytes(c):
    stride = (c.w * 3 + 3) & ~3
    pad = bytes(stride - c.w * 3)
    body = bytearray()
    for y in range(c.h - 1, -1, -1):  # bottom-up
        row = c.px[y * c.w * 3:(y + 1) * c.w * 3]
        bgr = bytearray(len(row))
        bgr[0::3], bgr[1::3], bgr[2::3] = row[2::3], row[1::3], row[0::3]
        body += bgr + pad
    header = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, c.w, c.h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return header + info + bytes(body)


def stored_zlib(data):
    """A zlib stream of stored (uncompressed) deflate blocks."""
    out = bytearray(b"\x78\x01")
    for i in range(0, max(len(data), 1), 65535):
        block = data[i:i + 65535]
        final = 1 if i + 65535 >= len(data) else 0
        out += struct.pack("<BHH", final, len(block), len(block) ^ 0xFFFF) + block
    out += struct.pack(">I", zlib.adler32(data) & 0xFFFFFFFF)
    return bytes(out)


def png_bytes(rows, size):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", binascii.crc32(kind + data) & 0xFFFFFFFF))

    raw = b"".join(b"\x00" + row for row in rows)
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", stored_zlib(raw)) +
            chunk(b"IEND", b""))


def all_art():
    """File name -> bytes."""
    grey = dict(top=(92, 96, 106), bottom=(58, 61, 70), border=(40, 42, 50),
                text_color=(140, 144, 152), shadow=(44, 46, 52))
    play = dict(top=(252, 200, 88), bottom=(204, 124, 26), border=(120, 70, 10),
                text_color=(255, 250, 236), shadow=(120, 62, 6))
    update = dict(top=(88, 196, 212), bottom=(28, 112, 138), border=(14, 60, 76),
                  text_color=(245, 252, 255), shadow=(10, 56, 70))
    red = dict(top=(226, 82, 72), bottom=(150, 28, 28), border=(80, 10, 10),
               text_color=(255, 236, 232), shadow=(90, 12, 12))
    small = dict(top=(60, 68, 88), bottom=(36, 41, 54), border=(84, 96, 124),
                 text_color=(226, 232, 244), shadow=(14, 16, 22))
    small_pressed = dict(top=(30, 34, 45), bottom=(48, 55, 72), border=(84, 96, 124),
                         text_color=GOLD, shadow=(10, 11, 15))
    art = {
        "bitmap_148.bmp": background(),
        "bitmap_150.bmp": window_button("close", True),
        "bitmap_151.bmp": window_button("close", False),
        "bitmap_155.bmp": window_button("minimise", True),
        "bitmap_156.bmp": window_button("minimise", False),
        "bitmap_159.bmp": big_button("PLAY", **grey),
        "bitmap_161.bmp": big_button("PLAY", **play),
        "bitmap_187.bmp": big_button("UPDATE", scale=4, **grey),
        "bitmap_188.bmp": big_button("UPDATE", scale=4, **update),
        "bitmap_189.bmp": big_button("UPDATE...", scale=3, **red),
        "bitmap_185.bmp": button(96, 36, small["top"], small["bottom"],
                                 small["border"], ["SETTING"], 2, small["text_color"],
                                 small["shadow"]),
        "bitmap_186.bmp": button(96, 36, small_pressed["top"], small_pressed["bottom"],
                                 small_pressed["border"], ["SETTING"], 2,
                                 small_pressed["text_color"], small_pressed["shadow"],
                                 pressed=True),
        "bitmap_205.bmp": button(96, 38, small["top"], small["bottom"], small["border"],
                                 ["FULL", "CHECK"], 2, small["text_color"], small["shadow"]),
        "bitmap_206.bmp": button(96, 38, small_pressed["top"], small_pressed["bottom"],
                                 small_pressed["border"], ["FULL", "CHECK"], 2,
                                 small_pressed["text_color"], small_pressed["shadow"],
                                 pressed=True),
    }
    out = {name: bmp_bytes(c) for name, c in art.items()}
    out["icon_168.png"] = png_bytes(icon(48), 48)
    out["icon_168_32.png"] = png_bytes(icon(32), 32)
    return out


def main(argv):
    folder = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(all_art().items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
