# SPDX-License-Identifier: MIT
"""The unprivileged user that root's tests and benchmarks run programs as
where permissions must bind or a program refuses root (sway): Debian's
"nobody", which needs no account of its own and owns nothing."""
import os
import shutil

NOBODY = 65534


def become_nobody():
    """Gives up root for good in this process (a preexec_fn)."""
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)


def as_nobody(*options):
    """A command prefix that runs the rest as nobody (setpriv execs it, so
    the process started is the program's own), with setpriv's `options`."""
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *options]


def runnable_copy(program, root):
    """A copy of `program` in the folder bin/ of `root`, where nobody may
    run it: nobody may not be able to enter the checkout (under /root, mode
    0700)."""
    folder = os.path.join(root, "bin")
    os.makedirs(folder, 0o755, exist_ok=True)
    copy = os.path.join(folder, os.path.basename(program))
    shutil.copy(shutil.which(program) or program, copy)
    os.chmod(copy, 0o755)
    return copy
