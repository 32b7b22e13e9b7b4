# SPDX-License-Identifier: MIT
"""Runs one test in surroundings of its own, so that no test reads or writes
the real user's files and no two tests meet:

    python3 -m support.hermetic [--unprivileged] [--scale S] [--x DEPTH [--wm NAME]] -- COMMAND...

Each run gets fresh HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME,
XDG_STATE_HOME, XDG_RUNTIME_DIR and TMPDIR in a temporary folder, a D-Bus
session bus of its own (session_bus.py), nothing else of the caller's
desktop, and Qt's offscreen platform unless --x gives it a private Xvfb of
that depth (with a window manager when --wm names one). --scale sets the
display scale; --unprivileged runs the command as nobody when started as
root, for the cases where permission bits must bind: nobody may not be able
to enter the checkout (under /root, mode 0700), so the command runs from a
copy of the program in the test's own folder.

The program keeps no settings: when the command ends, HOME and
XDG_CONFIG_HOME must still be empty, and nothing the run started may still
be running once its bus and display are gone; otherwise the run fails,
naming what it found (and ends what was left).
"""
import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from .nobody import NOBODY, become_nobody, runnable_copy
from .processes import desktop_free, end_stragglers
from .session_bus import SessionBus
from .xserver import XServer

# The folder above this package: on PYTHONPATH for every test, which
# imports the package as `support`.
TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PR_SET_PDEATHSIG = 1
# In the environment of everything a run starts, whatever it changes else,
# so that what outlives the run can be found.
MARKER = "PLUMERO_TEST_RUN"


def parse():
    parser = argparse.ArgumentParser()
    parser.add_argument("--unprivileged", action="store_true")
    parser.add_argument("--scale")
    parser.add_argument("--x", type=int, metavar="DEPTH")
    parser.add_argument("--wm")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if args.command[:1] == ["--"]:
        args.command = args.command[1:]
    if not args.command:
        parser.error("no command")
    return args


def surroundings(root, args):
    env = desktop_free(os.environ)
    folders = {"HOME": "home", "XDG_CONFIG_HOME": "config", "XDG_CACHE_HOME": "cache",
               "XDG_DATA_HOME": "data", "XDG_STATE_HOME": "state", "XDG_RUNTIME_DIR": "runtime",
               "TMPDIR": "tmp"}
    for variable, name in folders.items():
        path = os.path.join(root, name)
        os.mkdir(path)
        # The temporary folder is shared as /tmp is (tests may run helpers as
        # another user); the rest are the test's alone.
        os.chmod(path, 0o1777 if variable == "TMPDIR" else 0o700)
        env[variable] = path
    env["QT_QPA_PLATFORM"] = "offscreen"
    # Qt's own texts follow the locale: every test starts from the same one
    # (a test of another language sets its own).
    for variable in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
        env.pop(variable, None)
    env["LANG"] = "C.UTF-8"
    env["PYTHONPATH"] = TESTS
    env[MARKER] = root
    if args.scale:
        env["QT_SCALE_FACTOR"] = args.scale
    return env


def left_in(env, root):
    return [os.path.relpath(os.path.join(folder, name), root)
            for variable in ("HOME", "XDG_CONFIG_HOME")
            for folder, dirs, files in os.walk(env[variable]) for name in dirs + files]


def run(root, args):
    drop = args.unprivileged and os.geteuid() == 0
    env = surroundings(root, args)
    command = list(args.command)
    if drop:
        command[0] = runnable_copy(command[0], root)
        for folder, dirs, files in os.walk(root):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                os.chown(name, NOBODY, NOBODY)
    libc = ctypes.CDLL(None, use_errno=True)

    def prepare():
        if drop:
            become_nobody()
        # Set after the change of user, which clears it: a test killed by
        # CTest's timeout must not leave its program behind.
        libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)

    bus = server = None
    try:
        bus = SessionBus(env, preexec_fn=prepare)
        env = bus.environment(env)
        if args.x:
            server = XServer(depth=args.x, window_manager=args.wm, env=env)
            env = server.env
        # As nobody, in the run's temporary folder: CTest's working folder,
        # in the checkout, may be one that nobody cannot enter.
        status = subprocess.call(command, env=env, preexec_fn=prepare,
                                 cwd=env["TMPDIR"] if drop else None)
    finally:
        if server:
            server.close()
        if bus:
            bus.close()
    left = left_in(env, root)
    if left:
        print("hermetic: the run left files in its home or configuration folder:\n  " +
              "\n  ".join(sorted(left)), file=sys.stderr)
        status = status or 1
    running = end_stragglers(f"{MARKER}={root}".encode())
    if running:
        print("hermetic: the run left processes running (now ended):\n  " +
              "\n  ".join(running), file=sys.stderr)
        status = status or 1
    return status


def main():
    args = parse()
    root = tempfile.mkdtemp(prefix="plumero-test-")
    os.chmod(root, 0o755)
    try:
        return run(root, args)
    finally:
        end_stragglers(f"{MARKER}={root}".encode(), grace=0)  # on failure too
        for folder, dirs, _ in os.walk(root):
            for name in dirs:
                os.chmod(os.path.join(folder, name), 0o755)  # tests may leave folders read-only
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
