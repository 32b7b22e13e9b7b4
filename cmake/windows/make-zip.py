# SPDX-License-Identifier: MIT
"""Packs the Windows build's zip so that the same files give the same bytes.

    make-zip.py OUT.zip FOLDER EPOCH FILE...

FILE... are paths inside FOLDER, stored as FOLDER's name/FILE in the order
given. Every entry is dated EPOCH (seconds since 1970, as SOURCE_DATE_EPOCH),
marked readable by all, and carries nothing of the machine that packed it:
no owner, no access or change time (the extra fields other packers add).
"""
import os
import sys
import time
import zipfile


def main():
    out, folder, epoch, files = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    # The zip's dates are DOS dates, from 1980 on, in two-second steps.
    date = time.gmtime(max(epoch, 315532800))[:6]
    top = os.path.basename(os.path.normpath(folder))
    partial = out + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in files:
            entry = zipfile.ZipInfo(f"{top}/{name}", date_time=date)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that the permissions below hold
            entry.external_attr = 0o100644 << 16
            with open(os.path.join(folder, name), "rb") as f:
                archive.writestr(entry, f.read(), compresslevel=9)
    os.replace(partial, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
