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
nobody (setpriv), as the test suite runs them; sway starts as in the tests
(support/sway.py), but for its output's refresh rate.
"""
import json
import os
import signal
import subprocess
import tempfile
import shutil

from support import sway
from support.nobody import NOBODY, as_nobody
from support.poll import until
from support.processes import desktop_free

import xrows  # rounds and moves alike on both

SWAY_OUTPUT = "mode --custom 1024x768@1000Hz position 0 0"


def available(build):
    return os.path.exists(os.path.join(build, "bench", "wlbench")) and shutil.which("sway")


class Sway:
    """A headless sway in a folder of its own, closed with all it started."""

    def __init__(self):
        self.as_user = []
        self.root = tempfile.mkdtemp(prefix="bench-sway-")
        if os.getuid() == 0:
            self.as_user = as_nobody("--pdeathsig=TERM")
        os.chmod(self.root, 0o755)
        self.runtime = self.private("runtime")
        config = os.path.join(self.root, "sway.config")
        with open(config, "w") as f:
            f.write(sway.config(SWAY_OUTPUT))
        env = sway.environment(dict(desktop_free(os.environ), HOME=self.private("sway-home"),
                                    XDG_RUNTIME_DIR=self.runtime))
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
        path = sway.wayland_socket(self.runtime)
        return path and os.path.basename(path)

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
        return xrows.run_client(args + ["--"] + command, env, f"wlbench {mode}", program,
                                cwd=home)
    finally:
        shutil.rmtree(home, ignore_errors=True)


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
