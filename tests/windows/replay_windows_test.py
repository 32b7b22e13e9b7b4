# SPDX-License-Identifier: MIT
"""plumero-replay.exe under Wine against the Linux build's plumero-replay:
every replay golden's script through both, the traces and the saved files
byte for byte alike and the pictures the goldens'; errors as Windows names
them; a write that fails part way leaves the earlier file whole; the saved
depth is the display's.

    replay_windows_test.py WINE_PREFIX PLUMERO_REPLAY_EXE LINUX_PLUMERO_REPLAY
"""
import os
import resource
import signal
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
from replay.replay_test import CASES, pixels, trace
from windows.wine import Wine, windows_path
from support.xserver import XServer

PREFIX = WINDOWS_REPLAY = LINUX_REPLAY = None
OFFSCREEN = dict(os.environ, QT_QPA_PLATFORM="offscreen")


class WindowsReplay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = Wine(PREFIX, env=OFFSCREEN)
        cls.wine.start_server()

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    def windows(self, script, **kwargs):
        return self.wine.run(WINDOWS_REPLAY, "--trace", "-", input=script.encode(),
                             capture_output=True, timeout=300, **kwargs)

    def test_every_golden_alike_in_both_builds(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, script, expected in CASES:
                with self.subTest(name):
                    on_linux = os.path.join(folder, name + "-linux.bmp")
                    on_windows = os.path.join(folder, name + "-windows.bmp")
                    linux = subprocess.run([LINUX_REPLAY, "--trace", "-"], env=OFFSCREEN,
                                           input=script.format(out=on_linux).encode(),
                                           capture_output=True, timeout=300)
                    windows = self.windows(script.format(out=windows_path(on_windows)))
                    self.assertEqual((linux.returncode, linux.stderr), (0, b""))
                    self.assertEqual((windows.returncode, windows.stderr), (0, b""))
                    self.assertEqual(windows.stdout, linux.stdout, "the traces differ")
                    self.assertEqual(windows.stdout.decode(), trace(expected))
                    if "{out}" not in script:
                        continue
                    with open(on_linux, "rb") as a, open(on_windows, "rb") as b:
                        self.assertTrue(a.read() == b.read(), "the saved files differ")
                    golden = os.path.join(HERE, "..", "replay", "golden", name + ".png")
                    self.assertEqual(pixels(on_windows), pixels(golden))

    def test_errors_name_the_file_as_windows_does(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = windows_path(os.path.join(folder, "no", "such.bmp"))
            device = windows_path(os.path.join(folder, "nul.bmp"))
            result = self.windows(f"save {missing}\nsave {device}\ndown 100 100\nmove 110 100\n")
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.decode(), f"Cannot create file {missing}.\n"
                                                     f"Cannot create file {device}.\n")
            self.assertIn(b"LineTo 110 100\n", result.stdout)
            self.assertEqual(os.listdir(folder), [])

    def test_a_command_line_in_unicode(self):
        """Names outside the code page arrive whole, as Windows users type them;
        a script as Notepad or PowerShell saves it: UTF-8 with a byte order
        mark is read, UTF-16 is refused with a sentence on how to save it as
        UTF-8; /? is --help; a save name is limited in characters."""
        stroke = "down 100 100\nmove 110 100\nup 110 100\n"
        expected = self.windows(stroke)
        self.assertEqual((expected.returncode, expected.stderr), (0, b""))
        help_text = self.wine.run(WINDOWS_REPLAY, "--help", capture_output=True, timeout=300)
        self.assertEqual((help_text.returncode, help_text.stderr), (0, b""))
        self.assertIn(b"/?", help_text.stdout)
        asked = self.wine.run(WINDOWS_REPLAY, "/?", capture_output=True, timeout=300)
        self.assertEqual((asked.returncode, asked.stdout, asked.stderr),
                         (0, help_text.stdout, b""))
        with tempfile.TemporaryDirectory() as folder:
            def run_file(name, data):
                path = os.path.join(folder, name)
                with open(path, "wb") as f:
                    f.write(data)
                return self.wine.run(WINDOWS_REPLAY, "--trace", windows_path(path),
                                     capture_output=True, timeout=300)
            for what, name, data in [
                    ("a Greek name", "σχέδιο.txt", stroke.encode()),
                    ("UTF-8 with a byte order mark (Notepad, Out-File -Encoding utf8)",
                     "bom.txt", b"\xef\xbb\xbf" + stroke.encode()),
                    ("both", "ritning åäö.txt", b"\xef\xbb\xbf" + stroke.encode())]:
                with self.subTest(what):
                    result = run_file(name, data)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    self.assertEqual(result.stdout, expected.stdout)
            for what, data in [("UTF-16 with its mark (PowerShell's >)",
                                 "\ufeff".encode("utf-16-le") + stroke.encode("utf-16-le")),
                               ("UTF-16, big-endian", stroke.encode("utf-16")),
                               ("UTF-16 without a mark", stroke.encode("utf-16-le"))]:
                with self.subTest(what):
                    path = os.path.join(folder, "σχέδιο-16.txt")
                    result = run_file("σχέδιο-16.txt", data)
                    self.assertEqual((result.returncode, result.stdout), (2, b""))
                    self.assertEqual(
                        result.stderr.decode(),
                        f"plumero-replay: {windows_path(path)} is UTF-16 text (as Windows "
                        "PowerShell's > writes it); a script must be UTF-8. Save it as UTF-8: in "
                        "Notepad, File, Save as, Encoding UTF-8; in PowerShell, Get-Content "
                        "SCRIPT | Out-File -Encoding utf8 NEW-SCRIPT\n")
            # 120 characters, 240 bytes: a name Windows takes, however long
            # the folder's name in bytes.
            long_name = os.path.join(folder, "é" * 120 + ".bmp")
            saved = self.windows(f"save {windows_path(long_name)}\n")
            self.assertEqual((saved.returncode, saved.stderr), (0, b""))
            self.assertTrue(os.path.isfile(long_name))
            os.remove(long_name)
            # An error names the file as it was given.
            stream = windows_path(os.path.join(folder, "a.bmp")) + ":x"
            refused = self.windows(f"save {stream}\n")
            self.assertEqual((refused.returncode, refused.stderr.decode()),
                             (1, f"Cannot create file {stream}.\n"))

    def test_a_write_that_fails_part_way_keeps_the_earlier_file(self):
        """The file size limit stands in for a full disk: the write fails
        part way, the earlier file is as it was and no temporary file is
        left; a new file that cannot be written whole is not left either."""
        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100_000, 100_000))

        with tempfile.TemporaryDirectory() as folder:
            earlier = os.path.join(folder, "earlier.bmp")
            with open(earlier, "wb") as f:
                f.write(b"BM earlier picture")
            script = (f"down 100 100\nmove 200 150\nup 200 150\n"
                      f"save {windows_path(earlier)}\n"
                      f"save {windows_path(os.path.join(folder, 'new.bmp'))}\n")
            result = self.windows(script, preexec_fn=limited)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.decode(), "Stream write error.\n" * 2)
            self.assertEqual(os.listdir(folder), ["earlier.bmp"])
            with open(earlier, "rb") as f:
                self.assertEqual(f.read(), b"BM earlier picture")

    def test_the_saved_depth_is_the_displays(self):
        """On the Windows platform, as on X11: 32 bits a pixel on a
        true-colour display. (Wine's monitor reports 32 bits to Qt even on a
        16-bit X display, so the 16-bit layout cannot be seen here.) Wine's
        desktop belongs to one display: this one gets a server of its own."""
        self.wine.close()
        try:
            with XServer(depth=24) as x, tempfile.TemporaryDirectory() as folder:
                saved = os.path.join(folder, "picture.bmp")
                with Wine(PREFIX, env=dict(x.env, QT_QPA_PLATFORM="windows")) as wine:
                    wine.start_server()
                    result = wine.run(WINDOWS_REPLAY, "-", capture_output=True, timeout=300,
                                      input=f"save {windows_path(saved)}\n".encode())
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                with open(saved, "rb") as f:
                    data = f.read()
                offset, = struct.unpack_from("<I", data, 10)
                bits, compression = struct.unpack_from("<HI", data, 28)
                self.assertEqual((bits, compression, offset), (32, 0, 54))
        finally:
            self.wine.start_server()


if __name__ == "__main__":
    PREFIX, WINDOWS_REPLAY, LINUX_REPLAY = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
