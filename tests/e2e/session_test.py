# SPDX-License-Identifier: MIT
"""A whole session on a real X server, as a person would have it.

Colour and width from the tool strip, a stroke, random colour and another
stroke, New, a stroke, Save through the real dialog (Alt+A, S, the name
typed, Enter), About opened with the mouse and closed with Enter, and
Arkiv, Avsluta to end. The saved file must hold exactly what
plumero-replay draws for the same gestures, and the tool strip.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

from support.bmpfile import complete_bmp
from support.mainwindow import (CLIENT_HEIGHT, CLIENT_WIDTH, RESOURCES, STRIP_WIDTH, TOOLS,
                                tool_centre)
from support.poll import until
from support.replayscript import Script
from support.xsession import XSession

# Client coordinates of the three strokes; every point is one motion event.
STROKE_A = [(80, 40), (140, 60), (200, 50), (260, 90), (320, 70)]
STROKE_B = [(90, 150), (130, 170), (170, 150), (210, 190), (250, 160), (290, 200), (330, 170)]
STROKE_C = [(100, 250), (160, 230), (220, 270), (280, 240), (340, 280), (400, 250), (460, 290)]

WHITE = (255, 255, 255)


def replay_script(saved):
    return (Script().click("BitBtn21").click("BitBtn25").stroke(STROKE_A).click("BitBtn22")
            .stroke(STROKE_B).new().stroke(STROKE_C).save(saved).text())


def main(program, replay):
    folder = tempfile.mkdtemp(prefix="plumero-e2e-")
    # The dialog opens in the program's folder, empty: the name typed alone
    # (no extension) meets no completion that could take the Enter.
    saved = os.path.join(folder, "session.bmp")
    with XSession(program) as x:
        window = x.start(cwd=folder)
        left, top, _, _ = x.geometry(window)
        _, client_top = x.client_origin(window)

        def at(point):
            return left + point[0], client_top + point[1]

        def click(point):
            x.click(*at(point))

        click(tool_centre("BitBtn21"))  # blue
        click(tool_centre("BitBtn25"))  # width 5
        x.drag([at(p) for p in STROKE_A])
        click(tool_centre("BitBtn22"))  # random colour
        x.drag([at(p) for p in STROKE_B])
        x.keys("alt+a", "n", window=window)
        x.drag([at(p) for p in STROKE_C])

        x.keys("alt+a", "s", window=window)
        dialog = x.wait_for_window("Save As")
        x.focus(dialog)
        x.type("session")
        x.keys("Return")
        until(lambda: complete_bmp(saved), "the saved file")
        x.wait_gone("Save As")

        # Hjälp, then Om, with the mouse; the menu shows over the drawing area.
        titles = x.menu_titles(window)
        assert len(titles) == 2, f"menu titles at {titles}"
        hjalp = (sum(titles[1]) // 2, top + 9)
        item = (hjalp[0] + 10, client_top + 12)
        x.click(*hjalp)
        until(lambda: x.screenshot().getpixel(item) != WHITE, "the Hjälp menu to open")
        x.click(*item)
        about = x.wait_for_window("About")
        x.keys("Return", window=about)
        x.wait_gone("About")

        x.keys("alt+a", "a", window=window)
        assert x.app.wait(60) == 0, "the program did not end with Arkiv, Avsluta"

    # The same gestures through plumero-replay give the expected picture.
    expected_file = os.path.join(folder, "expected.bmp")
    result = subprocess.run([replay, "-"], input=replay_script(expected_file), text=True,
                            capture_output=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    assert result.returncode == 0, result.stderr

    with open(saved, "rb") as f:
        header = f.read(54)
    assert header[:2] == b"BM" and int.from_bytes(header[28:30], "little") in (24, 32)
    got = Image.open(saved).convert("RGB")
    want = Image.open(expected_file).convert("RGB")
    assert got.size == (536, 313), got.size
    area = (STRIP_WIDTH, 0, CLIENT_WIDTH, CLIENT_HEIGHT)
    got_area, want_area = got.crop(area), want.crop(area)
    if got_area.tobytes() != want_area.tobytes():
        got.save(os.path.join(folder, "got.png"))
        raise AssertionError(f"the drawing area differs from the replay; see {folder}")
    colours = set(got_area.getdata())
    assert WHITE in colours and len(colours) > 3, "strokes are missing"
    # Stroke A went before New: nothing of its blue is left.
    assert got.getpixel((140, 60)) == WHITE
    # The tool strip: each colour button's swatch in its colour.
    for tool in TOOLS:
        glyph = Image.open(RESOURCES / tool["glyph"]).convert("RGB")
        if tool.get("color", "random") != "random":
            colour = glyph.getpixel((glyph.width // 2, glyph.height // 2))
            assert got.getpixel(tool_centre(tool["button"])) == colour, tool["button"]
    shutil.rmtree(folder)
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
