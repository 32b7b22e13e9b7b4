# SPDX-License-Identifier: MIT
"""Runs one test in surroundings of its own, so that no test reads or writes
the real user's files and no two tests meet:

    hermetic.py [--unprivileged] [--scale S] [--x DEPTH [--wm NAME]] -- COMMAND...

Each run gets fresh HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME,
XDG_STATE_HOME, XDG_RUNTIME_DIR and TMPDIR in a temporary folder, no session
bus, and Qt's offscreen platform unless --x gives it a private Xvfb of that
depth (with a window manager when --wm names one). --scale sets the display
scale; --unprivileged runs the command as nobody when started as root, for
the cases where permission bits must bind. The program keeps no settings:
when the command ends, HOME and XDG_CONFIG_HOME must still be empty, or the
run fails naming what appeared.
"""
import argparse
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xserver import XServer  # noqa: E402

NOBODY = 65534
PR_SET_PDEATHSIG = 1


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
    env = {k: v for k, v in os.environ.items()
           if k not in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "DISPLAY",
                        "QT_SCALE_FACTOR", "SESSION_MANAGER")}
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
    if args.scale:
        env["QT_SCALE_FACTOR"] = args.scale
    return env


def as_nobody():
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def main():
    args = parse()
    root = tempfile.mkdtemp(prefix="plumero-test-")
    os.chmod(root, 0o755)
    server = None
    try:
        env = surroundings(root, args)
        drop = args.unprivileged and os.geteuid() == 0
        if drop:
            for folder, dirs, files in os.walk(root):
                for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                    os.chown(name, NOBODY, NOBODY)
        if args.x:
            server = XServer(depth=args.x, window_manager=args.wm, env=env)
            env = server.env

        libc = ctypes.CDLL(None, use_errno=True)

        def prepare():
            # A test killed by CTest's timeout must not leave its program behind.
            libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
            if drop:
                as_nobody()

        status = subprocess.call(args.command, env=env, preexec_fn=prepare)
        left = [os.path.relpath(os.path.join(folder, name), root)
                for variable in ("HOME", "XDG_CONFIG_HOME")
                for folder, dirs, files in os.walk(env[variable]) for name in dirs + files]
        if left:
            print("hermetic: the run left files in its home or configuration folder:\n  " +
                  "\n  ".join(sorted(left)), file=sys.stderr)
            status = status or 1
        return status
    finally:
        if server:
            server.close()
        for folder, dirs, _ in os.walk(root):
            for name in dirs:
                os.chmod(os.path.join(folder, name), 0o755)  # tests may leave folders read-only
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
