# SPDX-License-Identifier: MIT
"""The rows measured from outside the programs, on a private X server: first
frame, input to pixels, CPU per move, memory, the burst (bench/x11/).

Every program runs as on a desktop: inside a D-Bus session of its own
(`dbus-run-session`, which starts xbench, which starts the program) and with
an empty home and XDG folders made fresh for every run, then seeded with the
settings that make the peers draw alike (peers.py). Ours and the others take
turns, round after round, starting with a different one each round.
"""
import json
import os
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from xserver import XServer  # noqa: E402  the tests' own private X server

START_ROUNDS = 11   # first frame and memory at start, the noisiest rows
LATENCY_ROUNDS = 5  # of which with input to pixels after the first frame
LOAD_ROUNDS = 3     # CPU per move, bursts, memory after many moves
LATENCY_MOVES = 600
LATENCY_INTERVAL_MS = 4
STEADY_MOVES = 5000
STEADY_INTERVAL_MS = 1
BURST_MOVES = 10000
TOTAL_MOVES = 100000
RUN_LIMIT_S = 300


def fresh_environment(display, home):
    """The environment of one run: a new home and XDG folders, nothing of the
    caller's desktop, session or scaling."""
    dirs = {name: os.path.join(home, sub) for name, sub in (
        ("XDG_CONFIG_HOME", ".config"), ("XDG_CACHE_HOME", ".cache"),
        ("XDG_DATA_HOME", ".local/share"), ("XDG_STATE_HOME", ".local/state"),
        ("XDG_RUNTIME_DIR", "runtime"))}
    for path in dirs.values():
        os.makedirs(path, mode=0o700, exist_ok=True)
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("XDG_", "DBUS_", "QT_", "KDE_", "GTK_", "WAYLAND_"))
           and key not in ("SESSION_MANAGER", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID")}
    env.update(dirs, HOME=home, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    return env


def xbench(build, server, program, mode, *options):
    """One run of one program in one mode: its JSON answer."""
    command = program.load_command if mode != "frame" else program.command
    args = ["dbus-run-session", "--", os.path.join(build, "bench", "xbench"), mode,
            "--server-pid", str(server.pid), *options]
    if program.key:
        args += ["--key", program.key]
    if program.probe and mode != "frame":
        args.append("--probe")
    with tempfile.TemporaryDirectory(prefix="bench-home-") as home:
        env = fresh_environment(server.display, home)
        program.seed(home, env["XDG_CONFIG_HOME"])
        # A session of its own, so that whatever the run leaves behind (a
        # helper the program had the bus start) goes with it.
        process = subprocess.Popen(args + ["--"] + command, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, start_new_session=True)
        try:
            out, err = process.communicate(timeout=RUN_LIMIT_S)
        finally:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    if process.returncode != 0:
        sys.stderr.write(err)
        raise RuntimeError(f"xbench {mode} of {program.label} exited with {process.returncode}")
    answer = json.loads(out)
    answer["program"] = program.name
    return answer


def check_drawing(program, run):
    """A peer that did not draw with a 1-pixel line is not comparable."""
    if not program.draws:
        return
    per_move = run["pixels_changed"] / max(1, run["moves"] if "moves" in run else LATENCY_MOVES)
    if not 1.5 <= per_move <= 2.5:
        raise RuntimeError(f"{program.label} changed {per_move:.1f} pixels per move, not a "
                           "1-pixel line: its tool was not picked")


def rotated(items, round_):
    k = round_ % len(items)
    return items[k:] + items[:k]


def run_rounds(build, programs, log):
    """All runs, interleaved; returns {mode: {program name: [runs]}}."""
    runs = {"frame": {}, "steady": {}, "burst": {}}
    server = XServer()

    def one(program, mode, *options):
        answer = xbench(build, server, program, mode, *options)
        log.write(json.dumps(answer) + "\n")
        runs[mode].setdefault(program.name, []).append(answer)
        return answer

    try:
        for program in programs:  # warms the file and font caches for all alike
            xbench(build, server, program, "frame", "--moves", "0")
        for round_ in range(START_ROUNDS):
            for program in rotated(programs, round_):
                moves = LATENCY_MOVES if program.draws and round_ < LATENCY_ROUNDS else 0
                answer = one(program, "frame", "--moves", str(moves),
                             "--interval-ms", str(LATENCY_INTERVAL_MS))
                answer["moves"] = moves
                if moves:
                    check_drawing(program, answer)
        for round_ in range(LOAD_ROUNDS):
            stroked = [p for p in programs if p.strokes]
            for program in rotated(stroked, round_):
                check_drawing(program, one(program, "steady", "--moves", str(STEADY_MOVES),
                                           "--interval-ms", str(STEADY_INTERVAL_MS)))
            for program in rotated(stroked, round_):
                # The memory rows compare against the menu window and mtPaint.
                total = TOTAL_MOVES if program.name in ("ours", "menu", "mtpaint") else 0
                one(program, "burst", "--moves", str(BURST_MOVES), "--total-moves", str(total))
    finally:
        server.close()
    return runs
