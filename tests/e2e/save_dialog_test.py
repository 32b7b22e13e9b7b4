# SPDX-License-Identifier: MIT
"""The real save dialog on a private X server, where a person meets it.

- The program starts in /proc, so the dialog opens on it, and "/proc/" is
  typed in the name field: as root, a file there (/proc/kmsg) blocks any
  read until the kernel logs something, so a dialog that opened listed files
  to guess their type would hang, and with it the program as the dialog
  closes. A save right after must complete.
- A folder holding a FIFO, a copy of a device node, a socket and a file
  without an extension is listed and saved into; the file's access time
  shows whether anything read it, and the odd nodes are left as they were.
- The run's HOME and XDG_CONFIG_HOME (fresh ones from hermetic.py): nothing
  at all may appear in them (Qt's dialog would keep its history in
  QtProject.conf).

Run by CTest with the path of the program.
"""
import os
import socket
import stat
import subprocess
import sys
import tempfile
import time

from support.poll import until
from support.xsession import XSession


def watched(pid, folder):
    """Whether the program watches `folder` with inotify, as Qt's file system
    model does each folder it lists."""
    st = os.stat(folder)
    wanted = (f"ino:{st.st_ino:x} "
              f"sdev:{os.major(st.st_dev) << 20 | os.minor(st.st_dev):x} ")
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if "inotify" in os.readlink(f"/proc/{pid}/fd/{fd}"):
                with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                    if wanted in f.read():
                        return True
        except OSError:
            pass
    return False


def listing_threads_waiting(pid):
    """Whether every thread that gathers file information for the dialog
    waits for work (in futex, sleeping) rather than running or in a read."""
    states = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                if f.read().strip() != "QFileInfoGather":
                    continue
            with open(f"/proc/{pid}/task/{task}/syscall") as f:
                syscall = f.read().split()[0]
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        states.append(syscall == "202" and state == "S")
    return bool(states) and all(states)


def wait_until_listed(pid, folder, timeout=60):
    """Until the dialog watches `folder` and its file-information thread
    has waited for work for 0.3 s on end: the folder is listed. A thread
    stuck reading a file never gets there."""
    deadline = time.monotonic() + timeout
    waiting = 0
    while waiting < 6:
        if time.monotonic() > deadline:
            raise AssertionError(f"the dialog never finished listing {folder}: "
                                 "its file-information thread is stuck or busy")
        time.sleep(0.05)
        waiting = waiting + 1 if watched(pid, folder) and listing_threads_waiting(pid) else 0


def everything_under(folder):
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, dirs, files in os.walk(folder) for name in dirs + files)


def reads_update_access_times(folder):
    """Whether this file system records a read in the access time (not
    noatime): the probe of the listing test relies on it."""
    probe = os.path.join(folder, "probe")
    with open(probe, "w") as f:
        f.write("probe\n")
    old = time.time() - 2 * 86400
    os.utime(probe, (old, time.time()))
    with open(probe) as f:
        f.read()
    updated = os.stat(probe).st_atime > old + 3600
    os.remove(probe)
    return updated


def main(program):
    root = tempfile.mkdtemp(prefix="plumero-dialog-")
    try:
        run(program, root)
    finally:
        subprocess.run(["rm", "-rf", root], check=True)
    print("ok")


def run(program, root):
    os.chmod(root, 0o755)
    home, config = os.environ["HOME"], os.environ["XDG_CONFIG_HOME"]
    is_root = os.geteuid() == 0

    # The folder of odd nodes.
    odd = os.path.join(root, "odd")
    os.mkdir(odd)
    os.mkfifo(os.path.join(odd, "pipe"))
    if is_root:
        os.mknod(os.path.join(odd, "null"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
    else:
        print("  a device node in the listed folder: not run (mknod takes root)")
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(os.path.join(odd, "sock"))
    notes = os.path.join(odd, "notes")
    with open(notes, "w") as f:
        f.write("no extension: only its bytes could tell its type\n")
    long_ago = time.time() - 2 * 86400
    os.utime(notes, (long_ago, time.time()))
    check_reads = reads_update_access_times(root)
    if not check_reads:
        print("this file system does not record reads: the access time is not checked")
    nodes_before = {name: os.lstat(os.path.join(odd, name)) for name in os.listdir(odd)}

    first, second = os.path.join(root, "first"), os.path.join(odd, "second")
    with XSession(program) as x:
        window = x.start(cwd="/proc")
        pid = x.app.pid

        def save_through_dialog(starting, look_at, name):
            x.focus(window)
            x.xdotool("key", "--delay", "30", "alt+a", "s")
            dialog = x.wait_for_window("Save As")
            x.focus(dialog)
            wait_until_listed(pid, starting)
            x.xdotool("key", "ctrl+a")
            x.xdotool("type", "--delay", "10", look_at)
            wait_until_listed(pid, look_at)  # for the completer
            x.xdotool("key", "ctrl+a")
            x.xdotool("type", "--delay", "10", name)
            x.xdotool("key", "Return")
            until(lambda: os.path.exists(name + ".bmp"), name + ".bmp (is the program hung?)")

        save_through_dialog("/proc", "/proc/", first)
        save_through_dialog(root, odd + "/", second)

        x.focus(window)
        x.xdotool("key", "--delay", "30", "alt+a", "a")
        until(lambda: x.app.poll() is not None, "the program to end")
        assert x.app.returncode == 0, x.app.stderr.read().decode()
    listener.close()

    for name, was in nodes_before.items():
        now = os.lstat(os.path.join(odd, name))
        assert (stat.S_IFMT(now.st_mode), now.st_mode, now.st_rdev, now.st_ino, now.st_size) == \
            (stat.S_IFMT(was.st_mode), was.st_mode, was.st_rdev, was.st_ino, was.st_size), name
    if check_reads:
        assert os.stat(notes).st_atime < long_ago + 3600, "listing the folder read a file in it"
    for saved in (first + ".bmp", second + ".bmp"):
        with open(saved, "rb") as f:
            assert f.read(2) == b"BM", saved
    for folder in (home, config):
        assert everything_under(folder) == [], f"written under {folder}: {everything_under(folder)}"


if __name__ == "__main__":
    main(sys.argv[1])
