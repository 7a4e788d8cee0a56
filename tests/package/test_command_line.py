"""The program's command line, as a terminal or a script meets it: --help and --version
answer on stdout and end with 0 without a display, Qt's own options still reach Qt, and
anything else ends the start with 2 before a window opens. Then the same through the
package's launcher, which hands the arguments on untouched.

    /usr/bin/python3 test_command_line.py <installed program> <folder holding the .deb> <version>
"""

import glob
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import unittest

PROGRAM = DEB_FOLDER = VERSION = None
AS_NOBODY = ["/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]


def no_display(home, **extra):
    """No X or Wayland display and no platform chosen: only a start that needs no
    display can succeed."""
    env = {"PATH": "/usr/bin:/bin", "HOME": home, "LANG": "C.UTF-8"}
    env.update(extra)
    return env


# Stands for a help text in the tables: usage by the program's plain name (not the path it
# was started by), and both options.
HELP = object()


class CommandLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="quorvex-cli-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.home, ignore_errors=True)

    def assert_output(self, stdout, expected, stderr):
        if expected is HELP:
            self.assertTrue(stdout.startswith("Usage: quorvex [options]\n"), stdout)
            for option in ("-h, --help", "-v, --version"):
                self.assertIn(option, stdout)
        else:
            self.assertEqual(stdout, expected, stderr)

    def run_program(self, *arguments, **env):
        result = subprocess.run([PROGRAM, *arguments], env=no_display(self.home, **env),
                                capture_output=True, text=True, timeout=30, cwd=self.home)
        return result.returncode, result.stdout, result.stderr

    def test_answers_without_a_display(self):
        version = f"Quorvex {VERSION}\n"
        cases = [
            ("--version", ["--version"], version),
            ("-v", ["-v"], version),
            ("--help", ["--help"], HELP),
            ("-h", ["-h"], HELP),
            ("help wins over version", ["--version", "--help"], HELP),
            ("after Qt's own option", ["-platform", "offscreen", "--version"], version),
        ]
        for name, arguments, out in cases:
            with self.subTest(name):
                code, stdout, stderr = self.run_program(*arguments)
                self.assertEqual(code, 0, stderr)
                self.assert_output(stdout, out, stderr)
                self.assertNotIn("quorvex:", stderr)

    def test_an_argument_nobody_knows_ends_with_2(self):
        """Qt's own options are taken by Qt first, so these run with one of them."""
        cases = [
            ("unknown long option", ["--bogus"], "quorvex: Unknown option 'bogus'.\n"),
            ("unknown short option", ["-x"], "quorvex: Unknown option 'x'.\n"),
            ("a file name", ["notes.txt"], "quorvex: unexpected argument 'notes.txt'\n"),
            ("an option's value", ["--version=3"],
             "quorvex: Unexpected value after '--version'.\n"),
        ]
        for name, arguments, message in cases:
            for where, platform in (("before", ["-platform", "offscreen", *arguments]),
                                    ("after", [*arguments, "-platform", "offscreen"])):
                with self.subTest(name, qt_option=where):
                    code, stdout, stderr = self.run_program(*platform)
                    self.assertEqual((code, stdout), (2, ""), stderr)
                    self.assertTrue(stderr.endswith(message + "Try 'quorvex --help'.\n"), stderr)
        with self.subTest("a file name without a display"):
            code, stdout, stderr = self.run_program("notes.txt")
            self.assertEqual((code, stdout, stderr),
                             (2, "", "quorvex: unexpected argument 'notes.txt'\n"
                                     "Try 'quorvex --help'.\n"))

    def test_through_the_launcher(self):
        debs = glob.glob(os.path.join(DEB_FOLDER, "*.deb"))
        self.assertEqual(len(debs), 1, debs)
        world = tempfile.mkdtemp(prefix="quorvex-cli-deb-")
        try:
            os.chmod(world, 0o755)
            tree = os.path.join(world, "root")
            subprocess.run(["dpkg-deb", "-x", debs[0], tree], check=True, timeout=60)
            home = os.path.join(world, "home")
            os.mkdir(home, 0o700)
            nobody = pwd.getpwnam("nobody")
            os.chown(home, nobody.pw_uid, nobody.pw_gid)
            launcher = os.path.join(tree, "usr", "bin", "quorvex")
            cases = [
                ("--version", ["--version"], 0, f"Quorvex {VERSION}\n"),
                ("--help", ["--help"], 0, HELP),
                ("an argument with spaces and $", ["-platform", "offscreen", "a $HOME b"], 2, ""),
            ]
            for name, arguments, exit_code, out in cases:
                with self.subTest(name):
                    result = subprocess.run(AS_NOBODY + [launcher, *arguments],
                                            env=no_display(home), capture_output=True,
                                            text=True, timeout=30, cwd=home)
                    self.assertEqual(result.returncode, exit_code, result.stderr)
                    self.assert_output(result.stdout, out, result.stderr)
                    if exit_code == 2:
                        self.assertIn("unexpected argument 'a $HOME b'", result.stderr)
        finally:
            shutil.rmtree(world, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    PROGRAM, DEB_FOLDER, VERSION = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
