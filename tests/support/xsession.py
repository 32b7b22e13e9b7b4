# SPDX-License-Identifier: MIT
"""The real program on a private X server, driven with xdotool.

Used by the end-to-end tests: starts the program on the xcb platform, waits
for its window by polling, and leaves nothing running. Input goes through
the server (XTest), so the program sees what a user's mouse and keyboard
would give it, in order; nothing here waits a fixed time.
"""
import subprocess
import sys
import tempfile

from PIL import Image

from mainwindow import CLIENT_HEIGHT
from poll import until
from screen import menu_titles
from xserver import XServer


class XSession:
    def __init__(self, program, depth=24, window_manager=None, size=(1024, 768), env=None):
        self.program = program
        self.server = XServer(depth=depth, size=size, window_manager=window_manager)
        self.env = dict(self.server.env, **(env or {}))
        self.app = None

    def start(self, name="pLuMeRo", timeout=60, cwd=None):
        """Starts the program (in `cwd`, where its save dialog first opens)
        and waits for its window."""
        self.app = subprocess.Popen([self.program], env=self.env, cwd=cwd,
                                    stderr=subprocess.PIPE)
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
        """The window's inner top-left on the screen and its size, from the
        server itself (xdotool's sum goes wrong under a reparenting window
        manager)."""
        info = self.window_info(window)
        return (info["Absolute upper-left X"], info["Absolute upper-left Y"],
                info["Width"], info["Height"])

    def frame_geometry(self, window):
        """The outer frame's top-left and size: the window grown by the
        frame extents its window manager states (none without one)."""
        x, y, width, height = self.geometry(window)
        extents = self.server.run_quiet(["xprop", "-id", window, "_NET_FRAME_EXTENTS"])
        left = right = top = bottom = 0
        if "=" in extents:
            left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
        return x - left, y - top, width + left + right, height + top + bottom

    def window_info(self, window):
        out = self.server.run_quiet(["xwininfo", "-id", window])
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            if value.strip().lstrip("-").isdigit():
                values[key] = int(value)
        return values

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

    def open_menu(self):
        """The program's menu popup now shown, if any: a window of its class
        that says it is a drop-down or popup menu."""
        windows = self.xdotool("search", "--onlyvisible", "--class", "plumero", check=False)
        for window in windows.split():
            kind = self.server.run_quiet(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"])
            if "_MENU" in kind:
                return window
        return None

    def menu_titles(self, window):
        left, top, width, _ = self.geometry(window)
        return menu_titles(self.screenshot(), left, top, width)

    def open_about(self, window):
        """Hjälp, Om picked with the mouse on the menu bar, as a user picks
        them; returns the About box's window."""
        _, top, _, height = self.geometry(window)
        titles = until(lambda: (lambda t: t if len(t) == 2 else None)(self.menu_titles(window)),
                       "the menu bar's two titles drawn")
        hjalp = (sum(titles[1]) // 2, top + 9)
        item = (hjalp[0] + 10, top + height - CLIENT_HEIGHT + 12)
        before = self.screenshot().getpixel(item)
        self.xdotool("mousemove", str(hjalp[0]), str(hjalp[1]))
        self.xdotool("click", "1")
        until(lambda: self.screenshot().getpixel(item) != before, "the Hjälp menu")
        self.xdotool("mousemove", str(item[0]), str(item[1]))
        self.xdotool("click", "1")
        return self.wait_for_window("About")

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

    def __exit__(self, kind, value, trace):
        if kind is not None:
            self.report()
        self.close()

    def report(self):
        """What was on the screen when a test failed: the windows shown, with
        their names and types, for the log."""
        try:
            windows = self.xdotool("search", "--onlyvisible", "--name", ".", check=False).split()
            lines = []
            for window in windows:
                name = self.server.run_quiet(["xprop", "-id", window, "WM_NAME"]).strip()
                kind = self.server.run_quiet(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"])
                lines.append(f"  {window}: {name} {kind.strip()}")
            print("windows shown when the test failed:\n" + "\n".join(lines), file=sys.stderr)
        except Exception as e:  # a report must not hide the failure itself
            print(f"(no report of the screen: {e})", file=sys.stderr)
