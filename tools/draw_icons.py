#!/usr/bin/env python3
"""Draws the program's small bitmap icons and tool-button glyphs (run from the project root).

The pictures are simple shapes, so they are drawn here instead of kept as hand-edited
binaries; the PNGs it writes are committed under src/resources/.
"""
import struct
import zlib
from pathlib import Path


def png(path, pixels):
    height = len(pixels)
    width = len(pixels[0])
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    Path(path).write_bytes(data)


class Canvas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[(0, 0, 0, 0)] * width for _ in range(height)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = colour

    def frame(self, x0, y0, x1, y1, colour):
        self.rect(x0, y0, x1, y0 + 1, colour)
        self.rect(x0, y1 - 1, x1, y1, colour)
        self.rect(x0, y0, x0 + 1, y1, colour)
        self.rect(x1 - 1, y0, x1, y1, colour)

    def scaled(self, factor):
        c = Canvas(self.w * factor, self.h * factor)
        c.px = [[self.px[y // factor][x // factor] for x in range(c.w)] for y in range(c.h)]
        return c


BLUE = (32, 86, 160, 255)
DARK = (24, 40, 72, 255)
WHITE = (255, 255, 255, 255)
AMBER = (240, 170, 40, 255)
GREY = (90, 90, 90, 255)
PAPER = (250, 248, 236, 255)


def app_icon(size):
    """A blue tile holding four byte cells above a swap arrow."""
    c = Canvas(16, 16)
    c.rect(1, 1, 15, 15, BLUE)
    c.frame(0, 0, 16, 16, DARK)
    for i in range(4):
        c.rect(2 + i * 3, 3, 4 + i * 3, 7, WHITE if i % 2 == 0 else AMBER)
    c.rect(3, 10, 13, 11, WHITE)
    c.rect(3, 9, 4, 12, WHITE)
    c.rect(12, 9, 13, 12, WHITE)
    c.rect(2, 10, 3, 11, WHITE)
    c.rect(13, 10, 14, 11, WHITE)
    return c.scaled(size // 16)


def invert_glyph():
    """Two arrows pointing at each other's start: the byte order reversed."""
    c = Canvas(16, 16)
    c.rect(3, 5, 13, 6, BLUE)
    c.rect(11, 3, 12, 8, BLUE)
    c.rect(12, 4, 13, 7, BLUE)
    c.rect(3, 10, 13, 11, AMBER)
    c.rect(4, 8, 5, 13, AMBER)
    c.rect(3, 9, 4, 12, AMBER)
    return c


def memo_glyph():
    """A sheet of paper with lines and a plus."""
    c = Canvas(16, 16)
    c.rect(3, 1, 12, 15, PAPER)
    c.frame(3, 1, 12, 15, GREY)
    for y in (4, 6, 8):
        c.rect(5, y, 10, y + 1, GREY)
    c.rect(9, 10, 16, 13, (0, 0, 0, 0))
    c.rect(10, 11, 15, 12, BLUE)
    c.rect(12, 9, 13, 14, BLUE)
    return c


def calc_glyph():
    """A pocket calculator."""
    c = Canvas(16, 16)
    c.rect(3, 1, 13, 15, GREY)
    c.rect(4, 2, 12, 5, (200, 230, 200, 255))
    for row in range(3):
        for col in range(3):
            c.rect(4 + col * 3, 7 + row * 2 + row // 2, 6 + col * 3, 8 + row * 2 + row // 2, WHITE)
    return c


def main():
    out = Path("src/resources")
    for size in (16, 32, 48, 64, 128, 256):
        png(out / "icons" / f"quorvex-{size}.png", app_icon(size).px)
    for name, glyph in (("invert", invert_glyph()), ("memo", memo_glyph()), ("calc", calc_glyph())):
        png(out / "glyphs" / f"{name}.png", glyph.px)
        png(out / "glyphs" / f"{name}@2x.png", glyph.scaled(2).px)


if __name__ == "__main__":
    main()
