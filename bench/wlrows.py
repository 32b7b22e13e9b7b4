# SPDX-License-Identifier: MIT
"""The rows measured from outside the programs on Wayland: a private
headless sway (the pixman renderer, one 1024 x 768 output, no XWayland, so
every program runs as a native Wayland client) and bench/wayland's wlbench:
first frame and memory at start, CPU per move at 1,000 moves a second.

The output runs at 1000 Hz: the compositor composes a frame when there is
something new and the frame clock lets it, so at the usual 60 Hz every first
frame would be rounded up to a 17 ms tick. Only programs that run natively
on Wayland are measured: ours and the Qt floors (mtPaint is an X11 program,
KolourPaint's Qt 5 has no Wayland platform installed here).

sway refuses to run as root; as root, sway, wlbench and the programs run as
the unprivileged uid/gid 65534 (setpriv), as the test suite runs them.
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import shutil

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from poll import until  # noqa: E402

import xrows  # noqa: E402  rounds and moves alike on both

NOBODY = 65534
OUTPUT = "HEADLESS-1"
SWAY_CONFIG = f"""xwayland disable
output {OUTPUT} mode --custom 1024x768@1000Hz position 0 0
focus_follows_mouse no
"""


def available(build):
    return os.path.exists(os.path.join(build, "bench", "wlbench")) and shutil.which("sway")


class Sway:
    """A headless sway in a folder of its own, closed with all it started."""

    def __init__(self):
        self.as_user = []
        self.root = tempfile.mkdtemp(prefix="bench-sway-")
        if os.getuid() == 0:
            self.as_user = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}",
                            "--clear-groups", "--pdeathsig=TERM"]
        os.chmod(self.root, 0o755)
        self.runtime = self.private("runtime")
        config = os.path.join(self.root, "sway.config")
        with open(config, "w") as f:
            f.write(SWAY_CONFIG)
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "WAYLAND_", "QT_", "SWAY", "WLR_", "DBUS_"))
               and key not in ("DISPLAY", "XAUTHORITY")}
        env.update(HOME=self.private("sway-home"), XDG_RUNTIME_DIR=self.runtime,
                   WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        self.log = open(os.path.join(self.root, "sway.log"), "wb")
        self.process = subprocess.Popen(self.as_user + ["sway", "-c", config], env=env,
                                        stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.pid = self.process.pid  # setpriv execs sway: the compositor's own

        def alive():
            if self.process.poll() is not None:
                raise RuntimeError("sway ended:\n" + self.read_log())

        try:
            self.socket = until(self.wayland_socket, "sway's Wayland socket", 60, alive=alive)
        except BaseException:
            self.close()
            raise

    def private(self, name):
        path = os.path.join(self.root, name)
        os.mkdir(path, 0o700)
        if self.as_user:
            os.chown(path, NOBODY, NOBODY)
        return path

    def wayland_socket(self):
        for entry in os.listdir(self.runtime):
            if entry.startswith("wayland-") and not entry.endswith(".lock"):
                return entry
        return None

    def read_log(self):
        with open(os.path.join(self.root, "sway.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")[-3000:]

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)


def wlbench(build, sway, program, mode, *options):
    """One run of one program in one mode: its JSON answer."""
    command = program.load_command if mode != "frame" else program.command
    args = sway.as_user + ["dbus-run-session", "--", os.path.join(build, "bench", "wlbench"),
                           mode, "--server-pid", str(sway.pid), *options]
    if program.probe and mode != "frame":
        args.append("--probe")
    home = sway.private("home")
    try:
        env = {key: value for key, value in xrows.fresh_environment("", home).items()
               if key != "DISPLAY"}
        if sway.as_user:
            for sub in os.listdir(home):
                os.chown(os.path.join(home, sub), NOBODY, NOBODY)
                for parent, dirs, _ in os.walk(os.path.join(home, sub)):
                    for d in dirs:
                        os.chown(os.path.join(parent, d), NOBODY, NOBODY)
        env.update(XDG_RUNTIME_DIR=sway.runtime, WAYLAND_DISPLAY=sway.socket,
                   QT_QPA_PLATFORM="wayland")
        process = subprocess.Popen(args + ["--"] + command, env=env, cwd=home,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   start_new_session=True)
        try:
            out, err = process.communicate(timeout=xrows.RUN_LIMIT_S)
        finally:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if process.returncode != 0:
        sys.stderr.write(err)
        raise RuntimeError(f"wlbench {mode} of {program.label} exited with {process.returncode}")
    answer = json.loads(out)
    answer["program"] = program.name
    return answer


def run_rounds(build, programs, log):
    """All runs, interleaved; returns {mode: {program name: [runs]}}."""
    native = [p for p in programs if p.wayland]
    runs = {"frame": {}, "steady": {}}
    sway = Sway()

    def one(program, mode, *options):
        answer = wlbench(build, sway, program, mode, *options)
        log.write(json.dumps(dict(answer, display="wayland")) + "\n")
        runs[mode].setdefault(program.name, []).append(answer)
        return answer

    try:
        for program in native:  # warms the file and font caches for all alike
            wlbench(build, sway, program, "frame")
        for round_ in range(xrows.START_ROUNDS):
            for program in xrows.rotated(native, round_):
                one(program, "frame")
        for round_ in range(xrows.LOAD_ROUNDS):
            stroked = [p for p in native if p.strokes]
            for program in xrows.rotated(stroked, round_):
                one(program, "steady", "--moves", str(xrows.STEADY_MOVES),
                    "--interval-ms", str(xrows.STEADY_INTERVAL_MS))
    finally:
        sway.close()
    return runs
