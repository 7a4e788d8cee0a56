"""The program's command line, as a terminal or a script meets it: --help and --version
answer on stdout and end with 0 without a display, Qt's own options still reach Qt, and
anything else (an unknown option, bad UTF-8, an overlong argument) ends the start with
the usage message and 2, before any display is needed. Then the same through the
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
            # Qt's options are set aside by name, so none of them needs a display here.
            ("after Qt's options with two dashes", ["--platform", "offscreen", "--reverse", "-v"],
             version),
            ("after -style and -style=", ["-style", "fusion", "-style=fusion", "-v"], version),
            ("after an X11 option", ["-display", ":99", "-geometry", "10x10", "-v"], version),
            ("a Qt option's value that looks like an option", ["-qwindowtitle", "--bogus", "-v"],
             version),
            ("an argument as long as may be", ["-qwindowtitle", "t" * 4096, "-v"], version),
            ("text beyond ASCII", ["-qwindowtitle", "Grüße ✓ 😀", "-v"], version),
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

    def test_a_bad_command_line_is_answered_before_any_platform(self):
        """Without a display no platform can start, so each of these ends with the usage
        message and 2 only if it was read before Qt tried one; a start that reached the
        platform aborts instead."""
        long = "a" * 4097
        cases = [
            ("unknown long option", ["--bogus"], "Unknown option 'bogus'."),
            ("unknown short option", ["-x"], "Unknown option 'x'."),
            ("unknown option before --version", ["--bogus", "--version"],
             "Unknown option 'bogus'."),
            ("unknown option after --help", ["--help", "--bogus"], "Unknown option 'bogus'."),
            ("unknown option after Qt's", ["-style", "fusion", "--bogus"],
             "Unknown option 'bogus'."),
            ("a form of Qt's option that Qt does not read", ["-platform=offscreen"],
             "Unknown option 'platform'."),
            ("a file name", ["notes.txt"], "unexpected argument 'notes.txt'"),
            ("an empty argument", [""], "unexpected argument ''"),
            ("an option after --", ["--", "--version"], "unexpected argument '--version'"),
            ("an option's value", ["--version=3"], "Unexpected value after '--version'."),
            ("Qt's option without its value", ["-platform"], "Missing value after '-platform'."),
            ("Qt's option with two dashes without its value", ["--style"],
             "Missing value after '--style'."),
            ("an X11 option without its value", ["-v", "-display"],
             "Missing value after '-display'."),
            ("a byte that is never UTF-8", [b"\xff"], "argument 1 is not valid UTF-8"),
            ("a sequence cut short", [b"caf\xc3"], "argument 1 is not valid UTF-8"),
            ("an overlong encoding of /", [b"\xc0\xaf"], "argument 1 is not valid UTF-8"),
            ("an encoded surrogate", [b"\xed\xa0\x80"], "argument 1 is not valid UTF-8"),
            ("bad UTF-8 as Qt's value", ["-qwindowtitle", b"caf\xe9", "-v"],
             "argument 2 is not valid UTF-8"),
            ("bad UTF-8 after --help", ["--help", b"\x80"], "argument 2 is not valid UTF-8"),
            ("an overlong argument", [long], "argument 1 is longer than 4096 bytes"),
            ("an overlong option", ["-v", "--" + long], "argument 2 is longer than 4096 bytes"),
            ("an overlong value of Qt's", ["-qwindowtitle", long, "-v"],
             "argument 2 is longer than 4096 bytes"),
        ]
        for name, arguments, message in cases:
            with self.subTest(name):
                code, stdout, stderr = self.run_program(*arguments)
                self.assertEqual((code, stdout, stderr),
                                 (2, "", f"quorvex: {message}\nTry 'quorvex --help'.\n"))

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
                ("--version", ["--version"], 0, f"Quorvex {VERSION}\n", ""),
                ("--help", ["--help"], 0, HELP, ""),
                ("an argument with spaces and $", ["-platform", "offscreen", "a $HOME b"], 2, "",
                 "unexpected argument 'a $HOME b'"),
                ("an unknown option without a display", ["--bogus"], 2, "",
                 "Unknown option 'bogus'."),
            ]
            for name, arguments, exit_code, out, error in cases:
                with self.subTest(name):
                    result = subprocess.run(AS_NOBODY + [launcher, *arguments],
                                            env=no_display(home), capture_output=True,
                                            text=True, timeout=30, cwd=home)
                    self.assertEqual(result.returncode, exit_code, result.stderr)
                    self.assert_output(result.stdout, out, result.stderr)
                    if exit_code == 2:
                        self.assertEqual(result.stderr,
                                         f"quorvex: {error}\nTry 'quorvex --help'.\n")
        finally:
            shutil.rmtree(world, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    PROGRAM, DEB_FOLDER, VERSION = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
