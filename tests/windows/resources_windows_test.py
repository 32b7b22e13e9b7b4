# SPDX-License-Identifier: MIT
"""The programs as the zip holds them carry what Explorer and the system read
from a program: an icon in every size from 16 to 256 pixels, the version,
and a manifest. The manifest and the version are read back by Windows itself
(wintool.exe, under Wine), so what is checked is what the system takes from
them, not the text that was written.

    resources_windows_test.py WINE_PREFIX FOLDER WINTOOL_EXE VERSION
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

from windows.wine import Wine, windows_path

PREFIX = FOLDER = WINTOOL = VERSION = None
PROGRAMS = {"plumero": "pLuMeRo, a small freehand drawing program",
            "plumero-replay": "pLuMeRo's session replayer"}
WINDOWS_10_AND_11 = "{8E0F7A12-BFB3-4FE8-B9A5-48FD50A15A9A}"


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = Wine(PREFIX)
        cls.wine.start_server()

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    def ask(self, *args):
        result = self.wine.run(WINTOOL, *args, capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_each_program_lists_icon_version_and_manifest(self):
        for name in PROGRAMS:
            with self.subTest(name):
                listing = subprocess.run(["wrestool", "-l", os.path.join(FOLDER, name + ".exe")],
                                         capture_output=True, text=True, check=True).stdout
                kinds = set(re.findall(r"--type=(\d+)", listing))
                # 3 icon, 14 group_icon, 16 version, 24 manifest
                self.assertEqual(kinds, {"3", "14", "16", "24"}, listing)

    def test_the_icon_has_every_size_from_16_to_256(self):
        with tempfile.TemporaryDirectory() as folder:
            for name in PROGRAMS:
                with self.subTest(name):
                    icon = os.path.join(folder, name + ".ico")
                    subprocess.run(["wrestool", "-x", "--type=14", "-o", icon,
                                    os.path.join(FOLDER, name + ".exe")], check=True)
                    listing = subprocess.run(["icotool", "-l", icon], capture_output=True,
                                             text=True, check=True).stdout
                    sizes = sorted(int(w) for w in re.findall(r"--width=(\d+)", listing))
                    self.assertEqual(sizes, [16, 32, 48, 64, 128, 256])
                    self.assertEqual(set(re.findall(r"--bit-depth=(\d+)", listing)), {"32"})

    def test_windows_reads_the_manifests_settings(self):
        for name in PROGRAMS:
            with self.subTest(name):
                lines = self.ask("manifest", windows_path(os.path.join(FOLDER, name + ".exe"))).splitlines()
                # asInvoker (1), no access to other programs' windows
                self.assertIn("runlevel 1", lines)
                self.assertIn("uiAccess 0", lines)
                self.assertIn(f"supportedOS {WINDOWS_10_AND_11}", lines)
                self.assertIn("activeCodePage UTF-8", lines)
                self.assertIn("longPathAware true", lines)
                # Qt sets the DPI awareness itself, at start-up.
                self.assertFalse([line for line in lines if line.startswith("dpiAware")])
                assemblies = [line for line in lines if line.startswith("assembly ")]
                self.assertEqual([line.split(",")[0] for line in assemblies],
                                 [f"assembly pLuMeRo.{name}",
                                  "assembly Microsoft.Windows.Common-Controls"])
                self.assertRegex(assemblies[1], r'version="6\.')

    def test_the_version_is_the_projects(self):
        numbers = ".".join((VERSION.split(".") + ["0"] * 4)[:4])
        for name, description in PROGRAMS.items():
            with self.subTest(name):
                lines = self.ask("version", windows_path(os.path.join(FOLDER, name + ".exe"))).splitlines()
                self.assertEqual(lines, [
                    f"FILEVERSION {numbers}",
                    f"PRODUCTVERSION {numbers}",
                    "CompanyName the pLuMeRo developers",
                    f"FileDescription {description}",
                    f"FileVersion {VERSION}",
                    f"InternalName {name}",
                    "LegalCopyright Copyright (c) 2026 the pLuMeRo developers; MIT licence",
                    f"OriginalFilename {name}.exe",
                    "ProductName pLuMeRo",
                    f"ProductVersion {VERSION}",
                ])


if __name__ == "__main__":
    PREFIX, FOLDER, WINTOOL, VERSION = sys.argv[1:5]
    del sys.argv[1:5]
    unittest.main()
