# SPDX-License-Identifier: MIT
"""A private headless sway with the program in it, driven through wayvnc.

The Wayland counterpart of xsession.py. Each session gets a fresh
folder holding HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR (0700, owned by the
unprivileged user), starts sway on the headless backend with the pixman
renderer and one output, starts wayvnc on that output (its virtual pointer
and keyboard are how input gets in), and talks RFB to wayvnc over a UNIX
socket in the runtime folder, so sessions never fight over a TCP port.

sway refuses to run as root, so sway, wayvnc, grim and the program run as
uid/gid 65534 through setpriv; no user account is needed. Every process is
started in a process group of its own and is ended by that group at close,
on failure too; close() also checks that nothing carrying this session's
runtime folder is left.

Every wait is a poll against a deadline: the compositor's sockets, its IPC
answers (outputs, input devices, the window tree), the program's window.
"""
import io
import os
import shutil
import signal
import stat
import subprocess
import tempfile
from dataclasses import dataclass

from PIL import Image

from mainwindow import CLIENT_HEIGHT
from poll import until as wait_until
from rfb_client import SHIFTED, RfbClient
from sway_ipc import SwayIpc, walk

NOBODY = 65534
# --pdeathsig: should the harness itself be killed (a CI timeout, SIGKILL),
# whatever it started goes too instead of running on unowned. The signal
# comes when the thread that started the process ends, so a session is best
# made and used on one thread (the main one in every script here).
AS_NOBODY = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
             "--pdeathsig=TERM"]

# Left over from the caller's desktop, these would send the program or the
# tools elsewhere: to the caller's X server, compositor, bus or settings.
_FOREIGN_PREFIXES = ("XDG_", "WAYLAND_", "QT_", "SWAY", "WLR_", "DBUS_", "I3SOCK")
_FOREIGN_NAMES = {"DISPLAY", "XAUTHORITY", "HOME", "SESSION_MANAGER", "DESKTOP_SESSION"}

SWAY_CONFIG = """\
# Only what the session needs: no bar, no wallpaper process, no XWayland,
# so the program can only be a native Wayland client.
xwayland disable
output {output} resolution {width}x{height} position 0 0
focus_follows_mouse no
"""


@dataclass
class Window:
    """A toplevel as sway has placed it, in output coordinates."""

    con_id: int
    name: str
    app_id: str
    pid: int
    shell: str
    x: int  # top-left of the surface's content (what the program draws)
    y: int
    width: int
    height: int
    focused: bool
    node: dict

    @classmethod
    def from_node(cls, node):
        rect, inner = node["rect"], node["window_rect"]
        return cls(node["id"], node.get("name") or "", node.get("app_id") or "",
                   node.get("pid") or 0, node.get("shell") or "",
                   rect["x"] + inner["x"], rect["y"] + inner["y"],
                   inner["width"], inner["height"], bool(node.get("focused")), node)

    @property
    def geometry(self):
        return self.x, self.y, self.width, self.height


class WaylandSession:
    def __init__(self, program=None, width=1024, height=768, timeout=60):
        self.program = program
        self.width, self.height = width, height
        self.timeout = timeout  # the deadline of every wait, generous for a busy machine
        self.output_name = "HEADLESS-1"
        self.processes = {}  # name -> Popen; each the leader of its own group
        self.app = None
        self.vnc = None
        self.window = None
        self._closed = False

        self.root = tempfile.mkdtemp(prefix="plumero-wl-")
        try:
            os.chown(self.root, NOBODY, NOBODY)
            self.home = self._private_dir("home")
            self.config_home = self._private_dir("config")
            self.runtime = self._private_dir("runtime")
            self.logs = self._private_dir("logs")
            self.env = self._base_env()
            self._start_sway()
            # What an empty output shows, to tell a window drawn from none.
            self.background = self.screenshot((width - 1, height - 1, 1, 1)).getpixel((0, 0))
            self.start_wayvnc()
        except BaseException:
            self.close()
            raise

    # -- set-up ------------------------------------------------------------

    def _private_dir(self, name):
        path = os.path.join(self.root, name)
        os.mkdir(path, 0o700)
        os.chown(path, NOBODY, NOBODY)
        return path

    def _base_env(self):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(_FOREIGN_PREFIXES) and k not in _FOREIGN_NAMES}
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config_home,
                   XDG_RUNTIME_DIR=self.runtime, XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        env.setdefault("LANG", "C.UTF-8")
        return env

    def _spawn(self, name, argv, env, cwd=None):
        log = open(os.path.join(self.logs, name + ".log"), "wb")
        try:
            process = subprocess.Popen(AS_NOBODY + list(argv), env=env, cwd=cwd or self.home,
                                       stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        finally:
            log.close()
        self.processes[name] = process
        return process

    def log(self, name):
        """What a process (sway, wayvnc, app, ...) printed so far."""
        try:
            with open(os.path.join(self.logs, name + ".log"), "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def _check_alive(self, name):
        def check():
            process = self.processes.get(name)
            if process and process.poll() is not None:
                tail = self.log(name)[-3000:]
                raise RuntimeError(f"{name} ended with status {process.returncode}:\n{tail}")
        return check

    def _runtime_socket(self, predicate):
        for entry in os.listdir(self.runtime):
            path = os.path.join(self.runtime, entry)
            try:
                if stat.S_ISSOCK(os.stat(path).st_mode) and predicate(entry):
                    return path
            except FileNotFoundError:
                pass
        return None

    def _start_sway(self):
        config = os.path.join(self.root, "sway.config")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG.format(output=self.output_name, width=self.width,
                                       height=self.height))
        os.chmod(config, 0o644)
        env = dict(self.env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_RENDERER="pixman")
        self._spawn("sway", ["sway", "-c", config], env)
        alive = self._check_alive("sway")
        wayland = wait_until(lambda: self._runtime_socket(lambda e: e.startswith("wayland-")),
                             "sway's Wayland socket", self.timeout, alive=alive)
        ipc_path = wait_until(lambda: self._runtime_socket(lambda e: e.startswith("sway-ipc.")),
                              "sway's IPC socket", self.timeout, alive=alive)
        self.env["WAYLAND_DISPLAY"] = os.path.basename(wayland)
        self.env["SWAYSOCK"] = ipc_path
        self.ipc = SwayIpc(ipc_path)

        def output_ready():
            try:
                outputs = self.ipc.outputs()
            except OSError:
                return None
            for output in outputs:
                mode = output.get("current_mode") or {}
                if (output.get("name") == self.output_name and output.get("active")
                        and (mode.get("width"), mode.get("height")) == (self.width, self.height)):
                    return output
            return None

        wait_until(output_ready, f"output {self.output_name} at {self.width}x{self.height}",
                   self.timeout, alive=alive)

    def start_wayvnc(self):
        self.vnc_socket = os.path.join(self.runtime, "vnc.sock")
        self._spawn("wayvnc", ["wayvnc", "--output", self.output_name, "--unix-socket",
                               self.vnc_socket], self.env)
        alive = self._check_alive("wayvnc")
        # The virtual devices join the seat when wayvnc starts, before any
        # client: a program started after this sees a seat with a pointer and
        # a keyboard from its first roundtrip.
        wait_until(lambda: self.input_devices() >= {"pointer", "keyboard"},
                   "wayvnc's virtual pointer and keyboard on the seat", self.timeout, alive=alive)
        wait_until(lambda: self._runtime_socket(lambda e: e == "vnc.sock"),
                   "wayvnc's socket", self.timeout, alive=alive)

        def connect():
            try:
                return RfbClient(self.vnc_socket, timeout=self.timeout)
            except OSError:
                return None

        self.vnc = wait_until(connect, "an RFB connection to wayvnc", self.timeout, alive=alive)
        if (self.vnc.width, self.vnc.height) != (self.width, self.height):
            raise RuntimeError(f"wayvnc shows {self.vnc.width}x{self.vnc.height}")

    def input_devices(self):
        """The kinds of virtual device on the seat ({'pointer', 'keyboard'})."""
        try:
            seats = self.ipc.seats()
        except OSError:
            return set()
        return {d.get("type") for seat in seats for d in seat.get("devices", [])
                if d.get("identifier", "").startswith("0:0:virtual_")}

    # -- the program -------------------------------------------------------

    def app_env(self, extra=None):
        env = dict(self.env, QT_QPA_PLATFORM="wayland")
        env.pop("SWAYSOCK", None)
        env.update(extra or {})
        assert "DISPLAY" not in env, "the program must not see an X display"
        return env

    def start(self, program=None, args=(), title="pLuMeRo", app_id="io.github.plumero.Plumero",
              env=None, settle=True, cwd=None):
        """Starts the program and waits for its window; returns the Window.

        settle: also wait until the window is ready for input (see
        wait_ready)."""
        extra = dict(env or {})
        self.app = self._spawn("app", [program or self.program, *args], self.app_env(extra), cwd)
        self.window = self.wait_for_window(title=title, app_id=app_id, pid=self.app.pid)
        if settle:
            self.window = self.wait_ready(self.window)
        return self.window

    def windows(self):
        try:
            tree = self.ipc.tree()
        except OSError:
            return []
        return [Window.from_node(n) for n in walk(tree)
                if n.get("type") in ("con", "floating_con") and n.get("pid")]

    def find_window(self, title=None, app_id=None, pid=None):
        for w in self.windows():
            if ((title is None or w.name == title) and (app_id is None or w.app_id == app_id)
                    and (pid is None or w.pid == pid) and w.node.get("visible")
                    and w.width > 0 and w.height > 0):
                return w
        return None

    def wait_for_window(self, title=None, app_id=None, pid=None, timeout=None):
        alive = self._check_alive("app") if self.app else None
        return wait_until(lambda: self.find_window(title, app_id, pid),
                          f"a window titled {title!r} (app id {app_id!r})",
                          timeout or self.timeout, alive=alive)

    def wait_gone(self, title=None, app_id=None, timeout=None):
        wait_until(lambda: self.find_window(title, app_id) is None,
                   f"the window {title!r} to close", timeout or self.timeout)

    def wait_ready(self, window, timeout=None):
        """Waits until input given at the window's place reaches it there.

        The tree sway reports over IPC is its pending layout. A new window
        is listed (and focused) as soon as it maps, but sway only places it
        when the program has answered the first configure, or 200 ms later:
        until then it is not drawn, and the pointer is matched against its
        surface as if that sat at the output's origin, so a click meant for
        a button lands elsewhere in the window. Placed is what a user could
        see: the window drawn where the tree says it is.

        A floating window is centred; an odd size gives it a position on a
        half pixel, which sway draws rounded down but hit-tests exactly, so
        the program gets every position half a pixel above the one sent
        (Qt widgets round it back to the same pixel, but only just). Moving
        the window to the whole pixel it is drawn at makes the positions
        exact and changes nothing on screen.
        """
        timeout = timeout or self.timeout
        window = self.wait_drawn(window, timeout)
        if window.node.get("type") == "floating_con":
            deco, rect = window.node["deco_rect"], window.node["rect"]
            top = rect["y"] - deco["height"] if deco["height"] else rect["y"]
            self.ipc.command(f"[con_id={window.con_id}] move absolute position "
                             f"{rect['x']} {top}")
            window = self.wait_drawn(window, timeout)
        return window

    def wait_drawn(self, window, timeout=None):
        """Polls until the window's content is drawn where the tree puts it.

        The tree is read before and after the screenshot and must not have
        changed in between, so a picture of an earlier placement is never
        taken for the one the tree now announces."""
        def drawn():
            before = self.find_window(window.name, window.app_id, window.pid)
            if not before:
                return None
            x, y, w, h = before.geometry
            shot = self.screenshot((x, y, w, h))
            after = self.find_window(window.name, window.app_id, window.pid)
            if not after or after.geometry != before.geometry:
                return None
            inset = [(1, 1), (w - 2, 1), (1, h - 2), (w - 2, h - 2)]
            if all(shot.getpixel(p) != self.background for p in inset):
                return after
            return None
        return wait_until(drawn, f"{window.name!r} drawn in place", timeout or self.timeout,
                          interval=0.01, alive=self._check_alive("app"))

    def client_origin(self, window=None, client_height=CLIENT_HEIGHT):
        """Output coordinates of the client area's top-left: the client area
        is the bottom client_height rows of the window, under the menu bar."""
        w = window or self.window
        return w.x, w.y + w.height - client_height

    # -- input -------------------------------------------------------------

    def move(self, x, y):
        self.vnc.move(x, y)

    def press(self, button=1):
        self.vnc.press(button)

    def release(self, button=1):
        self.vnc.release(button)

    def click(self, x, y, button=1):
        self.vnc.move(x, y)
        self.vnc.press(button)
        self.vnc.release(button)

    def drag(self, points, button=1):
        """Presses at the first point, moves through the rest, releases."""
        self.vnc.move(*points[0])
        self.vnc.press(button)
        for point in points[1:]:
            self.vnc.move(*point)
        self.vnc.release(button)

    def key(self, *combos):
        """Key presses, each a key name or a combination: 'alt+a', 'Return'."""
        for combo in combos:
            names = combo.split("+") if len(combo) > 1 else [combo]
            for name in names:
                self.vnc.key_down(name)
            for name in reversed(names):
                self.vnc.key_up(name)

    def type(self, text):
        for char in text:
            if char in SHIFTED:
                self.vnc.key_down("shift")
            self.vnc.key_down(char)
            self.vnc.key_up(char)
            if char in SHIFTED:
                self.vnc.key_up("shift")

    # -- output ------------------------------------------------------------

    def screenshot(self, region=None):
        """The output as a PIL image (region: x, y, w, h)."""
        # PPM: no compression to spend time on, the file is thrown away.
        argv = ["grim", "-t", "ppm", "-o", self.output_name]
        if region:
            x, y, w, h = region
            argv = ["grim", "-t", "ppm", "-g", f"{x},{y} {w}x{h}"]
        result = subprocess.run(AS_NOBODY + argv + ["-"], env=self.env, cwd=self.home,
                                capture_output=True, timeout=self.timeout)
        if result.returncode != 0:
            raise RuntimeError("grim: " + result.stderr.decode(errors="replace"))
        return Image.open(io.BytesIO(result.stdout)).convert("RGB")

    # -- teardown ----------------------------------------------------------

    def _stragglers(self):
        """Processes of this session not in a group we started: anything
        whose environment names this session's runtime folder."""
        marker = f"XDG_RUNTIME_DIR={self.runtime}".encode() + b"\0"
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if os.stat(f"/proc/{entry}").st_uid != NOBODY:
                    continue
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if marker in f.read() + b"\0":
                        found.append(int(entry))
            except OSError:
                pass
        return found

    def _end_group(self, process, grace=10):
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            pass
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()

    def close(self):
        if self._closed:
            return
        self._closed = True
        if self.vnc:
            self.vnc.close()
        # The program first, the compositor last, so nobody loses its
        # display while it is still running.
        for name in ["app", *[n for n in self.processes if n not in ("app", "wayvnc", "sway")],
                     "wayvnc", "sway"]:
            process = self.processes.get(name)
            if process:
                self._end_group(process)
        for pid in self._stragglers():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.root, ignore_errors=True)

    def leftover_processes(self):
        """After close(): pids of this session still alive (should be none)."""
        alive = []
        for process in self.processes.values():
            try:
                os.killpg(process.pid, 0)
                alive.append(process.pid)
            except ProcessLookupError:
                pass
        return alive + self._stragglers()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
