# SPDX-License-Identifier: MIT
"""The processes a test starts, from start to end: an environment with
nothing of the caller's desktop in it, stopping a process (or its whole
group) gently and then for good, and finding whatever a test left running."""
import os
import signal
import subprocess
import time

# Left over from the caller's desktop, these would send a test's or a
# benchmark's programs elsewhere: to the caller's X server, compositor, bus,
# settings, theme, folders or display scale.
_DESKTOP_PREFIXES = ("XDG_", "WAYLAND_", "QT_", "SWAY", "WLR_", "DBUS_", "I3SOCK", "KDE_",
                     "GTK_")
_DESKTOP_NAMES = {"DISPLAY", "XAUTHORITY", "HOME", "SESSION_MANAGER", "DESKTOP_SESSION",
                  "GNOME_DESKTOP_SESSION_ID"}


def desktop_free(environ):
    """A copy of `environ` without the caller's desktop."""
    return {k: v for k, v in environ.items()
            if not k.startswith(_DESKTOP_PREFIXES) and k not in _DESKTOP_NAMES}


def stop(process, group=False, grace=10):
    """Ends a subprocess.Popen: SIGTERM, up to `grace` seconds to go, then
    SIGKILL. With `group`, the process leads a group of its own
    (start_new_session) and the whole group is ended, leader gone or not."""
    def send(sig):
        try:
            if group:
                os.killpg(process.pid, sig)
            elif process.poll() is None:
                process.send_signal(sig)
        except ProcessLookupError:
            pass
    send(signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        pass
    send(signal.SIGKILL)
    process.wait()


def carrying(marker):
    """Pids of the processes, other than this one, whose environment holds
    `marker` (b"NAME=value", whole), among those this user may read."""
    needle = b"\0" + marker + b"\0"
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if needle in b"\0" + f.read() + b"\0":
                    found.append(int(entry))
        except OSError:  # gone, or another user's
            pass
    return found


def running_in_group(pgid):
    """Pids of the group's processes that still run: a zombie has ended,
    and reaping it is its parent's business (or init's, which here may be
    slow to do it)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == pgid and fields[0] not in ("Z", "X"):
            found.append(int(entry))
    return found


def describe(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        return f"{pid} {command}"
    except OSError:
        return str(pid)


def end_stragglers(marker, grace=10):
    """Whatever still carries `marker` gets `grace` seconds to end by itself
    (a service losing its bus takes a moment), then is killed. Returns what
    had to be killed, described, for the caller to report."""
    deadline = time.monotonic() + grace
    while carrying(marker) and time.monotonic() < deadline:
        time.sleep(0.05)
    killed = []
    for pid in carrying(marker):
        killed.append(describe(pid))
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return killed
