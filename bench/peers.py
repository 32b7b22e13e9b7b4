# SPDX-License-Identifier: MIT
"""The programs the bench measures: ours, two Qt floors and two peers, each
with what it needs to be driven alike.

Every program edits a white or black picture of 487 x 313 pixels, the size of
our drawing area, shown whole at 100 % in a window no larger than it needs
(ours 536 x 331, the small window 536 x 334, mtPaint 600 x 450, KolourPaint
640 x 530: their tool bars and palettes take the rest), and draws with a
1-pixel hard line (xbench checks: about two new pixels per move).
"""
import os
import shutil

# mtPaint keeps its settings in ~/.mtpaint. A new RGB picture of our size,
# and a window that shows it whole without scroll bars. Its default tool is
# not the pencil: F4 (its Paint tool, a 1-pixel square brush by default) is
# pressed with the window focused.
MTPAINT_SETTINGS = """window_w = 600
window_h = 450
lastnewWidth = 487
lastnewHeight = 313
lastnewType = 0
"""

# KolourPaint keeps its settings in $XDG_CONFIG_HOME/kolourpaintrc and
# writes them back at start-up (its first start also sets its tool box to
# icons only: left to it, as on a new desktop). The Pen (tool 5, a 1-pixel
# line) is its default; it is named here all the same, with the picture's
# size and a window that shows the picture whole.
KOLOURPAINT_SETTINGS = """[General Settings]
Last Document Size=487,313

[MainWindow]
1024x768 screen: Width=640
1024x768 screen: Height=530

[Tool Settings]
Last Used Tool=5
"""


class Program:
    """One program: how to start it for each mode, and its settings."""

    def __init__(self, name, label, command, load_command=None, key=None, settings=None,
                 draws=True, probe=False, strokes=None, wayland=False):
        self.name = name
        self.label = label
        self.command = command
        # For CPU and bursts ours runs as the probe build, which counts the
        # segments it draws; the peers' count is read off the picture.
        self.load_command = load_command or command
        self.probe = probe
        self.key = key
        self.settings = settings or {}
        self.draws = draws
        # Takes the stroke of the CPU and burst rows (a floor that draws
        # nothing still receives it).
        self.strokes = draws if strokes is None else strokes
        # Runs natively on Wayland, so the Wayland rows measure it.
        self.wayland = wayland

    def seed(self, home, config):
        """Writes the program's settings into a fresh home."""
        for path, text in self.settings.items():
            path = path.replace("$HOME", home).replace("$XDG_CONFIG_HOME", config)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)


def programs(build):
    """Ours and the floors always; a peer when it is installed."""
    found = [
        Program("ours", "ours", [os.path.join(build, "plumero")],
                load_command=[os.path.join(build, "bench", "plumero_probe")], probe=True,
                wayland=True),
        Program("small", "small window", [os.path.join(build, "bench", "minimal_window")],
                draws=False, wayland=True),
        Program("menu", "menu window", [os.path.join(build, "bench", "menu_window")],
                draws=False, strokes=True, wayland=True),
    ]
    if shutil.which("mtpaint"):
        found.append(Program("mtpaint", "mtPaint", ["mtpaint"], key="F4",
                             settings={"$HOME/.mtpaint": MTPAINT_SETTINGS}))
    if shutil.which("kolourpaint"):
        found.append(Program("kolourpaint", "KolourPaint", ["kolourpaint"],
                             settings={"$XDG_CONFIG_HOME/kolourpaintrc": KOLOURPAINT_SETTINGS}))
    return found
