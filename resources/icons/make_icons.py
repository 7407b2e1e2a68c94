#!/usr/bin/env python3
"""Draws the program's icons as PNG files (standard library only).

toolbar.png: the tool-bar strip of bitmap 2, one 16x16 image per button in
button order (new, open, save, cut, copy, paste, print, about).
tessaly.png: the application icon (icon 2), 48x48, a page under a lens.
Run it after changing a drawing; the PNGs are kept in the tree.
"""
import struct
import zlib
from pathlib import Path

BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
GREY = (128, 128, 128, 255)
LIGHT = (192, 192, 192, 255)
YELLOW = (255, 220, 60, 255)
BLUE = (0, 0, 160, 255)
TEAL = (0, 128, 128, 255)
RED = (192, 0, 0, 255)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[(0, 0, 0, 0)] * w for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, fill=None, line=BLACK):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge and line:
                    self.dot(x, y, line)
                elif not edge and fill:
                    self.dot(x, y, fill)

    def line(self, x0, y0, x1, y1, c=BLACK):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def ring(self, cx, cy, r, width, c, fill=None):
        for y in range(self.h):
            for x in range(self.w):
                d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                if r - width <= d <= r:
                    self.dot(x, y, c)
                elif fill and d < r - width:
                    self.dot(x, y, fill)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                if other.px[y][x][3]:
                    self.dot(ox + x, oy + y, other.px[y][x])

    def png(self, path):
        raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in self.px)
        def chunk(tag, data):
            body = tag + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
        data = (b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))
        Path(path).write_bytes(data)


def page(c, x0=3, y0=1, x1=12, y1=14):
    c.rect(x0, y0, x1, y1, fill=WHITE)
    c.line(x1 - 3, y0, x1, y0 + 3, BLACK)


def icon_new():
    c = Canvas(16, 16)
    page(c)
    return c


def icon_open():
    c = Canvas(16, 16)
    c.rect(1, 5, 11, 14, fill=YELLOW)
    c.rect(2, 3, 6, 5, fill=YELLOW)
    c.line(4, 9, 14, 9)
    c.line(14, 9, 11, 14)
    c.line(11, 1, 14, 1, BLUE)
    c.line(14, 1, 14, 4, BLUE)
    return c


def icon_save():
    c = Canvas(16, 16)
    c.rect(1, 1, 14, 14, fill=TEAL)
    c.rect(4, 1, 11, 6, fill=WHITE)
    c.rect(4, 10, 11, 14, fill=LIGHT)
    return c


def icon_cut():
    c = Canvas(16, 16)
    c.line(5, 1, 10, 9)
    c.line(10, 1, 5, 9)
    c.ring(4.5, 12, 2.5, 1.2, BLUE)
    c.ring(10.5, 12, 2.5, 1.2, BLUE)
    return c


def icon_copy():
    c = Canvas(16, 16)
    page(c, 1, 1, 9, 11)
    page(c, 6, 4, 14, 14)
    return c


def icon_paste():
    c = Canvas(16, 16)
    c.rect(1, 2, 11, 14, fill=YELLOW)
    c.rect(4, 1, 8, 3, fill=GREY)
    page(c, 6, 6, 14, 15)
    return c


def icon_print():
    c = Canvas(16, 16)
    c.rect(4, 1, 11, 6, fill=WHITE)
    c.rect(1, 6, 14, 12, fill=LIGHT)
    c.rect(4, 10, 11, 14, fill=WHITE)
    c.dot(12, 8, RED)
    return c


def icon_about():
    c = Canvas(16, 16)
    c.ring(7.5, 7.5, 7.5, 1.5, BLUE, fill=WHITE)
    c.rect(7, 3, 8, 4, fill=BLUE, line=BLUE)
    c.rect(7, 6, 8, 12, fill=BLUE, line=BLUE)
    return c


def app_icon():
    c = Canvas(48, 48)
    c.rect(4, 2, 32, 42, fill=WHITE)
    for y in range(8, 38, 5):
        c.line(8, y, 28 if y % 2 else 22, y, GREY)
    c.ring(28, 26, 12, 3, BLUE, fill=(200, 230, 255, 255))
    for d in range(-2, 3):
        c.line(36 + d, 35, 45 + d, 45, BLACK)
    return c


def main():
    here = Path(__file__).resolve().parent
    images = [icon_new(), icon_open(), icon_save(), icon_cut(),
              icon_copy(), icon_paste(), icon_print(), icon_about()]
    strip = Canvas(16 * len(images), 16)
    for i, img in enumerate(images):
        strip.blit(img, 16 * i, 0)
    strip.png(here / "toolbar.png")
    app_icon().png(here / "tessaly.png")


if __name__ == "__main__":
    main()
