"""Drives the built program on a private X server the way a person does.

Everything runs in a throw-away world: an Xvfb display, a window manager (openbox, or
xfwm4, which activates, stacks and frames windows in its own way), a session bus with the accessibility bus behind it, and a copy of
the program in a temporary folder so that its settings.ini lands there. Input goes in as
real X events (xdotool through XTEST); texts come back through AT-SPI. Only the processes
started here are ended, by their ids, and every wait is bounded so that no run can hang.
"""

import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback

XVFB = "/usr/bin/Xvfb"
OPENBOX = "/usr/bin/openbox"
XFWM4 = "/usr/bin/xfwm4"
DBUS_DAEMON = "/usr/bin/dbus-daemon"
XDOTOOL = "/usr/bin/xdotool"
WMCTRL = "/usr/bin/wmctrl"
XWININFO = "/usr/bin/xwininfo"
XPROP = "/usr/bin/xprop"
XCLIP = "/usr/bin/xclip"
IMPORT = "/usr/bin/import"  # ImageMagick; a convert elsewhere on PATH may be something else
CONVERT = "/usr/bin/convert"

SCREEN = "1024x768x24"
POLL = 0.02

# The main window's title, as it reads and as a pattern for windows() and wait_window().
TITLE = "Quorvex 0.6 (final)"
TITLE_PATTERN = r"Quorvex 0\.6 \(final\)"
# The window managers a session can run, as the argv that starts each. Both are told to
# leave sessions and compositing alone: the screen is a plain X server.
WINDOW_MANAGERS = {
    "openbox": [OPENBOX, "--sm-disable"],
    "xfwm4": [XFWM4, "--compositor=off", "--sm-client-disable"],
}

# The pages' captions, in tab order.
CAPTIONS = ["Convertor", "String2Hex", "Hex2String", "Memo", "Options", "About"]


class E2EError(Exception):
    pass


class Timeout(E2EError):
    pass


def _descendants(root):
    """Processes below root, as {pid: depth}; read before anything is signalled, since an
    orphan can no longer be traced back to us."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found = {}

    def walk(pid, depth):
        for child in children.get(pid, []):
            found[child] = depth
            walk(child, depth + 1)

    walk(root, 1)
    return found


def _end(pids, wait):
    """TERM, a bounded wait until the parents have reaped them, then KILL."""
    for signum in (signal.SIGTERM, signal.SIGKILL):
        for pid in pids:
            try:
                os.kill(pid, signum)
            except ProcessLookupError:
                pass
        end = time.monotonic() + 2
        while time.monotonic() < end and not wait(pids):
            time.sleep(POLL)
        if wait(pids):
            return


def _gone(pids):
    return not any(os.path.exists(f"/proc/{pid}") for pid in pids)


class Session:
    """One private desktop with the program running in it. Use as a context manager:
    the world is torn down on the way out, also after a failure."""

    def __init__(self, program, cap=120, program_env=None, wm="openbox"):
        self.program = os.path.abspath(program)
        self.wm = wm
        self.program_env = dict(program_env or {})  # added to the program's environment only
        self.wrapper = []  # what runs the program, such as a change of user
        self.deadline = time.monotonic() + cap
        self.cap = cap
        self.tmp = None
        self.env = None
        self.display = None
        self.process = None
        self.window = None
        self._started = []  # (label, Popen), in start order
        self._pyatspi = None
        self._app = None

    # ---- the world -------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        self._make_world()
        self._start_x()
        self._start_bus()
        self._start(self.wm, WINDOW_MANAGERS[self.wm])
        wm_check = [XPROP, "-root", "_NET_SUPPORTING_WM_CHECK"]
        # A window manager's start is no speed under test: on a busy machine openbox has
        # taken over 10 s to take the screen.
        self.wait_for(lambda: "window id" in self._run(wm_check, check=False),
                      f"{self.wm} to manage the screen", timeout=60)
        self._start_program()

    def _make_world(self):
        """The run's time limit, its temporary folder with a private home and runtime folder,
        and an environment with nothing of the caller's desktop in it."""
        signal.signal(signal.SIGALRM, self._expired)
        signal.signal(signal.SIGTERM, self._expired)
        signal.alarm(self.cap)
        self.tmp = tempfile.mkdtemp(prefix="quorvex-e2e-")
        runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(runtime, 0o700)
        home = os.path.join(self.tmp, "home")
        os.mkdir(home)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("QT_", "XDG_", "DBUS_", "WAYLAND_", "AT_SPI"))
                    and k not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER", "DESKTOP_SESSION")}
        self.env.update(HOME=home, XDG_RUNTIME_DIR=runtime,
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        LANG="C.UTF-8", LC_ALL="C.UTF-8")

    def _start_x(self):
        read_end, write_end = os.pipe()
        try:
            self._start("Xvfb", [XVFB, "-displayfd", str(write_end), "-nolisten", "tcp",
                                 "-screen", "0", SCREEN, "-nocursor"], pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            self.display = ":" + self._read_line(read_end, "Xvfb to report its display")
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.env["DISPLAY"] = self.display

    def _start_bus(self):
        read_end, write_end = os.pipe()
        try:
            address = "unix:path=" + os.path.join(self.env["XDG_RUNTIME_DIR"], "bus")
            self._start("dbus-daemon", [DBUS_DAEMON, "--session", "--nofork", "--nopidfile",
                                        "--address=" + address, f"--print-address={write_end}"],
                        pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            self.env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(read_end, "the session bus")
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        # libatspi reads the bus address when it is first imported, so the client side of
        # the accessibility bus can only be loaded now.
        for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            os.environ[key] = self.env[key]
        for key in ("AT_SPI_BUS_ADDRESS", "AT_SPI_BUS"):
            os.environ.pop(key, None)
        import pyatspi
        self._pyatspi = pyatspi

    def _start_program(self):
        folder = os.path.join(self.tmp, "app")
        os.mkdir(folder)
        copy = os.path.join(folder, os.path.basename(self.program))
        shutil.copy2(self.program, copy)
        self.program_dir = folder
        self.settings_path = os.path.join(folder, "settings.ini")
        self.log_path = os.path.join(self.tmp, "program.log")
        self.launch()

    def launch(self, settings=None, wait=True):
        """Starts the copy (again, once the last run has ended); settings, as bytes, is
        written to settings.ini first. wait=False returns before the main window shows, for
        a box that comes up ahead of it."""
        if self.process is not None and self.process.poll() is None:
            raise E2EError("the program is still running")
        if settings is not None:
            with open(self.settings_path, "wb") as file:
                file.write(settings)
        self._app = None  # each run is a new application on the accessibility bus
        self.window = None
        copy = os.path.join(self.program_dir, os.path.basename(self.program))
        env = dict(self.env, QT_QPA_PLATFORM="xcb", **self.program_env)
        with open(self.log_path, "ab") as log:
            self.process = self._start("quorvex", [*self.wrapper, copy], env=env, cwd=self.program_dir,
                                       stdout=log, stderr=subprocess.STDOUT)
        if wait:
            self.window = self.wait_window(TITLE_PATTERN)
        return self.process

    def _start(self, label, argv, env=None, **kwargs):
        process = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL,
                                   stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                                   stderr=kwargs.pop("stderr", subprocess.DEVNULL), **kwargs)
        self._started.append((label, process))
        return process

    def _read_line(self, fd, what):
        data = b""
        while not data.endswith(b"\n"):
            ready, _, _ = select.select([fd], [], [], max(0.0, self._left(10)))
            if not ready:
                raise Timeout(f"timed out waiting for {what}")
            chunk = os.read(fd, 256)
            if not chunk:
                raise E2EError(f"{what}: closed without an answer")
            data += chunk
        return data.decode().strip()

    def stop(self):
        """Ends what start() began, newest first, each with whatever it started below it.
        The accessibility bus launcher and its daemons are activated by the session bus
        and detach from it; they end by themselves when that bus goes away."""
        signal.alarm(0)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)  # the clean-up itself runs to its end
        started, self._started = self._started, []
        for label, process in reversed(started):
            if process.poll() is None:
                # Deepest first, so that each is reaped by its own parent rather than
                # left to init.
                below = _descendants(process.pid)
                for depth in sorted(set(below.values()), reverse=True):
                    _end([pid for pid, d in below.items() if d == depth], _gone)
                _end([process.pid], lambda pids: process.poll() is not None)
            if process.poll() is None:
                print(f"e2e: {label} ({process.pid}) did not end", file=sys.stderr)
        if self.tmp:
            shutil.rmtree(self.tmp, ignore_errors=True)
            self.tmp = None
        signal.signal(signal.SIGTERM, signal.SIG_DFL)

    def _expired(self, signum, frame):
        if signum == signal.SIGTERM:
            raise E2EError("terminated")
        raise Timeout(f"the whole run took longer than {self.cap} s")

    def _left(self, timeout):
        return min(timeout, self.deadline - time.monotonic())

    # ---- waiting and running -----------------------------------------------------------

    def wait_for(self, probe, what, timeout=10):
        """Polls probe() until it returns something true; returns that value."""
        end = time.monotonic() + self._left(timeout)
        while True:
            self._pump()
            value = probe()
            if value:
                return value
            if self.process is not None and self.process.poll() is not None:
                raise E2EError(f"the program ended (exit {self.process.returncode}) while "
                               f"waiting for {what}{self._log_tail()}")
            if time.monotonic() >= end:
                raise Timeout(f"timed out after {timeout} s waiting for {what}")
            time.sleep(POLL)

    def _run(self, argv, check=True, timeout=10):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True,
                                timeout=max(0.1, self._left(timeout)))
        if check and result.returncode != 0:
            raise E2EError(f"{' '.join(argv)} failed ({result.returncode}): "
                           f"{result.stderr.strip()}")
        return result.stdout

    def _log_tail(self):
        try:
            with open(self.log_path, errors="replace") as log:
                tail = log.read()[-2000:]
        except (OSError, AttributeError):
            return ""
        return "\nprogram output:\n" + tail if tail else ""

    # ---- X windows ----------------------------------------------------------------------

    def windows(self, title):
        """Visible windows of the program whose whole title matches the regular expression."""
        out = self._run([XDOTOOL, "search", "--all", "--onlyvisible",
                         "--pid", str(self.process.pid), "--name", f"^{title}$"], check=False)
        return [int(w) for w in out.split()]

    def wait_window(self, title, timeout=10):
        found = self.wait_for(lambda: self.windows(title), f"a window titled /{title}/", timeout)
        return found[0]

    def wait_gone(self, window, timeout=10):
        self.wait_for(lambda: window not in self._visible(), f"window {window} to close", timeout)

    def windows_after_pause(self, title):
        """windows(title) a moment later: a handler that ran twice would have brought up its
        second box by then."""
        time.sleep(0.3)
        return self.windows(title)

    def _visible(self):
        out = self._run([XDOTOOL, "search", "--onlyvisible", "--pid", str(self.process.pid),
                         "--name", ""], check=False)
        return [int(w) for w in out.split()]

    def title(self, window):
        return self._run([XDOTOOL, "getwindowname", str(window)]).rstrip("\n")

    def active_window(self):
        out = self._run([XDOTOOL, "getactivewindow"], check=False).strip()
        return int(out) if out else None

    def geometry(self, window):
        """{'client': (x, y, w, h), 'frame': (x, y, w, h), 'framed': bool}: the client area
        in root coordinates and the window manager's frame around it (_NET_FRAME_EXTENTS)."""
        info = self._run([XWININFO, "-id", str(window)])

        def field(name):
            return int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))

        x, y = field("Absolute upper-left X"), field("Absolute upper-left Y")
        extents = self._run([XPROP, "-id", str(window), "_NET_FRAME_EXTENTS"])
        numbers = [int(n) for n in re.findall(r"\d+", extents.split("=", 1)[-1])] \
            if "=" in extents else []
        left, right, top, bottom = numbers if len(numbers) == 4 else (0, 0, 0, 0)
        w, h = field("Width"), field("Height")
        return {"client": (x, y, w, h),
                "frame": (x - left, y - top, w + left + right, h + top + bottom),
                "framed": len(numbers) == 4}

    def x_property(self, window, name):
        """The values of the window's X property (numbers or atom names, as strings), or
        None where the window does not have it."""
        out = self._run([XPROP, "-id", str(window), name])
        if "=" not in out:
            return None  # "not found."
        return [value.strip() for value in out.split("=", 1)[1].split(",") if value.strip()]

    def _window_ids(self, where, name):
        # xprop writes window-valued properties as "NAME(WINDOW): window id # 0x1, 0x2".
        out = self._run([XPROP, *where, name], check=False)
        return [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out.split(":", 1)[-1])] \
            if "window id" in out else []

    def stacking(self):
        """The managed windows, bottom to top, as the window manager stacks them."""
        return self._window_ids(["-root"], "_NET_CLIENT_LIST_STACKING")

    def transient_for(self, window):
        """The window that window is a transient of (WM_TRANSIENT_FOR), or None."""
        ids = self._window_ids(["-id", str(window)], "WM_TRANSIENT_FOR")
        return ids[0] if ids else None

    def above(self, box, window):
        """Whether box is stacked above window; the stacking, for the check to report."""
        order = self.stacking()
        return (box in order and window in order and order.index(box) > order.index(window)), order

    def popups(self):
        """The program's visible override-redirect windows (menus, tool tips) as
        {window: (x, y, w, h)}. They carry no title to search for, and Qt 6.4 leaves menus
        off the accessibility bus."""
        out = self._run([XDOTOOL, "search", "--all", "--onlyvisible",
                         "--pid", str(self.process.pid), "--name", ""], check=False)
        found = {}
        for window in (int(w) for w in out.split()):
            info = self._run([XWININFO, "-id", str(window)], check=False)
            if not re.search(r"Override Redirect State:\s+yes", info):
                continue
            found[window] = tuple(int(re.search(rf"{name}:\s+(-?\d+)", info).group(1))
                                  for name in ("Absolute upper-left X", "Absolute upper-left Y",
                                               "Width", "Height"))
        return found

    def close_window(self, window):
        """A real close request (_NET_CLOSE_WINDOW through the window manager), as the
        title bar's close button sends it; not a destroy."""
        self._run([WMCTRL, "-i", "-c", hex(window)])

    def close(self, timeout=10):
        """Closes the main window as a person does; returns the program's exit code."""
        self.close_window(self.window)
        return self.wait_exit(timeout=timeout)

    def frame_corner(self, window, expected):
        """Waits until the window's frame has its top-left corner at expected; returns
        where the corner is in the end."""
        return self.settle(lambda: self.geometry(window)["frame"][:2], expected)

    def wait_exit(self, timeout=10):
        try:
            return self.process.wait(timeout=max(0.1, self._left(timeout)))
        except subprocess.TimeoutExpired:
            raise Timeout(f"the program did not end within {timeout} s") from None

    def screenshot(self, path, rect=None):
        """The screen, or the (x, y, w, h) part of it, as PNG."""
        argv = [IMPORT, "-display", self.display, "-window", "root"]
        if rect:
            x, y, w, h = rect
            argv += ["-crop", f"{w}x{h}+{x}+{y}", "+repage"]
        self._run(argv + [path], timeout=20)

    # ---- input ---------------------------------------------------------------------------

    def click(self, control, button=1):
        x, y, w, h = self.extents(control)
        if w <= 0 or h <= 0:
            raise E2EError(f"{self.describe(control)} has no area on screen")
        target = (x + w // 2, y + h // 2)
        # xdotool's "mousemove --sync" waits for a motion event that never comes when the
        # pointer already rests there (a second click on the same control); and a press
        # with no motion before it can miss a control that appeared under the pointer. So
        # the pointer first steps aside, then comes to the target.
        where = self._run([XDOTOOL, "getmouselocation", "--shell"])
        at = tuple(int(re.search(rf"^{axis}=(-?\d+)", where, re.M).group(1)) for axis in "XY")
        aside = ["mousemove", "--sync", str(target[0] + 1), str(target[1])] if at == target else []
        self._run([XDOTOOL, *aside, "mousemove", "--sync", str(target[0]), str(target[1]), "click", str(button)])

    def type_text(self, text):
        self._run([XDOTOOL, "type", "--delay", "15", "--", text])

    def replace_text(self, control, text):
        """Clicks into the control, selects all it holds and types text over it."""
        self.click(control)
        self.key("ctrl+a")
        self.type_text(text)

    def key(self, *keys):
        self._run([XDOTOOL, "key", "--delay", "15", "--", *keys])

    def set_clipboard(self, text, selection="clipboard"):
        """Puts text on the CLIPBOARD selection (or PRIMARY, with selection="primary"),
        owned by an xclip that serves it until the next call takes the selection over (or
        the world is torn down)."""
        path = os.path.join(self.tmp, f"{selection}.txt")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        self._start("xclip", [XCLIP, "-selection", selection, "-quiet", path])
        # Read back as text, whose line breaks of any kind Python gives as "\n".
        served = text.replace("\r\n", "\n").replace("\r", "\n")
        self.wait_for(lambda: self._run([XCLIP, "-selection", selection, "-o"], check=False) == served,
                      f"xclip to own the {selection} selection")

    def pointer(self, *steps):
        """Real pointer input, as xdotool's words: ("move", x, y), ("down", button),
        ("up", button); each move waits for the X server to have moved the pointer."""
        argv = []
        for step in steps:
            if step[0] == "move":
                argv += ["mousemove", "--sync", str(step[1]), str(step[2])]
            elif step[0] == "down":
                argv += ["mousedown", str(step[1])]
            elif step[0] == "up":
                argv += ["mouseup", str(step[1])]
            else:
                raise E2EError(f"unknown pointer step {step!r}")
        self._run([XDOTOOL, *argv])

    # ---- accessibility ------------------------------------------------------------------

    def _pump(self):
        # libatspi learns about new and changed objects from signals dispatched on the
        # default GLib context; nobody iterates it unless we do.
        if self._pyatspi is not None:
            from gi.repository import GLib
            context = GLib.MainContext.default()
            while context.pending():
                context.iteration(False)

    def app(self):
        if self._app is None:
            def probe():
                for app in self._pyatspi.Registry.getDesktop(0):
                    if app is not None and app.get_process_id() == self.process.pid:
                        return app
                return None
            self._app = self.wait_for(probe, "the program on the accessibility bus")
        return self._app

    def find_all(self, name, role=None, within=None):
        root = within if within is not None else self.app()
        found = []

        def walk(node, depth):
            if depth > 30:
                return
            for child in node:
                if child is None:
                    continue
                if child.name == name and (role is None or child.getRoleName() == role):
                    found.append(child)
                walk(child, depth + 1)

        walk(root, 0)
        return found

    def find(self, name, role=None, within=None, timeout=5):
        """The one control with this accessible name (and AT-SPI role name, e.g. "text",
        "page tab"), below `within` if given."""
        what = f"a control named {name!r}" + (f" with role {role!r}" if role else "")
        matches = self.wait_for(lambda: self.find_all(name, role, within), what, timeout)
        if len(matches) > 1:
            raise E2EError(f"{what}: {len(matches)} match; narrow it with role or within")
        return matches[0]

    def page(self, caption):
        """The tab page with this caption (a plain widget, a "filler" to AT-SPI), to
        search within."""
        return self.find(caption, role="filler")

    def tab(self, caption):
        """The tab of the page with this caption, to click."""
        return self.find(caption, role="page tab")

    def text(self, control):
        return control.queryText().getText(0, -1)

    def selection(self, control):
        """The selected part of the control's text, "" where nothing is selected."""
        text = control.queryText()
        if text.getNSelections() == 0:
            return ""
        start, end = text.getSelection(0)
        return text.getText(start, end)

    def wait_text(self, control, expected, timeout=3):
        """Waits until the control shows expected; returns what it shows in the end."""
        return self.settle(lambda: self.text(control), expected, timeout)

    def has_state(self, control, state):
        """Whether the control's AT-SPI states include this one ("SHOWING", "FOCUSED"...)."""
        return control.getState().contains(getattr(self._pyatspi, "STATE_" + state))

    def showing(self, control):
        return self.has_state(control, "SHOWING")

    def shows(self, text, timeout=3):
        """Whether some control shows text (a box's message), once it has had time to."""
        return self.settle(lambda: bool(self.find_all(text)), True, timeout)

    def answer(self, box):
        """Presses Return on the box, its default button, and waits until it is gone."""
        self.key("Return")
        self.wait_gone(box, timeout=5)

    def show_page(self, caption, timeout=3):
        """Clicks the page's tab, first scrolling the tab strip while the tab lies beyond
        its visible part; returns the page. The strip's extents can lag just after it
        scrolled, so a click that showed another page is tried again."""
        page = self.page(caption)
        deadline = time.monotonic() + timeout
        while True:
            self._click_tab(caption)
            try:
                self.wait_for(lambda: self.showing(page), f"page {caption!r} to show",
                              max(0.2, min(1.0, deadline - time.monotonic())))
                return page
            except Timeout:
                if time.monotonic() >= deadline:
                    raise

    def _click_tab(self, caption):
        tab = self.tab(caption)
        strip = tab.parent
        for _ in range(strip.childCount):
            sx, sy, sw, sh = self.extents(strip)
            x, y, w, h = self.extents(tab)
            arrows = [b for b in strip if b is not None and b.getRoleName() == "push button"
                      and self.showing(b)]
            # The scroll arrows sit over the right end of the strip.
            visible_right = min([self.extents(b)[0] for b in arrows] + [sx + sw])
            if sx <= x + w // 2 < visible_right:
                break
            arrow = "Scroll Right" if x + w // 2 >= visible_right else "Scroll Left"
            self.click(self.find(arrow, role="push button", within=strip))
            self.wait_for(lambda: self.extents(tab) != (x, y, w, h), "the tab strip to scroll",
                          timeout=2)
        self.click(tab)

    def settle(self, probe, expected, timeout=3):
        """Waits until probe() gives expected; returns its last value, for the check to
        report."""
        try:
            self.wait_for(lambda: probe() == expected, f"{expected!r}", timeout)
        except Timeout:
            pass
        return probe()

    def extents(self, control):
        box = control.queryComponent().getExtents(self._pyatspi.DESKTOP_COORDS)
        return box.x, box.y, box.width, box.height

    def describe(self, control):
        return f"{control.getRoleName()} {control.name!r}"


def pixels(path, channels="rgba"):
    """(width, height, bytes) of a PNG, decoded by ImageMagick into 8-bit channels."""
    with open(path, "rb") as file:
        width, height = struct.unpack(">II", file.read(24)[16:24])
    data = subprocess.run([CONVERT, path, "-depth", "8", f"{channels}:-"], capture_output=True,
                          check=True, timeout=20).stdout
    return width, height, data


class Report:
    """Named checks; the last line printed is "N passed, M failed"."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"PASS {name}")
        else:
            self.failed += 1
            print(f"FAIL {name}" + (f": {detail}" if detail else ""))
        return ok

    def equal(self, name, actual, expected):
        return self.check(name, actual == expected, f"expected {expected!r}, got {actual!r}")


def _aborted(error):
    """Our own errors say what was awaited; the line of the test that awaited it is
    enough. Anything else gets its whole traceback."""
    if not isinstance(error, E2EError):
        return "aborted:\n" + "".join(traceback.format_exception(error)).rstrip()
    script = os.path.abspath(sys.argv[0])
    lines = [frame.lineno for frame in traceback.extract_tb(error.__traceback__)
             if os.path.abspath(frame.filename) == script]
    return f"aborted{f' at line {lines[-1]}' if lines else ''}: {error}"


def main(body, session_type=Session, window_managers=("openbox",)):
    """Runs body(session, report) against the program named on the command line, under
    each window manager, and returns the exit code; anything raised counts as one more
    failure. session_type may be a Session that starts the program its own way. The
    accessibility client binds to one session's bus for the life of the process, so each
    window manager's run is a process of its own."""
    if len(sys.argv) != 2:
        print(f"usage: {sys.argv[0]} <path to quorvex>", file=sys.stderr)
        return 2
    chosen = os.environ.get("QUORVEX_E2E_WM")
    if chosen is None and len(window_managers) > 1:
        codes = []
        for wm in window_managers:
            print(f"-- under {wm}", flush=True)
            codes.append(subprocess.run([sys.executable, *sys.argv],
                                        env=dict(os.environ, QUORVEX_E2E_WM=wm)).returncode)
        return max(codes)
    wm = chosen or window_managers[0]
    report = Report()
    try:
        # A session type of its own may know only the default window manager.
        options = {} if wm == "openbox" else {"wm": wm}
        with session_type(sys.argv[1], **options) as session:
            try:
                body(session, report)
            except Exception as error:
                report.check("run", False, _aborted(error))
            if report.failed:
                name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
                shot = os.path.join(tempfile.gettempdir(), f"e2e-failure-{name}-{wm}.png")
                try:
                    session.screenshot(shot)
                    print(f"the screen after the failure: {shot}")
                except Exception as error:
                    print(f"no screenshot: {error}")
    except Exception as error:
        report.check("start", False, _aborted(error))
    print(f"{report.passed} passed, {report.failed} failed")
    return 0 if report.failed == 0 and report.passed > 0 else 1
