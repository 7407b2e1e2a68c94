#!/usr/bin/env python3
"""Draws the program's icons as PNG files (standard library only).

toolbar.png: the tool-bar strip of bitmap 2, one 16x16 image per button in
button order (new, open, save, cut, copy, paste, print, about);
toolbar-24.png, toolbar-32.png, toolbar-48.png: the same drawings made at
150%, 200% and 300%, so that the buttons stay sharp on scaled screens.
refresh.png, refresh-24.png, refresh-32.png, refresh-48.png: the Refresh
button (a circling arrow), beside the classic strip, at the same scales;
tessaly.png: the application icon (icon 2), 48x48, a page under a lens;
tessaly-96.png: the same at 200%.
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
GREEN = (0, 128, 0, 255)


class Canvas:
    """A picture drawn in logical pixels (the 16-pixel grid of the tool bar)
    at a scale: each shape is rasterised at the device resolution, so a
    picture at scale 2 has edges and curves of its own, not doubled pixels."""

    def __init__(self, w, h, scale=1):
        self.s = scale
        self.w, self.h = round(w * scale), round(h * scale)
        self.t = max(1, round(scale))  # device width of a one-pixel line
        self.px = [[(0, 0, 0, 0)] * self.w for _ in range(self.h)]

    def pixel(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def block(self, x0, y0, x1, y1, c):
        """Device pixels x0 <= x < x1, y0 <= y < y1."""
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.pixel(x, y, c)

    def dot(self, x, y, c):
        s = self.s
        self.block(round(x * s), round(y * s), round((x + 1) * s), round((y + 1) * s), c)

    def rect(self, x0, y0, x1, y1, fill=None, line=BLACK):
        """Logical cells x0..x1, y0..y1: an outline one line wide, filled inside."""
        s, t = self.s, self.t
        X0, Y0 = round(x0 * s), round(y0 * s)
        X1, Y1 = round((x1 + 1) * s), round((y1 + 1) * s)
        for y in range(Y0, Y1):
            for x in range(X0, X1):
                edge = x - X0 < t or X1 - 1 - x < t or y - Y0 < t or Y1 - 1 - y < t
                if edge and line:
                    self.pixel(x, y, line)
                elif not edge and fill:
                    self.pixel(x, y, fill)

    def line(self, x0, y0, x1, y1, c=BLACK):
        s, t = self.s, self.t
        n = max(round(max(abs(x1 - x0), abs(y1 - y0)) * s), 1)
        for i in range(n + 1):
            x = (x0 + (x1 - x0) * i / n + 0.5) * s - t / 2
            y = (y0 + (y1 - y0) * i / n + 0.5) * s - t / 2
            self.block(round(x), round(y), round(x) + t, round(y) + t, c)

    def ring(self, cx, cy, r, width, c, fill=None):
        s = self.s
        for y in range(self.h):
            for x in range(self.w):
                # the device pixel's centre, in logical pixels
                d = (((x + 0.5) / s - 0.5 - cx) ** 2 + ((y + 0.5) / s - 0.5 - cy) ** 2) ** 0.5
                if r - width <= d <= r:
                    self.pixel(x, y, c)
                elif fill and d < r - width:
                    self.pixel(x, y, fill)

    def blit(self, other, ox, oy):
        """other drawn at logical offset (ox, oy); both at the same scale."""
        dx, dy = round(ox * self.s), round(oy * self.s)
        for y in range(other.h):
            for x in range(other.w):
                if other.px[y][x][3]:
                    self.pixel(dx + x, dy + y, other.px[y][x])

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


def icon_new(scale):
    c = Canvas(16, 16, scale)
    page(c)
    return c


def icon_open(scale):
    c = Canvas(16, 16, scale)
    c.rect(1, 5, 11, 14, fill=YELLOW)
    c.rect(2, 3, 6, 5, fill=YELLOW)
    c.line(4, 9, 14, 9)
    c.line(14, 9, 11, 14)
    c.line(11, 1, 14, 1, BLUE)
    c.line(14, 1, 14, 4, BLUE)
    return c


def icon_save(scale):
    c = Canvas(16, 16, scale)
    c.rect(1, 1, 14, 14, fill=TEAL)
    c.rect(4, 1, 11, 6, fill=WHITE)
    c.rect(4, 10, 11, 14, fill=LIGHT)
    return c


def icon_cut(scale):
    c = Canvas(16, 16, scale)
    c.line(5, 1, 10, 9)
    c.line(10, 1, 5, 9)
    c.ring(4.5, 12, 2.5, 1.2, BLUE)
    c.ring(10.5, 12, 2.5, 1.2, BLUE)
    return c


def icon_copy(scale):
    c = Canvas(16, 16, scale)
    page(c, 1, 1, 9, 11)
    page(c, 6, 4, 14, 14)
    return c


def icon_paste(scale):
    c = Canvas(16, 16, scale)
    c.rect(1, 2, 11, 14, fill=YELLOW)
    c.rect(4, 1, 8, 3, fill=GREY)
    page(c, 6, 6, 14, 15)
    return c


def icon_print(scale):
    c = Canvas(16, 16, scale)
    c.rect(4, 1, 11, 6, fill=WHITE)
    c.rect(1, 6, 14, 12, fill=LIGHT)
    c.rect(4, 10, 11, 14, fill=WHITE)
    c.dot(12, 8, RED)
    return c


def icon_about(scale):
    c = Canvas(16, 16, scale)
    c.ring(7.5, 7.5, 7.5, 1.5, BLUE, fill=WHITE)
    c.rect(7, 3, 8, 4, fill=BLUE, line=BLUE)
    c.rect(7, 6, 8, 12, fill=BLUE, line=BLUE)
    return c


def icon_refresh(scale):
    """A circling arrow: a green arc open at the upper right, its black head there."""
    import math
    c = Canvas(16, 16, scale)
    cx, cy, r, width = 7.5, 8, 6, 1.6
    for y in range(c.h):
        for x in range(c.w):
            px, py = (x + 0.5) / c.s - 0.5 - cx, (y + 0.5) / c.s - 0.5 - cy
            d = (px * px + py * py) ** 0.5
            angle = math.degrees(math.atan2(-py, px)) % 360  # counter-clockwise from east, y up
            if r - width <= d <= r and not 20 <= angle <= 75:
                c.pixel(x, y, GREEN)
    # The head at the arc's end near 20 degrees, pointing up: the arrow turns anticlockwise.
    ex, ey = cx + (r - width / 2) * math.cos(math.radians(20)), cy - (r - width / 2) * math.sin(math.radians(20))
    a, b, t = (ex - 3, ey + 0.5), (ex + 3, ey + 0.5), (ex, ey - 4)
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    for y in range(c.h):
        for x in range(c.w):
            px, py = (x + 0.5) / c.s - 0.5, (y + 0.5) / c.s - 0.5
            s1, s2, s3 = side(a, b, px, py), side(b, t, px, py), side(t, a, px, py)
            if (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0):
                c.pixel(x, y, BLACK)
    return c


def app_icon(scale):
    c = Canvas(48, 48, scale)
    c.rect(4, 2, 32, 42, fill=WHITE)
    for y in range(8, 38, 5):
        c.line(8, y, 28 if y % 2 else 22, y, GREY)
    c.ring(28, 26, 12, 3, BLUE, fill=(200, 230, 255, 255))
    for d in range(-2, 3):
        c.line(36 + d, 35, 45 + d, 45, BLACK)
    return c


# Tool-bar strips for the common screen scales: 100%, 150%, 200%, 300%.
TOOLBAR_SCALES = {"toolbar.png": 1, "toolbar-24.png": 1.5, "toolbar-32.png": 2, "toolbar-48.png": 3}
APP_ICON_SCALES = {"tessaly.png": 1, "tessaly-96.png": 2}
REFRESH_SCALES = {"refresh.png": 1, "refresh-24.png": 1.5, "refresh-32.png": 2, "refresh-48.png": 3}


def main():
    here = Path(__file__).resolve().parent
    drawings = [icon_new, icon_open, icon_save, icon_cut, icon_copy, icon_paste, icon_print, icon_about]
    for name, scale in TOOLBAR_SCALES.items():
        strip = Canvas(16 * len(drawings), 16, scale)
        for i, draw in enumerate(drawings):
            strip.blit(draw(scale), 16 * i, 0)
        strip.png(here / name)
    for name, scale in REFRESH_SCALES.items():
        icon_refresh(scale).png(here / name)
    for name, scale in APP_ICON_SCALES.items():
        app_icon(scale).png(here / name)


if __name__ == "__main__":
    main()
