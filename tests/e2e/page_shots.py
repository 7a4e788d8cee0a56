"""Screenshots of every page of the window, each with something in it, as the README shows
them: the window with its frame, at 100 %, as small PNGs.
    /usr/bin/python3 page_shots.py <path to quorvex> [folder, default docs/screenshots]
optipng, where installed, makes the files smaller without changing a pixel."""

import os
import shutil
import subprocess
import sys

import quorvex_e2e
from quorvex_e2e import CAPTIONS

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "screenshots")


def file_name(caption):
    return f"{CAPTIONS.index(caption) + 1}-{caption.lower()}.png"


def fill(session):
    """Puts into each page what a person would have there after a few minutes of use."""
    convertor = session.page("Convertor")
    hex_field = session.find("Hex", role="text", within=convertor)
    add = session.find("Add to memo...", role="push button", within=convertor)
    session.replace_text(hex_field, "DEADBEEF")
    session.click(session.find("Invert register...", role="push button", within=convertor))
    session.wait_text(hex_field, "EFBEADDE")
    session.click(add)
    for value in ("7FFF", "41"):
        session.replace_text(hex_field, value)
        session.wait_text(hex_field, value)
        session.click(add)
    memo = session.find("Memo", role="text", within=session.page("Memo"))
    session.wait_text(memo, "Hex[1] = EFBEADDE\nHex[2] = 7FFF\nHex[3] = 41\n")
    yield "Convertor"

    page = session.show_page("String2Hex")
    session.replace_text(session.find("String", role="text", within=page), "Hello, Quorvex!")
    session.wait_text(session.find("Hex dump", role="text", within=page),
                      "48 65 6C 6C 6F 2C 20 51 75 6F 72 76 65 78 21 ")
    yield "String2Hex"

    page = session.show_page("Hex2String")
    session.replace_text(session.find("Hex dump", role="text", within=page),
                         "48 65 78 20 74 6F 20 74 65 78 74 21")
    session.wait_text(session.find("String", role="text", within=page), "Hex to text!")
    yield "Hex2String"

    for caption in CAPTIONS[3:]:
        session.show_page(caption)
        yield caption


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    folder = os.path.abspath(sys.argv[2] if len(sys.argv) == 3 else FOLDER)
    os.makedirs(folder, exist_ok=True)
    optipng = shutil.which("optipng")
    with quorvex_e2e.Session(sys.argv[1]) as session:
        for caption in fill(session):
            # No hint or hover highlight in the picture.
            session._run([quorvex_e2e.XDOTOOL, "mousemove", "--sync", "0", "0"])
            session.wait_for(lambda: not session.popups(), "hints to close")
            path = os.path.join(folder, file_name(caption))
            session.screenshot(path, session.geometry(session.window)["frame"])
            if optipng:
                subprocess.run([optipng, "-quiet", "-o5", "-strip", "all", path], check=True)
            print(path, os.path.getsize(path), "bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
