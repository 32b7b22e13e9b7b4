# SPDX-License-Identifier: MIT
"""The real program on a private X server, driven with xdotool.

Used by the end-to-end tests: starts the program on the xcb platform, waits
for its window by polling, and leaves nothing running. Input goes through
the server (XTest), so the program sees what a user's mouse and keyboard
would give it, in order; nothing here waits a fixed time. The words are
desktop.py's, the same as on Wayland.
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

from .desktop import DesktopSession
from .mainwindow import CLIENT_HEIGHT
from .poll import until
from .processes import stop
from .screen import menu_titles
from .xserver import XServer


class XSession(DesktopSession):
    def __init__(self, program, depth=24, window_manager=None, size=(1024, 768), env=None):
        self.program = program
        self.server = XServer(depth=depth, size=size, window_manager=window_manager)
        self.env = dict(self.server.env, **(env or {}))
        self.app = None
        self.window = None

    def start(self, title="pLuMeRo", cwd=None):
        """Starts the program (in `cwd`, where its save dialog first opens)
        and waits for its window."""
        self.app = subprocess.Popen([self.program], env=self.env, cwd=cwd,
                                    stderr=subprocess.PIPE)
        self.window = self.wait_for_window(title)
        return self.window

    def app_alive(self):
        if self.app and self.app.poll() is not None:
            said = self.app.stderr.read().decode() if self.app.stderr else ""
            raise RuntimeError("the program ended: " + said)

    def find_window(self, title):
        windows = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False)
        return windows.split()[0] if windows else None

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

    # -- input -------------------------------------------------------------

    def move(self, x, y):
        self.xdotool("mousemove", str(x), str(y))

    def press(self, button=1):
        self.xdotool("mousedown", str(button))

    def release(self, button=1):
        self.xdotool("mouseup", str(button))

    def focus(self, window):
        self.xdotool("windowfocus", "--sync", window)

    def keys(self, *combos, window=None):
        if window:
            self.focus(window)
        self.xdotool("key", *combos)

    def type(self, text):
        self.xdotool("type", text)

    # -- output ------------------------------------------------------------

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
        self.click(*hjalp)
        until(lambda: self.screenshot().getpixel(item) != before, "the Hjälp menu")
        self.click(*item)
        return self.wait_for_window("About")

    def screenshot(self, region=None):
        with tempfile.NamedTemporaryFile(suffix=".png") as shot:
            subprocess.run(["import", "-window", "root", shot.name], env=self.env, check=True)
            image = Image.open(shot.name).convert("RGB")
        if region:
            x, y, w, h = region
            image = image.crop((x, y, x + w, y + h))
        return image

    def close(self):
        if self.app:
            stop(self.app)
        self.server.close()

    def report(self):
        """The windows shown when a test failed, with their names and types,
        the server's whole tree, and what the program was doing."""
        windows = self.xdotool("search", "--onlyvisible", "--name", ".", check=False).split()
        lines = []
        for window in windows:
            name = self.server.run_quiet(["xprop", "-id", window, "WM_NAME"]).strip()
            kind = self.server.run_quiet(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"])
            lines.append(f"  {window}: {name} {kind.strip()}")
        print("windows shown when the test failed:\n" + "\n".join(lines), file=sys.stderr)
        print(f"the tree of {self.server.display}:\n" +
              self.server.run_quiet(["xwininfo", "-root", "-tree"]), file=sys.stderr)
        running = [("the program", self.app)] + [("the window manager", p)
                                                 for p in self.server.processes[1:]]
        for what, process in running:
            if process and process.poll() is None:
                print(f"{what} waits in: {waits(process.pid)}", file=sys.stderr)


def waits(pid):
    """Where each thread of a process waits (kernel function, system call)."""
    threads = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/wchan") as f:
                wchan = f.read()
            with open(f"/proc/{pid}/task/{task}/syscall") as f:
                syscall = f.read().split()[0]
            threads.append(f"{task}: {wchan} (system call {syscall})")
        except OSError:
            pass
    return ", ".join(threads)
