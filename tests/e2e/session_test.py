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
import time

from PIL import Image

from xsession import XSession

# Client coordinates of the three strokes; every point is one motion event.
STROKE_A = [(80, 40), (140, 60), (200, 50), (260, 90), (320, 70)]
STROKE_B = [(90, 150), (130, 170), (170, 150), (210, 190), (250, 160), (290, 200), (330, 170)]
STROKE_C = [(100, 250), (160, 230), (220, 270), (280, 240), (340, 280), (400, 250), (460, 290)]

SLOT = {"BitBtn21": 7, "BitBtn22": 8, "BitBtn25": 10}  # blue, random colour, width 5
SWATCHES = {0: (255, 255, 255), 1: (128, 128, 128), 2: (0, 0, 0), 3: (255, 0, 0),
            4: (255, 255, 0), 5: (0, 128, 0), 6: (128, 0, 128), 7: (0, 0, 255)}


def replay_script(saved):
    lines = ["click BitBtn21", "click BitBtn25"]
    for stroke in (STROKE_A, "click BitBtn22", STROKE_B, "new", STROKE_C):
        if isinstance(stroke, str):
            lines.append(stroke)
            continue
        lines.append("down %d %d" % stroke[0])
        lines += ["move %d %d" % p for p in stroke[1:]]
        lines.append("up %d %d" % stroke[-1])
    lines.append("save " + saved)
    return "\n".join(lines) + "\n"


def wait_for(condition, what, timeout=10):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def menu_titles(shot, left, top, width):
    """Horizontal spans of dark text in the menu bar, left to right; letters
    closer than 8 pixels belong to one title."""
    dark = [x for x in range(width)
            if any(sum(shot.getpixel((left + x, top + y))) < 300 for y in range(3, 15))]
    spans = []
    for x in dark:
        if spans and x - spans[-1][1] < 8:
            spans[-1][1] = x
        else:
            spans.append([x, x])
    return spans


def main(program, replay):
    folder = tempfile.mkdtemp(prefix="plumero-e2e-")
    typed = os.path.join(folder, "session")  # no extension typed
    with XSession(program) as x:
        window = x.start()
        left, top, width, height = x.geometry(window)
        client_top = top + height - 313

        def at(point):
            return left + point[0], client_top + point[1]

        def click(point):
            x.drag([at(point)])

        def keys(*names):
            x.xdotool("windowfocus", "--sync", window)
            x.xdotool("key", "--delay", "30", *names)

        click((24, 24 * SLOT["BitBtn21"] + 12))
        click((24, 24 * SLOT["BitBtn25"] + 12))
        x.drag([at(p) for p in STROKE_A])
        click((24, 24 * SLOT["BitBtn22"] + 12))
        x.drag([at(p) for p in STROKE_B])
        keys("alt+a", "n")
        x.drag([at(p) for p in STROKE_C])

        keys("alt+a", "s")
        dialog = x.wait_for_window("Save As")
        x.xdotool("windowfocus", "--sync", dialog)
        x.xdotool("type", "--delay", "20", typed)
        time.sleep(0.3)
        x.xdotool("key", "Return")
        saved = typed + ".bmp"
        wait_for(lambda: os.path.exists(saved), "the saved file")

        # Hjälp, then Om, with the mouse.
        shot = x.screenshot()
        titles = menu_titles(shot, left, top, width)
        assert len(titles) == 2, f"menu titles at {titles}"
        hjalp = (left + sum(titles[1]) // 2, top + 9)
        x.xdotool("mousemove", str(hjalp[0]), str(hjalp[1]))
        x.pause()
        x.xdotool("click", "1")
        time.sleep(0.3)
        x.xdotool("mousemove", str(hjalp[0] + 10), str(client_top + 12))
        x.pause()
        x.xdotool("click", "1")
        about = x.wait_for_window("About")
        x.xdotool("windowfocus", "--sync", about)
        x.xdotool("key", "Return")
        wait_for(lambda: not x.xdotool("search", "--onlyvisible", "--name", "^About$", check=False),
                 "the About box to close")

        keys("alt+a", "a")
        assert x.app.wait(10) == 0, "the program did not end with Arkiv, Avsluta"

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
    area = (49, 0, 536, 313)
    got_area, want_area = got.crop(area), want.crop(area)
    if got_area.tobytes() != want_area.tobytes():
        got.save(os.path.join(folder, "got.png"))
        raise AssertionError(f"the drawing area differs from the replay; see {folder}")
    colours = set(got_area.getdata())
    assert (255, 255, 255) in colours and len(colours) > 3, "strokes are missing"
    # Stroke A went before New: nothing of its blue is left.
    assert got.getpixel((140, 60)) == (255, 255, 255)
    # The tool strip: each swatch in its colour.
    for slot, colour in SWATCHES.items():
        assert got.getpixel((24, 24 * slot + 12)) == colour, f"swatch {slot}"
    shutil.rmtree(folder)
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
