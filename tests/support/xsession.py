"""The real program on a private X server, driven with xdotool.

Used by the end-to-end tests: starts the program on the xcb platform, waits
for its window by polling, and leaves nothing running. Input goes through
the server (XTest), so the program sees what a user's mouse and keyboard
would give it, in order; nothing here waits a fixed time.
"""
import subprocess
import tempfile

from PIL import Image

from poll import until
from xserver import XServer


class XSession:
    def __init__(self, program, depth=24, window_manager=None):
        self.program = program
        self.server = XServer(depth=depth, window_manager=window_manager)
        self.env = self.server.env
        self.app = None

    def start(self, name="pLuMeRo", timeout=60):
        self.app = subprocess.Popen([self.program], env=self.env, stderr=subprocess.PIPE)
        self.window = self.wait_for_window(name, timeout)
        return self.window

    def wait_for_window(self, name, timeout=60):
        def found():
            if self.app and self.app.poll() is not None:
                raise RuntimeError("the program ended: " + self.app.stderr.read().decode())
            windows = self.xdotool("search", "--onlyvisible", "--name", f"^{name}$", check=False)
            return windows.split()[0] if windows else None
        return until(found, f"a window named {name!r}", timeout)

    def wait_until_gone(self, name, timeout=60):
        until(lambda: not self.xdotool("search", "--onlyvisible", "--name", f"^{name}$",
                                       check=False), f"the window {name!r} to close", timeout)

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(args)}: {result.stderr}")
        return result.stdout.strip()

    def geometry(self, window):
        """The window's inner top-left on the screen and its size."""
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=") for line in out.splitlines())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def drag(self, points, button=1):
        """Presses at the first point, moves through the rest, releases."""
        x, y = points[0]
        self.xdotool("mousemove", str(x), str(y))
        self.xdotool("mousedown", str(button))
        for x, y in points[1:]:
            self.xdotool("mousemove", str(x), str(y))
        self.xdotool("mouseup", str(button))

    def keys(self, window, *names):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", *names)

    def screenshot(self):
        with tempfile.NamedTemporaryFile(suffix=".png") as shot:
            subprocess.run(["import", "-window", "root", shot.name], env=self.env, check=True)
            return Image.open(shot.name).convert("RGB")

    def close(self):
        if self.app and self.app.poll() is None:
            self.app.terminate()
            try:
                self.app.wait(10)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        self.server.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
