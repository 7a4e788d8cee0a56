"""Runs a QtTest program (its named test functions) on the private X desktop of the
end-to-end harness, with its session bus and accessibility bus: for what the offscreen
platform cannot show, such as the X11 primary selection.

    run_on_desktop.py TEST_PROGRAM [FUNCTION...]
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quorvex_e2e  # noqa: E402


class Desktop(quorvex_e2e.Session):
    """The harness's world with no program of its own started in it."""

    def _start_program(self):
        pass


def main():
    program, functions = sys.argv[1], sys.argv[2:]
    with Desktop(program) as desktop:
        env = dict(desktop.env, QT_QPA_PLATFORM="xcb")
        run = subprocess.run([program, *functions], env=env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        output = run.stdout.decode(errors="replace")
        sys.stdout.write(output)
        # A function that skips here would be a test that never runs anywhere.
        if "SKIP" in output:
            print("FAIL: a test skipped on the desktop")
            return 1
        return run.returncode


if __name__ == "__main__":
    sys.exit(main())
