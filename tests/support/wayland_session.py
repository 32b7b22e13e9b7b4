# SPDX-License-Identifier: MIT
"""A private headless sway with the program in it, driven through wayvnc.

The Wayland counterpart of xsession.py, in the same words (desktop.py).
Each session gets a fresh folder holding HOME, XDG_CONFIG_HOME and
XDG_RUNTIME_DIR (0700, the session user's) and a session bus of its own,
starts sway on the headless backend with the pixman renderer and one
output, starts wayvnc on that output (its virtual pointer and keyboard are
how input gets in), and talks RFB to wayvnc over a UNIX socket in the
runtime folder, so sessions never fight over a TCP port.

The session runs as whoever runs the test; but sway refuses to run as root,
so for root sway, wayvnc, grim and the program run as nobody (nobody.py) through
setpriv (no user account is needed), the program from a copy of its own,
since nobody may not enter the checkout (under /root, mode 0700). Every
process is started in a process group of its own and is ended by that group
at close, on failure too; close() also ends anything else carrying this
session's runtime folder.

Every wait is a poll against a deadline: the compositor's sockets, its IPC
answers (outputs, input devices, the window tree), the program's window.
"""
import io
import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass

from PIL import Image

from . import sway
from .desktop import DesktopSession
from .nobody import NOBODY, as_nobody, runnable_copy
from .poll import until as wait_until
from .processes import carrying, desktop_free, end_stragglers, running_in_group, stop
from .rfb_client import SHIFTED, RfbClient
from .session_bus import SessionBus
from .sway_ipc import SwayIpc, walk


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


class WaylandSession(DesktopSession):
    def __init__(self, program=None, width=1024, height=768, timeout=60):
        self.width, self.height = width, height
        self.timeout = timeout
        self.output_name = sway.OUTPUT
        self.processes = {}  # name -> Popen; each the leader of its own group
        self.app = None
        self.vnc = None
        self.bus = None
        self.window = None
        self._closed = False
        self.uid = NOBODY if os.geteuid() == 0 else os.geteuid()
        # --pdeathsig: should the harness itself be killed (a CI timeout,
        # SIGKILL), whatever it started goes too instead of running on
        # unowned. The signal comes when the thread that started the process
        # ends, so a session is best made and used on one thread (the main
        # one in every script here).
        self.runner = (as_nobody("--pdeathsig=TERM") if self.uid != os.geteuid()
                       else ["setpriv", "--pdeathsig=TERM"])

        self.root = tempfile.mkdtemp(prefix="plumero-wl-")
        try:
            os.chown(self.root, self.uid, self.uid)
            self.program = program and self._runnable(program)
            self.home = self.folder("home")
            self.config_home = self.folder("config")
            self.runtime = self.folder("runtime")
            self.logs = self.folder("logs")
            self.env = self._base_env()
            self.bus = SessionBus(self.env, prefix=self.runner)
            self.env = self.bus.environment(self.env)
            self._start_sway()
            # What an empty output shows, to tell a window drawn from none.
            self.background = self.screenshot((width - 1, height - 1, 1, 1)).getpixel((0, 0))
            self.start_wayvnc()
        except BaseException:
            self.close()
            raise

    # -- set-up ------------------------------------------------------------

    def folder(self, name):
        """A new folder (0700) of the session user's, in the session's
        folder; `name` may go down into one made before ("home/pictures")."""
        path = os.path.join(self.root, name)
        os.mkdir(path, 0o700)
        os.chown(path, self.uid, self.uid)
        return path

    def _runnable(self, program):
        """`program`, or for another user a copy of it in the session's
        folder, where that user may run it."""
        program = os.path.abspath(program)
        return program if self.uid == os.geteuid() else runnable_copy(program, self.root)

    def _base_env(self):
        env = desktop_free(os.environ)
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config_home,
                   XDG_RUNTIME_DIR=self.runtime, XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        env.setdefault("LANG", "C.UTF-8")
        return env

    def _spawn(self, name, argv, env, cwd=None):
        log = open(os.path.join(self.logs, name + ".log"), "wb")
        try:
            process = subprocess.Popen(self.runner + list(argv), env=env, cwd=cwd or self.home,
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
        return sway.runtime_socket(self.runtime, predicate)

    def _start_sway(self):
        config = os.path.join(self.root, "sway.config")
        with open(config, "w") as f:
            f.write(sway.config(f"resolution {self.width}x{self.height} position 0 0"))
        os.chmod(config, 0o644)
        self._spawn("sway", ["sway", "-c", config], sway.environment(self.env))
        alive = self._check_alive("sway")
        wayland = wait_until(lambda: sway.wayland_socket(self.runtime),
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
        # The virtual devices join the seat when wayvnc starts (0.5) or when
        # its first client connects (0.9): a program started after this sees
        # a seat with a pointer and a keyboard from its first roundtrip.
        wait_until(lambda: self.input_devices() >= {"pointer", "keyboard"},
                   "wayvnc's virtual pointer and keyboard on the seat", self.timeout, alive=alive)

    def input_devices(self):
        """The kinds of virtual device on the seat ({'pointer', 'keyboard'}),
        named 0:0:virtual_* by sway 1.7, 0:0:wlr_virtual_*_v1 by sway 1.10."""
        try:
            seats = self.ipc.seats()
        except OSError:
            return set()
        return {d.get("type") for seat in seats for d in seat.get("devices", [])
                if d.get("identifier", "").startswith("0:0:")
                and "virtual_" in d.get("identifier", "")}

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
        program = self._runnable(program) if program else self.program
        self.app = self._spawn("app", [program, *args], self.app_env(extra), cwd)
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
        return wait_until(lambda: self.find_window(title, app_id, pid),
                          f"a window titled {title!r} (app id {app_id!r})",
                          timeout or self.timeout, alive=self.app_alive)

    def app_alive(self):
        if self.app:
            self._check_alive("app")()

    def geometry(self, window):
        return window.geometry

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

    # -- input -------------------------------------------------------------

    def move(self, x, y):
        self.vnc.move(x, y)

    def press(self, button=1):
        self.vnc.press(button)

    def release(self, button=1):
        self.vnc.release(button)

    def keys(self, *combos, window=None):
        """Key presses, each a key name or a combination: 'alt+a', 'Return'."""
        if window:
            self.ipc.command(f"[con_id={window.con_id}] focus")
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
        result = subprocess.run(self.runner + argv + ["-"], env=self.env, cwd=self.home,
                                capture_output=True, timeout=self.timeout)
        if result.returncode != 0:
            raise RuntimeError("grim: " + result.stderr.decode(errors="replace"))
        return Image.open(io.BytesIO(result.stdout)).convert("RGB")

    # -- teardown ----------------------------------------------------------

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
                stop(process, group=True)
        if self.bus:
            self.bus.close()
        end_stragglers(self._marker(), grace=0)
        shutil.rmtree(self.root, ignore_errors=True)

    def _marker(self):
        """In the environment of whatever this session started."""
        return f"XDG_RUNTIME_DIR={getattr(self, 'runtime', self.root)}".encode()

    def leftover_processes(self):
        """After close(): pids of this session still alive (should be none)."""
        alive = [pid for process in self.processes.values()
                 for pid in running_in_group(process.pid)]
        return alive + carrying(self._marker())

    def report(self):
        """What the program and the compositor said, when a test failed."""
        for name in ("app", "wayvnc", "sway"):
            tail = self.log(name)[-2000:]
            if tail:
                print(f"{name} printed:\n{tail}", file=sys.stderr)
