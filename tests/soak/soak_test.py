# SPDX-License-Identifier: MIT
"""A million random events through plumero-replay, with memory flat from
start to end.

Run by CTest (label "soak": `ctest --preset default -L soak` runs it alone)
with the path of the plumero-replay binary. The events are presses, moves, releases, tool clicks and the odd New,
mostly inside the window and now and then far outside it. The same seed gives
the same session every run, so a failure can be repeated.

Resident memory is read twice from /proc: once the program has played the
first 5% of the events (start-up and the first paints are behind it), and
again when only the last 1% is left. Each reading is taken when a marker
press shows in the program's trace; the trace is a pipe, so the program
cannot run far ahead of the reading, and it cannot exit before it, because
the events after the last marker write far more than a pipe holds.
"""
import os
import random
import subprocess
import sys
import tempfile
import threading
import time

from support.mainwindow import CLIENT_HEIGHT, CLIENT_WIDTH, STRIP_WIDTH, TOOL_NAMES
from support.replayscript import Script

EVENTS = 1_000_000
SEED = 20240611

# Everything the program keeps is made at start-up: the window, its
# client-sized image and backing store, the parsed script. An event allocates only for
# as long as it is handled. So memory must not grow between the readings,
# but the allocator may still move a little: arenas fragment, freed pages
# are not all handed back. That noise is well under 2 MiB (here the two
# readings are equal to the page), while a leak of 3 bytes an event over
# the ~940,000 events between the readings already passes it.
GROWTH_BOUND = 2 * 1024 * 1024

MENU_REACH = 40  # the menu bar's height, with room to spare
BUTTONS = ["left", "right", "middle"]

# Presses at points no random press uses, so their trace lines are unique.
EARLY_MARK, LATE_MARK = (123, 45), (124, 45)
EARLY_AT, LATE_AT = EVENTS * 5 // 100, EVENTS * 99 // 100


def session(rng):
    """The script, one line per event. Between the late marker and the end
    there is one long stroke, so the end of the run writes plenty of trace."""
    x, y = 300, 150
    script = Script()
    marked = set()

    def point():
        nonlocal x, y
        r = rng.random()
        if r < 0.75:  # a mouse-sized step
            x = min(max(x + rng.randint(-20, 20), -5), CLIENT_WIDTH + 5)
            y = min(max(y + rng.randint(-20, 20), -5), CLIENT_HEIGHT + 5)
        elif r < 0.96:  # a jump within the window
            x, y = rng.randrange(CLIENT_WIDTH), rng.randrange(CLIENT_HEIGHT)
        elif r < 0.99:  # just outside it
            x, y = rng.randint(-200, CLIENT_WIDTH + 200), rng.randint(-200, CLIENT_HEIGHT + 200)
        else:  # anywhere in the 32-bit range
            x, y = rng.randint(-2**31, 2**31 - 1), rng.randint(-2**31, 2**31 - 1)
        return x, y

    def press_point():
        # Not on the menu bar, just above the client area: a press there
        # opens a menu, the next one picks an item from it, and Spara or Om
        # then waits for an answer no script gives.
        px, py = point()
        if -MENU_REACH <= py < 0:
            py = -py
        return (px, py + 1) if (px, py) in (EARLY_MARK, LATE_MARK) else (px, py)

    def mark(at):
        # Every button up first, so the marker press lands on the client
        # area rather than on whatever a held button grabbed.
        for b in BUTTONS:
            script.up((0, 0), b)
        script.down(at)

    while len(script) < LATE_AT:
        if len(script) >= EARLY_AT and EARLY_MARK not in marked:
            mark(EARLY_MARK)
            marked.add(EARLY_MARK)
        r = rng.random()
        if r < 0.03:
            script.down(press_point(), rng.choice(BUTTONS))
        elif r < 0.06:
            script.up(press_point(), rng.choice(BUTTONS))
        elif r < 0.075:
            script.click(rng.choice(TOOL_NAMES))
        elif r < 0.0752:
            script.new()
        else:
            script.move(point())
    mark(LATE_MARK)
    while len(script) < EVENTS:
        script.move((rng.randint(STRIP_WIDTH, CLIENT_WIDTH - 1), rng.randrange(CLIENT_HEIGHT)))
    return script.text()


def resident(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmRSS for process %d" % pid)


def main(replay):
    started = time.monotonic()
    script = session(random.Random(SEED))
    with tempfile.NamedTemporaryFile("w", prefix="plumero-soak-", suffix=".txt") as file:
        file.write(script)
        file.flush()
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        process = subprocess.Popen([replay, "--trace", file.name], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env)
        # A session that stops (a modal dialog waiting for an answer) must
        # fail the test, not hang it: the run takes seconds, not minutes.
        watchdog = threading.Timer(300, process.kill)
        watchdog.start()
        marks = {b"MoveTo %d %d\n" % EARLY_MARK: "early", b"MoveTo %d %d\n" % LATE_MARK: "late"}
        readings = {}
        for line in process.stdout:
            if line in marks:
                readings[marks[line]] = resident(process.pid)
        errors = process.stderr.read().decode(errors="replace")
        status = process.wait()
        watchdog.cancel()

    elapsed = time.monotonic() - started
    print(f"{EVENTS} events in {elapsed:.1f} s")
    if status != 0 or errors:
        sys.exit(f"plumero-replay exited with status {status}: {errors}")
    if set(readings) != {"early", "late"}:
        sys.exit(f"the trace lacks a marker press (seen: {sorted(readings)})")
    early, late = readings["early"], readings["late"]
    print(f"resident memory: {early / 1024:.0f} KiB after {EARLY_AT} events, "
          f"{late / 1024:.0f} KiB after {LATE_AT}, growth {(late - early) / 1024:+.0f} KiB "
          f"(bound {GROWTH_BOUND // 1024} KiB)")
    if late - early >= GROWTH_BOUND:
        sys.exit("memory grew during the run")


if __name__ == "__main__":
    main(sys.argv[1])
