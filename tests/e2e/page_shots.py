"""Screenshots of every page of the window, for a person to look at:
    /usr/bin/python3 page_shots.py <path to quorvex> [folder, default /tmp/e2e-shots]"""

import os
import sys

import quorvex_e2e

PAGES = ["Convertor", "String2Hex", "Hex2String", "Memo", "Options", "About"]


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    folder = sys.argv[2] if len(sys.argv) == 3 else "/tmp/e2e-shots"
    os.makedirs(folder, exist_ok=True)
    with quorvex_e2e.Session(sys.argv[1]) as session:
        for number, caption in enumerate(PAGES, 1):
            session.show_page(caption)
            path = os.path.join(folder, f"{number}-{caption}.png")
            session.screenshot(path, session.geometry(session.window)["frame"])
            print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
