"""The String2Hex and Hex2String pages driven with real X input: text typed into the field
and its dump read back, an option that shows from the next keystroke on, dumps pasted
through the real clipboard and decoded, and the real error box for a bad pair."""

import sys
import time

import quorvex_e2e


def body(session, report):
    string2hex = session.show_page("String2Hex")
    text_field = session.find("String", role="text", within=string2hex)
    dump = session.find("Hex dump", within=string2hex)
    report.equal("designed dump", session.text(dump),
                 "45 6E 74 65 72 20 73 74 72 69 6E 67 20 68 \n65 72 65 21 21 21 \n")

    session.replace_text(text_field, "Hi ")
    # xdotool types a character outside the keymap by remapping a key for a moment, which
    # the program can read either way; the clipboard carries it reliably.
    session.set_clipboard("\u20ac")
    session.key("ctrl+v")
    report.equal("typed text", session.wait_text(text_field, "Hi \u20ac"), "Hi \u20ac")
    report.equal("dump as typed", session.wait_text(dump, "48 69 20 80 "), "48 69 20 80 ")

    session.click(session.find("Include spaces", role="check box", within=string2hex))
    time.sleep(0.2)
    report.equal("option changes nothing yet", session.text(dump), "48 69 20 80 ")
    session.type_text("ok")
    report.equal("keystroke replaced the selected text", session.wait_text(text_field, "ok"), "ok")
    report.equal("dump without spaces", session.wait_text(dump, "6F6B"), "6F6B")

    hex2string = session.show_page("Hex2String")
    dump_input = session.find("Hex dump", within=hex2string)
    decoded = session.find("String", role="text", within=hex2string)
    session.click(dump_input)
    session.key("ctrl+a")
    session.set_clipboard("4A 6b\n80\n")
    session.key("ctrl+v")
    report.equal("pasted dump decoded", session.wait_text(decoded, "Jk\u20ac"), "Jk\u20ac")
    report.equal("no box for a good dump", session.windows("Quorvex"), [])

    session.key("ctrl+a")
    session.set_clipboard("41 4G 42")
    session.key("ctrl+v")
    box = session.wait_window("Quorvex", timeout=5)
    report.check("error box text", session.shows("'$4G' is not a valid integer value."),
                 "no control shows the message")
    report.equal("text before the bad pair kept", session.text(decoded), "A")
    session.answer(box)
    report.equal("one box for one paste", session.windows_after_pause("Quorvex"), [])

    session.show_page("String2Hex")
    report.equal("decoding rebuilt the dump from its own field", session.wait_text(dump, "6F6B"), "6F6B")

    report.equal("exit code after close", session.close(), 0)


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body))
