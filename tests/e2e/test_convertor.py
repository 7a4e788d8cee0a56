"""The Convertor page driven with real X input: the window as placed by the window
manager, hex typed into the real field, decimal and character read back over AT-SPI, the
real error dialog for a rejected character, and a close through the window manager."""

import os
import sys

import quorvex_e2e


def body(session, report):
    window = session.window
    report.equal("window title", session.title(window), quorvex_e2e.TITLE)

    # Qt's move() places the frame's outer corner; the client area sits inside the frame
    # that openbox draws around it.
    report.equal("frame top-left", session.frame_corner(window, (443, 325)), (443, 325))
    report.equal("client size", session.geometry(window)["client"][2:], (301, 160))
    report.equal("window activated on show", session.settle(session.active_window, window), window)

    page = session.page("Convertor")
    hex_field = session.find("Hex", role="text", within=page)
    dec_field = session.find("Dec", role="text", within=page)
    char_field = session.find("Char", role="text", within=page)

    session.click(hex_field)
    session.type_text("41")
    report.equal("hex as typed", session.wait_text(hex_field, "41"), "41")
    report.equal("decimal of $41", session.wait_text(dec_field, "65"), "65")
    report.equal("character of $41", session.wait_text(char_field, "A"), "A")

    session.type_text("G")
    dialog = session.wait_window("Error", timeout=5)
    report.equal("error dialog caption", session.title(dialog), "Error")
    report.check("error dialog text", session.shows("The number you have entered is invalid!"),
                 "no control shows the message")
    report.equal("error dialog activated", session.settle(session.active_window, dialog), dialog)
    session.answer(dialog)
    report.equal("rejected text stays", session.text(hex_field), "41G")
    report.equal("decimal kept", session.text(dec_field), "65")
    report.equal("character kept", session.text(char_field), "A")
    report.equal("one dialog for one keystroke", session.windows_after_pause("Error"), [])

    report.equal("exit code after close", session.close(), 0)
    report.check("settings.ini written beside the program", os.path.isfile(session.settings_path),
                 f"nothing at {session.settings_path}")


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body))
