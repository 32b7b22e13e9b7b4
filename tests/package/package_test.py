# SPDX-License-Identifier: MIT
"""The Debian package, checked as a user's machine and a distribution would.

Run by CTest (label "package") as
    package_test.py CMAKE CPACK BUILD_DIR
It builds what the package holds and the package itself with cpack, then
reads it with dpkg-deb (control fields, file list), extracts it into a scratch
root and checks the files there: stripped programs whose libraries all
resolve, compressed man pages that mandoc passes, icons at every size made
from the 32-pixel drawing, the desktop entry and the AppStream metadata
through their validators, lintian on the .deb, and finally the installed
program starting on a private X server until its window shows.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

from support.mainwindow import TOOL_NAMES
from support.xsession import XSession

APP_ID = "io.github.plumero.Plumero"
ICON_SIZES = (16, 32, 48, 64, 128)
CMAKE = CPACK = BUILD = None

# Every regular file the package holds, and nothing else.
FILES = {
    "usr/bin/plumero",
    "usr/bin/plumero-replay",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    "usr/share/man/man1/plumero.1.gz",
    "usr/share/man/man1/plumero-replay.1.gz",
    "usr/share/doc/plumero/copyright",
    "usr/share/doc/plumero/changelog.gz",
} | {f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in ICON_SIZES}


def run(*command, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("text", True)
    kwargs.setdefault("timeout", 600)
    return subprocess.run(command, **kwargs)


def depends_names(field):
    """Package names in a Depends-style field, alternatives included."""
    return {alt.strip().split()[0] for item in field.split(",") for alt in item.split("|")
            if alt.strip()}


def desktop_entry(path):
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    return dict(line.split("=", 1) for line in lines if "=" in line)


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        arch = run("dpkg", "--print-architecture", check=True).stdout.strip()
        with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
            version = re.search(r"CMAKE_PROJECT_VERSION:STATIC=(\S+)", cache.read()).group(1)
        cls.deb = os.path.join(BUILD, f"plumero_{version}_{arch}.deb")
        if os.path.exists(cls.deb):
            os.remove(cls.deb)
        built = run(CMAKE, "--build", BUILD, "--target", "plumero", "plumero-replay", "docs")
        if built.returncode != 0:
            raise RuntimeError("building failed:\n" + built.stdout + built.stderr)
        packed = run(CPACK, "--config", "CPackConfig.cmake", cwd=BUILD)
        if packed.returncode != 0 or not os.path.exists(cls.deb):
            raise RuntimeError("cpack failed:\n" + packed.stdout + packed.stderr)

        cls.scratch = tempfile.TemporaryDirectory(prefix="plumero-package-")
        cls.root = os.path.join(cls.scratch.name, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root, check=True)
        info = run("dpkg-deb", "-I", cls.deb, check=True).stdout
        cls.control = dict(re.findall(r"^ ([A-Za-z-]+): (.*)$", info, re.M))
        cls.listing = run("dpkg-deb", "-c", cls.deb, check=True).stdout.splitlines()
        print(f"{cls.deb}: {os.path.getsize(cls.deb)} bytes")

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def path(self, name):
        return os.path.join(self.root, name)

    def test_control_fields_and_dependencies(self):
        control = self.control
        self.assertEqual(control["Package"], "plumero")
        self.assertEqual(control["Section"], "graphics")
        self.assertTrue(control["Maintainer"])
        self.assertTrue(control["Homepage"].startswith("https://"))
        depends = depends_names(control["Depends"])
        # Found by dpkg-shlibdeps from the programs' libraries, not listed by hand.
        for library in ("libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6"):
            self.assertIn(library, depends)
        # A plugin and data, which no library lookup sees.
        recommends = depends_names(control.get("Recommends", ""))
        self.assertIn("qt6-wayland", depends | recommends)
        self.assertIn("qt6-translations-l10n", recommends)

    def test_file_list(self):
        files, modes = set(), {}
        for line in self.listing:
            mode, owner, _size, _date, _time, name = line.split(None, 5)
            name = name.removeprefix("./")
            self.assertEqual(owner, "root/root", line)
            self.assertTrue(name.startswith("usr/"), line)
            if mode.startswith("-"):
                files.add(name)
                modes[name] = mode
            else:
                self.assertEqual(mode, "drwxr-xr-x", line)
        self.assertEqual(files, FILES)
        for name, mode in modes.items():
            self.assertEqual(mode, "-rwxr-xr-x" if name.startswith("usr/bin/") else "-rw-r--r--",
                             name)

    def test_programs_are_stripped_and_link_the_system_libraries(self):
        for program in ("plumero", "plumero-replay"):
            path = self.path(f"usr/bin/{program}")
            sections = run("readelf", "-S", "--wide", path, check=True).stdout
            self.assertNotIn(".symtab", sections, program)
            self.assertNotIn(".debug_", sections, program)
            # Full RELRO: bound at load, then the loader's tables read-only.
            self.assertIn("GNU_RELRO", run("readelf", "-l", "--wide", path, check=True).stdout)
            self.assertRegex(run("readelf", "-d", "--wide", path, check=True).stdout,
                             r"\(FLAGS\)\s+BIND_NOW|\(FLAGS_1\).*\bNOW\b", program)
            libraries = run("ldd", path, check=True).stdout
            self.assertNotIn("not found", libraries, program)
            self.assertRegex(libraries, r"libQt6Widgets\.so\.6 => /(usr/)?lib/")

    def test_man_pages(self):
        for page in ("plumero.1.gz", "plumero-replay.1.gz"):
            path = self.path(f"usr/share/man/man1/{page}")
            self.assertEqual(run("gzip", "-t", path).returncode, 0, page)
            lint = run("mandoc", "-T", "lint", "-W", "warning", path)
            self.assertEqual((lint.returncode, lint.stdout + lint.stderr), (0, ""), page)
        text = run("mandoc", "-T", "utf8", self.path("usr/share/man/man1/plumero-replay.1.gz"),
                   check=True).stdout
        for name in TOOL_NAMES:  # every tool button a script can click
            self.assertIn(name, text)

    def test_icons_are_the_32_pixel_drawing_scaled_crisply(self):
        icons = {n: Image.open(self.path(f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png"))
                 .convert("RGBA") for n in ICON_SIZES}
        source = icons[32]
        colours = {c for _, c in source.getcolors()}
        for size, icon in icons.items():
            self.assertEqual(icon.size, (size, size))
            if size <= 32:
                continue  # 16 is drawn on its own
            self.assertLessEqual({c for _, c in icon.getcolors()}, colours, size)
            # Whatever way ties go, nearest-neighbour shows each source pixel
            # at the place where its centre lands.
            at = [(2 * i + 1) * size // 64 for i in range(32)]
            for y in range(32):
                for x in range(32):
                    self.assertEqual(icon.getpixel((at[x], at[y])), source.getpixel((x, y)),
                                     f"{size} px icon at source pixel {x},{y}")

    def test_desktop_entry_and_metadata_validate(self):
        desktop = self.path(f"usr/share/applications/{APP_ID}.desktop")
        checked = run("desktop-file-validate", desktop)
        print("desktop-file-validate:", checked.stdout + checked.stderr or "no messages")
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        entry = desktop_entry(desktop)
        self.assertTrue(os.path.exists(self.path("usr/bin/" + entry["Exec"].split()[0])))
        for size in ICON_SIZES:
            self.assertTrue(os.path.exists(self.path(
                f"usr/share/icons/hicolor/{size}x{size}/apps/{entry['Icon']}.png")), size)
        self.assertTrue(entry["Keywords"])

        metainfo = self.path(f"usr/share/metainfo/{APP_ID}.metainfo.xml")
        checked = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
        output = checked.stdout + checked.stderr
        print("appstreamcli validate --no-net --pedantic:\n" + output)
        self.assertEqual(checked.returncode, 0, output)
        self.assertNotRegex(output, r"(?m)^[EW]:", output)
        # AppStream 1.0 takes the developer in <developer>, and says so of
        # metadata without one or with the older <developer_name>.
        self.assertNotRegex(output, r"developer-(info-missing|name-tag-deprecated)", output)
        with open(metainfo, encoding="utf-8") as file:
            xml = file.read()
        self.assertIn(f"<id>{APP_ID}</id>", xml)
        self.assertIn(f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>', xml)
        self.assertIn("<project_license>MIT</project_license>", xml)

    def test_lintian_finds_no_error(self):
        checked = run("lintian", "--fail-on", "error", "--display-info", self.deb)
        print("lintian:\n" + (checked.stdout + checked.stderr or "no messages"))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertNotRegex(checked.stdout, r"(?m)^E:")
        self.assertNotIn("hardening-no-bindnow", checked.stdout)

    def test_installed_program_starts_and_names_its_window_class(self):
        entry = desktop_entry(self.path(f"usr/share/applications/{APP_ID}.desktop"))
        # From the scratch root with the system's Qt, nothing from the build.
        self.assertNotIn("LD_LIBRARY_PATH", os.environ)
        with XSession(self.path("usr/bin/plumero")) as session:
            window = session.start("pLuMeRo")
            wm_class = run("xprop", "-id", window, "WM_CLASS", env=session.env,
                           check=True).stdout
        # WM_CLASS(STRING) = "instance", "class": the desktop entry must name it.
        self.assertIn(f'"{entry["StartupWMClass"]}"', wm_class.split("=", 1)[1])

    def test_installed_replay_tool_plays_a_script(self):
        result = run(self.path("usr/bin/plumero-replay"), "--trace", "-",
                     input="click BitBtn17\ndown 100 50\nmove 140 70\nup 140 70\n",
                     env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertIn("LineTo 140 70\n", result.stdout)


if __name__ == "__main__":
    CMAKE, CPACK, BUILD = sys.argv[1:4]
    del sys.argv[1:4]
    # From the scratch root with the system's Qt, nothing from the build.
    os.environ.pop("LD_LIBRARY_PATH", None)
    unittest.main(verbosity=2)
