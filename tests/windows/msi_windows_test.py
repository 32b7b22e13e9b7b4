# SPDX-License-Identifier: MIT
"""The MSI under Wine, as a Windows user meets it: installed silently over an
earlier version, which it replaces (one entry in Apps & features, with its
version and publisher); the files are the zip's, the Start menu has its
shortcut, the installed plumero.exe opens its window (seen on the X display); removal leaves nothing
behind, neither files nor shortcut nor registry entries.

    msi_windows_test.py WINE_PREFIX MSI OLDER_MSI ZIP_FOLDER VERSION
"""
import os
import subprocess
import sys
import unittest

from support.poll import until
from windows.wine import Wine, windows_path

PREFIX = MSI = OLDER_MSI = FOLDER = VERSION = None
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
OUR_KEY = r"HKLM\Software\pLuMeRo"
PUBLISHER = "the pLuMeRo developers"


def files_under(top):
    return sorted(os.path.relpath(os.path.join(folder, name), top)
                  for folder, _, names in os.walk(top) for name in names)


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.wine = Wine(PREFIX)
        cls.wine.start_server()
        drive = os.path.join(PREFIX, "drive_c")
        cls.installed = os.path.join(drive, "Program Files", "pLuMeRo")
        # The package is for every user (ALLUSERS=1), whose shortcut Windows
        # puts in the common Start menu; Wine's installer puts it in the
        # user's own. Either is the shortcut, and only one may be there.
        start_menu = os.path.join("Microsoft", "Windows", "Start Menu", "Programs", "pLuMeRo.lnk")
        cls.shortcuts = [os.path.join(drive, "ProgramData", start_menu)] + [
            os.path.join(drive, "users", user, "AppData", "Roaming", start_menu)
            for user in os.listdir(os.path.join(drive, "users"))]

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    def msiexec(self, *args):
        result = self.wine.run("msiexec", *args, "/qn", capture_output=True, text=True,
                               timeout=300)
        self.assertEqual(result.returncode, 0, f"msiexec {' '.join(args)}: {result.stderr}")

    def entries(self):
        """Our entries in Apps & features: {value: data} for each."""
        result = self.wine.run("reg", "query", UNINSTALL, "/s", capture_output=True, text=True,
                               timeout=120)
        entries, current = [], {}
        for line in result.stdout.splitlines():
            if line.startswith("HKEY_"):
                current = {}
                entries.append(current)
            elif line.strip() and len(line.split(None, 2)) == 3:
                name, _, data = line.split(None, 2)
                current[name] = data.strip()
        return [entry for entry in entries if entry.get("DisplayName") == "pLuMeRo"]

    def our_key_exists(self):
        return self.wine.run("reg", "query", OUR_KEY, capture_output=True,
                             timeout=120).returncode == 0

    def test_install_upgrade_run_and_remove(self):
        self.msiexec("/i", windows_path(OLDER_MSI))
        self.assertEqual([entry.get("DisplayVersion") for entry in self.entries()], ["0.9.0"])

        self.msiexec("/i", windows_path(MSI))
        entries = self.entries()
        self.assertEqual(len(entries), 1, "the earlier version is still listed")
        self.assertEqual((entries[0].get("DisplayVersion"), entries[0].get("Publisher")),
                         (VERSION, PUBLISHER))
        self.assertEqual(files_under(self.installed), files_under(FOLDER))
        for name in files_under(FOLDER):
            with open(os.path.join(self.installed, name), "rb") as a, \
                    open(os.path.join(FOLDER, name), "rb") as b:
                self.assertTrue(a.read() == b.read(), f"{name} is not the zip's")
        self.assertEqual(len([s for s in self.shortcuts if os.path.isfile(s)]), 1,
                         "no Start menu shortcut")

        # The installed program opens its window, as the shortcut would start it.
        app = self.wine.popen(r"C:\Program Files\pLuMeRo\plumero.exe",
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        def running():
            if app.poll() is not None:
                raise AssertionError(f"the installed plumero.exe ended ({app.returncode})")
        try:
            until(lambda: subprocess.run(
                      ["xdotool", "search", "--onlyvisible", "--name", "^pLuMeRo$"],
                      capture_output=True).returncode == 0,
                  "the installed plumero.exe to show its window", timeout=180,
                  alive=running)
        finally:
            app.kill()
            app.wait()

        self.msiexec("/x", windows_path(MSI))
        self.assertEqual(self.entries(), [])
        self.assertFalse(os.path.exists(self.installed), "files are left in Program Files")
        self.assertFalse([s for s in self.shortcuts if os.path.exists(s)], "the shortcut is left")
        self.assertFalse(self.our_key_exists(), "our registry key is left")


if __name__ == "__main__":
    PREFIX, MSI, OLDER_MSI, FOLDER, VERSION = sys.argv[1:6]
    del sys.argv[1:6]
    unittest.main()
