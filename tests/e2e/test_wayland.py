"""The program on a Wayland desktop, under a real compositor: weston, headless, with its
XWayland. Where an X display is named it comes up as an X client, at its remembered place,
asking to stay on top; where none answers it still starts, on Wayland; a platform the user
chose stands, and the programs it starts get the user's own choice.

The evidence is weston's own: its X window manager logs what X clients ask of it (the
xwm-wm-x11 scope), and its protocol log shows every request of every Wayland client (the
proto scope). weston's X window manager knows no _NET_WM_STATE_ABOVE: it rewrites the
property without it once the window is mapped, so the request is read from its log, as the
program set it before the map."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import quorvex_e2e
from quorvex_e2e import IMPORT, TITLE, TITLE_PATTERN, XDOTOOL

WESTON = "/usr/bin/weston"
SCREENSHOOTER = "/usr/bin/weston-screenshooter"
SOCKET = "quorvex-e2e"

# The stored place, as (Left, Top), and the settings file that holds it.
PLACES = [(100, 200), (300, 150)]


def settings(left, top):
    return f"[SETTINGS]\r\n{top}\r\n{left}\r\n20\r\n".encode()


class WestonSession(quorvex_e2e.Session):
    """A private weston with XWayland instead of the harness's Xvfb and openbox; the
    program is started by run(), once per case, with the environment the case gives."""

    def start(self):
        self._make_world()
        runtime = self.env["XDG_RUNTIME_DIR"]
        self.weston_log = os.path.join(self.tmp, "weston.log")
        # Drawn by pixman, so that its screen can be read back (--debug lets a client do so).
        self._start("weston", [WESTON, "--backend=headless-backend.so", "--use-pixman",
                               "--debug", "--xwayland",
                               f"--socket={SOCKET}", "--width=1024", "--height=768",
                               "--idle-time=0", f"--log={self.weston_log}",
                               "--logger-scopes=log,proto,xwm-wm-x11"])
        self.wait_for(lambda: os.path.exists(os.path.join(runtime, SOCKET)),
                      "weston's Wayland socket")
        # weston listens for X clients itself and starts Xwayland at the first one.
        number = self.wait_for(
            lambda: re.search(r"xserver listening on display :(\d+)", self.log_since(0)),
            "weston's X display").group(1)
        self.display = ":" + number
        self.env.update(WAYLAND_DISPLAY=SOCKET, XDG_SESSION_TYPE="wayland", DISPLAY=self.display)
        self._start_bus()
        folder = os.path.join(self.tmp, "app")
        os.mkdir(folder)
        self.copy = os.path.join(folder, os.path.basename(self.program))
        shutil.copy2(self.program, self.copy)
        self.program_dir = folder
        self.settings_path = os.path.join(folder, "settings.ini")
        self.log_path = os.path.join(self.tmp, "program.log")

    def log_since(self, offset):
        try:
            with open(self.weston_log, errors="replace") as log:
                log.seek(offset)
                return log.read()
        except FileNotFoundError:
            return ""

    def log_size(self):
        return os.path.getsize(self.weston_log)

    def run(self, stored, changes):
        """Starts the copy with stored written to settings.ini and the environment
        changed by changes (a value of None removes the variable); QT_QPA_PLATFORM is
        unset unless changes set it. Returns where weston's log stood before the start."""
        with open(self.settings_path, "wb") as file:
            file.write(stored)
        env = {k: v for k, v in self.env.items() if k != "QT_QPA_PLATFORM"}
        for key, value in changes.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        offset = self.log_size()
        self._app = None  # each run is a new application on the accessibility bus
        with open(self.log_path, "ab") as log:
            self.process = self._start("quorvex", [self.copy], env=env, cwd=self.program_dir,
                                       stdout=log, stderr=subprocess.STDOUT)
        return offset

    def end_program(self):
        process = self.process
        quorvex_e2e._end([process.pid], lambda pids: process.poll() is not None)
        if process.poll() is None:
            raise quorvex_e2e.E2EError(f"the program ({process.pid}) did not end")

    def stop(self):
        # weston first, alone: it ends its own clients and Xwayland, whereas a desktop
        # shell ended below it would be started again by it. What is left is ended after.
        for label, process in self._started:
            if label == "weston" and process.poll() is None:
                below = quorvex_e2e._descendants(process.pid)
                quorvex_e2e._end([process.pid], lambda pids: process.poll() is not None)
                quorvex_e2e._end([pid for pid in below if os.path.exists(f"/proc/{pid}")],
                                 quorvex_e2e._gone)
        super().stop()

    def screenshot(self, path, rect=None):
        """weston's whole screen as PNG: what the user sees, Wayland and X windows alike."""
        folder = tempfile.mkdtemp(dir=self.tmp)
        try:
            subprocess.run([SCREENSHOOTER], env=self.env, cwd=folder, check=True,
                           stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=max(0.1, self._left(10)))
            shots = os.listdir(folder)
            if len(shots) != 1:
                raise quorvex_e2e.E2EError(f"weston-screenshooter left {shots}")
            shutil.move(os.path.join(folder, shots[0]), path)
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def shown_at(self, window):
        """Where weston shows the X window's contents on its screen (its top-left corner,
        found pixel for pixel), or None while it shows them nowhere."""
        client, screen = (os.path.join(self.tmp, name) for name in ("client.png", "screen.png"))
        self._run([IMPORT, "-display", self.display, "-window", str(window), client])
        self.screenshot(screen)
        return find_image(quorvex_e2e.pixels(client, "rgb"), quorvex_e2e.pixels(screen, "rgb"))

    def x_windows(self):
        """The program's X windows titled as the main window, on weston's X display."""
        out = self._run([XDOTOOL, "search", "--pid", str(self.process.pid), "--name",
                         f"^{TITLE_PATTERN}$"], check=False)
        return [int(w) for w in out.split()]


def find_image(part, whole):
    """The top-left corner of the only place where part appears in whole, or None."""
    pw, ph, p = part
    ww, wh, w = whole
    rows = [p[y * pw * 3:(y + 1) * pw * 3] for y in range(ph)]
    found = []
    at = w.find(rows[0])
    while at >= 0 and len(found) < 2:
        x, y = at // 3 % ww, at // 3 // ww
        if at % 3 == 0 and x + pw <= ww and y + ph <= wh and all(
                w[((y + k) * ww + x) * 3:((y + k) * ww + x + pw) * 3] == rows[k]
                for k in range(1, ph)):
            found.append((x, y))
        at = w.find(rows[0], at + 1)
    return found[0] if len(found) == 1 else None


def xwm_block(log, window):
    """weston's X window manager's lines about window, up to its map request (the request
    included), one entry a line, continuation lines joined to theirs."""
    entries = []
    for line in log.splitlines():
        if line.startswith("[") or not entries:
            entries.append(line)
        else:
            entries[-1] += " " + line.strip()
    block = []
    for entry in entries:
        if "[xwm-wm-x11]" not in entry or not re.search(rf"\bwindow {window}\b", entry):
            continue
        block.append(entry.split("[xwm-wm-x11] ", 1)[1])
        if entry.find("XCB_MAP_REQUEST") >= 0:
            break
    return block


def wayland_toplevel(log):
    """The Wayland client that made the main window an xdg toplevel and then drew it
    (acknowledged weston's configure and attached a buffer), or None."""
    title = re.escape(f'set_title("{TITLE}")')
    found = re.search(rf"\[proto\] client (0x[0-9a-f]+) rq xdg_toplevel@\d+\.{title}", log)
    if not found:
        return None
    client, after = found.group(1), log[found.end():]
    acked = re.search(rf"client {client} rq xdg_surface@\d+\.ack_configure\(", after)
    drawn = acked and re.search(rf"client {client} rq wl_surface@\d+\.attach\(wl_buffer@",
                                after[acked.end():])
    return client if drawn else None


def check_x_client(session, report):
    """With weston's X display named and no platform chosen, each start is an X client
    that asks for its stored place and to stay on top, and weston shows it there. Where
    it shows it is read from weston's own screen: the X side's geometry is no witness,
    since weston 10 copies its placement onto the X frame only at a later change of the
    view, and now and then leaves the frame at the corner while the window is shown at its
    place."""
    offsets = []
    for left, top in PLACES:
        name = f"X display, stored place ({left}, {top})"
        offset = session.run(settings(left, top), {})
        window = session.wait_for(session.x_windows, f"{name}: the window on the X display")[0]
        block = session.wait_for(
            lambda: (lambda b: b if b and "XCB_MAP_REQUEST" in b[-1] else None)(
                xwm_block(session.log_since(offset), window)),
            f"{name}: weston's X window manager to see the map request")
        report.check(f"{name}: mapped at the stored place",
                     re.search(rf"@ {left},{top}\)", block[-1]), block[-1])
        states = [entry for entry in block if "_NET_WM_STATE:" in entry]
        report.check(f"{name}: _NET_WM_STATE_ABOVE in _NET_WM_STATE at the map",
                     states and "_NET_WM_STATE_ABOVE" in states[-1],
                     f"the last _NET_WM_STATE before the map: {states[-1:] or 'none'}")
        shown = session.wait_for(lambda: session.shown_at(window),
                                 f"{name}: the window on weston's screen")
        offsets.append((shown[0] - left, shown[1] - top))
        report.check(f"{name}: no Wayland toplevel of its own",
                     wayland_toplevel(session.log_since(offset)) is None)
        session.end_program()
    # weston's frame (border and title bar) lies between the stored corner and the client
    # area: the same few pixels wherever the window stands, if it stands at the stored place.
    report.check("shown at the stored place, inside weston's frame",
                 offsets[0] == offsets[1] and all(0 <= d < 64 for d in offsets[0]),
                 f"client area minus stored place on the screen: {offsets}")


# A stand-in for the desktop's calculator (the first one the program looks for): writes
# what it found of QT_QPA_PLATFORM in its environment.
FAKE_CALCULATOR = """#!/bin/sh
if [ "${QT_QPA_PLATFORM+set}" = set ]; then
  printf 'set to "%s"' "$QT_QPA_PLATFORM" > "$QUORVEX_CALC_MARKER"
else
  printf unset > "$QUORVEX_CALC_MARKER"
fi
"""


def check_calculator_environment(session, report):
    """The platform choice is the program's own: the calculator it starts sees
    QT_QPA_PLATFORM as the user left it. Each row: the user's value (None: unset)."""
    folder = os.path.join(session.tmp, "calculator")
    os.mkdir(folder)
    with open(os.path.join(folder, "gnome-calculator"), "w") as script:
        script.write(FAKE_CALCULATOR)
    os.chmod(os.path.join(folder, "gnome-calculator"), 0o755)
    marker = os.path.join(session.tmp, "calculator.txt")
    rows = [
        ("unset", None, "unset"),
        ("set empty", "", 'set to ""'),
        ("set to xcb", "xcb", 'set to "xcb"'),
    ]
    for name, value, expected in rows:
        if os.path.exists(marker):
            os.unlink(marker)
        session.run(settings(*PLACES[0]), {
            "QT_QPA_PLATFORM": value, "QUORVEX_CALC_MARKER": marker,
            "PATH": folder + os.pathsep + session.env.get("PATH", "/usr/bin:/bin")})
        session.wait_for(session.x_windows, f"QT_QPA_PLATFORM {name}: the window on the X display")
        button = session.find("Calculator...", role="push button")
        button.queryAction().doAction(0)
        session.wait_for(lambda: os.path.exists(marker) and os.path.getsize(marker) > 0,
                         f"QT_QPA_PLATFORM {name}: the calculator to start")
        with open(marker) as file:
            report.equal(f"QT_QPA_PLATFORM {name}: the calculator sees it as the user left it",
                         file.read(), expected)
        session.end_program()


def unserved_display():
    """An X display nobody serves: no socket and no lock for it."""
    for number in range(700, 800):
        if not any(os.path.exists(path) for path in
                   (f"/tmp/.X11-unix/X{number}", f"/tmp/.X{number}-lock")):
            return f":{number}"
    raise quorvex_e2e.E2EError("no free X display number")


def check_wayland(session, report):
    """Each row: what the environment says, and the program comes up on Wayland."""
    rows = [
        ("no X display", {"DISPLAY": None}),
        ("an X display nobody serves", {"DISPLAY": unserved_display()}),
        ("the user chose wayland beside an X display", {"QT_QPA_PLATFORM": "wayland"}),
    ]
    for name, changes in rows:
        offset = session.run(settings(*PLACES[0]), changes)
        client = session.wait_for(lambda: wayland_toplevel(session.log_since(offset)),
                                  f"{name}: the window drawn on weston")
        report.check(f"{name}: shown as a Wayland toplevel", client)
        report.check(f"{name}: still running", session.process.poll() is None)
        report.equal(f"{name}: no window on weston's X display", session.x_windows(), [])
        session.end_program()


def body(session, report):
    # Each on its own, so that a fault in one platform's path still lets the other report.
    for check in (check_x_client, check_calculator_environment, check_wayland):
        try:
            check(session, report)
        except quorvex_e2e.E2EError as error:
            report.check(check.__name__, False, quorvex_e2e._aborted(error))
            if session.process is not None and session.process.poll() is None:
                session.end_program()


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body, session_type=WestonSession))
