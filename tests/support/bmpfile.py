# SPDX-License-Identifier: MIT
"""BMP files as the program writes them."""


def complete_bmp(path):
    """Whether `path` holds a whole BMP file: as long as its header says. A
    new file is written where it stands, so it may be seen half written."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return False
    return len(data) > 54 and data[:2] == b"BM" and int.from_bytes(data[2:6], "little") == len(data)
