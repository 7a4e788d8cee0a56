"""The window used with the keyboard alone, by real X key events: Tab and Shift+Tab through
each page in its designed tab order, Ctrl+Tab and Ctrl+Shift+Tab through all six pages,
the tab strip's Left and Right keys; the focus read back over AT-SPI after every key."""

import sys

import quorvex_e2e
from quorvex_e2e import CAPTIONS

STRIP = "tab strip"
# Each page's Tab stops after the tab strip, in the designed tab order. The flat tool
# buttons and the mode label are never among them.
TAB_ORDER = {
    "Convertor": ["Hex", "Dec", "Char"],
    "String2Hex": ["String", "Hex dump", "Include spaces", "Unicode"],
    "Hex2String": ["String", "Hex dump"],
    "Memo": ["Memo"],
    "Options": ["Opacity", "Stay on-top"],
    "About": [],
}


class Window:
    """The pages and every control that could take the focus, looked up once: asking
    each of them for its state after a key is much cheaper than walking the whole tree."""

    def __init__(self, session):
        self.session = session
        self.pages = {caption: session.page(caption) for caption in CAPTIONS}
        self.controls = []  # (accessible, how a check names it)
        strip = session.tab(CAPTIONS[0]).parent
        self.controls.append((strip, STRIP))
        # The strip's own scroll arrows too, so that a focused one shows up.
        for arrow in strip:
            if arrow is not None and arrow.getRoleName() == "push button":
                self.controls.append((arrow, f"{STRIP}: {arrow.name}"))
        for caption, page in self.pages.items():
            for control in page:
                if control is not None and control.getRoleName() not in ("filler", "frame"):
                    self.controls.append((control, f"{caption}: {control.name}"))

    def focus(self):
        """Where the keyboard is; a list, so that two controls claiming the focus show up.
        (Qt also marks the current page's tab as focused whatever has the focus, so tabs
        do not count.)"""
        return [label for control, label in self.controls
                if self.session.has_state(control, "FOCUSED")]

    def shown_page(self):
        return [caption for caption, page in self.pages.items() if self.session.showing(page)]

    def press(self, key, focus_expected, page_expected=None):
        """Presses key; returns (focus, shown page) once both are as expected or the wait
        is over."""
        self.session.key(key)
        want = ([focus_expected], [page_expected] if page_expected else None)
        return self.session.settle(
            lambda: (self.focus(), self.shown_page() if page_expected else None), want)

    def home(self, caption):
        """The page shown by a click on its tab, which leaves the focus on the strip."""
        self.session.show_page(caption)
        self.session.settle(self.focus, [STRIP])


def stops(caption):
    return [f"{caption}: {name}" for name in TAB_ORDER[caption]]


def body(session, report):
    window = Window(session)
    press = window.press
    report.equal("the tab strip has the focus at start", window.focus(), [STRIP])
    report.equal("the Convertor page shown at start", window.shown_page(), ["Convertor"])

    # Tab walks the page and comes back to the strip; Shift+Tab walks it backwards.
    ahead = stops("Convertor") + [STRIP]
    report.equal("Tab order on Convertor", [press("Tab", stop)[0] for stop in ahead],
                 [[stop] for stop in ahead])
    back = list(reversed(stops("Convertor"))) + [STRIP]
    report.equal("Shift+Tab order on Convertor", [press("shift+Tab", stop)[0] for stop in back],
                 [[stop] for stop in back])

    # With the strip focused, Ctrl+Tab goes round all six pages and the focus stays there.
    window.home("Convertor")
    for caption in CAPTIONS[1:] + CAPTIONS[:1]:
        report.equal(f"Ctrl+Tab to {caption}", press("ctrl+Tab", STRIP, caption),
                     ([STRIP], [caption]))
    for caption in list(reversed(CAPTIONS)):
        report.equal(f"Ctrl+Shift+Tab to {caption}", press("ctrl+shift+Tab", STRIP, caption),
                     ([STRIP], [caption]))

    # On every page Tab reaches each control in the designed order and then the strip.
    for caption in CAPTIONS:
        window.home(caption)
        ahead = stops(caption) + [STRIP]
        report.equal(f"Tab order on {caption}", [press("Tab", stop)[0] for stop in ahead],
                     [[stop] for stop in ahead])

    # From a control of the page being left, the focus goes to the first Tab stop of the
    # new page, or to the strip where that page has none: leaving forwards from each
    # page's last stop, backwards from its first.
    for index, caption in enumerate(CAPTIONS):
        if not TAB_ORDER[caption]:
            continue
        for key, origin, step in (("ctrl+Tab", -1, 1), ("ctrl+shift+Tab", 0, -1)):
            window.home(caption)
            start = stops(caption)[origin]
            press("shift+Tab" if origin == -1 else "Tab", start)
            new = CAPTIONS[(index + step) % len(CAPTIONS)]
            target = (stops(new) or [STRIP])[0]
            report.equal(f"{key} from {start} to {target}", press(key, target, new),
                         ([target], [new]))

    # The strip's arrow keys switch pages and stop at either end.
    window.home("Convertor")
    for caption in CAPTIONS[1:]:
        report.equal(f"Right to {caption}", press("Right", STRIP, caption), ([STRIP], [caption]))
    report.equal("Right on the last page stays", press("Right", STRIP, "About"),
                 ([STRIP], ["About"]))
    for caption in list(reversed(CAPTIONS))[1:]:
        report.equal(f"Left to {caption}", press("Left", STRIP, caption), ([STRIP], [caption]))
    report.equal("Left on the first page stays", press("Left", STRIP, "Convertor"),
                 ([STRIP], ["Convertor"]))


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body))
