"""The program's boxes shown for real above its stay-on-top window, and the focus after
them, under two window managers that activate and stack windows each in its own way.

For every box: it is transient for the main window and stacked above it, its frame where
it belongs, and as many boxes come as the handler owes. After the boxes, the field texts
and whether the next keystroke replaces or appends. Then the save dialog placed by its
frame, failed saves (a full disk, a folder the user may not write) and the settings file's
errors, each with its box.
"""

import os
import subprocess
import sys

import quorvex_e2e

SCREEN_W, SCREEN_H = 1024, 768
DASH_ERROR = "'$EF-EADDE' is not a valid integer value."
INVALID = "The number you have entered is invalid!"


def check_box(session, report, box, label, title, placement="centred"):
    """The box's title, owner, stacking and place."""
    main = session.window
    report.equal(f"{label}: title", session.title(box), title)
    report.equal(f"{label}: transient for the main window", session.transient_for(box), main)
    above = session.settle(lambda: session.above(box, main)[0], True)
    report.check(f"{label}: above the main window", above, f"stacking {session.stacking()}")
    report.equal(f"{label}: activated", session.settle(session.active_window, box), box)

    def corners():
        x, y, w, h = session.geometry(box)["frame"]
        third = 3 if placement == "third" else 2
        return (x, y), ((SCREEN_W - w) // 2, (SCREEN_H - h) // third)

    session.settle(lambda: (lambda seen: seen[0] == seen[1])(corners()), True)
    seen, wanted = corners()
    report.equal(f"{label}: frame placed {placement}", seen, wanted)


def boxes_in_turn(session, report, label, title, texts):
    """Answers the boxes a handler brings up one after the other, checking each."""
    for number, text in enumerate(texts, 1):
        box = session.wait_window(title, timeout=5)
        check_box(session, report, box, f"{label}, box {number}", title)
        report.check(f"{label}, box {number}: text", session.shows(text), f"no box shows {text!r}")
        session.answer(box)
    report.equal(f"{label}: no more boxes", session.windows_after_pause(title), [])


def focused(session, control):
    return session.settle(lambda: session.has_state(control, "FOCUSED"), True)


def paste_into(session, control, text):
    """Puts text into the field as one change: one box at most for a rejected text."""
    session.set_clipboard(text)
    session.click(control)
    session.key("ctrl+a", "ctrl+v")


def body(session, report):
    convertor = session.page("Convertor")
    hex_field = session.find("Hex", role="text", within=convertor)
    dec_field = session.find("Dec", role="text", within=convertor)
    invert = session.find("Invert register...", role="push button", within=convertor)

    # A rejected character: one error dialog, the text kept as typed, the caret after it.
    session.click(hex_field)
    session.type_text("41G")
    boxes_in_turn(session, report, "rejected character", "Error", [INVALID])
    report.equal("rejected character: text kept", session.text(hex_field), "41G")
    report.check("rejected character: hex field keeps the focus", focused(session, hex_field))
    session.key("BackSpace")
    report.equal("rejected character: the next key edits at the end",
                 session.wait_text(dec_field, "65"), "65")

    # The register swapped to a text that is no number, with the focus in the hex field:
    # the write's own change handling and the direct recomputation report it each.
    paste_into(session, hex_field, "DEAD-EEF")
    boxes_in_turn(session, report, "pasted dash", "Quorvex", ["'$DEAD-EEF' is not a valid integer value."])
    session.click(invert)
    boxes_in_turn(session, report, "swap, hex focused", "Quorvex", [DASH_ERROR, DASH_ERROR])
    report.equal("swap, hex focused: swapped text", session.text(hex_field), "EF-EADDE")
    report.check("swap, hex focused: hex field keeps the focus", focused(session, hex_field))
    report.equal("swap, hex focused: nothing selected, the next key appends",
                 (session.selection(hex_field), hex_field.queryText().caretOffset), ("", 8))

    # A rejected character, the focus elsewhere: two error dialogs, then the swapped text
    # selected in the focused hex field, so the next keystroke replaces it.
    paste_into(session, hex_field, "DEADBEEG")
    boxes_in_turn(session, report, "pasted rejected", "Error", [INVALID])
    session.click(dec_field)
    session.click(invert)
    boxes_in_turn(session, report, "swap, decimal focused", "Error", [INVALID, INVALID])
    report.equal("swap, decimal focused: swapped text", session.text(hex_field), "EGBEADDE")
    report.check("swap, decimal focused: hex field has the focus", focused(session, hex_field))
    report.equal("swap, decimal focused: swapped text selected",
                 session.settle(lambda: session.selection(hex_field), "EGBEADDE"), "EGBEADDE")
    session.type_text("41")
    report.equal("swap, decimal focused: the next keys replace it",
                 (session.wait_text(hex_field, "41"), session.wait_text(dec_field, "65")), ("41", "65"))

    # The settings file read again when stay-on-top is switched, and written at close.
    with open(session.settings_path, "wb") as file:
        file.write(b"[SETTINGS]\r\nabc\r\n")
    stay = session.find("Stay on-top", role="check box", within=session.show_page("Options"))
    for state in ("off", "on"):
        session.click(stay)
        boxes_in_turn(session, report, f"stay-on-top {state}, unreadable line", "Quorvex",
                      ["'abc' is not a valid integer value."])
        session.window = session.wait_window(quorvex_e2e.TITLE_PATTERN)
    os.remove(session.settings_path)
    os.mkdir(session.settings_path)
    session.close_window(session.window)
    boxes_in_turn(session, report, "close, settings file a folder", "Quorvex", ["File access denied."])
    report.equal("close, settings file a folder: the window stays",
                 session.windows(quorvex_e2e.TITLE_PATTERN), [session.window])
    os.rmdir(session.settings_path)

    # The save dialog, placed by its frame; a save onto a full disk, with its box.
    session.show_page("Memo")
    memo = session.find("Memo", role="text", within=session.page("Memo"))
    full = os.path.join(session.tmp, "full")
    os.mkdir(full)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full]).returncode != 0:
        report.check("a small tmpfs for the full disk", False, "mount failed (not root?)")
        return
    try:
        with open(os.path.join(full, "filler"), "wb", buffering=0) as filler:
            try:
                while True:
                    filler.write(b"\0" * 4096)
            except OSError:
                pass
        session.click(memo, button=3)
        session.key("s")
        dialog = session.wait_window(r"Save\.\.\.", timeout=5)
        check_box(session, report, dialog, "save dialog", "Save...", placement="third")
        name_box = session.find("File name:", role="text")
        session.click(name_box)
        session.type_text(os.path.join(full, "notes.txt"))
        session.key("Return")
        session.wait_gone(dialog, timeout=5)
        box = session.wait_window("Quorvex", timeout=5)
        check_box(session, report, box, "full disk", "Quorvex")
        report.check("full disk: message", session.shows("Stream write error.")
                     or bool(session.find_all(f"Cannot create file \"{full}/notes.txt\". "
                                              "No space left on device.")),
                     "no box shows the write error")
        session.answer(box)
        report.equal("full disk: one box", session.windows_after_pause("Quorvex"), [])
        report.check("full disk: focus back in the memo", focused(session, memo))
    finally:
        subprocess.run(["umount", "-l", full])


def unprivileged(session, report):
    """A save that the user may not make, by a program run as nobody: driven by keys alone,
    since nobody cannot reach this session's accessibility bus."""
    session.close()
    locked = os.path.join(session.tmp, "locked")
    os.mkdir(locked, 0o755)
    session.launch_as_nobody()
    session.key("ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "Tab", "shift+F10", "s")
    dialog = session.wait_window(r"Save\.\.\.", timeout=5)
    session.type_text(os.path.join(locked, "notes.txt"))
    session.key("Return")
    session.wait_gone(dialog, timeout=5)
    box = session.wait_window("Quorvex", timeout=5)
    check_box(session, report, box, "access denied", "Quorvex")
    session.answer(box)
    report.equal("access denied: one box, nothing written",
                 (session.windows_after_pause("Quorvex"), os.listdir(locked)), ([], []))


class Session(quorvex_e2e.Session):
    def launch_as_nobody(self):
        """Starts the copy again as nobody, in folders nobody may use."""
        for path in (self.tmp, os.path.join(self.tmp, "home")):
            os.chmod(path, 0o755)
        runtime = os.path.join(self.tmp, "runtime-nobody")
        os.mkdir(runtime, 0o700)
        for path in (runtime, self.program_dir, os.path.join(self.program_dir, os.path.basename(self.program))):
            os.chown(path, 65534, 65534)
        self.program_env.update(XDG_RUNTIME_DIR=runtime, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="0",
                                QT_ACCESSIBILITY="0", DBUS_SESSION_BUS_ADDRESS="disabled:")
        self.wrapper = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        return self.launch()


def both(session, report):
    body(session, report)
    unprivileged(session, report)


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(both, session_type=Session, window_managers=("openbox", "xfwm4")))
