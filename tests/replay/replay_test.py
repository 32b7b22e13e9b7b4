# SPDX-License-Identifier: MIT
"""plumero-replay: scripts in, exact traces and pictures out.

Run by CTest with the path of the plumero-replay binary. Golden pictures are
PNG copies of the saved BMP files (the same pixels, a fraction of the size);
regenerate one by running its script and converting the file, after checking
by eye that the new picture is right.
"""
import os
import subprocess
import sys
import tempfile
import threading
import unittest

from PIL import Image

REPLAY = None
HERE = os.path.dirname(os.path.abspath(__file__))
from support.mainwindow import TOOL_NAMES

# What a click on no tool button is told.
TOOL_RANGE = f"({TOOL_NAMES[0]} to {TOOL_NAMES[-1]})"


def replay(script, *args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([REPLAY, *args, "-"], input=script, env=env, capture_output=True,
                          text=True, timeout=120)


def replay_bytes(script, *args, **kwargs):
    """plumero-replay on a script given as bytes, its output as bytes."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run([REPLAY, *args, "-"], input=script, env=env, capture_output=True,
                          timeout=120, **kwargs)


def trace(text):
    """Trace lines written one operation per line, for readable tables."""
    return "".join(line.strip() + "\n" for line in text.strip().splitlines())


# (name, script, trace). Scripts that end with "save {out}" are compared with
# golden/<name>.png as well.
CASES = [
    ("plain", """
        # a black stroke, then moves after the release draw nothing
        move 5 5
        down 100 50
        move 104 52
        move 160 90
        up 160 90
        move 200 200
        save {out}
     """, """
        MoveTo 100 50
        PenColor 0x000000
        LineTo 104 52
        PenWidth 0
        PenColor 0x000000
        LineTo 160 90
        PenWidth 0
        PenColor 0x000000
     """),
    ("random-colour", """
        click BitBtn17
        click BitBtn25
        click BitBtn22
        down 80 40
        move 180 40
        move 180 140
        move 280 140
        up 280 140
        save {out}
     """, """
        MoveTo 80 40
        PenColor 0x0000FF
        LineTo 180 40
        PenWidth 5
        PenColor 0x0000FF
        PenColor 0x0008DB
        LineTo 180 140
        PenWidth 5
        PenColor 0x0000FF
        PenColor 0x3345AB
        LineTo 280 140
        PenWidth 5
        PenColor 0x0000FF
        PenColor 0x51295E
     """),
    ("random-width", """
        click BitBtn24
        down 60 10
        move 61 10
        move 62 10
        move 63 10
        up 63 10
        save {out}
     """, """
        MoveTo 60 10
        PenColor 0x000000
        LineTo 61 10
        PenWidth 0
        PenColor 0x000000
        PenWidth 1
        LineTo 62 10
        PenWidth 0
        PenColor 0x000000
        PenWidth 1
        LineTo 63 10
        PenWidth 0
        PenColor 0x000000
        PenWidth 8
     """),
    ("both-random-modes", """
        click BitBtn22
        click BitBtn24
        down 60 10 right
        move 61 10
        move 62 10
        up 62 10 right
        save {out}
     """, """
        MoveTo 60 10
        PenColor 0x000000
        LineTo 61 10
        PenWidth 0
        PenColor 0x000000
        PenColor 0x0008DB
        PenWidth 2
        LineTo 62 10
        PenWidth 0
        PenColor 0x000000
        PenColor 0x45AB51
        PenWidth 2
     """),
    ("new-keeps-the-pen", """
        click BitBtn26
        down 100 100
        move 200 100
        up 200 100
        new
        click BitBtn23
        click BitBtn21
        down 100 200
        move 200 200
        move 300 250
        up 300 250
        save {out}
     """, """
        MoveTo 100 100
        PenColor 0x000000
        LineTo 200 100
        PenWidth 9
        PenColor 0x000000
        MoveTo 100 200
        PenColor 0xFF0000
        LineTo 200 200
        PenWidth 1
        PenColor 0xFF0000
        LineTo 300 250
        PenWidth 1
        PenColor 0xFF0000
     """),
    ("captured-beyond-the-window", """
        click BitBtn20
        click BitBtn26
        down 300 150
        move 301 150
        move -2147483648 2147483647
        move 2147483647 100
        move 400 -2147483648
        up 400 -2147483648
        save {out}
     """, """
        MoveTo 300 150
        PenColor 0x800080
        LineTo 301 150
        PenWidth 9
        PenColor 0x800080
        LineTo -2147483648 2147483647
        PenWidth 9
        PenColor 0x800080
        LineTo 2147483647 100
        PenWidth 9
        PenColor 0x800080
        LineTo 400 -2147483648
        PenWidth 9
        PenColor 0x800080
     """),
]

MALFORMED = [
    ("jump 1 2", "line 1: unknown command 'jump'"),
    ("\n# fine\nmove 1", "line 3: 'move' needs Y"),
    ("down", "line 1: 'down' needs X"),
    ("down 1 x", "line 1: Y is not an integer: 'x'"),
    ("move 2147483648 0", "line 1: X is out of the 32-bit range: '2147483648'"),
    ("move -2147483649 0", "line 1: X is out of the 32-bit range: '-2147483649'"),
    ("move 1.5 2", "line 1: X is not an integer: '1.5'"),
    ("up 1 2 top", "line 1: unknown button 'top' (left, right or middle)"),
    ("move 1 2 left", "line 1: unexpected 'left' after 'move'"),
    ("down 1 2 left now", "line 1: unexpected 'now' after 'down'"),
    ("click", "line 1: 'click' needs a tool button's name"),
    ("click BitBtn13", f"line 1: no tool button is named 'BitBtn13' {TOOL_RANGE}"),
    ("click Panel1", f"line 1: no tool button is named 'Panel1' {TOOL_RANGE}"),
    ("new please", "line 1: unexpected 'please' after 'new'"),
    ("save", "line 1: 'save' needs a file name"),
    ("save  \t ", "line 1: 'save' needs a file name"),
    ("save# a comment, not a path", "line 1: 'save' needs a file name"),
    # A path the system would refuse is refused as the script is read.
    ("down 1 2\nsave /" + "p" * 4095 + "  \n", "line 2: the file name is longer than 4095 bytes: '/" + "p" * 39 + "...'"),
    # An overlong word is quoted by its first 40 bytes, never cutting a character.
    ("jump" + "x" * 100, "line 1: unknown command 'jump" + "x" * 36 + "...'"),
    ("move " + "9" * 60 + " 0", "line 1: X is out of the 32-bit range: '" + "9" * 40 + "...'"),
    ("move 1 " + "0" * 70 + "7x", "line 1: Y is not an integer: '" + "0" * 40 + "...'"),
    ("click a" + "\u00e9" * 30,
     "line 1: no tool button is named 'a" + "\u00e9" * 19 + "...' " + TOOL_RANGE),
    ("down 1 2\nmove 3 4\nup\n", "line 3: 'up' needs X"),
]


def pixels(path):
    with Image.open(path) as image:
        return image.size, image.convert("RGB").tobytes()


class Replay(unittest.TestCase):
    def run_case(self, name, script, folder):
        out = os.path.join(folder, name + ".bmp")
        result = replay(script.format(out=out), "--trace")
        self.assertEqual(result.stderr, "", name)
        self.assertEqual(result.returncode, 0, name)
        return result.stdout, out

    def test_traces_and_pictures(self):
        for name, script, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                output, saved = self.run_case(name, script, folder)
                self.assertEqual(output, trace(expected))
                if "{out}" in script:
                    golden = os.path.join(HERE, "golden", name + ".png")
                    size, data = pixels(saved)
                    self.assertEqual(size, (536, 313))
                    self.assertEqual((size, data), pixels(golden), "picture differs from " + golden)

    def test_two_runs_agree_byte_for_byte(self):
        name, script, _ = CASES[1]
        with tempfile.TemporaryDirectory() as a, tempfile.TemporaryDirectory() as b:
            trace_a, file_a = self.run_case(name, script, a)
            trace_b, file_b = self.run_case(name, script, b)
            self.assertEqual(trace_a, trace_b)
            with open(file_a, "rb") as fa, open(file_b, "rb") as fb:
                self.assertEqual(fa.read(), fb.read())

    def test_every_tool_button_can_be_clicked(self):
        # Each button of the tool table, then a stroke: the choice shows on
        # the pen from the stroke's second segment.
        script = "".join(f"click {name}\ndown 100 100\nmove 101 100\nmove 200 100\nup 0 0\n"
                         for name in TOOL_NAMES)
        result = replay(script, "--trace")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual(result.stdout.count("LineTo 200 100\n"), len(TOOL_NAMES))

    def test_malformed_scripts_run_nothing(self):
        for script, message in MALFORMED:
            with self.subTest(script):
                result = replay(script, "--trace")
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, message + "\n")
                self.assertEqual(result.stdout, "")

    def test_an_error_is_shown_and_the_script_goes_on(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "no", "such.bmp")
            result = replay(f"save {missing}\nsave {folder}\ndown 100 100\nmove 110 100\n",
                            "--trace")
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, f"Cannot create file {missing}.\n"
                                            f"Cannot create file {folder}.\n")
            self.assertIn("LineTo 110 100\n", result.stdout)

    def test_dialogs_opened_from_the_menu_never_wait(self):
        # Hjälp, Om, then Arkiv, Spara, all with the mouse on the menu bar
        # (above the client area): About closes at once and Save cancels.
        script = ("down 65 -9\nup 65 -9\ndown 75 10\nup 75 10\n"
                  "down 23 -9\nup 23 -9\ndown 40 32\nup 40 32\n"
                  "down 100 100\nmove 120 100\nup 120 100\n")
        with tempfile.TemporaryDirectory() as folder:
            result = subprocess.run([REPLAY, "--trace", "-"], input=script, text=True, cwd=folder,
                                    capture_output=True, timeout=60,
                                    env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertIn("LineTo 120 100\n", result.stdout)
            self.assertEqual(os.listdir(folder), [])

    def test_a_save_path_runs_to_the_end_of_its_line(self):
        with tempfile.TemporaryDirectory() as folder:
            names = ["a #1.bmp", "#b.bmp", "c # d  e.bmp"]
            script = "".join(f"save  {folder}/{name}  \n" for name in names)
            result = replay(script + "down 100 100 # press\nmove 110 100\t# and move\n", "--trace")
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertEqual(sorted(os.listdir(folder)), sorted(names))
            self.assertIn("LineTo 110 100\n", result.stdout)

    def test_names_outside_utf8_keep_their_bytes(self):
        with tempfile.TemporaryDirectory() as folder:
            top = os.fsencode(folder)
            os.mkdir(top + b"/caf\xe9")
            saved, missing = top + b"/caf\xe9/\xff.bmp", top + b"/\xe9t\xe9/p.bmp"
            result = replay_bytes(b"save " + saved + b"\nsave " + missing + b"\n")
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, b"Cannot create file " + missing + b".\n")
            self.assertEqual(os.listdir(top + b"/caf\xe9"), [b"\xff.bmp"])
            self.assertEqual(sorted(os.listdir(top)), [b"caf\xe9"])

    def test_scripts_as_windows_editors_save_them(self):
        """A UTF-8 byte order mark at the start is skipped (Notepad's "UTF-8
        with BOM"); UTF-16 is refused, with or without its mark, saying how
        to save it as UTF-8; a mark anywhere else is no command."""
        stroke = "down 100 100\nmove 110 100\nup 110 100\n"
        plain = replay_bytes(stroke.encode(), "--trace")
        self.assertEqual((plain.returncode, plain.stderr), (0, b""))
        for data, status, out, err in [
                (b"\xef\xbb\xbf" + stroke.encode(), 0, plain.stdout, b""),
                (b"\xef\xbb\xbf", 0, b"", b""),
                (b"move 1 2\n\xef\xbb\xbfmove 3 4\n", 2, b"",
                 b"line 2: unknown command '\xef\xbb\xbfmove'\n"),
                (b"\xef\xbb", 2, b"", b"line 1: unknown command '\xef\xbb'\n")] + [
                (stroke.encode(encoding), 2, b"",
                 b"plumero-replay: standard input is UTF-16 text (as Windows PowerShell's > "
                 b"writes it); a script must be UTF-8. Save it as UTF-8: in Notepad, File, Save "
                 b"as, Encoding UTF-8; in PowerShell, Get-Content SCRIPT | Out-File -Encoding "
                 b"utf8 NEW-SCRIPT\n")
                for encoding in ("utf-16", "utf-16-le", "utf-16-be")]:
            with self.subTest(data[:8]):
                result = replay_bytes(data, "--trace")
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (status, out, err))

    def test_a_script_that_cannot_be_read(self):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        with tempfile.TemporaryDirectory() as folder:
            result = subprocess.run([REPLAY, folder], capture_output=True, text=True, env=env)
            self.assertEqual((result.returncode, result.stdout), (2, ""))
            self.assertEqual(result.stderr, f"plumero-replay: cannot read {folder}: Is a directory\n")
        closed = subprocess.run(["sh", "-c", 'exec "$0" --trace - <&-', REPLAY],
                                capture_output=True, text=True, env=env)
        self.assertEqual((closed.returncode, closed.stdout), (2, ""))
        self.assertEqual(closed.stderr,
                         "plumero-replay: cannot read standard input: Bad file descriptor\n")

    def test_a_trace_that_cannot_be_written(self):
        script = "down 100 100\n" + "move 120 100\nmove 100 100\n" * 50
        with open("/dev/full", "w") as full:
            result = subprocess.run([REPLAY, "--trace", "-"], input=script, stdout=full,
                                    stderr=subprocess.PIPE, text=True, timeout=120,
                                    env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        self.assertEqual(result.returncode, 3)
        self.assertEqual(result.stderr,
                         "plumero-replay: cannot write the trace: No space left on device\n")
        closed = subprocess.run(["sh", "-c", 'exec "$0" --trace - >&-', REPLAY], input=script,
                                stderr=subprocess.PIPE, text=True, timeout=120,
                                env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        self.assertEqual((closed.returncode, closed.stderr),
                         (3, "plumero-replay: cannot write the trace: standard output is closed\n"))

    def test_memory_follows_the_events_not_the_text(self):
        """Ten million moves and a 100 MB comment, then a bad last line: the
        reader has kept every command by the time it knows, and nothing runs.
        A command may cost some 20 bytes; the text (230 MB) nothing. The
        script is made as it is sent, so this process is small when it forks
        (the child's peak counts what it had before exec)."""
        events = 10_000_000
        process = subprocess.Popen([REPLAY, "-"], stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        moves = b"move 120 130\n" * 100_000
        try:
            process.stdin.write(b"down 100 100\n")
            for _ in range(events // 100_000):
                process.stdin.write(moves)
            process.stdin.write(b"#")
            for _ in range(50):
                process.stdin.write(b"x" * 2_000_000)
            process.stdin.write(b"\nbogus\n")
            process.stdin.close()
        except BrokenPipeError:
            pass
        error = process.stderr.read()
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        self.assertEqual((process.returncode, error),
                         (2, f"line {events + 3}: unknown command 'bogus'\n".encode()))
        if "ASAN_OPTIONS" in os.environ:
            self.skipTest("AddressSanitizer pads every block: memory is measured without it")
        peak = usage.ru_maxrss * 1024
        self.assertLess(peak, 24 * events + 32 * 2**20, f"peak resident memory {peak} bytes")

    def test_a_save_path_past_the_system_limit_runs_nothing(self):
        """A 100 MB save path: refused on its line, quoted short, before
        anything runs, without being kept whole in memory."""
        process = subprocess.Popen([REPLAY, "--trace", "-"], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))

        def send():
            try:
                process.stdin.write(b"down 100 100\nmove 110 100\nsave /tmp/")
                for _ in range(50):
                    process.stdin.write(b"x" * 2_000_000)
                process.stdin.write(b"\nup 110 100\n")
                process.stdin.close()
            except BrokenPipeError:
                pass

        sender = threading.Thread(target=send)
        sender.start()
        error = process.stderr.read()  # however long the program makes it
        output = process.stdout.read()
        sender.join()
        _, status, usage = os.wait4(process.pid, 0)
        self.assertEqual((os.waitstatus_to_exitcode(status), output, error),
                         (2, b"", b"line 3: the file name is longer than 4095 bytes: '/tmp/" +
                          b"x" * 35 + b"...'\n"))
        if "ASAN_OPTIONS" not in os.environ:
            self.assertLess(usage.ru_maxrss * 1024, 48 * 2**20)

    def test_command_line(self):
        self.assertEqual(subprocess.run([REPLAY], capture_output=True).returncode, 2)
        self.assertEqual(subprocess.run([REPLAY, "--bogus", "x"], capture_output=True).returncode, 2)
        missing = subprocess.run([REPLAY, "/no/such/script"], capture_output=True, text=True)
        self.assertEqual(missing.returncode, 2)
        self.assertIn("cannot read /no/such/script", missing.stderr)
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as script:
            script.write("down 100 100\nmove 120 100\n")
            script.flush()
            result = subprocess.run([REPLAY, "--trace", script.name], capture_output=True, text=True,
                                    env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
            self.assertEqual(result.returncode, 0)
            self.assertIn("LineTo 120 100\n", result.stdout)


if __name__ == "__main__":
    REPLAY = sys.argv.pop(1)
    unittest.main(verbosity=2)
