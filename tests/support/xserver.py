# SPDX-License-Identifier: MIT
"""A private X server for tests and benchmarks: Xvfb on a display number it
picks itself (reported through -displayfd, so parallel runs never collide),
optionally with a window manager, torn down with everything it started."""
import os
import shutil
import subprocess

from poll import until
from processes import stop


class XServer:
    def __init__(self, depth=24, size=(1024, 768), window_manager=None, env=None):
        self.processes = []
        read_fd, write_fd = os.pipe()
        # -noreset: the server lives on when its last client leaves, which
        # a test's first client may well do before the next one comes.
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
             f"{size[0]}x{size[1]}x{depth}", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.pid = xvfb.pid  # the server's, for what it spends
        self.env = dict(env if env is not None else os.environ, DISPLAY=self.display,
                        QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)
        if window_manager:
            self.start_window_manager(window_manager)

    def start_window_manager(self, name):
        if not shutil.which(name):
            raise RuntimeError(f"the window manager {name} is not installed")
        self.processes.append(subprocess.Popen(
            [name], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        # A window manager announces itself on the root window once it
        # manages the screen (EWMH); windows mapped earlier it may miss.
        until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run_quiet(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), f"{name} to manage the screen")

    def run_quiet(self, command):
        result = subprocess.run(command, env=self.env, capture_output=True, text=True)
        return result.stdout if result.returncode == 0 else ""

    def close(self):
        for process in reversed(self.processes):
            stop(process)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
