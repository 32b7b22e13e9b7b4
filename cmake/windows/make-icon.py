# SPDX-License-Identifier: MIT
"""Makes the programs' Windows icon from the PNG icons of resources/icons.

    make-icon.py OUT.ico ICON.png...

Every size given goes in as it is drawn, and 256 pixels is added, the
largest drawing's pixels doubled (Explorer's large and extra large views
ask for it; the drawing is pixel art, so doubling keeps its edges sharp).
Below 256 the images are 32-bit bitmaps with their mask, which every
Windows reads; 256 is a PNG, as Windows takes it. The same inputs give the
same bytes: nothing of the time or the machine goes in.
"""
import io
import struct
import sys

from PIL import Image


def bitmap(image):
    """The icon directory's DIB form: a BITMAPINFOHEADER of twice the
    height (colour, then mask), rows bottom up in BGRA, then the 1-bit AND
    mask, its rows padded to 32 bits (all clear: the alpha channel rules)."""
    width, height = image.size
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b, a = image.getpixel((x, y))
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    mask_row = ((width + 31) // 32) * 4
    return header + b"".join(rows) + bytes(mask_row * height)


def png(image):
    out = io.BytesIO()
    image.save(out, format="PNG", optimize=False)
    return out.getvalue()


def main():
    out, sources = sys.argv[1], sys.argv[2:]
    images = {}
    for source in sources:
        image = Image.open(source).convert("RGBA")
        if image.width != image.height:
            sys.exit(f"make-icon.py: {source} is not square")
        images[image.width] = image
    largest = images[max(images)]
    if 256 not in images:
        images[256] = largest.resize((256, 256), Image.NEAREST)
    entries = [(size, png(images[size]) if size >= 256 else bitmap(images[size]))
               for size in sorted(images)]
    # ICONDIR, then one ICONDIRENTRY an image (0 stands for 256), then the images.
    data = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, image in entries:
        side = 0 if size >= 256 else size
        data += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    data += b"".join(image for _, image in entries)
    with open(out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
