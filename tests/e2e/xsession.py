"""A private X server with the program in it, driven with xdotool.

Used by the end-to-end tests: each starts its own Xvfb on a free display
(Xvfb picks it and reports it through -displayfd), starts the program on the
xcb platform, waits for its window by polling, and leaves nothing running.
"""
import os
import subprocess
import tempfile
import time

from PIL import Image


class XSession:
    def __init__(self, program, width=1024, height=768):
        self.program = program
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number, QT_QPA_PLATFORM="xcb")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.pop("QT_SCALE_FACTOR", None)
        self.app = None

    def start(self, name="pLuMeRo", timeout=20):
        self.app = subprocess.Popen([self.program], env=self.env, stderr=subprocess.PIPE)
        self.window = self.wait_for_window(name, timeout)
        return self.window

    def wait_for_window(self, name, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.xdotool("search", "--onlyvisible", "--name", f"^{name}$", check=False)
            if found:
                return found.split()[0]
            if self.app and self.app.poll() is not None:
                raise RuntimeError("the program ended: " + self.app.stderr.read().decode())
            time.sleep(0.05)
        raise RuntimeError(f"no window named {name!r} appeared")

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

    def pause(self):
        time.sleep(0.015)

    def drag(self, points, button=1):
        """Presses at the first point, moves through the rest, releases."""
        x, y = points[0]
        self.xdotool("mousemove", str(x), str(y))
        self.pause()
        self.xdotool("mousedown", str(button))
        for x, y in points[1:]:
            self.pause()
            self.xdotool("mousemove", str(x), str(y))
        self.pause()
        self.xdotool("mouseup", str(button))
        self.pause()

    def screenshot(self):
        with tempfile.NamedTemporaryFile(suffix=".png") as shot:
            subprocess.run(["import", "-window", "root", shot.name], env=self.env, check=True)
            return Image.open(shot.name).convert("RGB")

    def close(self):
        for process in (self.app, self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
