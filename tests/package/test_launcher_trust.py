"""The package's launcher between users who do not trust each other. Two users are made
for the test and removed after it: one starts Quorvex, the other owns folders, links and a
program of their own and tries to get that program run in place of the first user's copy.
The launcher must refuse every folder on the way to the copy that the other user could
change, make its own folders private whatever the umask, and never run anything but the
copy it checked, also while the other user swaps folders and links as fast as they can.

Each start asks the program for its version, so that no display is needed and a start of
the user's own copy is told apart from one of the other user's program.

    /usr/bin/python3 test_launcher_trust.py <folder holding the .deb> <version>
Run as root (it adds users).
"""

import glob
import os
import pwd
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

DEB_FOLDER = VERSION = None
SETPRIV = "/usr/bin/setpriv"
RACE_STARTS = 400

# The other user's stand-in for the program: it leaves a mark wherever it runs.
OTHER_PROGRAM = """#!/bin/sh
echo "$(id -un)" >> '{marks}'
echo "not Quorvex"
"""

# The other user's stand-in for a tool the launcher might call by name: it leaves a mark
# and then does what the tool would, so that a launcher that ran it could still go on.
PLANTED_TOOL = """#!/bin/sh
echo "$(/usr/bin/id -un) ran {name}" >> '{marks}'
exec /usr/bin/{name} "$@"
"""

# Every tool the launcher calls, and a few it might.
PLANTED_TOOLS = ("id", "stat", "readlink", "realpath", "mkdir", "cmp", "mktemp", "cp", "chmod",
                 "mv", "rm", "printf", "cat", "test", "[", "env", "sh", "dash", "ln", "ls",
                 "basename", "dirname")

# Run as the other user, until killed, as fast as it can: either swaps an entry of a folder
# that user can write with a tree of their own (own is "-"), or points a link of theirs by
# turns at their tree and at the user's own folder, renaming a fresh link over the old one
# so that the name never disappears. A step that the kernel refuses is tried again.
SWAPPER = r"""
import os, sys
folder, name, theirs, own = sys.argv[1:]
path, hold = os.path.join(folder, name), os.path.join(folder, name + ".hold")

def attempt(step, *arguments):
    try:
        step(*arguments)
    except OSError:
        pass

while True:
    if own == "-":
        attempt(os.rename, path, hold)
        attempt(os.rename, theirs, path)
        attempt(os.rename, path, theirs)
        attempt(os.rename, hold, path)
    else:
        for target in (theirs, own):
            attempt(os.unlink, hold)
            attempt(os.symlink, target, hold)
            attempt(os.rename, hold, path)
        # As a neighbour in a sticky folder may: try to move the user's own folder away.
        attempt(os.rename, own, own + ".moved")
"""


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=60, **kwargs)


class User:
    """A user made for the test alone, with a group of the same name."""

    def __init__(self, role):
        self.name = f"qvx{role}{os.getpid() % 100000}"
        result = run(["useradd", "--no-create-home", "--user-group", "--home-dir", "/nonexistent",
                      "--shell", "/usr/sbin/nologin", self.name])
        if result.returncode != 0:
            raise RuntimeError(f"useradd {self.name}: {result.stderr}")
        entry = pwd.getpwnam(self.name)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid

    def remove(self):
        result = run(["userdel", self.name])
        if result.returncode != 0:
            print(f"userdel {self.name}: {result.stderr}", file=sys.stderr)

    def argv(self, *command):
        return [SETPRIV, f"--reuid={self.uid}", f"--regid={self.gid}", "--clear-groups", "--",
                *command]

    def give(self, path, mode):
        os.lchown(path, self.uid, self.gid)
        if not os.path.islink(path):
            os.chmod(path, mode)
        return path


class Start:
    """One start of a launcher as a user: exit code and output."""

    def __init__(self, result):
        self.code, self.out, self.err = result.returncode, result.stdout, result.stderr

    def __repr__(self):
        return f"exit {self.code}, stdout {self.out!r}, stderr {self.err!r}"


class LauncherTrust(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        debs = glob.glob(os.path.join(DEB_FOLDER, "*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"expected one .deb in {DEB_FOLDER}, found {debs}")
        cls.world = tempfile.mkdtemp(prefix="quorvex-trust-")
        os.chmod(cls.world, 0o755)
        cls.tree = os.path.join(cls.world, "root")
        result = run(["dpkg-deb", "-x", debs[0], cls.tree])
        if result.returncode != 0:
            raise AssertionError(f"dpkg-deb -x: {result.stderr}")
        cls.launcher = os.path.join(cls.tree, "usr", "bin", "quorvex")
        with open(os.path.join(cls.tree, "usr", "libexec", "quorvex", "quorvex"), "rb") as file:
            cls.packaged = file.read()
        cls.users = []
        try:
            cls.user = User("u")
            cls.users.append(cls.user)
            cls.other = User("o")
            cls.users.append(cls.other)
        except BaseException:
            cls.tearDownClass()
            raise
        cls.serial = 0

    @classmethod
    def tearDownClass(cls):
        for user in cls.users:
            user.remove()
        shutil.rmtree(cls.world, ignore_errors=True)

    # ---- the world ----------------------------------------------------------------------

    def place(self, what):
        """A fresh path in the world, for one case."""
        LauncherTrust.serial += 1
        return os.path.join(self.world, f"{what} {self.serial}")

    def folder(self, path, owner=None, mode=0o755):
        os.mkdir(path)
        if owner:
            owner.give(path, mode)
        else:
            os.chmod(path, mode)
        return path

    def home(self):
        return self.folder(self.place("home"), self.user, 0o700)

    def other_program(self, folder):
        """The other user's tree that would pass for a data folder: quorvex/quorvex in it
        is their program. Returns the file where it leaves its marks."""
        marks = self.folder(self.place("marks"), None, 0o777)
        marks = os.path.join(marks, "ran")
        self.folder(folder, self.other, 0o755)
        inner = self.folder(os.path.join(folder, "quorvex"), self.other, 0o755)
        program = os.path.join(inner, "quorvex")
        with open(program, "w") as file:
            file.write(OTHER_PROGRAM.format(marks=marks))
        self.other.give(program, 0o755)
        return marks

    def start(self, home, *arguments, launcher=None, umask=None, cwd="/", **env):
        environment = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8"}
        environment.update(env)
        previous = os.umask(umask) if umask is not None else None
        try:
            result = run(self.user.argv(launcher or self.launcher, *arguments),
                         env=environment, cwd=cwd)
        finally:
            if previous is not None:
                os.umask(previous)
        return Start(result)

    # ---- checks -------------------------------------------------------------------------

    def assert_ran_own_copy(self, start, copy):
        self.assertEqual((start.code, start.out), (0, f"Quorvex {VERSION}\n"), start)
        info = os.lstat(copy)
        self.assertTrue(stat.S_ISREG(info.st_mode))
        self.assertEqual((info.st_uid, stat.S_IMODE(info.st_mode)), (self.user.uid, 0o700))
        with open(copy, "rb") as file:
            self.assertEqual(file.read(), self.packaged, "the copy is not the packaged program")
        private = os.lstat(os.path.dirname(copy))
        self.assertEqual((private.st_uid, stat.S_IMODE(private.st_mode)), (self.user.uid, 0o700))

    def assert_refused(self, start, folder, reason):
        self.assertEqual(start.code, 1, start)
        self.assertEqual(start.out, "", "something ran although the start was refused")
        self.assertEqual(start.err, f"quorvex: {folder} {reason}; not using it\n")

    # ---- cases --------------------------------------------------------------------------

    def test_folders_on_the_way_to_the_copy(self):
        """Where the copy would go, and whether that place is refused. Each arrangement
        returns the environment of the start, the folder a refusal must name, the folder
        that must stay empty when the start is refused, and the data folder where the copy
        lands when it runs."""
        user, other = self.user, self.other

        def data_home_in(owner, mode):
            def arrange(home):
                parent = self.folder(self.place("parent"), owner, mode)
                data = os.path.join(parent, "data")
                return {"XDG_DATA_HOME": data}, parent, parent, data
            return arrange

        def share_linked_to(owner, mode):
            # ~/.local/share points into a folder elsewhere; share itself is the user's.
            def arrange(home):
                parent = self.folder(self.place("parent"), owner, mode)
                share = self.folder(os.path.join(parent, "share"), user, 0o700)
                local = self.folder(os.path.join(home, ".local"), user, 0o700)
                os.symlink(share, os.path.join(local, "share"))
                return {}, parent, share, share
            return arrange

        def local_mode(mode):
            def arrange(home):
                local = self.folder(os.path.join(home, ".local"), user, mode)
                return {}, local, local, os.path.join(local, "share")
            return arrange

        def home_mode(mode):
            def arrange(home):
                os.chmod(home, mode)
                return {}, home, home, os.path.join(home, ".local", "share")
            return arrange

        def data_home_through_link_of(owner):
            # XDG_DATA_HOME is a link, owned by someone, to a data folder of the user's.
            def arrange(home):
                data = self.folder(self.place("data"), user, 0o700)
                link = self.place("link")
                os.symlink(data, link)
                if owner:
                    owner.give(link, 0)
                return {"XDG_DATA_HOME": link}, None, None, data
            return arrange

        cases = [
            ("data folder inside one everyone can write", data_home_in(None, 0o777),
             "can be written by other users"),
            ("data folder inside one its group can write", data_home_in(None, 0o775),
             "can be written by other users"),
            ("data folder inside another user's", data_home_in(other, 0o755),
             "belongs to another user"),
            ("data folder inside another user's sticky one", data_home_in(other, 0o1777),
             "belongs to another user"),
            ("data folder inside a sticky one of root's, like /tmp", data_home_in(None, 0o1777),
             None),
            ("~/.local/share a link into another user's folder", share_linked_to(other, 0o777),
             "belongs to another user"),
            ("~/.local/share a link into a folder everyone can write", share_linked_to(None, 0o777),
             "can be written by other users"),
            ("~/.local/share a link to a folder of the user's own", share_linked_to(user, 0o700),
             None),
            ("~/.local writable by everyone", local_mode(0o777),
             "can be written by other users"),
            ("~/.local writable by its group", local_mode(0o770),
             "can be written by other users"),
            ("home writable by everyone", home_mode(0o777),
             "can be written by other users"),
            ("XDG_DATA_HOME a link the other user owns", data_home_through_link_of(other),
             None),
        ]
        for name, arrange, refusal in cases:
            with self.subTest(name):
                home = self.home()
                env, named, untouched, data = arrange(home)
                start = self.start(home, "--version", **env)
                if refusal is None:
                    self.assert_ran_own_copy(start, os.path.join(data, "quorvex", "quorvex"))
                else:
                    self.assert_refused(start, named, refusal)
                    self.assertEqual(os.listdir(untouched), [], "made something in a refused folder")

    def test_a_link_the_other_user_owns_leads_only_where_it_pointed_when_resolved(self):
        """The launcher uses the resolved path: the copy lands in the user's folder the
        link pointed at, never beside the link, and a link into the other user's tree is
        refused where it leads."""
        home = self.home()
        theirs = self.place("theirs")
        marks = self.other_program(theirs)
        link = self.place("link")
        os.symlink(theirs, link)
        self.other.give(link, 0)
        start = self.start(home, "--version", XDG_DATA_HOME=link)
        self.assert_refused(start, theirs, "belongs to another user")
        self.assertFalse(os.path.exists(marks), "the other user's program ran")

    def test_first_start_under_umask_000(self):
        """Every folder the launcher makes is 0700 and the user's, and the program itself
        gets the caller's umask back for the files it saves."""
        home = self.home()
        start = self.start(home, "--version", umask=0)
        share = os.path.join(home, ".local", "share")
        self.assert_ran_own_copy(start, os.path.join(share, "quorvex", "quorvex"))
        for path in (os.path.join(home, ".local"), share):
            with self.subTest(path=path):
                info = os.lstat(path)
                self.assertEqual((info.st_uid, stat.S_IMODE(info.st_mode)), (self.user.uid, 0o700))
        # Trusted on the next start: nothing was left writable by others.
        self.assert_ran_own_copy(self.start(home, "--version", umask=0),
                                 os.path.join(share, "quorvex", "quorvex"))

        # A window that stays up, to read the running program's umask.
        runtime = self.folder(self.place("runtime"), self.user, 0o700)
        # No session bus: an unreachable address keeps libdbus from starting one.
        environment = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8",
                       "XDG_RUNTIME_DIR": runtime,
                       "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(runtime, "no-bus")}
        previous = os.umask(0o002)
        try:
            process = subprocess.Popen(self.user.argv(self.launcher, "-platform", "offscreen"),
                                       env=environment, cwd="/", stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        finally:
            os.umask(previous)
        try:
            copy = os.path.join(share, "quorvex", "quorvex")
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and process.poll() is None:
                try:
                    if os.readlink(f"/proc/{process.pid}/exe") == copy:
                        break
                except OSError:
                    pass
                time.sleep(0.01)
            self.assertIsNone(process.poll(), "the program ended at once")
            with open(f"/proc/{process.pid}/status") as status:
                umask = next(line.split()[1] for line in status if line.startswith("Umask:"))
            self.assertEqual(umask, "0002")
        finally:
            process.kill()
            process.wait()

    def test_packaged_program_in_a_folder_others_can_write(self):
        """A package tree that someone else could have changed is not copied from."""
        open_folder = self.folder(self.place("open"), None, 0o777)
        tree = os.path.join(open_folder, "root")
        shutil.copytree(self.tree, tree, symlinks=True)
        home = self.home()
        start = self.start(home, "--version", launcher=os.path.join(tree, "usr", "bin", "quorvex"))
        self.assert_refused(start, open_folder, "can be written by other users")
        self.assertFalse(os.path.exists(os.path.join(home, ".local", "share", "quorvex")))

    def test_a_copy_others_could_change_is_replaced_before_it_runs(self):
        """The right contents are not enough: a copy that others can write (in a private
        folder they can enter) could change between the comparison and the start."""
        cases = [("writable by everyone", 0o777), ("writable by its group", 0o770)]
        for name, mode in cases:
            with self.subTest(name):
                home = self.home()
                share = os.path.join(home, ".local", "share")
                os.makedirs(os.path.join(share, "quorvex"))
                for path in (os.path.join(home, ".local"), share):
                    self.user.give(path, 0o700)
                self.user.give(os.path.join(share, "quorvex"), 0o755)
                copy = os.path.join(share, "quorvex", "quorvex")
                with open(copy, "wb") as file:
                    file.write(self.packaged)
                self.user.give(copy, mode)
                before = os.stat(copy).st_ino
                start = self.start(home, "--version")
                self.assertEqual((start.code, start.out), (0, f"Quorvex {VERSION}\n"), start)
                info = os.lstat(copy)
                self.assertNotEqual(info.st_ino, before, "the copy others could write was run")
                self.assertEqual(stat.S_IMODE(info.st_mode), 0o700)

    def plant_tools(self, folder):
        """The other user's tools in their folder, as the user may find it as the current
        one. Returns the file where the tools leave their marks."""
        marks = os.path.join(self.folder(self.place("marks"), None, 0o777), "ran")
        self.folder(folder, self.other, 0o755)
        for name in PLANTED_TOOLS:
            path = os.path.join(folder, name)
            with open(path, "w") as file:
                file.write(PLANTED_TOOL.format(name=name, marks=marks))
            self.other.give(path, 0o755)
        return marks

    def test_tools_planted_on_the_callers_path_never_run(self):
        """An empty or relative entry in PATH names the current folder, which may be another
        user's: none of their tools runs, on the first start (the copy is made) or on the
        next (the copy is compared), and the launcher still starts the user's copy."""
        cwd = self.folder(self.place("current"), self.other, 0o755)
        marks = self.plant_tools(os.path.join(cwd, "tools"))
        for name in PLANTED_TOOLS:
            os.symlink(os.path.join("tools", name), os.path.join(cwd, name))
        cases = [("empty entry first", ":/usr/bin:/bin"),
                 ("empty entry between", "/usr/local/bin::/usr/bin:/bin"),
                 ("dot first", ".:/usr/bin:/bin"),
                 ("relative folder first", "tools:/usr/bin:/bin"),
                 ("only the current folder", "")]
        for name, path in cases:
            with self.subTest(name, PATH=path):
                home = self.home()
                copy = os.path.join(home, ".local", "share", "quorvex", "quorvex")
                for start_number in ("first", "next"):
                    if os.path.exists(marks):
                        os.unlink(marks)
                    start = self.start(home, "--version", cwd=cwd, PATH=path)
                    ran = []
                    if os.path.exists(marks):
                        with open(marks) as file:
                            ran = file.read().splitlines()
                    self.assertEqual(ran, [], f"{start_number} start ran the other user's tools")
                    self.assert_ran_own_copy(start, copy)

    def test_the_program_gets_the_callers_path(self):
        """The launcher's own tools come from a fixed PATH, but the program still finds
        what it starts (the calculator) on the PATH its user chose."""
        tree = os.path.join(self.folder(self.place("tree"), None, 0o755), "root")
        shutil.copytree(self.tree, tree, symlinks=True)
        program = os.path.join(tree, "usr", "libexec", "quorvex", "quorvex")
        os.unlink(program)
        with open(program, "w") as file:
            file.write('#!/bin/sh\nprintf "%s\\n" "${PATH-(unset)}"\n')
        os.chmod(program, 0o755)
        launcher = os.path.join(tree, "usr", "bin", "quorvex")
        for path in ("/opt/calculators/bin:/usr/bin:/bin", ":/usr/bin:/bin"):
            with self.subTest(PATH=path):
                start = self.start(self.home(), launcher=launcher, PATH=path)
                self.assertEqual((start.code, start.out, start.err), (0, path + "\n", ""))

    def test_other_user_swapping_folders_and_links_during_starts(self):
        """The other user swaps, without pause, the data folder (in a folder they can
        write) or a link that is the data folder (in a sticky folder, with the user's
        folder beside it) between the user's tree and their own. Over hundreds of starts
        their program never runs: each start either runs the user's own copy or is
        refused."""
        def in_open_folder():
            shared = self.folder(self.place("shared"), None, 0o777)
            data = self.folder(os.path.join(shared, "data"), self.user, 0o700)
            return shared, "data", data, "-"

        def link_in_sticky_folder():
            shared = self.folder(self.place("sticky"), None, 0o1777)
            data = self.folder(os.path.join(shared, "data"), self.user, 0o700)
            link = os.path.join(shared, "link")
            os.symlink(data, link)
            self.other.give(link, 0)
            return shared, "link", data, data

        cases = [("data folder in a folder the other user can write", in_open_folder, False),
                 ("data folder a link the other user flips", link_in_sticky_folder, True)]
        for name, arrange, some_run in cases:
            with self.subTest(name):
                shared, entry, data, own = arrange()
                theirs = os.path.join(shared, "theirs")
                marks = self.other_program(theirs)
                # The user's own copy is in place, as after an earlier start.
                os.mkdir(os.path.join(data, "quorvex"))
                self.user.give(os.path.join(data, "quorvex"), 0o700)
                copy = os.path.join(data, "quorvex", "quorvex")
                with open(copy, "wb") as file:
                    file.write(self.packaged)
                self.user.give(copy, 0o700)
                home = self.home()
                swapper = subprocess.Popen(
                    self.other.argv(sys.executable, "-c", SWAPPER, shared, entry, theirs, own),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                outcomes = {}
                try:
                    for _ in range(RACE_STARTS):
                        start = self.start(home, "--version",
                                           XDG_DATA_HOME=os.path.join(shared, entry))
                        if (start.code, start.out) == (0, f"Quorvex {VERSION}\n"):
                            kind = "ran the user's copy"
                        elif start.code == 1 and start.out == "" and "; not using it\n" in start.err:
                            kind = "refused"
                        elif start.out == "not Quorvex\n":
                            kind = "ran the other user's program"
                        else:
                            kind = f"other: {start!r}"
                        outcomes[kind] = outcomes.get(kind, 0) + 1
                finally:
                    swapper.send_signal(signal.SIGKILL)
                    swapper.wait()
                ran = []
                if os.path.exists(marks):
                    with open(marks) as file:
                        ran = file.read().split()
                self.assertEqual(ran, [], f"the other user's program ran; outcomes {outcomes}")
                self.assertEqual(set(outcomes) - {"ran the user's copy", "refused"}, set(), outcomes)
                if some_run:
                    self.assertIn("ran the user's copy", outcomes,
                                  "a link to the user's own folder was never followed")
                else:
                    self.assertEqual(set(outcomes), {"refused"}, outcomes)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    DEB_FOLDER, VERSION = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
