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
from support.mainwindow import CLIENT_HEIGHT, TOOLS, tool_geometry
from support.poll import until
from support.xsession import XSession

RESOURCES = os.path.join(HERE, "..", "..", "resources")


def glyph(tool):
    """The glyph's pixels, None where it is clear (its lower-left colour)."""
    image = Image.open(os.path.join(RESOURCES, tool["glyph"])).convert("RGB")
    clear = image.getpixel((0, image.height - 1))
    return [[None if image.getpixel((x, y)) == clear else image.getpixel((x, y))
             for x in range(image.width)] for y in range(image.height)]


def inside_bevel(tool, origin, scale):
    """The box inside a button's bevel on the screen (left, top, right,
    bottom), origin being its top-left, in device pixels."""
    _, _, button_width, button_height = tool_geometry(tool["button"])
    return (origin[0] + round(3 * scale), origin[1] + round(3 * scale),
            origin[0] + round((button_width - 3) * scale),
            origin[1] + round((button_height - 3) * scale))


def glyph_shown(shot, tool, origin, scale):
    """Whether each of the glyph's colours is on the button."""
    left, top, right, bottom = inside_bevel(tool, origin, scale)
    colours = {c for row in glyph(tool) for c in row if c}
    seen = {shot.getpixel((x, y)) for y in range(top, bottom) for x in range(left, right)}
    return colours <= seen


def check_button(shot, tool, origin, scale):
    """origin: the button's top-left on the screen, in device pixels."""
    name = tool["button"]
    pixels = glyph(tool)
    colours = {c for row in pixels for c in row if c}
    # Inside the bevel: every pixel is the face (as drawn beside the glyph,
    # left and right of it on the same row) or one of the glyph's colours.
    left, top, right, bottom = inside_bevel(tool, origin, scale)
    margin = int(3 * scale)
    for y in range(top, bottom):
        face = {shot.getpixel((x, y)) for x in list(range(left, left + margin)) +
                list(range(right - margin, right))}
        for x in range(left, right):
            colour = shot.getpixel((x, y))
            assert colour in face or colour in colours, (
                f"{name}: screen pixel ({x}, {y}) is {colour}, neither the glyph's "
                f"colours {sorted(colours)} nor the face {sorted(face)}")
    if scale != int(scale):
        # Where between device pixels a fractional scale puts the button is
        # Qt's to round; the glyph must be there, each of its colours.
        assert glyph_shown(shot, tool, origin, scale), f"{name}: some of the glyph's colours " \
            f"{sorted(colours)} are missing"
        return
    # At a whole scale: the glyph centred on the button, as a style centres
    # an icon, each glyph pixel a full block of the scale's size.
    s = int(scale)
    _, _, button_width, button_height = tool_geometry(name)
    height, width = len(pixels), len(pixels[0])
    at = (origin[0] + (button_width - width) // 2 * s,
          origin[1] + (button_height - height) // 2 * s)
    for gy, row in enumerate(pixels):
        for gx, colour in enumerate(row):
            for point in ((at[0] + gx * s + dx, at[1] + gy * s + dy)
                          for dy in range(s) for dx in range(s)):
                assert not colour or shot.getpixel(point) == colour, (
                    f"{name}: glyph pixel ({gx}, {gy}) is {shot.getpixel(point)} at {point}, "
                    f"not {colour}")


def main(scale, program):
    factor = float(scale)
    with XSession(program, size=(1600, 1200), env={"QT_SCALE_FACTOR": scale}) as x:
        window = x.start()
        left, top, width, height = x.geometry(window)
        assert width == round(536 * factor), f"the window is {width} pixels wide"
        client_top = top + height - math.ceil(CLIENT_HEIGHT * factor)
        origins = {}
        for tool in TOOLS:
            x0, y0, _, _ = tool_geometry(tool["button"])
            origins[tool["button"]] = (left + int(x0 * factor), client_top + int(y0 * factor))

        # The window is listed as soon as it is mapped, and the strip shows
        # once the program's paint reaches the server, which on a busy
        # machine may be a while (or come in pieces). What is checked is the
        # strip as it stays: every glyph shown, and the same picture twice.
        last = [None]

        def strip_drawn():
            shot, previous = x.screenshot(), last[0]
            last[0] = shot
            if previous is None or shot.tobytes() != previous.tobytes():
                return None
            return shot if all(glyph_shown(shot, tool, origins[tool["button"]], factor)
                               for tool in TOOLS) else None
        shot = until(strip_drawn, "every glyph of the tool strip drawn, and settled")
        for tool in TOOLS:
            check_button(shot, tool, origins[tool["button"]], factor)
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:])
