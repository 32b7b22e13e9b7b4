# SPDX-License-Identifier: MIT
"""The save on every kind of file system users save to, each mounted here
for the run: ext4, XFS and Btrfs on loop devices, tmpfs, overlay, FAT, exFAT
and NTFS through FUSE (as USB sticks are mounted), a folder over ssh (sshfs
to an sshd of our own on localhost) and bindfs.

    filesystems_test.py SAVE_PROBE [KIND...]

On each: a new file, a replace (one link, two links, equal and smaller
sizes), a replace on a full file system, a replace killed at every one of
its system calls, a replace during which the FUSE daemon dies (a pulled
stick) at every one of them, a read-only mount, names the file system
refuses. After every step the name holds the earlier picture or the new one
whole, or the earlier one is whole in the backup beside it; nothing else is
left once a save has finished; nobody has more access than before.

Mounting takes root: as anyone else, the test says so and is skipped (exit
77). A kind whose tools or devices are missing is named and not run; the
test fails if none could run. Everything runs in a mount namespace of its
own, so that whatever is mounted goes with it, and every daemon is ended,
whatever happens.
"""
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

from support.nobody import NOBODY
from support.poll import until

SKIP = 77
# The earlier picture is longer than the new one, so that a file rewritten in
# place and not cut to size would show it; the equal and longer cases too.
EARLIER = bytes((i * 7 + 3) % 251 for i in range(9000))
NEW = bytes((i * 13 + 5) % 241 for i in range(6198))
BACKUP_SUFFIX = ".bmp"
# The test lays files out on the server's side, behind the client's back: the
# client must not answer from what it saw of the files before.
NO_CACHE = "attr_timeout=0,entry_timeout=0,negative_timeout=0"
# Where a FUSE file system keeps a file removed while still open, until the
# daemon hears that it was closed (which comes after the close returns).
FUSE_HIDDEN = ".fuse_hidden"
TEMP_PREFIX = ".plumero-"


class NotHere(Exception):
    """A kind of file system that cannot be mounted here."""


def run(*args, check=True, **kw):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          stdin=subprocess.DEVNULL, **kw)
    if check and done.returncode != 0:
        raise RuntimeError(f"{' '.join(args)}: {done.stdout.strip()}")
    return done


def need(*programs):
    for p in programs:
        if not shutil.which(p):
            raise NotHere(f"{p} is not installed")


def mounted(point):
    point = os.path.realpath(point)
    with open("/proc/self/mountinfo") as f:
        return any(line.split()[4] == point for line in f)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Kind:
    """A file system: mount() makes `self.root` a fresh, empty, writable
    folder on it; unmount() takes it away. `daemon` is the FUSE process,
    where there is one (killed to pull the stick)."""
    name = ""
    links = True        # hard links
    modes = True        # permissions and owners kept per file
    network = False
    refused = []        # names the file system refuses

    def __init__(self, work):
        self.work = os.path.join(work, self.name)
        os.makedirs(self.work)
        self.point = os.path.join(self.work, "mnt")
        os.mkdir(self.point)
        self.root = os.path.join(self.point, "d")
        self.daemon = None
        self.loop = None

    # The server side of a network file system, where the files can be
    # looked at as they are kept; the mount itself elsewhere.
    def kept(self, path):
        return path

    def mount(self, readonly=False):
        raise NotImplementedError

    def fresh(self):
        self.mount()
        os.makedirs(self.root, exist_ok=True)
        if self.modes:
            os.chmod(self.root, 0o755)

    def unmount(self):
        for _ in range(50):
            if not mounted(self.point):
                break
            if run("umount", self.point, check=False).returncode != 0:
                run("umount", "-l", self.point, check=False)
        self.stop_daemon()
        if self.loop:
            run("losetup", "-d", self.loop, check=False)
            self.loop = None

    def check(self):
        """What a system does with a stick that was pulled out before it
        mounts it again: its file system checked and mended."""

    def stop_daemon(self):
        if self.daemon and self.daemon.poll() is None:
            self.daemon.kill()
            self.daemon.wait()
        self.daemon = None

    def close(self):
        self.unmount()

    def small_disk(self, path):
        """A small ext4 of its own at `path`, empty: the server's disk behind
        a network file system, so that filling it fills no other."""
        need("mkfs.ext4")
        while mounted(path):
            run("umount", "-l", path, check=False)
        os.makedirs(path, exist_ok=True)
        image = path + ".image"
        with open(image, "wb") as f:
            f.truncate(16 << 20)
        run("mkfs.ext4", "-q", "-F", image)
        run("mount", "-o", "loop", image, path)

    def fuse(self, *command):
        """Starts a FUSE daemon in the foreground (-f), polled until mounted."""
        self.daemon = subprocess.Popen(command, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        def alive():
            if self.daemon.poll() is not None:
                raise RuntimeError(f"{command[0]} ended ({self.daemon.returncode})")
        until(lambda: mounted(self.point), f"{command[0]} to mount", alive=alive)


class Loop(Kind):
    size = "64M"
    mkfs = []
    fstype = ""
    refused = [b"x" * 256 + b".bmp"]

    def __init__(self, work):
        super().__init__(work)
        need(self.mkfs[0])
        if not os.path.exists("/dev/loop-control"):
            raise NotHere("no loop devices")
        self.image = os.path.join(self.work, "image")

    def fresh(self):
        with open(self.image, "wb") as f:
            f.truncate(0)
        os.truncate(self.image, int(self.size[:-1]) << 20)
        run(*self.mkfs, self.image)
        super().fresh()

    def mount(self, readonly=False):
        run("mount", "-t", self.fstype, "-o", "loop" + (",ro" if readonly else ""), self.image,
            self.point)


class Ext4(Loop):
    name, fstype, mkfs, size = "ext4", "ext4", ["mkfs.ext4", "-q", "-F"], "16M"


class Xfs(Loop):
    name, fstype, mkfs, size = "xfs", "xfs", ["mkfs.xfs", "-q", "-f"], "300M"


class Btrfs(Loop):
    name, fstype, mkfs = "btrfs", "btrfs", ["mkfs.btrfs", "-q", "-f", "--mixed"]


class Tmpfs(Kind):
    name = "tmpfs"
    refused = [b"x" * 256 + b".bmp"]

    def fresh(self):
        super().unmount()
        self.mount()
        os.makedirs(self.root, exist_ok=True)

    def mount(self, readonly=False):
        if mounted(self.point):  # a tmpfs keeps its files only while mounted
            run("mount", "-o", "remount," + ("ro" if readonly else "rw"), self.point)
        else:
            run("mount", "-t", "tmpfs", "-o", "size=2m,mode=0755", "plumero", self.point)

    def unmount(self):
        pass  # remounted, not unmounted: see mount()

    def close(self):
        super().unmount()


class Overlay(Kind):
    name = "overlay"
    refused = [b"x" * 256 + b".bmp"]

    def fresh(self):
        below = os.path.join(self.work, "below")
        if not mounted(below):
            os.makedirs(below, exist_ok=True)
            run("mount", "-t", "tmpfs", "-o", "size=4m", "plumero", below)
        for part in ("lower", "upper", "work"):
            shutil.rmtree(os.path.join(below, part), ignore_errors=True)
            os.mkdir(os.path.join(below, part))
        # The earlier files come from the lower layer: replacing one copies
        # it up first.
        self.mount()
        os.makedirs(self.root, exist_ok=True)

    def mount(self, readonly=False):
        below = os.path.join(self.work, "below")
        options = (f"lowerdir={below}/lower,upperdir={below}/upper,workdir={below}/work"
                   + (",ro" if readonly else ""))
        run("mount", "-t", "overlay", "-o", options, "overlay", self.point)

    def close(self):
        super().unmount()
        below = os.path.join(self.work, "below")
        while mounted(below):
            run("umount", "-l", below, check=False)


class Fat(Loop):
    """A FAT stick through FUSE (fusefat): the owner and permissions are the
    mount's, and a file cannot be truncated to the size it has."""
    name, links, modes, size = "fusefat", False, False, "8M"
    mkfs = ["mkfs.vfat"]
    refused = [b"a:b.bmp", b"q?.bmp", b"x" * 256 + b".bmp"]

    def __init__(self, work):
        super().__init__(work)
        need("fusefat")
        if not os.path.exists("/dev/fuse"):
            raise NotHere("no /dev/fuse")

    fsck = ["fsck.vfat", "-a", "-w"]

    def check(self):
        run(*self.fsck, self.image, check=False)

    def mount(self, readonly=False):
        self.fuse("fusefat", "-f", "-o", "ro" if readonly else "rw+", self.image, self.point)


class Exfat(Fat):
    name, mkfs, fsck = "exfat", ["mkfs.exfat"], ["fsck.exfat", "-y"]

    def __init__(self, work):
        Loop.__init__(self, work)
        need("mount.exfat-fuse")

    def mount(self, readonly=False):
        # The daemon takes a block device, not an image.
        if not self.loop:
            self.loop = run("losetup", "-f", "--show", self.image).stdout.strip()
        # It stays in the foreground only when asked to debug.
        self.fuse("mount.exfat-fuse", "-d", "-o", "ro" if readonly else "rw", self.loop,
                  self.point)


class Ntfs(Fat):
    name, mkfs, links, size = "ntfs-3g", ["mkntfs", "-q", "-F", "-f"], True, "16M"
    fsck = ["ntfsfix"]
    refused = [b"x" * 256 + b".bmp"]

    def __init__(self, work):
        Loop.__init__(self, work)
        need("ntfs-3g")

    def mount(self, readonly=False):
        self.fuse("ntfs-3g", "-o", "no_detach" + (",ro" if readonly else ""), self.image,
                  self.point)


class OverSource(Kind):
    """A file system that shows the folder `source`, on a small disk of its
    own, at the mount point: what it keeps is seen there."""

    def __init__(self, work):
        super().__init__(work)
        self.source = os.path.join(self.work, "source")

    def kept(self, path):
        return os.path.join(self.source, os.path.relpath(path, self.point))

    def fresh(self):
        self.small_disk(self.source)
        super().fresh()


class Bindfs(OverSource):
    name = "bindfs"
    refused = [b"x" * 256 + b".bmp"]

    def __init__(self, work):
        super().__init__(work)
        need("bindfs")

    def mount(self, readonly=False):
        self.fuse("bindfs", "-f", "-o", NO_CACHE + (",ro" if readonly else ""), self.source,
                  self.point)

    def close(self):
        super().close()
        while mounted(self.source):
            run("umount", "-l", self.source, check=False)


class Sshfs(OverSource):
    """A folder on an ssh server (an sshd of our own on localhost): the
    server keeps ACLs, attributes and links that the client cannot see."""
    name, network = "sshfs", True
    refused = [b"x" * 256 + b".bmp"]

    def __init__(self, work):
        super().__init__(work)
        need("sshfs", "ssh-keygen")
        self.sshd_program = "/usr/sbin/sshd"
        if not os.access(self.sshd_program, os.X_OK):
            raise NotHere("no sshd")
        self.key = os.path.join(self.work, "key")
        run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", self.key)
        run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", self.key + "-host")
        self.port = free_port()
        config = os.path.join(self.work, "sshd_config")
        with open(config, "w") as f:
            f.write(f"Port {self.port}\nListenAddress 127.0.0.1\nHostKey {self.key}-host\n"
                    f"AuthorizedKeysFile {self.key}.pub\nPermitRootLogin yes\nStrictModes no\n"
                    "UsePAM no\nPidFile none\nSubsystem sftp internal-sftp\n"
                    "LogLevel ERROR\n")
        # sshd wants its privilege separation folder
        self.made_run = not os.path.isdir("/run/sshd")
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        self.sshd = subprocess.Popen([self.sshd_program, "-D", "-e", "-f", config],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

        def listening():
            if self.sshd.poll() is not None:
                raise NotHere(f"sshd ended ({self.sshd.returncode})")
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", self.port)) == 0
        until(listening, "sshd to listen")

    def mount(self, readonly=False):
        ssh = (f"ssh -F /dev/null -i {self.key} -p {self.port} -o StrictHostKeyChecking=no "
               "-o UserKnownHostsFile=/dev/null -o BatchMode=yes -o LogLevel=ERROR")
        self.fuse("sshfs", "-f", "-o", f"ssh_command={ssh}", "-o",
                  "dir_cache=no," + NO_CACHE + (",ro" if readonly else ""),
                  f"root@127.0.0.1:{self.source}", self.point)

    def close(self):
        super().close()
        while mounted(self.source):
            run("umount", "-l", self.source, check=False)
        if self.sshd.poll() is None:
            self.sshd.kill()
            self.sshd.wait()
        if self.made_run:
            shutil.rmtree("/run/sshd", ignore_errors=True)


KINDS = [Ext4, Xfs, Btrfs, Tmpfs, Overlay, Fat, Exfat, Ntfs, Sshfs, Bindfs]


# ---- what is in a folder, and whether it is as it may be ----

def acl(path):
    try:
        return os.getxattr(path, "system.posix_acl_access", follow_symlinks=False)
    except OSError:
        return None


def entry(path):
    st = os.lstat(path)
    try:
        names = sorted(n for n in os.listxattr(path, follow_symlinks=False)
                       if not n.startswith("security."))
        attributes = {n: os.getxattr(path, n, follow_symlinks=False) for n in names}
    except OSError:
        attributes = {}
    with open(path, "rb") as f:
        data = f.read()
    return {"data": data, "mode": st.st_mode, "uid": st.st_uid, "gid": st.st_gid,
            "nlink": st.st_nlink, "attributes": attributes}


def listing(folder):
    # A FUSE file system's hidden names go once it hears of the close.
    try:
        until(lambda: not any(n.startswith(FUSE_HIDDEN) for n in os.listdir(folder)),
              "the FUSE file system to remove its hidden files", timeout=10)
    except AssertionError:
        pass  # reported below as left behind
    return {name: entry(os.path.join(folder, name)) for name in os.listdir(folder)}


def problems(before, after, targets, finished, outcome):
    """What is wrong in `after`: each target holds the earlier picture or the
    new one whole, or the earlier one is whole in a backup; when the save has
    finished (not killed), nothing else is left, and on success the targets
    hold the new picture, on failure the earlier one (or it is in the backup);
    nothing has lost its permissions, owner, links or attributes, nor
    gained any."""
    out = []
    backups = [n for n in after if n not in before and n.startswith(TEMP_PREFIX)
               and n.endswith(BACKUP_SUFFIX)]
    temps = [n for n in after if n not in before and n.startswith(TEMP_PREFIX)
             and n not in backups]
    for name in after:
        if name not in before and name not in targets and name not in backups + temps:
            out.append(f"{name!r} was left behind")
    if finished and temps:
        out.append(f"temporary files left: {temps}")
    if len(backups) > 1:
        out.append(f"more than one backup: {backups}")
    backup = after[backups[0]]["data"] if backups else None
    if finished and backups and outcome == "saved":
        out.append(f"a backup was left after a save that succeeded: {backups}")
    for name, was in before.items():
        if name not in after:
            out.append(f"{name!r} is gone")
            continue
        now = after[name]
        if name not in targets:
            if now != was:
                out.append(f"{name!r} changed")
            continue
        whole = now["data"] in (was["data"], NEW)
        if finished and outcome == "saved" and now["data"] != NEW:
            out.append(f"{name!r} does not hold the new picture after a save that succeeded")
        if finished and outcome != "saved" and now["data"] != was["data"] and \
                backup != was["data"]:
            out.append(f"{name!r} changed by a save that failed, and no backup holds it")
        if not whole and backup != was["data"]:
            out.append(f"{name!r} holds neither picture whole ({len(now['data'])} bytes) and no "
                       "backup holds the earlier one")
        for key in ("mode", "uid", "gid", "nlink", "attributes"):
            if now[key] != was[key]:
                out.append(f"{name!r}: its {key} changed from {was[key]!r} to {now[key]!r}")
    for name in targets:
        if name not in before and name in after and after[name]["data"] != NEW:
            out.append(f"new file {name!r} does not hold the new picture")
    return out


class Run:
    def __init__(self, probe, work):
        self.probe = probe
        self.picture = os.path.join(work, "new.picture")
        with open(self.picture, "wb") as f:
            f.write(NEW)
        self.failures = []
        self.notes = []

    def save(self, path, *options, timeout=120):
        return self.traced(path, *options, timeout=timeout)[0]

    def traced(self, path, *options, timeout=120):
        """How the save ended, and whether the probe's command ran."""
        done = subprocess.run([self.probe, *options, path, self.picture],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=timeout)
        if done.returncode != 0:
            raise RuntimeError(f"save_probe failed ({done.returncode}): {done.stderr!r}")
        # A save that ended before the call it was to be killed at says so
        # first: "killed" after it is only the probe's exit.
        lines = done.stdout.decode(errors="replace").strip().split("\n")
        return lines[0], "ran" in lines[1:]

    def check(self, what, before, after, targets, finished, outcome):
        if finished:
            print(f"  {what}: {outcome}", flush=True)
        wrong = problems(before, after, targets, finished, outcome)
        if wrong:
            self.failures.append(f"{what}: {outcome}: " + "; ".join(wrong))
        return not wrong


def lay(kind, files):
    """Lays out the earlier files: {name: (data, mode)}, a name given as
    ('link', other) is a hard link to it. Returns the folder as seen by the
    saver and as kept (the server's, for a network file system)."""
    root = kind.root
    kept = kind.kept(root)
    for name in os.listdir(kept):
        os.unlink(os.path.join(kept, name))
    for name, (data, mode) in files.items():
        if data == "link":
            os.link(os.path.join(kept, mode), os.path.join(kept, name))
            continue
        path = os.path.join(kept, name)
        with open(path, "wb") as f:
            f.write(data)
        if kind.modes:
            os.chmod(path, mode)
    return root, kept


def replace_cases(kind):
    cases = [("a replace", {"p.bmp": (EARLIER, 0o640)}, ["p.bmp"]),
             ("a replace of an equal size", {"p.bmp": (NEW[::-1], 0o644)}, ["p.bmp"]),
             ("a replace of a shorter file", {"p.bmp": (EARLIER[:100], 0o644)}, ["p.bmp"])]
    if kind.links:
        cases.append(("a replace of a file with two links",
                      {"a.bmp": (EARLIER, 0o644), "b.bmp": ("link", "a.bmp")},
                      ["a.bmp", "b.bmp"]))
    return cases


def attributes_for(kind, kept_file):
    """Gives the earlier file an ACL and an attribute where the file system
    keeps them, so that a replace that dropped them shows."""
    if shutil.which("setfacl"):
        run("setfacl", "-m", "u:65533:r", kept_file, check=False)
    try:
        os.setxattr(kept_file, "user.plumero", b"kept")
    except OSError:
        pass


def fill(folder, leave=0, inodes=True):
    """Fills the file system holding `folder` to the last block, then frees
    `leave` bytes again: room for a little, not for everything (copy-on-write
    needs new room for every block it writes, even in place)."""
    path = os.path.join(folder, "filler")
    chunk = b"\0" * 65536
    with open(path, "wb", buffering=0) as f:
        try:
            free = os.statvfs(folder).f_bavail * os.statvfs(folder).f_frsize
            if free > leave + (1 << 20):
                os.posix_fallocate(f.fileno(), 0, free - leave - (1 << 20))
                f.seek(0, os.SEEK_END)
        except OSError:
            pass
        for size in ((65536, 4096, 512) if not leave else ()):
            try:
                while True:
                    f.write(chunk[:size])
            except OSError:
                pass
    if leave or not inodes:  # FUSE file systems make up their counts
        return
    n = 0
    free_inodes = os.statvfs(folder).f_ffree
    try:  # the inodes too, where a few thousand are all there are
        while n < free_inodes < 20000:
            open(os.path.join(folder, f"f{n}"), "wb").close()
            n += 1
    except OSError:
        pass


def steps(kind, r):
    """All the steps on one kind; each lays its folder out afresh."""
    kind.fresh()
    try:
        folder = kind.root
        # A new file.
        before = listing(folder)
        outcome = r.save(os.path.join(folder, "new.bmp"))
        r.check(f"{kind.name}: a new file", before, listing(folder), ["new.bmp"], True, outcome)
        if outcome != "saved":
            r.failures.append(f"{kind.name}: a new file: {outcome}")

        # Replaces, each as it comes, then killed at every system call.
        for what, files, targets in replace_cases(kind):
            _, kept = lay(kind, files)
            attributes_for(kind, os.path.join(kept, targets[0]))
            before = listing(kept)
            outcome = r.save(os.path.join(folder, targets[0]))
            if outcome != "saved":
                r.failures.append(f"{kind.name}: {what}: {outcome}")
            r.check(f"{kind.name}: {what}", before, listing(kept), targets, True, outcome)

        for what, files, targets in replace_cases(kind)[::3]:
            kills = killed_at_every_call(kind, r, what, files, targets)
            r.notes.append(f"{kind.name}: {what}: killed at each of {kills} system calls")
        if kind.daemon:
            for what, files, targets in replace_cases(kind)[::3]:
                pulls = pulled_at_every_call(kind, r, what, files, targets)
                r.notes.append(f"{kind.name}: {what}: the stick pulled at each of {pulls} "
                               "system calls")

        # Full: every case, the file system filled after laying it out, to
        # the last block or with a little room left.
        for leave in (0, 256 << 10):
            for what, files, targets in replace_cases(kind):
                kind.unmount()
                kind.fresh()
                _, kept = lay(kind, files)
                fill(os.path.join(kind.kept(kind.root), ".."), leave, kind.daemon is None)
                before = listing(kept)
                outcome = r.save(os.path.join(folder, targets[0]))
                how = f"{leave >> 10} KiB left" if leave else "the disk full"
                r.check(f"{kind.name}: {what}, {how}", before, listing(kept), targets, True,
                        outcome)
                r.notes.append(f"{kind.name}: {what}, {how}: {outcome}")

        # Read-only.
        kind.unmount()
        kind.fresh()
        _, kept = lay(kind, {"p.bmp": (EARLIER, 0o644)})
        kind.unmount()
        kind.mount(readonly=True)
        before = listing(kept)
        outcome = r.save(os.path.join(folder, "p.bmp"))
        if not outcome.startswith("create: "):
            r.failures.append(f"{kind.name}: read-only: {outcome}")
        r.check(f"{kind.name}: read-only", before, listing(kept), ["p.bmp"], True, outcome)
        outcome = r.save(os.path.join(folder, "new.bmp"))
        if not outcome.startswith("create: "):
            r.failures.append(f"{kind.name}: read-only, a new file: {outcome}")

        # Names the file system refuses.
        kind.unmount()
        kind.mount()
        for name in kind.refused:
            before = listing(kept)
            outcome = r.save(os.fsdecode(os.path.join(os.fsencode(folder), name)))
            if not outcome.startswith("create: "):
                r.failures.append(f"{kind.name}: the name {name[:20]!r}: {outcome}")
            r.check(f"{kind.name}: a refused name", before, listing(kept), [], True, outcome)
    finally:
        kind.unmount()


def killed_at_every_call(kind, r, what, files, targets):
    for at in range(1, 10000):
        _, kept = lay(kind, files)
        before = listing(kept)
        outcome = r.save(os.path.join(kind.root, targets[0]), "--at", str(at), "--kill")
        if outcome != "killed":
            r.check(f"{kind.name}: {what}, not killed", before, listing(kept), targets, True,
                    outcome)
            return at - 1
        if not r.check(f"{kind.name}: {what}, killed at system call {at}", before,
                       listing(kept), targets, False, outcome):
            return at
        # The next save finishes the job and leaves nothing else.
        outcome = r.save(os.path.join(kind.root, targets[0]))
        r.check(f"{kind.name}: {what}, the save after a kill at {at}", before, listing(kept),
                targets, True, outcome)
    return at


def pulled_at_every_call(kind, r, what, files, targets):
    """The FUSE daemon killed as the save enters each system call in turn,
    as a stick pulled out; then mounted again and looked at."""
    for at in range(1, 10000):
        _, kept = lay(kind, files)
        before = listing(kept)
        pid = kind.daemon.pid
        outcome, pulled = r.traced(os.path.join(kind.root, targets[0]), "--at", str(at),
                                   "--run", f"kill -KILL {pid}")
        kind.unmount()
        kind.check()
        kind.mount()
        after = listing(kept)
        if not pulled:
            r.check(f"{kind.name}: {what}, not pulled", before, after, targets, True, outcome)
            if outcome != "saved":
                r.failures.append(f"{kind.name}: {what}: the save after the last pull: {outcome}")
            return at - 1
        if not r.check(f"{kind.name}: {what}, pulled at system call {at} ({outcome})", before,
                       after, targets, False, outcome):
            return at
        outcome = r.save(os.path.join(kind.root, targets[0]))
        r.check(f"{kind.name}: {what}, the save after pulling at {at}", before, listing(kept),
                targets, True, outcome)
    return at


def skip(why):
    """Skips the whole test, saying why in the form of the list of what was
    not run that make test ends with."""
    print(f"  the saves on mounted file systems: not run ({why})")
    sys.exit(SKIP)


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: filesystems_test.py SAVE_PROBE [KIND...]")
    if os.geteuid() != 0:
        skip("mounting file systems takes root")
    # A mount namespace of our own: whatever is mounted goes with it.
    if os.environ.get("PLUMERO_OWN_MOUNTS") != "1":
        if not shutil.which("unshare"):
            skip("no unshare to make a mount namespace")
        env = dict(os.environ, PLUMERO_OWN_MOUNTS="1")
        os.execvpe("unshare", ["unshare", "--mount", "--propagation", "unchanged",
                               sys.executable, *sys.argv], env)
    # Every mount made private, one by one: in a chroot "/" is no mount of
    # its own and cannot be made private in one call.
    with open("/proc/self/mountinfo") as f:
        points = [line.split()[4] for line in f]
    for point in points:
        point = point.encode().decode("unicode_escape")  # "\040" for a space
        if run("mount", "--make-private", point, check=False).returncode != 0:
            skip(f"cannot make {point} private in a mount namespace of our own")
    probe = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]
    os.umask(0o022)
    work = tempfile.mkdtemp(prefix="plumero-fs-")
    r = Run(probe, work)
    ran, not_run = [], []
    try:
        for kind_class in KINDS:
            if wanted and kind_class.name not in wanted:
                continue
            kind = None
            started = time.monotonic()
            try:
                kind = kind_class(work)
                steps(kind, r)
                ran.append(kind.name)
                print(f"{kind.name}: done in {time.monotonic() - started:.0f} s", flush=True)
            except NotHere as e:
                not_run.append((kind_class.name, str(e)))
            except Exception as e:  # a step that could not run at all
                r.failures.append(f"{kind_class.name}: {type(e).__name__}: {e}")
            finally:
                if kind:
                    kind.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for note in r.notes:
        print("  " + note)
    for name, why in not_run:
        print(f"  {name}: not run ({why})")  # in the list make test ends with
    for failure in r.failures:
        print("FAIL " + failure)
    if not ran:
        print("no file system could be mounted here")
        sys.exit(1)
    print(f"{len(ran)} file systems: {', '.join(ran)}")
    sys.exit(1 if r.failures else 0)


if __name__ == "__main__":
    main()
