# SPDX-License-Identifier: MIT
"""The program on a real X server with a window manager (openbox), at the
display depth given, checked with the window system's own view:

- the main window's outer frame (title bar and border included) stands at
  (193, 107), read from xwininfo and _NET_FRAME_EXTENTS;
- the Arkiv menu, as drawn, shows its separator as a plain line;
- the About box is centred on the screen, frame included, every time;
- Save writes the depth the display stores (32 bits a pixel on a 24-bit
  display, 16 bits 5-6-5 with its three masks on a 16-bit one), and the
  drawing area holds what plumero-replay draws, to the bits the file keeps.

    x11_desktop_test.py DEPTH PLUMERO PLUMERO_REPLAY
"""
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

from support.bmpfile import complete_bmp
from support.mainwindow import CLIENT_HEIGHT, CLIENT_WIDTH, STRIP_WIDTH, tool_centre
from support.poll import until
from support.replayscript import Script
from support.xsession import XSession

SCREEN = (1024, 768)
STROKE = [(80, 40), (200, 120), (320, 60), (420, 250)]


def check_frame(x, window):
    left, top, _, _ = x.frame_geometry(window)
    assert (left, top) == (193, 107), f"the main window's frame is at {(left, top)}"


def check_separator(x, window):
    """Opens Arkiv and finds, in the menu as drawn, the separator: the one
    thin band of rows that a single colour crosses nearly from side to side
    (the highlighted item is taller, the menu's border lies at its edges).
    On the separator's rows the line must be the only thing drawn, in one
    piece; on the rows just around it, nothing at all."""
    x.keys("alt+a", window=window)
    popup = until(x.open_menu, "the Arkiv menu")
    left, top, width, height = x.geometry(popup)

    def drawn_menu():  # once mapped, the menu is drawn when it shows its items
        image = x.screenshot().crop((left, top, left + width, top + height))
        return image if len(image.getcolors(width * height)) > 2 else None
    menu = until(drawn_menu, "the Arkiv menu drawn")
    width, rows = menu.size
    background = max(menu.getcolors(width * rows), key=lambda c: c[0])[1]

    def drawn(y):  # the columns of row y, inside the border, that are not background
        return [px for px in range(2, width - 2) if menu.getpixel((px, y)) != background]
    crossed = [y for y in range(2, rows - 2) if len(drawn(y)) >= 0.7 * (width - 4)]
    bands = []
    for y in crossed:
        if bands and y == bands[-1][-1] + 1:
            bands[-1].append(y)
        else:
            bands.append([y])
    separators = [band for band in bands if len(band) <= 3]
    assert len(separators) == 1, f"looked for one separator line, found rows {bands}"
    line = separators[0]
    for y in line:
        columns = drawn(y)
        assert columns == list(range(columns[0], columns[-1] + 1)), (
            f"the separator's row {y} holds more than its line: columns {columns}")
    for y in list(range(line[0] - 3, line[0])) + list(range(line[-1] + 1, line[-1] + 4)):
        assert not drawn(y), f"something is drawn beside the separator, row {y}: {drawn(y)}"
    x.keys("Escape", window=window)
    until(lambda: not x.open_menu(), "the Arkiv menu to close")


def check_about_centred(x, window):
    for showing in range(2):
        about = x.open_about(window)
        # Placed once the window manager has framed it.
        until(lambda: "=" in x.server.run_quiet(["xprop", "-id", about, "_NET_FRAME_EXTENTS"]),
              "the About box's frame")
        left, top, width, height = x.frame_geometry(about)
        centre = (2 * left + width, 2 * top + height)  # doubled: no rounding
        assert abs(centre[0] - SCREEN[0]) <= 1 and abs(centre[1] - SCREEN[1]) <= 1, (
            f"showing {showing + 1}: the About box's frame {left, top, width, height} "
            f"is not centred on the {SCREEN} screen")
        x.keys("Return", window=about)
        x.wait_gone("About")


def save_through_the_dialog(x, window, path):
    """The dialog opens in the program's folder, the file's: the name typed
    alone meets no completion that could take the Enter."""
    x.keys("alt+a", "s", window=window)
    x.focus(x.wait_for_window("Save As"))
    x.type(os.path.basename(path))
    x.keys("Return")
    until(lambda: complete_bmp(path), "the saved file")
    x.wait_gone("Save As")


def check_saved_depth(depth, saved, expected):
    with open(saved, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    bits, compression = struct.unpack_from("<HI", data, 28)
    if depth == 16:
        masks = struct.unpack_from("<III", data, 54)
        assert (bits, compression, masks, offset) == (16, 3, (0xF800, 0x07E0, 0x001F), 66), (
            f"a 16-bit display saved {bits} bits, compression {compression}, masks "
            f"{[hex(m) for m in masks]}, pixels at {offset}")
        keep = (3, 2, 3)  # the low bits each channel loses
    else:
        assert (bits, compression, offset) == (32, 0, 54), (
            f"a {depth}-bit display saved {bits} bits, compression {compression}")
        keep = (0, 0, 0)
    got = Image.open(saved).convert("RGB")
    want = Image.open(expected).convert("RGB")
    assert got.size == want.size == (536, 313)
    for y in range(CLIENT_HEIGHT):
        for px in range(STRIP_WIDTH, CLIENT_WIDTH):
            g, w = got.getpixel((px, y)), want.getpixel((px, y))
            if any(a >> k != b >> k for a, b, k in zip(g, w, keep)):
                raise AssertionError(f"saved pixel ({px}, {y}) is {g}; the replay drew {w}")


def main(depth, program, replay):
    depth = int(depth)
    with tempfile.TemporaryDirectory() as folder:
        saved = os.path.join(folder, "picture.bmp")
        with XSession(program, depth=depth, window_manager="openbox", size=SCREEN) as x:
            window = x.start(cwd=folder)
            check_frame(x, window)
            check_separator(x, window)
            check_about_centred(x, window)

            left, top, _, height = x.geometry(window)
            client = (left, top + height - CLIENT_HEIGHT)
            red = tool_centre("BitBtn17")
            x.drag([(client[0] + red[0], client[1] + red[1])])
            x.drag([(client[0] + px, client[1] + py) for px, py in STROKE])
            save_through_the_dialog(x, window, saved)

        expected = os.path.join(folder, "expected.bmp")
        script = Script().click("BitBtn17").stroke(STROKE).save(expected).text()
        result = subprocess.run([replay, "-"], input=script, text=True, capture_output=True,
                                env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        assert result.returncode == 0, result.stderr
        check_saved_depth(depth, saved, expected)
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:])
