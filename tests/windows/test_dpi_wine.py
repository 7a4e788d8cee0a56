"""The Windows program on a screen of 144 dots per inch under Wine (the prefix's LogPixels):
the client area, the controls' places and sizes grow by half, as the Qt window's do at a
scale of 1.5, while the frame's corner stays in screen pixels where it is designed; typing
still reaches the fields, and the save dialog is placed by its scaled frame. The 96 DPI run
is test_window_wine.py's. Wine 8 hands every program the screen's DPI, aware or not, so the
manifest's awareness is test_manifest.py's."""

import functools
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import quorvex_e2e  # noqa: E402
from test_window_wine import PROBE, WineSession, open_save_dialog, placement, show_page  # noqa: E402


def scaled(logical):
    """What 144 DPI makes of a designed length: MulDiv's rounding, half away from zero."""
    return (logical * 144 * 2 + 96) // (96 * 2)


def body(session, report):
    window = session.window
    report.equal("the frame's corner stays where it is designed", session.frame_corner(window, (443, 325)),
                 (443, 325))
    client = session.settle(lambda: session.controls()["TForm1"][0][2:], (scaled(301), scaled(160)))
    report.equal("the client area is 301x160 at 144 DPI", client, (452, 240))

    controls = session.controls()
    edit1, edit2, button = (controls[name][0] for name in ("Edit1", "Edit2", "SpeedButton1"))
    report.equal("a field's size", edit1[2:], (scaled(169), scaled(21)))
    report.equal("the field below it", (edit2[0] - edit1[0], edit2[1] - edit1[1]), (0, scaled(48) - scaled(16)))
    report.equal("the button beside it", (button[0] - edit1[0], button[1] - edit1[1]),
                 (scaled(208) - scaled(40), 0))

    session.click("Edit1")
    session.type_text("41")
    report.equal("typing still converts", session.wait_value("Edit4", "A"), "A")

    # The save dialog lays itself out at the screen's DPI before it is placed.
    show_page(session, 3)
    dialog = open_save_dialog(session, report, "the memo's menu opens the save dialog")
    if dialog is not None:
        report.equal("the save dialog stands centred across the monitor, a third down",
                     session.settle(lambda: placement(session, "Save..."), True), True)
        session.key("Escape")
        session.wait_gone(dialog)


if __name__ == "__main__":
    if not PROBE:
        print("QUORVEX_WINDOW_PROBE names no probe", file=sys.stderr)
        sys.exit(2)
    sys.exit(quorvex_e2e.main(body, session_type=functools.partial(WineSession, dpi=144)))
