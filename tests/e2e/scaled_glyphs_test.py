# SPDX-License-Identifier: MIT
"""The tool strip on a real X server at a display scale (QT_SCALE_FACTOR),
read from the screen: each button shows only its glyph's own colours and its
face, never a blend of the two; at a whole scale each glyph pixel is an
exact square block of the scale's size.

    scaled_glyphs_test.py SCALE PLUMERO
"""
import math
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from poll import until  # noqa: E402
from xsession import XSession  # noqa: E402

GLYPHS = os.path.join(HERE, "..", "..", "resources", "glyphs")
# Slot on the strip, top to bottom, of each button.
BUTTONS = [f"BitBtn{n}" for n in (14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 24)]


def glyph(name):
    """The glyph's pixels, None where it is clear (its lower-left colour)."""
    image = Image.open(os.path.join(GLYPHS, name + ".bmp")).convert("RGB")
    clear = image.getpixel((0, image.height - 1))
    return [[None if image.getpixel((x, y)) == clear else image.getpixel((x, y))
             for x in range(image.width)] for y in range(image.height)]


def check_button(shot, name, box, scale):
    """box: the button's inside on the screen, clear of its bevel."""
    pixels = glyph(name)
    colours = {c for row in pixels for c in row if c}
    left, top, right, bottom = box
    margin = int(3 * scale)  # the face left and right of any glyph
    found = []  # screen pixels that are glyph, not face
    for y in range(top, bottom):
        face = {shot.getpixel((x, y)) for x in list(range(left, left + margin)) +
                list(range(right - margin, right))}
        for x in range(left, right):
            colour = shot.getpixel((x, y))
            if colour in face:
                continue
            assert colour in colours, (
                f"{name}: screen pixel ({x}, {y}) is {colour}, neither the glyph's "
                f"colours {sorted(colours)} nor the face {sorted(face)}")
            found.append((x, y))
    assert found, f"{name}: no glyph on the button"
    if scale != int(scale):
        return
    # The glyph's drawn pixels, as blocks: where its first row starts.
    s = int(scale)
    lit = [(gx, gy) for gy, row in enumerate(pixels) for gx, c in enumerate(row) if c]
    gx0, gy0 = min(gx for gx, _ in lit), min(gy for _, gy in lit)
    sx0, sy0 = min(x for x, _ in found), min(y for _, y in found)
    for gx, gy in lit:
        for dy in range(s):
            for dx in range(s):
                at = (sx0 + (gx - gx0) * s + dx, sy0 + (gy - gy0) * s + dy)
                assert shot.getpixel(at) == pixels[gy][gx], (
                    f"{name}: glyph pixel ({gx}, {gy}) is not a {s} x {s} block at {at}")
    assert len(found) == len(lit) * s * s, f"{name}: the glyph's blocks are not whole"


def main(scale, program):
    factor = float(scale)
    with XSession(program, size=(1600, 1200), env={"QT_SCALE_FACTOR": scale}) as x:
        window = x.start()
        left, top, width, height = x.geometry(window)
        assert width == round(536 * factor), f"the window is {width} pixels wide"
        client_top = top + height - math.ceil(313 * factor)

        def strip_drawn():  # the last button's glyph is on the screen
            shot = x.screenshot()
            y = client_top + round(300 * factor)
            return shot if any(shot.getpixel((left + round(px * factor), y)) == (0, 0, 0)
                               for px in range(8, 41)) else None
        shot = until(strip_drawn, "the tool strip drawn")
        for slot, name in enumerate(BUTTONS):
            y0 = client_top + 24 * slot * factor
            box = (left + round(3 * factor), round(y0 + 3 * factor),
                   left + round(46 * factor), round(y0 + 22 * factor))
            check_button(shot, name, box, factor)
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:])
