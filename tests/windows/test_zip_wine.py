"""The portable zip: it holds quorvex.exe and nothing else; unpacked into a fresh folder,
the program starts from there under Wine and, at its first close, writes settings.ini
beside itself."""

import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import quorvex_e2e  # noqa: E402
from test_window_wine import WineSession  # noqa: E402


class UnzippedSession(WineSession):
    """The program is the zip's, unpacked where the session would copy it."""

    def _start_program(self):
        folder = os.path.join(self.tmp, "unpacked")
        os.mkdir(folder)
        with zipfile.ZipFile(self.program) as archive:
            self.names = archive.namelist()
            archive.extractall(folder)
        self.program = os.path.join(folder, "quorvex.exe")
        self.program_dir = folder
        self.settings_path = os.path.join(folder, "settings.ini")
        self.log_path = os.path.join(self.tmp, "program.log")
        if os.path.exists(self.program):
            self.launch()


def body(session, report):
    report.equal("the zip holds the program alone", session.names, ["quorvex.exe"])
    if session.window is None:
        return
    report.check("no settings file before the first close", not os.path.exists(session.settings_path))
    report.equal("the unpacked program closes cleanly", session.close(timeout=20), 0)
    with open(session.settings_path, "rb") as file:
        report.equal("and leaves settings.ini beside itself", file.read(), b"[SETTINGS]\r\n325\r\n443\r\n55\r\n")
    report.equal("and nothing else", sorted(os.listdir(session.program_dir)), ["quorvex.exe", "settings.ini"])


if __name__ == "__main__":
    sys.exit(quorvex_e2e.main(body, session_type=UnzippedSession))
