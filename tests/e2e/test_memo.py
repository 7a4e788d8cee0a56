"""The register button and the Memo page driven with real X input: a swapped register
value collected twice into the memo, the memo's menu opened by a right-click, Shift+F10
and the context-menu key, a save through the real file dialog compared byte for byte, the
memo cleared, lines typed and undone a step at a time, line breaks of every kind pasted from
another program, and the real error box for a register value of the wrong length."""

import os
import sys

import quorvex_e2e

ENTRIES = "Hex[1] = EFBEADDE\nHex[2] = EFBEADDE\n"  # AT-SPI gives each line break as LF


def focused(session, control):
    return session.has_state(control, "FOCUSED")


def menu_at(session, corner):
    """Waits for the memo's menu with its top-left corner at corner; returns the corners of
    the menus that are open, for the check to report."""
    session.settle(lambda: corner in [box[:2] for box in session.popups().values()], True)
    return [box[:2] for box in session.popups().values()]


def body(session, report):
    convertor = session.page("Convertor")
    hex_field = session.find("Hex", role="text", within=convertor)
    dec_field = session.find("Dec", role="text", within=convertor)
    invert = session.find("Invert register...", role="push button", within=convertor)
    add = session.find("Add to memo...", role="push button", within=convertor)

    session.click(hex_field)
    session.type_text("DEADBEEF")
    report.equal("hex as typed", session.wait_text(hex_field, "DEADBEEF"), "DEADBEEF")
    session.click(invert)
    report.equal("register swapped", session.wait_text(hex_field, "EFBEADDE"), "EFBEADDE")
    report.equal("decimal of the swapped value", session.wait_text(dec_field, "4022250974"),
                 "4022250974")

    session.click(add)
    session.click(add)
    memo_page = session.page("Memo")
    memo = session.find("Memo", role="text", within=memo_page)
    report.equal("two numbered entries replace the placeholder", session.wait_text(memo, ENTRIES),
                 ENTRIES)
    report.check("adding leaves the Convertor page shown",
                 session.showing(convertor) and not session.showing(memo_page))
    report.check("adding leaves the focus in the hex field", focused(session, hex_field))

    session.show_page("Memo")
    report.equal("memo as shown on its page", session.text(memo), ENTRIES)
    folder = os.path.join(session.tmp, "saved")
    os.mkdir(folder)

    # A right-click focuses the memo and opens the menu at the pointer.
    x, y, w, h = session.extents(memo)
    pointer = (x + w // 2, y + h // 2)
    before = focused(session, memo)  # the tab strip has the focus after the tab's click
    session.click(memo, button=3)
    report.check("right-click opens the menu at the pointer", pointer in menu_at(session, pointer),
                 f"menus at {menu_at(session, pointer)}")
    report.equal("right-click focuses the memo",
                 (before, session.settle(lambda: focused(session, memo), True)), (False, True))
    session.key("s")
    dialog = session.wait_window(r"Save\.\.\.", timeout=5)
    report.equal("save dialog activated", session.settle(session.active_window, dialog), dialog)
    name_box = session.find("File name:", role="text")
    report.equal("name box empty at the first save", session.text(name_box), "")
    session.click(name_box)
    session.type_text(os.path.join(folder, "notes"))
    session.key("Return")
    session.wait_gone(dialog, timeout=5)
    saved = os.path.join(folder, "notes.txt")
    session.wait_for(lambda: os.path.isfile(saved), f"{saved} to be written", timeout=5)
    with open(saved, "rb") as file:
        report.equal("saved bytes", file.read(), b"Hex[1] = EFBEADDE\r\nHex[2] = EFBEADDE\r\n")
    report.equal("only the completed name in the folder, no temporary left",
                 sorted(os.listdir(folder)), ["notes.txt"])
    report.check("focus back in the memo after the dialog",
                 session.settle(lambda: focused(session, memo), True))

    # Shift+F10 opens the menu at the memo's corner; the next dialog proposes the last path.
    session.key("shift+F10")
    report.check("Shift+F10 opens the menu at the memo's corner",
                 (x, y) in menu_at(session, (x, y)), f"menus at {menu_at(session, (x, y))}")
    session.key("s")
    dialog = session.wait_window(r"Save\.\.\.", timeout=5)
    name_box = session.find("File name:", role="text")
    look_in = session.find(folder, role="combo box", timeout=2)
    report.equal("second dialog proposes the last file", (look_in.name, session.text(name_box)),
                 (folder, "notes.txt"))
    session.key("Escape")
    session.wait_gone(dialog, timeout=5)
    report.equal("cancel writes nothing", sorted(os.listdir(folder)), ["notes.txt"])

    session.key("Menu")
    report.check("context-menu key opens the menu at the memo's corner",
                 (x, y) in menu_at(session, (x, y)), f"menus at {menu_at(session, (x, y))}")
    session.key("c")
    report.equal("Clear empties the memo", session.wait_text(memo, ""), "")

    # Lines typed come back a step at a time, each Return a step of its own, as in the
    # desktop's own plain text editors.
    report.check("focus in the memo after its menu", session.settle(lambda: focused(session, memo), True))
    for i, line in enumerate(["ab", "cd", "ef"]):
        if i:
            session.key("Return")
        session.type_text(line)
    report.equal("three lines typed", session.wait_text(memo, "ab\ncd\nef"), "ab\ncd\nef")
    for shown in ["ab\ncd\n", "ab\ncd", "ab\n", "ab", ""]:
        session.key("ctrl+z")
        report.equal(f"Ctrl+Z back to {shown!r}", session.wait_text(memo, shown), shown)

    # Line breaks of every kind from another program's clipboard (the text comes in owned by
    # no one else, and is mended where it lies) are the memo's own; the undo takes them all.
    session.set_clipboard("a\r\nb\rc\r\r\nd\n\re")
    session.key("ctrl+v")
    pasted = "a\nb\nc\n\nd\n\ne"
    report.equal("breaks pasted from another program", session.wait_text(memo, pasted), pasted)
    session.key("ctrl+z")
    report.equal("the paste undone whole", session.wait_text(memo, ""), "")

    # A register value must have exactly 8 characters.
    session.show_page("Convertor")
    session.replace_text(hex_field, "1234567")
    report.equal("seven characters typed", session.wait_text(hex_field, "1234567"), "1234567")
    report.equal("decimal of the seven characters", session.wait_text(dec_field, "19088743"),
                 "19088743")
    session.click(invert)
    box = session.wait_window("Error", timeout=5)
    report.check("register length error shown", session.shows("Must be a 32 bit register value !"),
                 "no control shows the message")
    report.equal("error box activated", session.settle(session.active_window, box), box)
    session.answer(box)
    report.equal("hex kept after the error", session.text(hex_field), "1234567")
    report.equal("decimal kept after the error", session.text(dec_field), "19088743")
    report.equal("one box for one click", session.windows_after_pause("Error"), [])


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body))
