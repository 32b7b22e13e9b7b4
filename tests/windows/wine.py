# SPDX-License-Identifier: MIT
"""The Windows build's programs under Wine, for the tests.

    wine.py --prefix PREFIX --make            make a fresh prefix (the suite's fixture)
    wine.py --prefix PREFIX --remove          remove it again
    wine.py --prefix PREFIX -- PROGRAM ARGS   run a Windows program, its status

One prefix serves a whole run of the suite. Wine's server and its desktop
belong to the X display they started on, so each test ends the server it
started (Wine.close) and the tests take turns. Nothing Wine would add to the
desktop is made (menu entries, file associations), and nothing is fetched
(Mono, Gecko). Qt's platform is Windows' own unless QT_QPA_PLATFORM names one
that the Windows build ships (offscreen): the tests' X11 choice means nothing
to a Windows program.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

WINDOWS_PLATFORMS = ("windows", "offscreen", "minimal")


def wine_program():
    """Debian 12 ships wine64 outside PATH; Debian 13 has wine."""
    for candidate in (shutil.which("wine"), shutil.which("wine64"), "/usr/lib/wine/wine64",
                      "/usr/lib/wine/wine"):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    raise RuntimeError("Wine is not installed (scripts/install-deps.sh windows)")


def wineserver_program():
    for candidate in (shutil.which("wineserver"), "/usr/lib/wine/wineserver64",
                      "/usr/lib/wine/wineserver"):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    raise RuntimeError("wineserver is not installed (scripts/install-deps.sh windows)")


def windows_path(path):
    """A Linux path as Windows programs under Wine name it: drive Z: is /."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    def __init__(self, prefix, env=None):
        env = dict(env if env is not None else os.environ)
        if env.get("QT_QPA_PLATFORM") not in WINDOWS_PLATFORMS:
            env.pop("QT_QPA_PLATFORM", None)
        # Wine links the prefix's Documents and Desktop to the home folder's:
        # a home of the prefix's own, which lives as long as the links do
        # (a test's own home is gone when the test ends).
        home = os.path.join(os.path.abspath(prefix), "home")
        os.makedirs(home, exist_ok=True)
        env.update(HOME=home, WINEPREFIX=os.path.abspath(prefix), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d")
        self.env = env
        self.wine = wine_program()

    def start_server(self):
        """Starts the prefix's server for the test's whole run (until close),
        before any program: every program then finds it ready, and it never
        inherits what a test imposes on one program (a file size limit)."""
        subprocess.run([wineserver_program(), "-p"], env=self.env, check=True)
        # The first program also starts the desktop's own (explorer,
        # services), which live on and would hold its output pipes open.
        subprocess.run(self.command("wineboot"), env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=300)

    def command(self, program, *args):
        return [self.wine, program, *args]

    def run(self, program, *args, **kwargs):
        kwargs.setdefault("env", self.env)
        return subprocess.run(self.command(program, *args), **kwargs)

    def popen(self, program, *args, **kwargs):
        kwargs.setdefault("env", self.env)
        return subprocess.Popen(self.command(program, *args), **kwargs)

    def close(self):
        """Ends the prefix's server and every program it still runs."""
        subprocess.run([wineserver_program(), "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run([wineserver_program(), "-w"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def make(prefix):
    if os.path.exists(prefix):
        shutil.rmtree(prefix)
    started = time.monotonic()
    with Wine(prefix) as wine:
        result = wine.run("wineboot", "--init", stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, timeout=600)
        if result.returncode != 0 or not os.path.isdir(os.path.join(prefix, "drive_c")):
            print(result.stdout, file=sys.stderr)
            return 1
    print(f"made the Wine prefix {prefix} in {time.monotonic() - started:.0f} s")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--make", action="store_true")
    parser.add_argument("--remove", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    if args.make:
        return make(args.prefix)
    if args.remove:
        if os.path.exists(args.prefix):
            Wine(args.prefix).close()
            shutil.rmtree(args.prefix)
        return 0
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    with Wine(args.prefix) as wine:
        return wine.run(*command).returncode


if __name__ == "__main__":
    sys.exit(main())
