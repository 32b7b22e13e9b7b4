# SPDX-License-Identifier: MIT
"""Makes an MSI the same from build to build: wixl writes the time it ran and
a random revision (the package code) into the summary information.

    msi-summary.py FILE.msi EPOCH PACKAGE_CODE

Both dates become EPOCH (seconds since 1970, as SOURCE_DATE_EPOCH) and the
revision PACKAGE_CODE, a GUID derived from the version: Windows Installer
tells packages apart by it, and one version's package is one package. The
stream is rewritten in place, at its size, so nothing else moves.
"""
import struct
import sys

import olefile

STREAM = "\x05SummaryInformation"
PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64


def main():
    path, epoch, code = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    filetime = (epoch + 11644473600) * 10_000_000  # 100 ns steps since 1601
    revision = ("{" + code.upper().strip("{}") + "}").encode("ascii")
    with olefile.OleFileIO(path, write_mode=True) as ole:
        data = bytearray(ole.openstream(STREAM).read())
        section, = struct.unpack_from("<I", data, 44)
        count, = struct.unpack_from("<I", data, section + 4)
        found = set()
        for i in range(count):
            pid, offset = struct.unpack_from("<II", data, section + 8 + 8 * i)
            at = section + offset
            kind, = struct.unpack_from("<I", data, at)
            if pid in (PID_CREATE_DTM, PID_LASTSAVE_DTM) and kind == VT_FILETIME:
                struct.pack_into("<Q", data, at + 4, filetime)
                found.add(pid)
            elif pid == PID_REVNUMBER and kind == VT_LPSTR:
                size, = struct.unpack_from("<I", data, at + 4)
                if size < len(revision) + 1:
                    sys.exit(f"msi-summary.py: {path}: the revision has no room for {code}")
                data[at + 8:at + 8 + size] = revision.ljust(size, b"\0")
                found.add(pid)
        if found != {PID_REVNUMBER, PID_CREATE_DTM, PID_LASTSAVE_DTM}:
            sys.exit(f"msi-summary.py: {path}: no revision or dates in its summary information")
        ole.write_stream(STREAM, bytes(data))
    return 0


if __name__ == "__main__":
    sys.exit(main())
