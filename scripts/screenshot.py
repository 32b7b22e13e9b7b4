#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Takes docs/screenshot.png: the real program, framed by a window manager
(openbox) on a private X server, with strokes drawn through the mouse; with
--wine, docs/screenshot-windows.png: plumero.exe under Wine (a prefix of
its own, made and removed here), no window manager, the window as Wine
shows it.

    /usr/bin/python3 scripts/screenshot.py build/plumero [docs/screenshot.png]
    /usr/bin/python3 scripts/screenshot.py --wine build-windows/bin/plumero.exe \
        [docs/screenshot-windows.png]
"""
import math
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from mainwindow import CLIENT_HEIGHT, CLIENT_WIDTH, STRIP_WIDTH, tool_centre  # noqa: E402
from poll import until  # noqa: E402
from xsession import XSession  # noqa: E402

BUTTONS = {"red": "BitBtn17", "green": "BitBtn19", "blue": "BitBtn21", "random colour": "BitBtn22",
           "width 1": "BitBtn23", "width 5": "BitBtn25", "width 9": "BitBtn26",
           "random width": "BitBtn24"}


def click_tool(x, client, name):
    """A click on the tool button chosen by its colour or width."""
    cx, cy = tool_centre(BUTTONS[name])
    x.drag([(client[0] + cx, client[1] + cy)])


def wave(x0, x1, y, amplitude, period, step=6):
    return [(x, int(y + amplitude * math.sin(2 * math.pi * (x - x0) / period)))
            for x in range(x0, x1 + 1, step)]


def circle(cx, cy, r, steps=48):
    return [(int(cx + r * math.cos(2 * math.pi * i / steps)),
             int(cy + r * math.sin(2 * math.pi * i / steps))) for i in range(steps + 1)]


def main(program, out="docs/screenshot.png"):
    with XSession(program, window_manager="openbox", size=(800, 520)) as x:
        window = x.start()
        left, top, _, height = x.geometry(window)
        client = (left, top + height - CLIENT_HEIGHT)

        def tool(name):
            click_tool(x, client, name)

        def stroke(points):
            x.drag([(client[0] + px, client[1] + py) for px, py in points])

        tool("red"), tool("width 9"), stroke(wave(90, 490, 95, 35, 160))
        tool("random colour"), tool("random width"), stroke(wave(120, 300, 165, 20, 60, 3))
        tool("blue"), tool("width 5"), stroke(circle(300, 210, 75))
        tool("green"), tool("width 1"), stroke(wave(80, 470, 255, 18, 70, 4))
        until(lambda: x.screenshot().getpixel((client[0] + 90, client[1] + 95)) == (255, 0, 0),
              "the strokes drawn")
        fx, fy, fw, fh = x.frame_geometry(window)
        x.screenshot().crop((fx, fy, fx + fw, fy + fh)).save(out)
    print("wrote", out)


def main_wine(program, out="docs/screenshot-windows.png"):
    sys.path.insert(0, os.path.join(HERE, "..", "tests", "windows"))
    from e2e_session_test import WineSession  # noqa: E402
    from wine import make  # noqa: E402

    prefix = tempfile.mkdtemp(prefix="plumero-wine-")
    try:
        if make(prefix) != 0:
            raise RuntimeError("could not make a Wine prefix")
        with WineSession(prefix, program, None, size=(800, 520)) as x:
            window = x.start()
            left, top, width, height = x.geometry(window)
            client = (left, top + height - CLIENT_HEIGHT)
            area = (client[0] + STRIP_WIDTH, client[1], client[0] + CLIENT_WIDTH,
                    client[1] + CLIENT_HEIGHT)

            def tool(name):
                click_tool(x, client, name)

            def stroke(points):
                # Windows keeps only the latest of the moves waiting: each
                # move is shown before the next.
                x.xdotool("mousemove", str(client[0] + points[0][0]), str(client[1] + points[0][1]))
                x.xdotool("mousedown", "1")
                for px, py in points[1:]:
                    before = x.screenshot().crop(area).tobytes()
                    x.xdotool("mousemove", str(client[0] + px), str(client[1] + py))
                    until(lambda: x.screenshot().crop(area).tobytes() != before,
                          "the segment drawn", timeout=10)
                x.xdotool("mouseup", "1")

            tool("red"), tool("width 9"), stroke(wave(90, 490, 95, 35, 160, 20))
            tool("random colour"), tool("random width"), stroke(wave(120, 300, 165, 20, 60, 12))
            tool("blue"), tool("width 5"), stroke(circle(300, 210, 75, 24))
            tool("green"), tool("width 1"), stroke(wave(80, 470, 255, 18, 70, 16))
            x.screenshot().crop((left, top, left + width, top + height)).save(out)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    print("wrote", out)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--wine"]:
        main_wine(*sys.argv[2:])
    else:
        main(*sys.argv[1:])
