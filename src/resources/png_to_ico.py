#!/usr/bin/env python3
"""Puts PNG pictures into one Windows icon file, each as it is: an icon entry may hold a PNG
since Windows Vista, so no picture is converted. Usage: png_to_ico.py OUT.ico IN.png..."""

import struct
import sys


def size(png):
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG")
    return struct.unpack(">II", png[16:24])


def main(out, inputs):
    pictures = []
    for path in inputs:
        with open(path, "rb") as file:
            pictures.append(file.read())
    header = struct.pack("<HHH", 0, 1, len(pictures))
    entries = b""
    offset = len(header) + 16 * len(pictures)
    for png in pictures:
        width, height = size(png)
        if width > 256 or height > 256:
            raise SystemExit("an icon holds pictures of at most 256 pixels a side")
        # 0 stands for 256.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
    with open(out, "wb") as file:
        file.write(header + entries + b"".join(pictures))


if __name__ == "__main__":
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    main(sys.argv[1], sys.argv[2:])
