"""The window on a scaled screen (QT_SCALE_FACTOR 1, 1.5 and 2): the fixed window grows
as a whole, stays fixed, and its pictures come from the sizes made for the scale, found
pixel for pixel in a screenshot rather than blurred up from the small ones. The
screenshots stay in <temp>/quorvex-scaling/ for a person to look at."""

import os
import re
import sys
import tempfile

import quorvex_e2e
from quorvex_e2e import CAPTIONS

# Room for the window at its designed place at twice the size.
quorvex_e2e.SCREEN = "1600x1200x24"
RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "resources")
SHOTS = os.path.join(tempfile.gettempdir(), "quorvex-scaling")

# factor, physical client size, the pictures each page must show exactly (None: at this
# scale nothing is drawn 1:1 from a file, so there is nothing exact to look for).
SCALES = [
    ("1", (301, 160), {"Convertor": ["glyphs/invert.png", "glyphs/memo.png", "glyphs/calc.png"],
                       "About": ["icons/quorvex-32.png"]}),
    ("1.5", (452, 240), {"Convertor": None, "About": ["icons/quorvex-48.png"]}),
    ("2", (602, 320), {"Convertor": ["glyphs/invert@2x.png", "glyphs/memo@2x.png",
                                     "glyphs/calc@2x.png"],
                       "About": ["icons/quorvex-64.png"]}),
]
WINDOW_ICON_SIZES = [16, 32, 48, 64]  # as offered at scale 1


def find_picture(shot, picture):
    """Whether every opaque pixel of picture appears, same colour, same place relative to
    the others, somewhere in shot (both as from pixels()). Found by its longest opaque row,
    then checked whole."""
    sw, sh, spix = shot
    pw, ph, ppix = picture
    opaque = [(x, y, ppix[(y * pw + x) * 4:(y * pw + x) * 4 + 3])
              for y in range(ph) for x in range(pw) if ppix[(y * pw + x) * 4 + 3] == 255]
    best = (0, 0, 0)  # length, x, y of the longest run of opaque pixels in one row
    for y in range(ph):
        x = 0
        while x < pw:
            start = x
            while x < pw and ppix[(y * pw + x) * 4 + 3] == 255:
                x += 1
            best = max(best, (x - start, start, y))
            x += 1
    length, rx, ry = best
    run = b"".join(ppix[(ry * pw + x) * 4:(ry * pw + x) * 4 + 3] for x in range(rx, rx + length))
    shot_rgb = b"".join(spix[i:i + 3] for i in range(0, len(spix), 4))
    at = shot_rgb.find(run)
    while at >= 0:
        if at % 3 == 0:
            ox, oy = (at // 3) % sw - rx, (at // 3) // sw - ry
            if 0 <= ox <= sw - pw and 0 <= oy <= sh - ph and all(
                    shot_rgb[((oy + y) * sw + ox + x) * 3:((oy + y) * sw + ox + x) * 3 + 3] == c
                    for x, y, c in opaque):
                return True
        at = shot_rgb.find(run, at + 1)
    return False


def icon_sizes(session, window):
    out = session._run([quorvex_e2e.XPROP, "-id", str(window), "_NET_WM_ICON"])
    return [int(w) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", out) if w == h]


def size_hints(session, window):
    out = session._run([quorvex_e2e.XPROP, "-id", str(window), "WM_NORMAL_HINTS"])
    found = {}
    for kind in ("minimum", "maximum"):
        match = re.search(rf"{kind} size: (\d+) by (\d+)", out)
        found[kind] = (int(match.group(1)), int(match.group(2))) if match else None
    return found


def body(session, report):
    os.makedirs(SHOTS, exist_ok=True)
    for number, (factor, size, pictures) in enumerate(SCALES):
        if number:
            session.close()
            # Each run a first start at the designed place.
            if os.path.exists(session.settings_path):
                os.remove(session.settings_path)
            session.program_env["QT_SCALE_FACTOR"] = factor
            session.launch()
        window = session.window
        geometry = session.settle(lambda: session.geometry(window)["client"][2:], size)
        report.equal(f"x{factor}: client size", geometry, size)
        report.equal(f"x{factor}: fixed at that size", size_hints(session, window),
                     {"minimum": size, "maximum": size})
        if factor == "1":
            report.equal("window icon in several sizes", icon_sizes(session, window),
                         WINDOW_ICON_SIZES)
        for caption, expected in pictures.items():
            if caption != "Convertor":
                # The strip has the focus at start. Qt gives AT-SPI logical coordinates,
                # not the screen's pixels, so a click would miss: keys choose the page.
                session.key(*["Right"] * CAPTIONS.index(caption))
                page = session.page(caption)
                session.wait_for(lambda: session.showing(page), f"page {caption!r}")
            path = os.path.join(SHOTS, f"scale-{factor}-{caption}.png")
            session.screenshot(path, session.geometry(window)["frame"])
            print(path)
            shot = quorvex_e2e.pixels(path)
            for picture in expected or []:
                report.check(f"x{factor}: {picture} drawn pixel for pixel on {caption}",
                             find_picture(shot, quorvex_e2e.pixels(os.path.join(RESOURCES, picture))))


class Session(quorvex_e2e.Session):
    def __init__(self, program, **options):
        super().__init__(program, program_env={"QT_SCALE_FACTOR": SCALES[0][0]}, **options)


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body, session_type=Session))
