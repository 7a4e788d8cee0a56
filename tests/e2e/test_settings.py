"""settings.ini and the Options page across real runs: the file written at a close through
the window manager, a stored position and slider applied at the next start (read back from
the X server), the slider moved with keys, stay-on-top switched off and on with the stored
position applied again, the real box for a line that is no number, a FIFO in the file's
place and a line of 16 MiB."""

import os
import sys

import quorvex_e2e

STEP = 0xffffffff / 255  # one step of the 8-bit opacity in _NET_WM_WINDOW_OPACITY


def opacity_reading(session, window, alpha):
    """Waits until the window's opacity property shows alpha of 255; returns whether it
    does and what the property holds. At full opacity Qt may drop the property instead."""
    def probe():
        values = session.x_property(window, "_NET_WM_WINDOW_OPACITY")
        return int(values[0]) if values else None

    def matches(value):
        if alpha == 255 and value in (None, 0xffffffff):
            return True
        return value is not None and abs(value - alpha * STEP) <= STEP

    try:
        session.wait_for(lambda: matches(probe()), f"opacity {alpha}/255", timeout=3)
    except quorvex_e2e.Timeout:
        pass
    value = probe()
    return matches(value), f"_NET_WM_WINDOW_OPACITY is {value}, expected {alpha * STEP:.0f}"


def check_opacity(session, report, name, window, alpha):
    ok, detail = opacity_reading(session, window, alpha)
    report.check(name, ok, detail)


def above(session, window):
    return "_NET_WM_STATE_ABOVE" in (session.x_property(window, "_NET_WM_STATE") or [])


def checked(session, control):
    return session.has_state(control, "CHECKED")


def close_and_read(session, report, name):
    report.equal(f"{name}: exit code after close", session.close(), 0)
    with open(session.settings_path, "rb") as file:
        return file.read()


def main_window(session):
    """The main window as it is now: switching stay-on-top may give it a new X window."""
    session.window = session.wait_for(lambda: session.windows(quorvex_e2e.TITLE_PATTERN),
                                      "the main window")[0]
    return session.window


def message_ending(session, ending):
    """The text of the control whose text ends so (a box's message), or None."""
    def walk(node, depth):
        if depth > 30:
            return None
        for child in node:
            if child is None:
                continue
            if child.name and child.name.endswith(ending):
                return child.name
            found = walk(child, depth + 1)
            if found is not None:
                return found
        return None

    return session.wait_for(lambda: walk(session.app(), 0), f"a message ending {ending!r}", timeout=5)


def body(session, report):
    # First run, no settings file: the designed place and full opacity.
    report.check("no settings file at the first start", not os.path.exists(session.settings_path))
    report.equal("designed place without a file", session.frame_corner(session.window, (443, 325)),
                 (443, 325))
    check_opacity(session, report, "fully opaque without a file", session.window, 255)
    report.equal("file written at close", close_and_read(session, report, "first run"),
                 b"[SETTINGS]\r\n325\r\n443\r\n55\r\n")

    # Second run, a stored position and slider.
    session.launch(b"[SETTINGS]\r\n200\r\n100\r\n20\r\n")
    window = session.window
    report.equal("stored place applied", session.frame_corner(window, (100, 200)), (100, 200))
    check_opacity(session, report, "stored slider 20 gives opacity 115", window, 115)
    report.check("stay-on-top at every start", session.settle(lambda: above(session, window), True),
                 f"_NET_WM_STATE is {session.x_property(window, '_NET_WM_STATE')}")

    options = session.show_page("Options")
    slider = session.find("Opacity", role="slider", within=options)
    stay = session.find("Stay on-top", role="check box", within=options)
    report.equal("slider at the stored position", slider.queryValue().currentValue, 20)
    session.click(slider)  # a step towards the click; only the focus matters here
    session.key("Home")
    check_opacity(session, report, "Home: opacity 35", window, 35)
    session.key("End")
    check_opacity(session, report, "End: full opacity", window, 255)

    for state in (False, True):
        what = "checked" if state else "unchecked"
        session._run([quorvex_e2e.XDOTOOL, "windowmove", str(main_window(session)), "10", "20"])
        session.wait_for(lambda: session.geometry(session.window)["frame"][:2] != (100, 200),
                         "the window to move away", timeout=3)
        session.click(stay)
        report.equal(f"check box {what}", session.settle(lambda: checked(session, stay), state),
                     state)
        window = main_window(session)
        report.equal(f"{what}: stay-on-top state",
                     session.settle(lambda: above(session, window), state), state)
        report.equal(f"{what}: stored place applied again",
                     session.frame_corner(window, (100, 200)), (100, 200))
        check_opacity(session, report, f"{what}: stored opacity applied again", window, 115)
    report.equal("slider back at the stored position", slider.queryValue().currentValue, 20)
    report.equal("file written at the second close", close_and_read(session, report, "second run"),
                 b"[SETTINGS]\r\n200\r\n100\r\n20\r\n")

    # Third run, a second line that is no number: the box comes first, nothing applied.
    session.launch(b"[SETTINGS]\r\nabc\r\n100\r\n20\r\n", wait=False)
    box = session.wait_window("Quorvex", timeout=10)
    report.check("conversion error shown", session.shows("'abc' is not a valid integer value."),
                 "no control shows the message")
    report.equal("box comes before the main window", session.windows(quorvex_e2e.TITLE_PATTERN), [])
    report.equal("box activated", session.settle(session.active_window, box), box)
    session.answer(box)
    window = main_window(session)
    report.equal("designed place after the bad line", session.frame_corner(window, (443, 325)),
                 (443, 325))
    check_opacity(session, report, "fully opaque after the bad line", window, 255)
    report.equal("complete file written after the bad line",
                 close_and_read(session, report, "third run"),
                 b"[SETTINGS]\r\n325\r\n443\r\n55\r\n")

    # Fourth run, a FIFO that nobody writes in the file's place: there is no file to read,
    # so the start neither waits for a writer nor shows a box.
    os.remove(session.settings_path)
    os.mkfifo(session.settings_path)
    session.launch()
    report.equal("designed place with a FIFO", session.frame_corner(session.window, (443, 325)),
                 (443, 325))
    os.remove(session.settings_path)
    report.equal("file written once the FIFO is gone", close_and_read(session, report, "fourth run"),
                 b"[SETTINGS]\r\n325\r\n443\r\n55\r\n")

    # Fifth run, a second line of 16 MiB of digits: the box is up at once and fits the
    # screen, showing the start and the end of the message.
    ending = "' is not a valid integer value."
    session.launch(b"[SETTINGS]\r\n" + b"7" * (16 << 20) + b"\r\n100\r\n20\r\n", wait=False)
    box = session.wait_window("Quorvex", timeout=10)
    _, _, width, height = session.geometry(box)["frame"]
    report.check("box of a 16 MiB line fits the screen", width <= 1024 and height <= 768,
                 f"the box is {width}x{height}")
    message = message_ending(session, ending)
    report.check("box of a 16 MiB line shortened", message.startswith("'777") and len(message) < 1000,
                 f"{len(message)} characters")
    session.answer(box)
    main_window(session)
    report.equal("complete file written after the long line",
                 close_and_read(session, report, "fifth run"),
                 b"[SETTINGS]\r\n325\r\n443\r\n55\r\n")


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body))
