# SPDX-License-Identifier: MIT
"""The programs' command lines, and the man pages held to them.

Run by CTest as
    command_line_test.py PLUMERO PLUMERO_REPLAY MAN_FOLDER VERSION
One table of runs: each program with an argument list in given surroundings
(no display at all, a platform that cannot start, a closed or full standard
output, a reader that goes away), and what it must answer: the exit status,
standard output and standard error. Then both man pages, rendered by mandoc
as a reader sees them, must list the options that --help lists and the exit
statuses that the runs give, and every error text they quote for a status
must be a line that a run with that status printed.
"""
import collections
import functools
import os
import re
import subprocess
import sys
import tempfile
import unittest

from support.xsession import XSession

PLUMERO = REPLAY = MAN = VERSION = None

NO_DISPLAY = ("plumero: no display: set DISPLAY (or WAYLAND_DISPLAY) to run the program\n")
USAGE = "Usage: plumero-replay [--trace] SCRIPT\n"
TRY_HELP = USAGE + "Try 'plumero-replay --help' for more.\n"
STROKE = "down 100 50\nmove 140 70\nup 140 70\n"
# A trace far larger than a pipe holds: whoever stops reading early is noticed.
LONG_TRACE = "down 100 100\n" + "move 120 100\nmove 100 100\n" * 5000


def replay_help():
    return subprocess.run([REPLAY, "--help"], capture_output=True, text=True, env=bare_env(),
                          timeout=60).stdout


def bare_env(**extra):
    """No display of any kind and no platform chosen: what a program finds
    in a text console or an ssh session without X forwarding."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(extra)
    return env


def run(program, args, stdin="", stdout="pipe", env=None, cwd=None):
    """Runs a program as the table says; returns (status, stdout, stderr).
    stdout: "pipe", "closed", "full" (/dev/full) or "head" (piped into
    head -c1, which reads one byte and leaves)."""
    env = env if env is not None else bare_env()
    if stdout == "closed":
        result = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh", program, *args],
                                input=stdin, capture_output=True, text=True, env=env, cwd=cwd,
                                timeout=120)
        return result.returncode, "", result.stderr
    if stdout == "full":
        with open("/dev/full", "w") as full:
            result = subprocess.run([program, *args], input=stdin, stdout=full,
                                    stderr=subprocess.PIPE, text=True, env=env, cwd=cwd,
                                    timeout=120)
        return result.returncode, "", result.stderr
    if stdout == "head":
        writer = subprocess.Popen([program, *args], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                  env=env, cwd=cwd)
        head = subprocess.Popen(["head", "-c1"], stdin=writer.stdout, stdout=subprocess.DEVNULL)
        writer.stdout.close()
        writer.stdout = None
        _, error = writer.communicate(stdin, timeout=120)
        head.wait(60)
        return writer.returncode, "", error
    result = subprocess.run([program, *args], input=stdin, capture_output=True, text=True,
                            env=env, cwd=cwd, timeout=120)
    return result.returncode, result.stdout, result.stderr


# One run: what it shows, the arguments, standard input, where standard
# output goes (see run), the environment (None: no display), and the status,
# standard output and standard error it must give (a pattern for Qt's own
# words, which vary with its version).
Row = collections.namedtuple("Row", "what args stdin stdout env status out err")


def replay_rows(help_text):
    version_text = (f"pLuMeRo {VERSION}\n"
                    "Free software under the MIT licence; there is NO WARRANTY.\n")
    xcb = bare_env(QT_QPA_PLATFORM="xcb")  # a platform chosen that cannot start
    return [Row(*row) for row in [
        ("--help", ["--help"], "", "pipe", None, 0, help_text, ""),
        ("--help, the platform chosen cannot start", ["--help"], "", "pipe", xcb, 0, help_text,
         ""),
        ("--help after another option", ["--trace", "--help"], "", "pipe", None, 0, help_text,
         ""),
        ("--version", ["--version"], "", "pipe", None, 0, version_text, ""),
        ("--version, the platform chosen cannot start", ["--version"], "", "pipe", xcb, 0,
         version_text, ""),
        ("an unknown option", ["--bogus"], "", "pipe", None, 2, "",
         "plumero-replay: unknown option '--bogus'\n" + TRY_HELP),
        ("an unknown option before --help", ["-x", "--help"], "", "pipe", None, 2, "",
         "plumero-replay: unknown option '-x'\n" + TRY_HELP),
        ("no script", [], "", "pipe", None, 2, "",
         "plumero-replay: no script named (a file, or - for standard input)\n" + TRY_HELP),
        ("two scripts", ["a.txt", "b.txt"], "", "pipe", None, 2, "",
         "plumero-replay: one script only: 'a.txt', then 'b.txt'\n" + TRY_HELP),
        ("a whole run", ["-"], STROKE, "pipe", None, 0, "", ""),
        ("a file that cannot be saved", ["-"], "save /no/such/folder/picture.bmp\n", "pipe",
         None, 1, "", "Cannot create file /no/such/folder/picture.bmp.\n"),
        ("a script that is not there", ["picture.txt"], "", "pipe", None, 2, "",
         "plumero-replay: cannot read picture.txt: No such file or directory\n"),
        ("a malformed script", ["-"], "down 1 2\nmove 3 4\nmove 5 x\n", "pipe", None, 2, "",
         "line 3: Y is not an integer: 'x'\n"),
        ("a platform that cannot start", ["-"], STROKE, "pipe", xcb, 2, "",
         re.compile(r"(?s).*\nplumero-replay: no window to play into: "
                    r"Qt's platform 'xcb' cannot start\n\Z")),
        ("the trace into a reader that leaves (| head -c1)", ["--trace", "-"], LONG_TRACE,
         "head", None, 3, "", "plumero-replay: cannot write the trace: Broken pipe\n"),
        ("the trace into a full disk", ["--trace", "-"], LONG_TRACE, "full", None, 3, "",
         "plumero-replay: cannot write the trace: No space left on device\n"),
        ("the trace, standard output closed", ["--trace", "-"], STROKE, "closed", None, 3, "",
         "plumero-replay: cannot write the trace: standard output is closed\n"),
        ("--help, standard output closed", ["--help"], "", "closed", None, 3, "",
         "plumero-replay: cannot write the help: standard output is closed\n"),
        ("--version into a full disk", ["--version"], "", "full", None, 3, "",
         "plumero-replay: cannot write the version: No space left on device\n"),
    ]]


# plumero reads no arguments: without a display every one of these says
# there is none, and nothing else.
PLUMERO_ROWS = [
    Row(what, args, "", "pipe", None, 1, "", NO_DISPLAY)
    for what, args in [("no argument", []), ("--help", ["--help"]),
                       ("--version", ["--version"]), ("an unknown option", ["--bogus"]),
                       ("a file name", ["picture.bmp"])]
]


def rendered(page):
    """The man page as mandoc shows it, each paragraph on one line."""
    result = subprocess.run(["mandoc", "-T", "utf8", "-O", "width=400",
                             os.path.join(MAN, page + ".gz")],
                            capture_output=True, text=True, check=True)
    return re.sub(".\b", "", result.stdout)


def sections(text):
    """{section title: its lines}."""
    found, current = {}, None
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            current = found.setdefault(line, [])
        elif current is not None:
            current.append(line)
    return found


def tag_list(lines):
    """The tags of a section's first-level list, with each one's text:
    {tag: text}. Tags stand at five spaces, their text after them."""
    items = {}
    for line in lines:
        m = re.match(r"^ {5}(\S+(?: \S+)*?)(?: {2,}|\t+|$)(.*)$", line)
        if m and not line.startswith("      "):
            items[m.group(1)] = m.group(2)
    return items


def help_list(text, heading):
    """The first words of the lines under `heading` in --help's text."""
    block = text.split(heading + "\n", 1)[1].split("\n\n", 1)[0]
    return {m.group(1) for m in re.finditer(r"(?m)^  (\S+)", block)}


@functools.cache
def results(program):
    """Every row of the program's table run once, in an empty folder that
    must stay empty: [(row, (status, stdout, stderr))]."""
    rows = replay_rows(replay_help()) if program == REPLAY else PLUMERO_ROWS
    done = []
    with tempfile.TemporaryDirectory() as folder:
        for row in rows:
            got = run(program, row.args, row.stdin, row.stdout, row.env, cwd=folder)
            last = got[2].splitlines()[-1] if got[2] else "(nothing)"
            print(f"| {os.path.basename(program)} {' '.join(row.args)} | {row.what} | "
                  f"{got[0]} | {len(got[1])} bytes | {last} |")
            done.append((row, got, os.listdir(folder)))
    return done


class CommandLine(unittest.TestCase):
    def check_rows(self, program):
        for row, (status, out, err), left in results(program):
            with self.subTest(row.what):
                self.assertEqual(status, row.status)
                self.assertEqual(out, row.out)
                if isinstance(row.err, re.Pattern):
                    self.assertRegex(err, row.err)
                else:
                    self.assertEqual(err, row.err)
                self.assertEqual(left, [])

    def test_plumero_replay(self):
        help_text = replay_help()
        self.assertTrue(help_text.startswith(USAGE), help_text)
        self.check_rows(REPLAY)

    def test_plumero_without_a_display(self):
        self.check_rows(PLUMERO)

    def test_plumero_ignores_its_arguments(self):
        """With a display, --version is no option either: the window opens,
        nothing is printed, and Arkiv, Avsluta ends it with status 0."""
        with XSession(PLUMERO) as x:
            x.app = subprocess.Popen([PLUMERO, "--version"], env=x.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
            window = x.wait_for_window("pLuMeRo")
            x.keys("alt+a", "a", window=window)
            self.assertEqual(x.app.wait(60), 0)
            self.assertEqual(x.app.stdout.read(), b"")


class ManPages(unittest.TestCase):
    def check_page(self, page, program, options, statuses_given):
        text = rendered(page)
        parts = sections(text)
        lines = text.splitlines()
        # Named after the program and its release, not after no system at all.
        self.assertIn("General Commands Manual", lines[0])
        self.assertNotIn("BSD", lines[0] + lines[-1])
        self.assertRegex(lines[-1], rf"^pLuMeRo {re.escape(VERSION)}\s.*\spLuMeRo "
                                    rf"{re.escape(VERSION)}$")

        listed = {tag for tag in tag_list(parts["DESCRIPTION"]) if tag.startswith("-")}
        self.assertEqual(listed, options, f"{page}: the options it lists")

        statuses = {tag: text for tag, text in tag_list(parts["EXIT STATUS"]).items()
                    if tag.isdigit()}
        self.assertEqual({int(s) for s in statuses}, statuses_given,
                         f"{page}: the exit statuses it lists, and those the program gives")
        # Each text quoted for a status is a line that a run with that status printed.
        for status, text in statuses.items():
            printed = {line for row, got, _ in results(program) if got[0] == int(status)
                       for line in got[2].splitlines()}
            for quoted in re.findall("\u2018(.*?)\u2019", text):
                self.assertIn(quoted, printed, f"{page}, status {status}: a text it quotes")

    def test_plumero_replay_page(self):
        help_text = replay_help()
        options = help_list(help_text, "Options:")
        self.assertEqual(options, {"--trace", "--help", "--version"})
        given = {got[0] for _, got, _ in results(REPLAY)}
        self.assertEqual({int(s) for s in help_list(help_text, "Exit status:")}, given)
        self.check_page("plumero-replay.1", REPLAY, options, given)
        synopsis = " ".join(sections(rendered("plumero-replay.1"))["SYNOPSIS"])
        for option in options:
            self.assertIn(option, synopsis)

    def test_plumero_page(self):
        # 1 from the runs without a display; 0 is the window closed, as in
        # CommandLine.test_plumero_ignores_its_arguments.
        given = {got[0] for _, got, _ in results(PLUMERO)} | {0}
        self.check_page("plumero.1", PLUMERO, set(), given)
        self.assertEqual(" ".join(sections(rendered("plumero.1"))["SYNOPSIS"]).split(),
                         ["plumero"])


if __name__ == "__main__":
    PLUMERO, REPLAY, MAN, VERSION = sys.argv[1:5]
    del sys.argv[1:5]
    unittest.main(verbosity=2)
