"""The keyboard given back to the stay-on-top window after another window of the desktop
closed: the calculator started with its button takes the focus, is closed through the
window manager, and a click into the hex field must let typing reach it again. Under two
window managers; xfwm4 leaves the X input focus with itself there, marking the window
active all the same. A click while the window holds the focus asks the window manager
for nothing.
"""

import os
import re
import subprocess
import sys
import time

import quorvex_e2e

XEV = "/usr/bin/xev"
XMESSAGE = "/usr/bin/xmessage"
CALCULATOR_TITLE = "Stand-in calculator"

# A calculator of our own, the first name the program looks for: a small X window that
# takes the keyboard as a desktop calculator does (Xt leaves the input hint off unless
# asked).
FAKE_CALCULATOR = f"""#!/bin/sh
exec {XMESSAGE} -title '{CALCULATOR_TITLE}' -xrm '*input: true' -geometry 300x120+20+20 '7 8 9 /'
"""


class Session(quorvex_e2e.Session):
    def _start_program(self):
        folder = os.path.join(self.tmp, "calculator")
        os.mkdir(folder)
        path = os.path.join(folder, "gnome-calculator")
        with open(path, "w") as script:
            script.write(FAKE_CALCULATOR)
        os.chmod(path, 0o755)
        self.program_env["PATH"] = folder + os.pathsep + self.env.get("PATH", "/usr/bin:/bin")
        super()._start_program()

    def input_focus(self):
        """The window that holds the X input focus, as the server has it."""
        out = self._run([quorvex_e2e.XDOTOOL, "getwindowfocus"], check=False).strip()
        return int(out) if out.isdigit() else None

    def calculators(self):
        out = self._run([quorvex_e2e.XDOTOOL, "search", "--onlyvisible", "--name",
                         f"^{CALCULATOR_TITLE}$"], check=False)
        return [int(w) for w in out.split()]

    def watch_activation(self):
        """Starts recording what a click could change about the activation: the
        _NET_ACTIVE_WINDOW requests sent to the root window for the window manager, and
        the focus events of the main window. Returns a function that gives how many of each
        came so far, as (requests, focus events)."""
        logs = {}
        for what, where in (("root", ["-root", "-event", "substructure"]),
                            ("main", ["-id", str(self.window), "-event", "focus", "-event", "property"])):
            logs[what] = os.path.join(self.tmp, f"xev-{what}-{time.monotonic_ns()}.log")
            with open(logs[what], "wb") as out:
                self._start("xev", [XEV, *where], stdout=out)

        def read(what):
            with open(logs[what], errors="replace") as text:
                return text.read()

        def seen():
            return (len(re.findall(r"message_type 0x[0-9a-f]+ \(_NET_ACTIVE_WINDOW\)", read("root"))),
                    len(re.findall(r"^Focus(In|Out) event", read("main"), re.M)))

        # Changes that mean nothing, made until each xev shows one: from then on it records.
        def listening():
            self._run([quorvex_e2e.WMCTRL, "-s", "0"])
            self._run([quorvex_e2e.XPROP, "-id", str(self.window), "-f", "_QUORVEX_E2E_PROBE", "8s",
                       "-set", "_QUORVEX_E2E_PROBE", "1"])
            time.sleep(0.05)
            return "_NET_CURRENT_DESKTOP" in read("root") and "_QUORVEX_E2E_PROBE" in read("main")
        self.wait_for(listening, "xev to watch the root and main windows")
        baseline = seen()
        return lambda: tuple(now - then for now, then in zip(seen(), baseline))


def body(session, report):
    main = session.window
    convertor = session.page("Convertor")
    hex_field = session.find("Hex", role="text", within=convertor)
    dec_field = session.find("Dec", role="text", within=convertor)
    calculator_button = session.find("Calculator...", role="push button", within=convertor)
    add = session.find("Add to memo...", role="push button", within=convertor)
    memo = session.find("Memo", role="text", within=session.page("Memo"))

    # A click while the window holds the focus: nothing asked of the window manager.
    session.click(hex_field)
    report.equal("at start: the window holds the X input focus",
                 session.settle(session.input_focus, main), main)
    changes = session.watch_activation()
    session.click(dec_field)
    session.click(hex_field)
    time.sleep(0.3)
    report.equal("clicks with the focus held: no activation request, no focus change",
                 changes(), (0, 0))

    session.click(calculator_button)
    calculator = session.wait_for(session.calculators, "the calculator's window", timeout=10)[0]
    report.equal("the calculator takes the focus",
                 session.settle(session.input_focus, calculator, timeout=5), calculator)

    session.close_window(calculator)
    session.wait_for(lambda: not session.calculators(), "the calculator to close", timeout=5)
    report.equal("after the calculator: the window is marked active",
                 session.settle(session.active_window, main), main)

    session.click(hex_field)
    report.equal("a click into the hex field gives it the X input focus",
                 session.settle(session.input_focus, main), main)
    session.type_text("41")
    report.equal("typing reaches the hex field", session.wait_text(hex_field, "41"), "41")
    report.equal("the decimal field follows", session.wait_text(dec_field, "65"), "65")
    session.click(add)
    report.equal("Add to memo adds the new value", session.wait_text(memo, "Hex[1] = 41\n"),
                 "Hex[1] = 41\n")

    # Once it holds the focus again, clicks ask for nothing more.
    settled = changes()
    session.click(dec_field)
    session.click(hex_field)
    time.sleep(0.3)
    report.equal("clicks after that: no activation request, no focus change",
                 tuple(now - then for now, then in zip(changes(), settled)), (0, 0))

    # A click into the window while another one has the focus: the window manager
    # activates it on the click.
    session.click(calculator_button)
    calculator = session.wait_for(session.calculators, "the calculator's window again", timeout=10)[0]
    session.settle(session.input_focus, calculator, timeout=5)
    session.click(hex_field)
    report.equal("a click while the calculator has the focus: the window manager gives it",
                 session.settle(session.input_focus, main), main)
    session.type_text("1")
    report.equal("... and typing reaches the hex field", session.wait_text(hex_field, "411"), "411")
    session.close_window(calculator)
    report.equal("exit code after close", session.close(), 0)


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body, session_type=Session, window_managers=("openbox", "xfwm4")))
