"""A one-line field under the real mouse: the primary selection pasted with the middle
button goes in where the pointer is, as in the toolkit's line edit, not at the caret; and
text dragged out of the hex dump memo with the real pointer and dropped on the field goes
in at the drop point."""

import sys
import time

import quorvex_e2e


def body(session, report):
    page = session.show_page("String2Hex")
    field = session.find("String", role="text", within=page)
    dump = session.find("Hex dump", role="text", within=page)
    session.replace_text(field, "alpha beta")
    report.equal("text typed", session.wait_text(field, "alpha beta"), "alpha beta")

    # The caret stands at the end; the middle button is pressed at the field's left edge.
    session.set_clipboard("XY", selection="primary")
    x, y, w, h = session.extents(field)
    left = (x + 4, y + h // 2)
    session.pointer(("move", left[0] + 1, left[1]), ("move", *left), ("down", 2), ("up", 2))
    report.equal("middle-click pastes at the pointer", session.wait_text(field, "XYalpha beta"),
                 "XYalpha beta")

    # The dump's first byte, selected by a double click, dragged onto the field's left edge.
    expected_dump = "58 59 61 6C 70 68 61 20 62 65 74 61 "
    report.equal("the dump follows", session.wait_text(dump, expected_dump), expected_dump)
    dx, dy, dw, dh = session.extents(dump)
    first = (dx + 8, dy + 12)
    session.pointer(("move", first[0] + 1, first[1]), ("move", *first))
    session.pointer(("down", 1), ("up", 1), ("down", 1), ("up", 1))
    report.equal("double click selects the first byte", session.settle(lambda: session.selection(dump), "58"),
                 "58")
    time.sleep(0.6)  # past the double-click interval: the next press starts a drag
    steps = [("down", 1)]
    for i in range(1, 11):
        steps.append(("move", first[0] + (left[0] - first[0]) * i // 10, first[1] + (left[1] - first[1]) * i // 10))
    session.pointer(*steps)
    time.sleep(0.3)
    session.pointer(("move", left[0] + 1, left[1]), ("move", *left), ("up", 1))
    report.equal("a drop goes in at the drop point", session.wait_text(field, "58XYalpha beta"),
                 "58XYalpha beta")
    report.equal("the dump follows the drop", session.text(dump).split(" ")[0], "35")


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body, window_managers=("openbox", "xfwm4")))
