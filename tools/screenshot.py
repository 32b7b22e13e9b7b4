#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Takes docs/screenshot.png: the real program, framed by a window manager
(openbox) on a private X server, with strokes drawn through the mouse.

    /usr/bin/python3 tools/screenshot.py build/plumero [docs/screenshot.png]
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from mainwindow import CLIENT_HEIGHT, tool_centre  # noqa: E402
from poll import until  # noqa: E402
from xsession import XSession  # noqa: E402

BUTTONS = {"red": "BitBtn17", "green": "BitBtn19", "blue": "BitBtn21", "random colour": "BitBtn22",
           "width 1": "BitBtn23", "width 5": "BitBtn25", "width 9": "BitBtn26",
           "random width": "BitBtn24"}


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
            cx, cy = tool_centre(BUTTONS[name])
            x.drag([(client[0] + cx, client[1] + cy)])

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


if __name__ == "__main__":
    main(*sys.argv[1:])
