"""The Windows program under Wine, on a private X server with openbox or xfwm4: typing into
the Convertor's fields, the error dialog for a rejected character above the stay-on-top
window and the keyboard back in the field after it, the save dialog's place and what it
saves (the last path proposed again, the extension as typed or ".txt", nothing at a
cancel), the stay-on-top band and the opacity as Wine hands them to the X server, and
settings.ini written at a close and read at the next start. Input goes in as real X events; the controls' texts come back through our
probe, which reads them from outside the process as automation tools do."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import quorvex_e2e  # noqa: E402

PROBE = os.environ.get("QUORVEX_WINDOW_PROBE", "")
WINE = os.environ.get("QUORVEX_WINE") or "/usr/bin/wine"
WINEBOOT = os.environ.get("QUORVEX_WINEBOOT") or "/usr/bin/wineboot"
WINESERVER = os.path.join(os.path.dirname(WINEBOOT), "wineserver")
STEP = 0xffffffff / 255  # one step of the 8-bit opacity in _NET_WM_WINDOW_OPACITY


class WineSession(quorvex_e2e.Session):
    """A session whose program is a Windows one: a Wine prefix of its own in the session's
    folder, no accessibility bus, and the windows found by title alone, since Wine's
    processes are not the one started here."""

    def __init__(self, program, cap=240, dpi=None, **options):
        super().__init__(program, cap=cap, **options)
        self.dpi = dpi  # the screen's dots per inch in the prefix; Wine's default, 96, when None

    def _start_bus(self):
        self.env.update(WINEPREFIX=os.path.join(self.tmp, "wine-prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        # A first start of Wine makes its prefix: seconds, and no speed under test. On a busy
        # machine it has once given up half way (exit 53); a second try starts afresh.
        try:
            self._run([WINEBOOT, "-i"], timeout=120)
        except quorvex_e2e.E2EError:
            self._run([WINESERVER, "-k"], check=False)
            shutil.rmtree(self.env["WINEPREFIX"], ignore_errors=True)
            self._run([WINEBOOT, "-i"], timeout=120)
        if self.dpi is not None:
            self._run([WINE, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                       "/d", str(self.dpi), "/f"], timeout=60)

    def launch(self, settings=None, wait=True):
        if self.process is not None and self.process.poll() is None:
            raise quorvex_e2e.E2EError("the program is still running")
        if settings is not None:
            with open(self.settings_path, "wb") as file:
                file.write(settings)
        copy = os.path.join(self.program_dir, os.path.basename(self.program))
        with open(self.log_path, "ab") as log:
            self.process = self._start("quorvex", [WINE, copy], cwd=self.program_dir, stdout=log,
                                       stderr=subprocess.STDOUT)
        if wait:
            self.window = self.wait_window(quorvex_e2e.TITLE_PATTERN, timeout=60)
        return self.process

    def windows(self, title):
        out = self._run([quorvex_e2e.XDOTOOL, "search", "--all", "--onlyvisible", "--name", f"^{title}$"],
                        check=False)
        return [int(w) for w in out.split()]

    def controls(self, shown=True):
        """{name: ((x, y, w, h), value)} as the probe reads them; only the controls shown
        unless told otherwise."""
        result = subprocess.run([WINE, PROBE], env=self.env, capture_output=True, timeout=max(1, self._left(30)))
        found = {}
        for line in result.stdout.decode("utf-8").splitlines():
            name, x, y, w, h, visible, value = line.split("\t")
            if visible == "1" or not shown:
                found[name] = ((int(x), int(y), int(w), int(h)), unescape(value))
        return found

    def value(self, name):
        return self.controls(shown=False).get(name, (None, None))[1]

    def wait_value(self, name, expected, timeout=5):
        return self.settle(lambda: self.value(name), expected, timeout)

    def extents(self, control):
        found = self.wait_for(lambda: self.controls().get(control), f"{control} to be shown", timeout=5)
        return found[0]

    def describe(self, control):
        return control


def unescape(value):
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out.append({"t": "\t", "r": "\r", "n": "\n"}.get(value[i + 1], value[i + 1]))
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def opacity(session, window):
    values = session.x_property(window, "_NET_WM_WINDOW_OPACITY")
    return int(values[0]) if values else None


# A control of each page, in the order of the tabs.
PAGE_CONTROLS = ["Edit1", "Edit3", "Memo3", "Memo1", "TrackBar1"]


def show_page(session, index):
    """The page at index, reached as a person does: Ctrl+Tab until it shows."""
    for _ in range(len(PAGE_CONTROLS) + 1):
        if PAGE_CONTROLS[index] in session.controls():
            return
        session.key("ctrl+Tab")
    raise quorvex_e2e.E2EError(f"page {index} never showed")


def replace(session, name, text):
    session.click(name)
    session.key("ctrl+a")
    session.type_text(text)


def answer_box(session, report, name, caption):
    """Waits for the box titled caption, closes it with Enter; whether it came."""
    try:
        box = session.wait_window(caption, timeout=5)
    except quorvex_e2e.Timeout:
        return report.check(name, False, f"no box titled {caption!r}")
    session.key("Return")
    session.wait_gone(box)
    return report.check(name, True)


def hint(session, report):
    """A tool button's hint comes when the pointer rests on it, and goes by itself."""
    x, y, w, h = session.extents("SpeedButton1")
    session._run([quorvex_e2e.XDOTOOL, "mousemove", "--sync", str(x + w // 2), str(y + h // 2)])
    try:
        session.wait_for(session.popups, "the hint", timeout=5)
        report.check("a tool button's hint shows", True)
    except quorvex_e2e.Timeout:
        report.check("a tool button's hint shows", False)
        return
    try:
        session.wait_for(lambda: not session.popups(), "the hint to go", timeout=8)
        report.check("and goes by itself", True)
    except quorvex_e2e.Timeout:
        report.check("and goes by itself", False)


def convertor_modes(session, report):
    session.click("Label10")
    report.equal("the mode label switches to four characters", session.wait_value("Label10", "2"), "2")
    replace(session, "Edit1", "41424344")
    report.equal("four characters from the hex field", session.wait_value("Edit4", "ABCD"), "ABCD")
    replace(session, "Edit4", "a")
    report.equal("the character field gives the hex", session.wait_value("Edit1", "61"), "61")
    report.equal("and the decimal", session.wait_value("Edit2", "97"), "97")
    session.click("Label10")
    session.wait_value("Label10", "1")


def register(session, report):
    replace(session, "Edit1", "11223344")
    session.click("SpeedButton1")
    report.equal("the register is inverted", session.wait_value("Edit1", "44332211"), "44332211")
    report.equal("and the decimal field follows", session.wait_value("Edit2", "1144201745"), "1144201745")
    replace(session, "Edit1", "123")
    session.click("SpeedButton1")
    answer_box(session, report, "a register of the wrong length is refused in a box", "Error")
    report.equal("and left as it was", session.value("Edit1"), "123")


def text_and_hex(session, report):
    show_page(session, 1)
    replace(session, "Edit3", "Hi")
    report.equal("String2Hex with spaces", session.wait_value("Memo2", "48 69 "), "48 69 ")
    session.click("CheckBox2")
    session.type_text("Hi")
    report.equal("the box gave the string field the focus, and no spaces", session.wait_value("Memo2", "4869"),
                 "4869")
    session.click("CheckBox3")
    session.type_text("Hi")
    report.equal("Unicode", session.wait_value("Memo2", "48006900"), "48006900")
    for box in ("CheckBox2", "CheckBox3"):
        session.click(box)

    show_page(session, 2)
    replace(session, "Memo3", "4F 6B")
    report.equal("Hex2String decodes", session.wait_value("Edit5", "Ok"), "Ok")
    report.equal("and its output rebuilds String2Hex from the string field",
                 session.wait_value("Memo2", "48 69 "), "48 69 ")
    session.type_text(" 4G")
    answer_box(session, report, "a bad pair is shown in the error display", "Quorvex")
    report.equal("after the pairs before it", session.value("Edit5"), "Ok")


def toward_zero(numerator, denominator):
    return int(numerator / denominator)


def placement(session, title):
    """Whether the window's frame, as the probe reads it from outside, stands where the
    placement rule puts a frame of its size on its monitor; else what it found. The X
    server's frame can differ by the window manager's decoration, which is not Windows'
    caption and border."""
    result = subprocess.run([WINE, PROBE, title], env=session.env, capture_output=True,
                            timeout=max(1, session._left(30)))
    numbers = [int(n) for n in result.stdout.split()]
    if len(numbers) != 8:
        return f"the probe found no window {title!r}"
    x, y, w, h, left, top, width, height = numbers
    expected = (left + toward_zero(width - w, 2), top + toward_zero(height - h, 3))
    return (x, y) == expected or f"frame {(x, y, w, h)} on {(left, top, width, height)}, expected at {expected}"


def open_save_dialog(session, report, name):
    """The memo's menu, S: the save dialog, or None after a failed check called name."""
    session.click("Memo1", button=3)
    session.key("s")
    try:
        return session.wait_window("Save...", timeout=10)
    except quorvex_e2e.Timeout:
        report.check(name, False, "no dialog titled 'Save...'")
        session.key("Escape")
        return None


def texts(session, title):
    """[(class, text)] of the child windows of the window titled title, as the probe reads them."""
    result = subprocess.run([WINE, PROBE, title, "texts"], env=session.env, capture_output=True,
                            timeout=max(1, session._left(30)))
    return [tuple(unescape(part) for part in line.split("\t")) for line in result.stdout.decode("utf-8").splitlines()]


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def read(path):
    """The file's bytes; None where there is none."""
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def save_as(session, report, name, typed, saved, all_files=False):
    """Saves the memo under the name typed into the dialog's file name box, with the file
    type "*.*" chosen after it where told; whether the file saved appeared."""
    dialog = open_save_dialog(session, report, name)
    if dialog is None:
        return False
    session.key("ctrl+a")
    session.type_text(typed)
    if all_files:
        session.key("Tab")
        session.key("End")
    session.key("Return")
    session.wait_gone(dialog)
    try:
        session.wait_for(lambda: os.path.exists(saved), saved, timeout=5)
    except quorvex_e2e.Timeout:
        return report.check(name, False, f"no {saved}; the folder holds {sorted(os.listdir(os.path.dirname(saved)))}")
    return True


def save_again(session, report, name, added):
    """Types added at the memo's end and accepts the save dialog's proposal with Enter alone;
    whether the dialog came."""
    session.click("Memo1")
    session.key("ctrl+End")
    session.type_text(added)
    dialog = open_save_dialog(session, report, name)
    if dialog is None:
        return False
    session.key("Return")
    session.wait_gone(dialog)
    return True


def memo(session, report):
    show_page(session, 0)
    replace(session, "Edit1", "44")
    session.click("SpeedButton2")
    session.click("SpeedButton2")
    expected = "Hex[1] = 44\r\nHex[2] = 44\r\n"
    report.equal("Add to memo replaces the placeholder and numbers the entries",
                 session.wait_value("Memo1", expected), expected)

    show_page(session, 3)
    folder = os.path.join(session.tmp, "saved")
    os.mkdir(folder)
    saved = os.path.join(folder, "memo.txt")
    dialog = open_save_dialog(session, report, "the memo's menu opens the save dialog")
    if dialog is None:
        return
    report.equal("the save dialog stands centred across the main window's monitor, a third down",
                 session.settle(lambda: placement(session, "Save..."), True), True)
    session.key("ctrl+a")
    session.type_text(wine_path(saved))
    session.key("Return")
    session.wait_gone(dialog)
    session.wait_for(lambda: os.path.exists(saved), "the saved memo", timeout=5)
    report.equal("the memo is saved byte for byte with CR LF", read(saved), expected.encode())

    # The next dialog proposes the whole path just saved: Enter alone saves there again.
    if not save_again(session, report, "the save dialog opens a second time", "x"):
        return
    report.equal("the second dialog proposes the last path, and the file is replaced without a question",
                 session.settle(lambda: read(saved), (expected + "x").encode()), (expected + "x").encode())

    if save_as(session, report, "a name without an extension is saved", wine_path(os.path.join(folder, "notes")),
               os.path.join(folder, "notes.txt")):
        report.equal("as .txt, with nothing of that name without it",
                     sorted(os.listdir(folder)), ["memo.txt", "notes.txt"])
    if save_as(session, report, "a name with an extension is saved", wine_path(os.path.join(folder, "notes.log")),
               os.path.join(folder, "notes.log")):
        report.equal("under that extension alone", sorted(os.listdir(folder)), ["memo.txt", "notes.log", "notes.txt"])
    if save_as(session, report, "with the file type *.* a name without an extension is saved",
               wine_path(os.path.join(folder, "plain")), os.path.join(folder, "plain.txt"), all_files=True):
        report.equal("as .txt too", sorted(os.listdir(folder)), ["memo.txt", "notes.log", "notes.txt", "plain.txt"])

    # Escape after a new name: nothing is written, and the proposal stays the last save's.
    dialog = open_save_dialog(session, report, "the save dialog opens to be cancelled")
    if dialog is None:
        return
    proposal = [("Edit", wine_path(os.path.join(folder, "plain.txt"))), ("ComboBox", "*.*")]
    report.equal("it proposes the last save's full path and its file type",
                 session.settle(lambda: [shown for shown in proposal if shown in texts(session, "Save...")], proposal),
                 proposal)
    session.key("ctrl+a")
    session.type_text(wine_path(os.path.join(folder, "cancelled.txt")))
    session.key("Escape")
    session.wait_gone(dialog)
    if not save_again(session, report, "the save dialog opens after a cancel", "y"):
        return
    report.equal("a cancel writes nothing, and the next dialog proposes the last saved path again",
                 (session.settle(lambda: read(os.path.join(folder, "plain.txt")), (expected + "xy").encode()),
                  sorted(os.listdir(folder))),
                 ((expected + "xy").encode(), ["memo.txt", "notes.log", "notes.txt", "plain.txt"]))


def options(session, report, window):
    show_page(session, 4)
    session.click("CheckBox1")
    below = session.settle(lambda: "_NET_WM_STATE_ABOVE" in (session.x_property(window, "_NET_WM_STATE") or []),
                           False)
    report.check("stay-on-top switched off", not below)
    session.click("CheckBox1")
    above = session.settle(lambda: "_NET_WM_STATE_ABOVE" in (session.x_property(window, "_NET_WM_STATE") or []),
                           True)
    report.check("and on again", above)
    session.click("TrackBar1")
    session.key("Home")
    report.equal("the slider goes to its start", session.wait_value("TrackBar1", "0"), "0")
    seen = session.settle(lambda: opacity(session, window) is not None
                          and abs(opacity(session, window) - 35 * STEP) <= STEP, True)
    report.check("and the window to 35 of 255", seen, f"_NET_WM_WINDOW_OPACITY is {opacity(session, window)}")
    session.key("End")
    session.wait_value("TrackBar1", "55")


def close_fails(session, report, window):
    """A folder where settings.ini would go: the close fails and the window stays."""
    os.mkdir(session.settings_path)
    session.close_window(window)
    answer_box(session, report, "a settings file that cannot be written is reported", "Quorvex")
    report.check("and the window stays open", session.process.poll() is None and window in session.windows(
        quorvex_e2e.TITLE_PATTERN))
    os.rmdir(session.settings_path)


def body(session, report):
    window = session.window
    report.equal("the frame at its designed place", session.frame_corner(window, (443, 325)), (443, 325))
    report.equal("the client area as designed", session.controls()["TForm1"][0][2:], (301, 160))
    state = session.settle(lambda: "_NET_WM_STATE_ABOVE" in (session.x_property(window, "_NET_WM_STATE") or []),
                           True)
    report.check("it stays on top", state)

    hint(session, report)

    session.click("Edit1")
    session.type_text("44")
    report.equal("the decimal field follows the hex one", session.wait_value("Edit2", "68"), "68")
    report.equal("and the character field", session.wait_value("Edit4", "D"), "D")

    session.click("Edit2")
    session.key("ctrl+a")
    session.type_text("16706")
    report.equal("the hex field follows the decimal one", session.wait_value("Edit1", "4142"), "4142")

    session.click("Edit1")
    session.key("End")
    session.type_text("G")
    box = session.wait_window("Error")
    above, order = session.settle(lambda: session.above(box, window)[0], True), session.stacking()
    report.check("the box stands above the stay-on-top window", above, f"stacking bottom to top: {order}")
    session.key("Return")
    session.wait_gone(box)
    controls = session.controls(shown=False)
    report.equal("the rejected character stays, the others are left as they were",
                 (controls["Edit1"][1], controls["Edit2"][1]), ("4142G", "16706"))
    session.key("BackSpace")
    session.type_text("3")
    report.equal("after the box the keyboard is the hex field's again", session.wait_value("Edit2", "267299"),
                 "267299")

    convertor_modes(session, report)
    register(session, report)
    text_and_hex(session, report)
    memo(session, report)
    options(session, report, window)
    close_fails(session, report, window)

    report.equal("a close ends the program", session.close(timeout=20), 0)
    with open(session.settings_path, "rb") as file:
        report.equal("settings.ini holds the frame's corner and the slider",
                     file.read(), b"[SETTINGS]\r\n325\r\n443\r\n55\r\n")

    session.launch(settings=b"[SETTINGS]\r\n120\r\n60\r\n5\r\n")
    window = session.window
    report.equal("the next start is where settings.ini says", session.frame_corner(window, (60, 120)), (60, 120))
    report.equal("with the slider it names", session.value("TrackBar1"), "5")
    expected = (4 * 5 + 35) * STEP
    seen = session.settle(lambda: opacity(session, window) is not None
                          and abs(opacity(session, window) - expected) <= STEP, True)
    report.check("and the opacity that follows from it", seen,
                 f"_NET_WM_WINDOW_OPACITY is {opacity(session, window)}, expected {expected:.0f}")


if __name__ == "__main__":
    if not PROBE:
        print("QUORVEX_WINDOW_PROBE names no probe", file=sys.stderr)
        sys.exit(2)
    sys.exit(quorvex_e2e.main(body, session_type=WineSession))
