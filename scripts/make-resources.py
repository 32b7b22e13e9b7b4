#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Regenerate the bitmap resources under resources/.

The outputs are committed, so the build never runs this; run it by hand
after changing a drawing here:  python3 scripts/make-resources.py
Standard library only, and byte-for-byte reproducible.
"""
import struct
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent / "resources"

WHITE, BLACK = (255, 255, 255), (0, 0, 0)
FRAME = (255, 0, 128)  # never a paint colour, so it is safe as the mask key
PAINTS = [WHITE, (128, 128, 128), BLACK, (255, 0, 0),
          (255, 255, 0), (0, 128, 0), (128, 0, 128), (0, 0, 255)]


def write_bmp(path, rows):
    """rows: top-down list of lists of (r, g, b); written as 24-bit BMP."""
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = b"".join(
        b"".join(bytes((b, g, r)) for r, g, b in row).ljust(stride, b"\0")
        for row in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 0, 0, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    path.write_bytes(head + info + data)


def framed(fill):
    """18x18 colour button: FRAME border around a 16x16 interior."""
    return [[fill(c) if 0 < r < 17 and 0 < c < 17 else FRAME for c in range(18)]
            for r in range(18)]


def width_glyph(*bands):
    """34x18 width button: black where (c0, c1, r0, r1) bands cover, else white."""
    return [[BLACK if any(c0 <= c <= c1 and r0 <= r <= r1 for c0, c1, r0, r1 in bands)
             else WHITE for c in range(34)] for r in range(18)]


def glyphs():
    for i, paint in enumerate(PAINTS):
        yield 14 + i, framed(lambda c, p=paint: p)
    yield 22, framed(lambda c: PAINTS[(c - 1) // 2])
    full = (0, 33, 8, 8)
    yield 23, width_glyph(full)
    # An uneven line, so "random width" reads differently from the fixed ones.
    yield 24, width_glyph(full, (1, 3, 6, 10), (6, 15, 4, 12), (19, 28, 5, 11))
    yield 25, width_glyph((0, 33, 6, 10))
    yield 26, width_glyph((0, 33, 4, 12))


# Icon palette: the classic 16 colours, addressed by one letter each.
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
           (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
           (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
           (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
LETTERS = "kmgonptsGrlyb.aw"  # '.' sits on fuchsia, the one entry made transparent
CLEAR = LETTERS.index(".")

# A pencil drawing a blue curve on a sheet of paper.  The two sizes are
# drawn separately: scaling either one down or up loses the outlines.
ICON16 = """
................
............kk..
...........krrk.
GGGGGGGGGGkssmk.
GwwwwwwwwkyyGk..
Gwwwwwwwkyyok...
GwwwwwwkyyokG...
GwwwwwkyyokwG...
GwwwwkyyokwwG...
GwwwwkwokwwwG...
GwwwbwkkwwwwG...
GwwwbkwwwwwbG...
GwwwbwwwwwwbG...
GwwwwbwwwwbwG...
GwwwwwbbbbwwG...
GGGGGGGGGGGGG...
"""

ICON32 = """
................................
................................
...........................k....
..........................krk...
GGGGGGGGGGGGGGGGGGGGGGGGGkrrrk..
Gwwwwwwwwwwwwwwwwwwwwwwwksrrrrk.
Gwwwwwwwwwwwwwwwwwwwwwwksssrrmmk
Gwwwwwwwwwwwwwwwwwwwwwkyysssmmk.
GwwwwwwwwwwwwwwwwwwwwkyyyysGGk..
GwwwwwwwwwwwwwwwwwwwkyyyyyoGk...
Gwwwwwwwwwwwwwwwwwwkyyyyyook....
Gwwwwwwwwwwwwwwwwwkyyyyyook.....
Gwwwwwwwwwwwwwwwwkyyyyyook......
Gwwwwwwwwwwwwwwwkyyyyyook.......
GwwwwwwwwwwwwwwkyyyyyookG.......
GwwwwwwwwwwwwwkyyyyyookwG.......
GwwwwwwwwwwwwwkwyyyookwwG.......
GwwwwwwwwwwwwkwwwyookwwwG.......
GwwwwwwwwwwwwkwwwwokwwwwG.......
GwwwwwwwwwwwkwwwwkkwwwwwG.......
GwwwwwwwwwwwbwwkkwwwwwwwG.......
GwwwwwwwwwwbbbkwwwwwwwbwG.......
GwwwwwwwwwwbbwwwwwwwwwbwG.......
GwwwwwwwwwbbwwwwwwwwwbbwG.......
GwwwwwwwwwbbwwwwwwwwwbbwG.......
GwwwwwwwwwbbwwwwwwwwbbwwG.......
GwwwwwwwwwbbwwwwwwwbbbwwG.......
GwwwwwwwwwwbbwwwwwbbbwwwG.......
GwwwwwwwwwwwbbbbbbbbwwwwG.......
GwwwwwwwwwwwwbbbbbbwwwwwG.......
GwwwwwwwwwwwwwwwwwwwwwwwG.......
GGGGGGGGGGGGGGGGGGGGGGGGG.......
"""


# The hicolor theme's larger sizes, from the 32-pixel drawing: nearest
# neighbour keeps its palette and its hard pixel edges (smoothing would blur
# the outlines into colours the drawing never had).
SCALED_SIZES = (48, 64, 128)


def scaled(art, size):
    """Each new pixel takes the source pixel under its centre."""
    rows = art.split()
    n = len(rows)
    pick = [(2 * i + 1) * n // (2 * size) for i in range(size)]
    return "\n".join("".join(rows[y][x] for x in pick) for y in pick)


def png_chunk(kind, body):
    return (struct.pack(">I", len(body)) + kind + body
            + struct.pack(">I", zlib.crc32(kind + body)))


def write_png(path, art):
    rows = art.split()
    size = len(rows)
    assert all(len(row) == size for row in rows), path
    raw = b""
    for row in rows:
        idx = [LETTERS.index(ch) for ch in row]
        raw += b"\0" + bytes(hi << 4 | lo for hi, lo in zip(idx[::2], idx[1::2]))
    path.write_bytes(
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 4, 3, 0, 0, 0))
        + png_chunk(b"PLTE", b"".join(bytes(rgb) for rgb in PALETTE))
        + png_chunk(b"tRNS", bytes([255] * CLEAR + [0]))
        + png_chunk(b"IDAT", zlib.compress(raw, 9))
        + png_chunk(b"IEND", b""))


# The desktop entry is named after the AppStream id, and so are the icons
# once installed (cmake/Install.cmake). StartupWMClass is the window class
# Qt gives the window on X11: the application name TApplication sets.
APP_ID = "io.github.plumero.Plumero"
DESKTOP = f"""\
# SPDX-License-Identifier: MIT
[Desktop Entry]
Type=Application
Name=pLuMeRo
GenericName=Drawing Program
Comment=Draw freehand lines in colour
Exec=plumero
Icon={APP_ID}
Terminal=false
Categories=Graphics;2DGraphics;RasterGraphics;
Keywords=draw;paint;sketch;pencil;freehand;bitmap;BMP;
StartupNotify=true
StartupWMClass=plumero
"""


def main():
    (ROOT / "glyphs").mkdir(parents=True, exist_ok=True)
    (ROOT / "icons").mkdir(parents=True, exist_ok=True)
    for number, rows in glyphs():
        write_bmp(ROOT / "glyphs" / f"BitBtn{number}.bmp", rows)
    write_png(ROOT / "icons" / "plumero-16.png", ICON16)
    write_png(ROOT / "icons" / "plumero-32.png", ICON32)
    for size in SCALED_SIZES:
        write_png(ROOT / "icons" / f"plumero-{size}.png", scaled(ICON32, size))
    (ROOT / f"{APP_ID}.desktop").write_text(DESKTOP)


if __name__ == "__main__":
    main()
