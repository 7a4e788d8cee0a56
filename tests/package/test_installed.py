"""The program as `cmake --install` put it into a prefix, run where it was installed (not
a copy): it starts, shows its window, and on a real close writes settings.ini beside
itself, whatever the working folder.

    /usr/bin/python3 test_installed.py <prefix>/bin/quorvex
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import quorvex_e2e  # noqa: E402


class InstalledSession(quorvex_e2e.Session):
    """Starts the program in place, from a working folder elsewhere."""

    def _start_program(self):
        self.program_dir = os.path.dirname(self.program)
        self.settings_path = os.path.join(self.program_dir, "settings.ini")
        self.settings_before = os.path.exists(self.settings_path)
        self.log_path = os.path.join(self.tmp, "program.log")
        env = dict(self.env, QT_QPA_PLATFORM="xcb")
        with open(self.log_path, "wb") as log:
            self.process = self._start("quorvex", [self.program], env=env, cwd=self.tmp,
                                       stdout=log, stderr=subprocess.STDOUT)
        self.window = self.wait_window(quorvex_e2e.TITLE_PATTERN)


def body(session, report):
    report.check("no settings.ini before the first start", not session.settings_before,
                 f"{session.settings_path} is left over")
    running = os.readlink(f"/proc/{session.process.pid}/exe")
    report.equal("runs from the installed location", running, os.path.realpath(session.program))
    report.equal("window title", session.title(session.window), quorvex_e2e.TITLE)

    report.equal("exit code after close", session.close(), 0)
    try:
        with open(session.settings_path, encoding="ascii") as settings:
            first = settings.readline().rstrip("\r\n")
    except OSError as error:
        first = f"unreadable: {error}"
    report.equal("settings.ini written beside the installed program", first, "[SETTINGS]")
    report.check("nothing written into the working folder",
                 not os.path.exists(os.path.join(session.tmp, "settings.ini")))


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body, InstalledSession))
