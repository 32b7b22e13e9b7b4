# SPDX-License-Identifier: MIT
"""A whole scripted session under Valgrind's memcheck: no memory error and
no block of ours lost.

Run by CTest (label "leak") with the path of plumero-replay, built as usual
(Valgrind and AddressSanitizer do not mix, so the asan preset leaves this out).
The session uses every command: strokes with each button and every tool,
moves far beyond the window during a stroke, New, a save into a temporary
folder and two saves that fail. Only definite leaks count: what Qt and the
libraries under it keep until exit is still reachable, not lost, but for one
block of Qt's own thread pool that a pool thread winding down at exit may
lose (qt-thread-pool.supp, matched by Qt's function alone).
"""
import os
import random
import re
import subprocess
import sys
import tempfile

from support.mainwindow import CLIENT_HEIGHT, CLIENT_WIDTH, STRIP_WIDTH, TOOL_NAMES
from support.replayscript import Script

# memcheck's status for an error or a definite leak; plumero-replay itself
# exits with 0, 1 or 2.
VALGRIND_FAILED = 99
SUPPRESSIONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "qt-thread-pool.supp")


def session(rng, folder):
    script = Script()
    for tool in TOOL_NAMES:
        script.click(tool)
        for button in ("left", "right", "middle"):
            start = rng.randrange(STRIP_WIDTH, CLIENT_WIDTH), rng.randrange(CLIENT_HEIGHT)
            path = [start] + [(rng.randrange(-20, CLIENT_WIDTH + 20),
                               rng.randrange(-20, CLIENT_HEIGHT + 20)) for _ in range(5)]
            # captured beyond the window: the widget path cannot carry these
            path.append((rng.randint(-2**31, 2**31 - 1), rng.randint(-2**31, 2**31 - 1)))
            script.stroke(path, button)
    good = os.path.join(folder, "picture.bmp")
    missing = os.path.join(folder, "no", "such.bmp")
    script.new().stroke([(100, 100), (200, 150)]).save(good).save(missing).save(folder)
    script.stroke([(300, 200), (310, 220)])
    errors = f"Cannot create file {missing}.\nCannot create file {folder}.\n"
    return script.text(), good, errors


def main(replay):
    with tempfile.TemporaryDirectory(prefix="plumero-leak-") as folder:
        script, saved, expected_errors = session(random.Random(7), folder)
        script_path = os.path.join(folder, "session.txt")
        with open(script_path, "w") as file:
            file.write(script)
        log_path = os.path.join(folder, "memcheck.log")
        command = ["valgrind", "--tool=memcheck", "--leak-check=full",
                   "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite",
                   f"--error-exitcode={VALGRIND_FAILED}", "--num-callers=40",
                   f"--suppressions={SUPPRESSIONS}",
                   f"--log-file={log_path}", replay, script_path]
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=800)
        with open(log_path) as file:
            log = file.read()
        saved_size = os.path.getsize(saved) if os.path.exists(saved) else 0

    print(f"{script.count(chr(10))} events under memcheck")
    print("".join(line + "\n" for line in log.splitlines()
                  if re.search(r"(definitely|indirectly|possibly) lost:|still reachable:|ERROR SUMMARY", line)))
    if "ERROR SUMMARY" not in log:
        sys.exit("memcheck did not finish:\n" + log + result.stderr)
    if result.returncode == VALGRIND_FAILED:
        sys.exit("memcheck found a memory error or a definite leak:\n" + log)
    # The session itself must have run as in the program: the two failed
    # saves shown (hence status 1), the good one written.
    if result.returncode != 1 or result.stderr != expected_errors:
        sys.exit(f"plumero-replay exited with status {result.returncode}, saying:\n{result.stderr}")
    if saved_size == 0:
        sys.exit("the picture was not saved")


if __name__ == "__main__":
    main(sys.argv[1])
