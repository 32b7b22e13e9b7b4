# SPDX-License-Identifier: MIT
"""A whole session of plumero.exe under Wine on a private X server, as a
person would have it, driven with xdotool:

- the main window's outer frame, as Windows has it, at (193, 107);
- colour and width from the tool strip, strokes, random colour, Nytt, a
  stroke;
- Arkiv, Spara through the system's Save As dialog, a name outside ASCII
  typed without its extension: the file is saved under exactly that name
  with .bmp added, and holds what plumero-replay.exe draws for the same
  gestures;
- Spara again: the dialog offers the last name, and Enter saves there;
- Spara onto a read-only file: the error box says "Cannot create file" with
  the file's name (read off the box with Ctrl+C, as Windows copies a message
  box's text) and the file is unchanged;
- Hjälp, Om: the About box centred on the screen, frame included, closed
  with OK;
- Arkiv, Avsluta: the program ends.

    e2e_session_test.py WINE_PREFIX PLUMERO_EXE PLUMERO_REPLAY_EXE WINTOOL_EXE
"""
import io
import os
import shutil
import stat
import subprocess
import sys
import tempfile

from PIL import Image

from support.bmpfile import complete_bmp
from support.mainwindow import CLIENT_HEIGHT, CLIENT_WIDTH, STRIP_WIDTH, tool_centre
from support.poll import until
from support.replayscript import Script
from windows.wine import Wine, windows_path
from support.xsession import XSession

SCREEN = (1024, 768)
STROKE_A = [(80, 40), (140, 60), (200, 50), (260, 90), (320, 70)]
STROKE_B = [(90, 150), (130, 170), (170, 150), (210, 190), (250, 160), (290, 200), (330, 170)]
STROKE_C = [(100, 250), (160, 230), (220, 270), (280, 240), (340, 280), (400, 250), (460, 290)]
WHITE = (255, 255, 255)
NAME = "ritning \u00e5\u00e4\u00f6"
SAVE_DIALOG = "^Save( As)?$"  # the system's own title


class WineSession(XSession):
    """XSession's X server and xdotool, with the program run under Wine."""

    def __init__(self, prefix, program, wintool, **kwargs):
        super().__init__(program, **kwargs)
        # Keys of their own for å, ä and ö, as on a Swedish keyboard, on
        # keys a PC keyboard has that no path here needs (the ISO key beside
        # the left Shift, the brackets): Wine reads the keyboard's map as it
        # starts, and xdotool then types them without remapping a key.
        subprocess.run(["xmodmap", "-e", "keycode 94 = aring Aring", "-e",
                        "keycode 34 = adiaeresis Adiaeresis", "-e",
                        "keycode 35 = odiaeresis Odiaeresis"], env=self.env, check=True)
        self.wine = Wine(prefix, env=self.env)
        self.wintool = wintool
        self.wine.start_server()

    def start(self, name="pLuMeRo", timeout=120, cwd=None):
        self.app = self.wine.popen(self.program, cwd=cwd, stderr=open(os.devnull, "wb"))
        self.window = self.wait_for_window(name, timeout)
        return self.window

    def ask(self, *args):
        """wintool.exe's answer, or None when it has none."""
        result = self.wine.run(self.wintool, *args, capture_output=True, text=True, timeout=120)
        return result.stdout if result.returncode == 0 else None

    def frame(self, title):
        """The outer frame of the visible window titled `title`, as Windows has it."""
        answer = until(lambda: self.ask("rect", title), f"Windows to know the window {title!r}")
        left, top, right, bottom = (int(v) for v in answer.split())
        return left, top, right - left, bottom - top

    def windows_named(self, pattern):
        return self.xdotool("search", "--onlyvisible", "--name", pattern, check=False).split()

    def close(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        self.wine.close()
        super().close()


def save_through_the_dialog(x, typed):
    """Arkiv, Spara; a click into the name field (no window manager gives
    the dialog the keyboard otherwise), `typed` in place of what it offers
    (nothing typed: what it offers), Enter."""
    x.keys("alt+a", "s", window=x.window)
    dialog = x.wait_for_window(SAVE_DIALOG)
    left, top, width, height = x.geometry(dialog)
    # The name field stands along the dialog's foot, right of its label.
    x.xdotool("mousemove", str(left + width * 55 // 100), str(top + height - 43))
    x.xdotool("click", "1")
    if typed is not None:
        x.xdotool("key", "End", "shift+Home")  # what it offers, selected: typing replaces it
        x.xdotool("type", "--delay", "30", typed)
    x.xdotool("key", "Return")
    return dialog


def check_error_box(x, expected):
    """The error box: a second window titled pLuMeRo, whose text Ctrl+C
    copies, as it does from any Windows message box."""
    box = until(lambda: next((w for w in x.windows_named("^pLuMeRo$") if w != x.window), None),
                "the error box")
    x.xdotool("windowfocus", "--sync", box)

    def copied():
        x.xdotool("key", "ctrl+c")
        return x.ask("clipboard")
    text = until(copied, "the error box's text on the clipboard")
    assert expected in text, f"the error box says {text!r}"
    x.xdotool("key", "Return")
    until(lambda: box not in x.windows_named("^pLuMeRo$"), "the error box to close")


def main(prefix, program, replay, wintool):
    folder = tempfile.mkdtemp(prefix="plumero-wine-e2e-")
    saved = os.path.join(folder, NAME + ".bmp")
    read_only = os.path.join(folder, "skrivskyddad.bmp")
    with open(read_only, "wb") as f:
        f.write(b"kept as it was")
    os.chmod(read_only, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)

    with WineSession(prefix, program, wintool, size=SCREEN) as x:
        window = x.start(cwd=folder)
        frame = x.frame("pLuMeRo")
        assert frame[:2] == (193, 107), f"the main window's frame is at {frame[:2]}"

        left, top, width, height = x.geometry(window)
        client_top = top + height - CLIENT_HEIGHT

        def at(point):
            return left + point[0], client_top + point[1]

        def tool(name):
            x.drag([at(tool_centre(name))])

        def stroke(points):
            """Windows keeps only the latest of the mouse moves waiting in
            a program's queue, as it does for a fast hand: each move waits
            until its segment shows, so every point is one segment."""
            x.xdotool("mousemove", *map(str, at(points[0])))
            x.xdotool("mousedown", "1")
            for start, end in zip(points, points[1:]):
                x.xdotool("mousemove", *map(str, at(end)))
                middle = at(((start[0] + end[0]) // 2, (start[1] + end[1]) // 2))
                until(lambda: any(
                    x.screenshot().crop((middle[0] - 1, middle[1] - 1, middle[0] + 2,
                                         middle[1] + 2)).getcolors(9) != [(9, WHITE)]
                    for _ in [0]), f"the segment to {end}")
            x.xdotool("mouseup", "1")

        tool("BitBtn21"), tool("BitBtn25")  # blue, width 5
        stroke(STROKE_A)
        tool("BitBtn22")  # random colour
        stroke(STROKE_B)
        x.keys("alt+a", "n", window=window)
        until(lambda: x.screenshot().getpixel(at(STROKE_A[1])) == WHITE, "Nytt to wipe")
        stroke(STROKE_C)

        # A name outside ASCII, typed without its extension.
        dialog = save_through_the_dialog(x, windows_path(os.path.join(folder, NAME)))
        until(lambda: complete_bmp(saved), f"the saved file {saved!r}")
        until(lambda: dialog not in x.windows_named(SAVE_DIALOG), "the Save As dialog to close")
        with open(saved, "rb") as f:
            first = f.read()

        # The last name is offered again: Enter alone saves there.
        os.remove(saved)
        save_through_the_dialog(x, None)
        until(lambda: complete_bmp(saved), "the file saved again under the offered name")

        # A read-only file is refused and left as it was.
        save_through_the_dialog(x, windows_path(read_only))
        check_error_box(x, "Cannot create file " + windows_path(read_only))
        with open(read_only, "rb") as f:
            assert f.read() == b"kept as it was", "the read-only file changed"
        assert sorted(os.listdir(folder)) == sorted([NAME + ".bmp", "skrivskyddad.bmp"]), (
            f"the folder holds {os.listdir(folder)}")

        # About, centred on the screen, frame included, as Windows has it.
        about = x.open_about(x.window)
        a_left, a_top, a_width, a_height = x.frame("About")
        centre = (2 * a_left + a_width, 2 * a_top + a_height)  # doubled: no rounding
        assert abs(centre[0] - SCREEN[0]) <= 1 and abs(centre[1] - SCREEN[1]) <= 1, (
            f"the About box's frame {a_left, a_top, a_width, a_height} is not centred")
        b_left, b_top, _, _ = x.geometry(about)
        x.drag([(b_left + 111 + 37, b_top + 180 + 12)])  # OK
        x.wait_gone("About")

        x.keys("alt+a", "a", window=window)
        assert x.app.wait(120) == 0, "the program did not end with Arkiv, Avsluta"

        # The same gestures through plumero-replay.exe, on the same desktop.
        expected = os.path.join(folder, "expected.bmp")
        script = (Script().click("BitBtn21").click("BitBtn25").stroke(STROKE_A)
                  .click("BitBtn22").stroke(STROKE_B).new().stroke(STROKE_C)
                  .save(windows_path(expected)).text())
        result = x.wine.run(replay, "-", input=script.encode(), capture_output=True, timeout=300)
        assert (result.returncode, result.stderr) == (0, b""), result.stderr

    with open(expected, "rb") as f:
        want = f.read()
    assert first[:54] == want[:54], "the saved file's headers differ from the replay's"
    got_image = Image.open(io.BytesIO(first)).convert("RGB")
    want_image = Image.open(expected).convert("RGB")
    area = (STRIP_WIDTH, 0, CLIENT_WIDTH, CLIENT_HEIGHT)
    again = Image.open(saved).convert("RGB")
    assert again.crop(area).tobytes() == got_image.crop(area).tobytes(), (
        "saving again under the offered name gave another picture")
    if got_image.crop(area).tobytes() != want_image.crop(area).tobytes():
        got_image.save(os.path.join(folder, "got.png"))
        raise AssertionError(f"the drawing area differs from the replay; see {folder}")
    colours = set(got_image.crop(area).getdata())
    assert WHITE in colours and len(colours) > 3, "strokes are missing"
    assert got_image.getpixel((140, 60)) == WHITE, "stroke A outlived Nytt"
    os.chmod(read_only, stat.S_IRUSR | stat.S_IWUSR)
    shutil.rmtree(folder)
    print("ok")


if __name__ == "__main__":
    main(*sys.argv[1:5])
