"""The Windows program under Wine, on a private X server with openbox: typing into the
Convertor's fields, the error dialog for a rejected character, the stay-on-top band and the
opacity as Wine hands them to the X server, and settings.ini written at a close and read at
the next start. Input goes in as real X events; the controls' texts come back through our
probe, which reads them from outside the process as automation tools do."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import quorvex_e2e  # noqa: E402

PROBE = os.environ.get("QUORVEX_WINDOW_PROBE", "")
WINE = os.environ.get("QUORVEX_WINE") or "/usr/bin/wine"
WINEBOOT = os.environ.get("QUORVEX_WINEBOOT") or "/usr/bin/wineboot"
STEP = 0xffffffff / 255  # one step of the 8-bit opacity in _NET_WM_WINDOW_OPACITY


class WineSession(quorvex_e2e.Session):
    """A session whose program is a Windows one: a Wine prefix of its own in the session's
    folder, no accessibility bus, and the windows found by title alone, since Wine's
    processes are not the one started here."""

    def __init__(self, program, **options):
        super().__init__(program, cap=240, **options)

    def _start_bus(self):
        self.env.update(WINEPREFIX=os.path.join(self.tmp, "wine-prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        # A first start of Wine makes its prefix: seconds, and no speed under test.
        self._run([WINEBOOT, "-i"], timeout=120)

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

    def controls(self):
        """{name: ((x, y, w, h), value)} as the probe reads them."""
        result = subprocess.run([WINE, PROBE], env=self.env, capture_output=True, timeout=max(1, self._left(30)))
        found = {}
        for line in result.stdout.decode("utf-8").splitlines():
            name, x, y, w, h, value = line.split("\t")
            found[name] = ((int(x), int(y), int(w), int(h)), unescape(value))
        return found

    def value(self, name):
        return self.controls().get(name, (None, None))[1]

    def wait_value(self, name, expected, timeout=5):
        return self.settle(lambda: self.value(name), expected, timeout)

    def extents(self, control):
        return self.controls()[control][0]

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


def body(session, report):
    window = session.window
    report.equal("the frame at its designed place", session.frame_corner(window, (443, 325)), (443, 325))
    state = session.settle(lambda: "_NET_WM_STATE_ABOVE" in (session.x_property(window, "_NET_WM_STATE") or []),
                           True)
    report.check("it stays on top", state)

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
    session.key("Return")
    session.wait_gone(box)
    controls = session.controls()
    report.equal("the rejected character stays, the others are left as they were",
                 (controls["Edit1"][1], controls["Edit2"][1]), ("4142G", "16706"))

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
