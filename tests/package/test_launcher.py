"""The Debian package's launcher, run by an ordinary user (nobody) from the package tree
as dpkg-deb unpacks it: the first start makes the user's private copy and runs it, a real
close writes settings.ini beside that copy, a second start reuses it, a stale copy is
replaced; and a folder that someone else could have planted or can write is refused.

    /usr/bin/python3 test_launcher.py <folder holding the .deb>
"""

import glob
import os
import pwd
import resource
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import quorvex_e2e  # noqa: E402

SETPRIV = "/usr/bin/setpriv"
NOBODY = pwd.getpwnam("nobody")
AS_NOBODY = [SETPRIV, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]


def give_to_nobody(path):
    os.chown(path, NOBODY.pw_uid, NOBODY.pw_gid)


def read(path):
    with open(path, "rb") as file:
        return file.read()


class LauncherSession(quorvex_e2e.Session):
    """A desktop whose program is started by the packaged launcher as nobody, as often as
    the test asks. The world nobody sees (the unpacked package, homes) lies outside the
    harness's private folder."""

    def __init__(self, deb_folder, cap=120):
        super().__init__(deb_folder, cap)
        self.world = None
        self.launches = 0

    def start(self):
        debs = glob.glob(os.path.join(self.program, "*.deb"))
        if len(debs) != 1:
            raise quorvex_e2e.E2EError(f"expected one .deb in {self.program}, found {debs}")
        self.world = tempfile.mkdtemp(prefix="quorvex-launcher-")
        os.chmod(self.world, 0o755)
        root = os.path.join(self.world, "root")
        subprocess.run(["dpkg-deb", "-x", debs[0], root], check=True, timeout=60)
        self.launcher = os.path.join(root, "usr", "bin", "quorvex")
        self.packaged = os.path.join(root, "usr", "libexec", "quorvex", "quorvex")
        self.runtime = self.make_home("runtime of nobody")
        self.home = self.make_home("home of nobody")
        super().start()

    def stop(self):
        super().stop()
        if self.world:
            shutil.rmtree(self.world, ignore_errors=True)
            self.world = None

    def make_home(self, name):
        path = os.path.join(self.world, name)
        os.mkdir(path, 0o700)
        give_to_nobody(path)
        return path

    def nobody_env(self, home, **extra):
        # No session bus for nobody: an unreachable address keeps libdbus from
        # autolaunching one that would outlive the test.
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
               "XDG_RUNTIME_DIR": self.runtime, "QT_QPA_PLATFORM": "xcb",
               "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.runtime, "no-bus")}
        env.update(extra)
        return env

    def _start_program(self):
        pass  # the test starts the program itself, as often as it needs

    def launch(self):
        """Starts the launcher as nobody on the desktop and waits for the window. setpriv
        and the launcher both exec, so the program keeps the pid started here."""
        self.launches += 1
        self.log_path = os.path.join(self.tmp, f"launch-{self.launches}.log")
        env = dict(self.nobody_env(self.home), DISPLAY=self.display)
        with open(self.log_path, "wb") as log:
            self.process = self._start("quorvex", AS_NOBODY + [self.launcher], env=env,
                                       cwd=self.home, stdout=log, stderr=subprocess.STDOUT)
        self.window = self.wait_window(quorvex_e2e.TITLE_PATTERN)
        return self.process

    def launch_without_display(self, home, **extra):
        """Runs the launcher as nobody with no display: whatever it sets up is done before
        the program starts, which then ends at once. Returns (exit code, output)."""
        def no_core():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))

        result = subprocess.run(AS_NOBODY + [self.launcher], env=self.nobody_env(home, **extra),
                                cwd=home, capture_output=True, text=True, timeout=20,
                                preexec_fn=no_core)
        return result.returncode, result.stdout + result.stderr


def running_from(session):
    return os.readlink(f"/proc/{session.process.pid}/exe")


def close(session, report, what):
    report.equal(f"{what}: exit code after close", session.close(), 0)


def first_line(path):
    try:
        with open(path, encoding="ascii") as file:
            return file.readline().rstrip("\r\n")
    except OSError as error:
        return f"unreadable: {error}"


def body(session, report):
    folder = os.path.join(session.home, ".local", "share", "quorvex")
    copy = os.path.join(folder, "quorvex")
    settings = os.path.join(folder, "settings.ini")
    packaged = read(session.packaged)

    # The first start makes the private copy and runs it.
    session.launch()
    info = os.lstat(folder)
    report.equal("user folder private to nobody", (stat.S_IMODE(info.st_mode), info.st_uid),
                 (0o700, NOBODY.pw_uid))
    report.check("user copy is the packaged program", os.path.isfile(copy) and read(copy) == packaged)
    report.equal("user copy owned by nobody", os.lstat(copy).st_uid, NOBODY.pw_uid)
    report.equal("runs the user copy", running_from(session), copy)
    close(session, report, "first start")
    report.equal("settings.ini written beside the user copy", first_line(settings), "[SETTINGS]")
    report.equal("settings.ini owned by nobody", os.lstat(settings).st_uid, NOBODY.pw_uid)
    report.check("nothing written into the package tree",
                 not os.path.exists(os.path.join(os.path.dirname(session.packaged), "settings.ini")))

    # A second start runs the same file again, untouched.
    before = os.stat(copy)
    saved = read(settings)
    session.launch()
    after = os.stat(copy)
    report.equal("second start reuses the copy", (after.st_ino, after.st_mtime_ns),
                 (before.st_ino, before.st_mtime_ns))
    report.equal("second start runs the user copy", running_from(session), copy)
    close(session, report, "second start")

    # A copy that differs from the packaged program (here one that would end at once with
    # code 3) is replaced before it is run, and the settings stay. The stale copy is put
    # in place by rename, as the kernel may still hold the old one busy for a moment.
    stale = copy + ".stale"
    with open(stale, "wb") as file:
        file.write(b"#!/bin/sh\nexit 3\n")
    give_to_nobody(stale)
    os.chmod(stale, 0o700)
    os.replace(stale, copy)
    session.launch()
    report.check("stale copy replaced by the packaged program", read(copy) == packaged)
    report.check("settings kept across the refresh", os.path.isfile(settings) and read(settings) == saved)
    close(session, report, "after the refresh")

    refusals(session, report)
    placement(session, report, packaged)


def refusals(session, report):
    """A folder the launcher must not use: it stops with a message before copying or
    running anything."""

    def symlink_to_elsewhere(share, elsewhere):
        os.symlink(elsewhere, os.path.join(share, "quorvex"))

    def owned_by_root(share, elsewhere):
        os.mkdir(os.path.join(share, "quorvex"), 0o755)

    def mode(bits):
        def make(share, elsewhere):
            path = os.path.join(share, "quorvex")
            os.mkdir(path)
            give_to_nobody(path)
            os.chmod(path, bits)
        return make

    cases = [
        ("folder is a symbolic link", symlink_to_elsewhere, "is a symbolic link"),
        ("folder belongs to another user", owned_by_root, "belongs to another user"),
        ("folder writable by its group", mode(0o770), "can be written by other users"),
        ("folder writable by everyone", mode(0o707), "can be written by other users"),
    ]
    for number, (name, plant, message) in enumerate(cases):
        home = session.make_home(f"refusal {number}")
        share = os.path.join(home, ".local", "share")
        os.makedirs(share)
        for path in (os.path.join(home, ".local"), share):
            give_to_nobody(path)
        elsewhere = session.make_home(f"elsewhere {number}")
        plant(share, elsewhere)
        code, out = session.launch_without_display(home)
        report.equal(f"{name}: refused", code, 1)
        report.check(f"{name}: says why", message in out, f"output: {out!r}")
        planted = os.path.join(share, "quorvex")
        report.equal(f"{name}: nothing copied",
                     sorted(os.listdir(elsewhere)) + sorted(os.listdir(planted)), [])


def placement(session, report, packaged):
    """Where the copy goes, and a symbolic link in the copy's place."""
    home = session.make_home("placement")

    data_home = os.path.join(home, "my data $HOME")
    code, out = session.launch_without_display(home, XDG_DATA_HOME=data_home)
    report.check("copy made under XDG_DATA_HOME", os.path.isfile(os.path.join(data_home, "quorvex", "quorvex")),
                 f"exit {code}: {out!r}")

    code, out = session.launch_without_display(home, XDG_DATA_HOME="relative data")
    default_copy = os.path.join(home, ".local", "share", "quorvex", "quorvex")
    report.check("relative XDG_DATA_HOME ignored", os.path.isfile(default_copy)
                 and not os.path.exists(os.path.join(home, "relative data")), f"exit {code}: {out!r}")

    # A symbolic link where the copy belongs is replaced, never written through, even
    # when what it points at looks just like the program: run through the link, the
    # program would keep its settings beside the link's target.
    target = os.path.join(home, "target")
    with open(target, "wb") as file:
        file.write(packaged)
    give_to_nobody(target)
    before = os.stat(target)
    os.remove(default_copy)
    os.symlink(target, default_copy)
    code, out = session.launch_without_display(home)
    after = os.stat(target)
    report.equal("link target untouched", (after.st_ino, after.st_mtime_ns),
                 (before.st_ino, before.st_mtime_ns))
    report.check("link replaced by a real copy", not os.path.islink(default_copy)
                 and read(default_copy) == packaged, f"exit {code}: {out!r}")


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body, LauncherSession))
