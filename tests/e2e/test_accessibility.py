"""What a screen reader finds in the window, page by page: each page shown through its
tab, and on it every control by its accessible name, with the role, the states and the
value that an AT-SPI client reads out (Qt 6.4's mapping: one-line fields and memos are
"text", tool buttons "push button", the clickable mode label "label")."""

import sys

import quorvex_e2e
from quorvex_e2e import CAPTIONS

# name, role, what else a client must be told: "focusable" (reached with Tab), "read only",
# "checked" / "unchecked", ("value", current, minimum, maximum), ("hint", text),
# ("size", width, height) as designed.
PAGES = {
    "Convertor": [
        ("Hex", "text", "focusable"),
        ("Dec", "text", "focusable"),
        ("Char", "text", "focusable"),
        ("Character mode", "label", ("hint", "1) Only one char 2) All four chars")),
        ("Invert register...", "push button", ("hint", "Invert register...")),
        ("Add to memo...", "push button", ("hint", "Add to memo...")),
        ("Calculator...", "push button", ("hint", "Calculator...")),
    ],
    "String2Hex": [
        ("String", "text", "focusable"),
        ("Hex dump", "text", "focusable", "read only"),
        ("Include spaces", "check box", "focusable", "checked", ("size", 113, 17)),
        ("Unicode", "check box", "focusable", "unchecked", ("size", 82, 17)),
    ],
    "Hex2String": [
        ("Hex dump", "text", "focusable"),
        ("String", "text", "focusable", "read only"),
    ],
    "Memo": [
        ("Memo", "text", "focusable"),
    ],
    "Options": [
        ("Opacity", "slider", "focusable", ("value", 55, 0, 55)),
        ("Stay on-top", "check box", "focusable", "checked", ("size", 97, 17)),
    ],
    "About": [],
}


def check_control(session, report, caption, page, row):
    name, role, *facts = row
    what = f"{caption}: {role} {name!r}"
    matches = session.find_all(name, role, within=page)
    if not report.equal(f"{what} found once on its page", len(matches), 1):
        return
    control = matches[0]
    report.check(f"{what} showing with its page", session.has_state(control, "SHOWING"))
    # Tool buttons and the label never take the focus; a client must not offer it.
    focusable = "focusable" in facts
    report.equal(f"{what} {'focusable' if focusable else 'not focusable'}",
                 session.has_state(control, "FOCUSABLE"), focusable)
    if role == "text":
        read_only = "read only" in facts
        report.equal(f"{what} {'read only' if read_only else 'not read only'}",
                     session.has_state(control, "READ_ONLY"), read_only)
    for fact in facts:
        if fact in ("checked", "unchecked"):
            report.equal(f"{what} {fact}", session.has_state(control, "CHECKED"),
                         fact == "checked")
        elif isinstance(fact, tuple) and fact[0] == "value":
            value = control.queryValue()
            report.equal(f"{what} value and range",
                         (value.currentValue, value.minimumValue, value.maximumValue), fact[1:])
        elif isinstance(fact, tuple) and fact[0] == "size":
            report.equal(f"{what} size", session.extents(control)[2:], fact[1:])
        elif isinstance(fact, tuple) and fact[0] == "hint":
            report.equal(f"{what} hint as description", control.description, fact[1])


def body(session, report):
    strip = session.tab("Convertor").parent
    report.equal("tab strip role", strip.getRoleName(), "page tab list")
    tabs = [tab.name for tab in strip if tab is not None and tab.getRoleName() == "page tab"]
    report.equal("tabs by caption, in order", tabs, CAPTIONS)

    for caption in CAPTIONS:
        page = session.show_page(caption)
        report.check(f"{caption}: page named by its caption and showing",
                     page.name == caption and session.showing(page))
        report.equal(f"{caption}: the other pages hidden",
                     [other for other in CAPTIONS
                      if other != caption and session.showing(session.page(other))], [])
        for row in PAGES[caption]:
            check_control(session, report, caption, page, row)


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body))
