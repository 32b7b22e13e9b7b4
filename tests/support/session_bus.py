# SPDX-License-Identifier: MIT
"""A D-Bus session bus of a test's own, as every desktop has one.

Without a bus in the environment the D-Bus library starts one by itself
through dbus-launch (where dbus-x11 is installed and an X display is set):
it writes under HOME and leaves a dbus-daemon running that nobody stops.
So each test gets a dbus-daemon listening at XDG_RUNTIME_DIR/bus, where a
desktop's login session keeps its own, named in DBUS_SESSION_BUS_ADDRESS,
and ended with the test. Services the bus starts on demand (the
accessibility bus, say) end when it does.
"""
import os
import shutil
import subprocess

from processes import stop


class SessionBus:
    def __init__(self, env, preexec_fn=None, prefix=()):
        """env: the environment of the test, with its XDG_RUNTIME_DIR;
        preexec_fn or prefix (a command that runs the rest, setpriv): what
        makes the daemon the test's user, as a bus lets only its own user
        in."""
        if not shutil.which("dbus-daemon", path=env.get("PATH")):
            raise RuntimeError("dbus-daemon is not installed (scripts/install-deps.sh test)")
        runtime = env["XDG_RUNTIME_DIR"]
        self.log = os.path.join(runtime, "bus.log")
        read_fd, write_fd = os.pipe()
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(
                [*prefix, "dbus-daemon", "--session", "--nofork", "--nopidfile", "--nosyslog",
                 "--address=unix:path=" + os.path.join(runtime, "bus"),
                 f"--print-address={write_fd}"],
                env=env, pass_fds=(write_fd,), preexec_fn=preexec_fn, cwd="/",
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        os.close(write_fd)
        # The address is printed once the daemon listens; the pipe closes
        # with nothing on it if the daemon gives up first.
        with os.fdopen(read_fd) as pipe:
            self.address = pipe.readline().strip()
        if not self.address:
            stop(self.process)
            with open(self.log, errors="replace") as log:
                raise RuntimeError("dbus-daemon did not start: " + log.read())

    def environment(self, env):
        return dict(env, DBUS_SESSION_BUS_ADDRESS=self.address)

    def close(self):
        stop(self.process)
        try:
            os.remove(self.log)
        except OSError:
            pass
