#!/usr/bin/env python3
"""Checks that every label of an SVG plot renders inside the box it claims.

Each <text class="label" data-box="x0 y0 x1 y1" ...>...</text> is drawn alone
(rsvg-convert) in a window of its box grown by a margin; the ink (pixels that
are not white) must lie within the box, one pixel of antialiasing allowed.
Prints one line per failure; exit status 1 when any, 0 otherwise.

Usage: label_extent_check.py PLOT.svg
"""
import re
import struct
import subprocess
import sys
import tempfile
import zlib

MARGIN = 30


def read_png(path):
    """Width, height and rows of RGBA bytes of an 8-bit RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos = 8
    idat = b""
    width = height = 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour == 6 and interlace == 0, "expected 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, height, rows


def main():
    svg = open(sys.argv[1], encoding="utf-8").read()
    labels = re.findall(r'(<text class="label"[^>]*data-box="([-0-9. ]+)"[^>]*>.*?</text>)', svg)
    if not labels:
        print("no labels found")
        return 1
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for element, box in labels:
            x0, y0, x1, y1 = (float(v) for v in box.split())
            left, top = x0 - MARGIN, y0 - MARGIN
            width, height = x1 - x0 + 2 * MARGIN, y1 - y0 + 2 * MARGIN
            page = ('<svg xmlns="http://www.w3.org/2000/svg" width="%g" height="%g" viewBox="%g %g %g %g">'
                    '<rect x="%g" y="%g" width="%g" height="%g" fill="white"/>%s</svg>'
                    % (width, height, left, top, width, height, left, top, width, height, element))
            open(work + "/l.svg", "w", encoding="utf-8").write(page)
            subprocess.run(["rsvg-convert", "-o", work + "/l.png", work + "/l.svg"], check=True)
            w, h, rows = read_png(work + "/l.png")
            ink = [(x, y) for y in range(h) for x in range(w)
                   if min(rows[y][4 * x], rows[y][4 * x + 1], rows[y][4 * x + 2]) < 200]
            text = re.sub(r"<[^>]+>", "", element)
            if not ink:
                print("label %r draws nothing" % text)
                failures += 1
                continue
            ix0 = min(x for x, _ in ink) + left
            ix1 = max(x for x, _ in ink) + 1 + left
            iy0 = min(y for _, y in ink) + top
            iy1 = max(y for _, y in ink) + 1 + top
            if ix0 < x0 - 1 or ix1 > x1 + 1 or iy0 < y0 - 1 or iy1 > y1 + 1:
                print("label %r inks %.1f %.1f %.1f %.1f outside its box %s" % (text, ix0, iy0, ix1, iy1, box))
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
