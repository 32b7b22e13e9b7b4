# SPDX-License-Identifier: MIT
"""A private headless sway, as the Wayland tests and benchmarks start it:
the headless backend with the pixman renderer and no input devices of its
own, one output, no XWayland (so every program is a native Wayland client),
no bar and no wallpaper process (sway 1.10 starts swaybg unless told not
to). sway refuses to run as root: as root it runs as nobody (nobody.py)."""
import os
import stat

OUTPUT = "HEADLESS-1"


def config(output):
    """sway's configuration, `output` saying how the one output is set
    (e.g. "resolution 1024x768 position 0 0")."""
    return f"""\
xwayland disable
swaybg_command -
output {OUTPUT} {output}
focus_follows_mouse no
"""


def environment(env):
    """`env` (nothing of a desktop in it, XDG_RUNTIME_DIR set) for sway."""
    return dict(env, WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                WLR_RENDERER="pixman")


def runtime_socket(runtime, predicate):
    """The path of a socket in the runtime folder whose name `predicate`
    takes, or None while there is none."""
    for entry in os.listdir(runtime):
        path = os.path.join(runtime, entry)
        try:
            if stat.S_ISSOCK(os.stat(path).st_mode) and predicate(entry):
                return path
        except FileNotFoundError:
            pass
    return None


def wayland_socket(runtime):
    """sway's Wayland socket in `runtime`, or None while there is none."""
    return runtime_socket(runtime, lambda entry: entry.startswith("wayland-"))
