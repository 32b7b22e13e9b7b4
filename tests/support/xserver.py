# SPDX-License-Identifier: MIT
"""A private X server for tests and benchmarks: Xvfb on a display number no
other server has, optionally with a window manager, torn down with
everything it started."""
import os
import shutil
import socket
import struct
import subprocess

from .poll import until
from .processes import stop


def _listener(number):
    """The pid of whatever listens on display `number`'s abstract socket, or
    None. Clients try that socket first. It belongs to the network
    namespace, not to the file system: a server in a chroot or container
    with a /tmp of its own but this machine's network holds it, unseen by
    the lock files in our /tmp."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
        try:
            probe.connect(f"\0/tmp/.X11-unix/X{number}")
        except OSError:
            return None
        pid, _, _ = struct.unpack("3i", probe.getsockopt(
            socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i")))
        return pid


class XServer:
    def __init__(self, depth=24, size=(1024, 768), window_manager=None, env=None):
        self.processes = []
        xvfb = number = None
        # The first number free both in /tmp and among the abstract sockets,
        # and once the server runs, its abstract socket must be its own (a
        # server elsewhere may have taken the number meanwhile).
        for candidate in range(1000):
            if os.path.exists(f"/tmp/.X{candidate}-lock") or _listener(candidate):
                continue
            read_fd, write_fd = os.pipe()
            # -noreset: the server lives on when its last client leaves,
            # which a test's first client may well do before the next comes.
            xvfb = subprocess.Popen(
                ["Xvfb", f":{candidate}", "-displayfd", str(write_fd), "-screen", "0",
                 f"{size[0]}x{size[1]}x{depth}", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_fd)
            with os.fdopen(read_fd) as pipe:  # written once the server listens
                ready = pipe.readline().strip() == str(candidate)
            if ready and _listener(candidate) == xvfb.pid:
                number = candidate
                break
            stop(xvfb)  # another server took the number first
        if number is None:
            raise RuntimeError("Xvfb did not start on any free display")
        self.processes.append(xvfb)
        self.display = f":{number}"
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
        # Announced is not yet ready: openbox, on a busy machine, has left a
        # window that asked to be shown just after that unmanaged and unseen
        # for good. Ready is when it shows a window: a probe, made anew every
        # few seconds until one shows.
        until(self._shows_a_window, f"{name} to show a window")

    def _shows_a_window(self):
        title = f"window manager probe {os.getpid()}"
        probe = subprocess.Popen(["xev", "-name", title], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            return until(lambda: self.run_quiet(
                ["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"]).strip(),
                "the probe shown", timeout=5)
        except AssertionError:
            return False
        finally:
            stop(probe)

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
