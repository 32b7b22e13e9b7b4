# SPDX-License-Identifier: MIT
"""The program natively on Wayland (headless sway), driven as a person would
through wayvnc's virtual pointer and keyboard.

Red from the tool strip; a stroke that leaves the window and comes back
with the button held; Arkiv, Spara by the keyboard (Alt+A, S), a name typed
into the save dialog and Enter; Hjälp, Om with the mouse, closed with Enter;
Arkiv, Avsluta (Alt+A, A). The saved drawing area must hold exactly what
plumero-replay draws offscreen for the same gestures.

    wayland_session_test.py PLUMERO PLUMERO_REPLAY
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops

from support.bmpfile import complete_bmp
from support.mainwindow import CLIENT_HEIGHT, CLIENT_WIDTH, STRIP_WIDTH
from support.poll import until
from support.replayscript import Script
from support.screen import menu_titles
from support.wayland_session import WaylandSession

WHITE, RED = (255, 255, 255), (255, 0, 0)
# Client coordinates, one motion event each: out on the right, over the top,
# round the left (beside the tool strip) and back in, the button held.
STROKE = [(100, 100), (200, 130), (320, 90), (470, 160), (650, 180), (700, -60),
          (300, -90), (-80, 120), (-40, 260), (150, 250), (300, 290), (420, 220)]


def changes(session, region):
    """Returns a wait for the screen in region to differ from now."""
    before = session.screenshot(region)
    return lambda what: until(
        lambda: ImageChops.difference(session.screenshot(region), before).getbbox(), what)


def main(program, replay):
    with WaylandSession(os.path.abspath(program)) as session:
        # The save dialog opens in the program's folder, empty: the name
        # typed alone meets no completion that could take the Enter.
        folder = session.folder("home/pictures")
        window = session.start(cwd=folder)
        # Natively: Qt's Wayland platform, no X display, an xdg-shell window.
        with open(f"/proc/{session.app.pid}/maps") as f:
            maps = f.read()
        assert window.shell == "xdg_shell", f"the window is {window.shell}'s"
        assert "libqxcb" not in maps and "wayland" in maps.lower(), "not on Qt's Wayland platform"

        left, top = session.client_origin(window)
        session.click(left + 24, top + 3 * 24 + 12)  # the red swatch
        session.drag([(left + x, top + y) for x, y in STROKE])
        (x0, y0), (x1, y1) = STROKE[-2:]
        mid = (left + (x0 + x1) // 2, top + (y0 + y1) // 2)
        until(lambda: session.screenshot((mid[0] - 3, mid[1] - 3, 7, 7)).getcolors(49) != [
            (49, WHITE)], "the stroke's last segment on the screen")

        typed = os.path.join(folder, "session")  # the extension comes from the dialog
        menu_opened = changes(session, (left, top, 200, 120))
        session.keys("alt+a")
        menu_opened("the Arkiv menu")
        session.keys("s")
        session.wait_ready(session.wait_for_window(title="Save As"))
        session.type("session")
        session.keys("Return")
        until(lambda: complete_bmp(typed + ".bmp"), "the saved file")
        session.wait_gone(title="Save As")

        titles = menu_titles(session.screenshot(), window.x, window.y, window.width)
        assert len(titles) == 2, f"menu titles at {titles}"
        hjalp = (sum(titles[1]) // 2, window.y + 9)
        menu_opened = changes(session, (window.x, window.y, 300, 120))
        session.click(*hjalp)
        menu_opened("the Hjälp menu")
        session.click(hjalp[0] + 10, top + 12)
        session.wait_ready(session.wait_for_window(title="About"))
        session.keys("Return")
        session.wait_gone(title="About")

        # The menu takes the "a" only once it is open, which a busy machine
        # may take a while to do.
        menu_opened = changes(session, (left, top, 200, 120))
        session.keys("alt+a")
        menu_opened("the Arkiv menu")
        session.keys("a")
        until(lambda: session.app.poll() is not None, "the program to end")
        assert session.app.returncode == 0, session.log("app")
        with open(typed + ".bmp", "rb") as f:
            saved = f.read()
    assert not session.leftover_processes(), "the session left processes behind"

    with tempfile.TemporaryDirectory() as scratch:
        expected = os.path.join(scratch, "expected.bmp")
        got = os.path.join(scratch, "saved.bmp")
        with open(got, "wb") as f:
            f.write(saved)
        script = Script().click("BitBtn17").stroke(STROKE).save(expected).text()
        result = subprocess.run([replay, "-"], input=script, text=True, capture_output=True,
                                env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        assert result.returncode == 0, result.stderr
        area = (STRIP_WIDTH, 0, CLIENT_WIDTH, CLIENT_HEIGHT)
        shown = Image.open(got).convert("RGB").crop(area)
        drawn = Image.open(expected).convert("RGB").crop(area)
        box = ImageChops.difference(shown, drawn).getbbox()
        assert box is None, f"the saved drawing area differs from the replay within {box}"
        assert set(shown.getdata()) == {WHITE, RED}, "the stroke is missing or not red"
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:])
