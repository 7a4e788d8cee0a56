#!/usr/bin/env python3
"""The Windows program's controls at a size (1 MiB unless QUORVEX_BENCH_KIB says otherwise)
under Wine: a paste into String2Hex's string field, which rebuilds its dump of three times
the size, and one keystroke at the end of a memo of that size,
each timed from the X input until our probe reads the result back, beside what one
reading takes by itself. Prints figures; no test. Wine's multi-line EDIT takes time that
grows with the square of a long text it is given: 1 MiB takes very long.

Usage: bench_wine_controls.py build-win/src/quorvex.exe build-win/tests/windows/window_probe.exe"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "windows"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

SIZE = int(os.environ.get("QUORVEX_BENCH_KIB", "1024")) << 10


def timed_until(session, probe, what, timeout=600):
    start = time.monotonic()
    session.wait_for(probe, what, timeout=timeout)
    return time.monotonic() - start


def reading(session, name):
    start = time.monotonic()
    session.value(name)
    return time.monotonic() - start


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    os.environ["QUORVEX_WINDOW_PROBE"] = os.path.abspath(sys.argv[2])
    import test_window_wine as wine
    text = ("The quick brown fox jumps over the lazy dog. " * (SIZE // 45 + 1))[:SIZE]
    with wine.WineSession(sys.argv[1], cap=1800) as session:
        wine.show_page(session, 1)
        session.set_clipboard(text)
        session.click("Edit3")
        session.key("ctrl+a")
        session.key("ctrl+v")
        paste = timed_until(session, lambda: len(session.value("Memo2") or "") == 3 * SIZE, "the dump")
        probe = reading(session, "Memo2")
        print(f"paste of {SIZE >> 10} KiB into the string field until its dump is read back: {paste:.2f} s, "
              f"of which a reading takes {probe:.2f} s")

        wine.show_page(session, 3)
        session.set_clipboard(text)
        session.click("Memo1")
        session.key("ctrl+a")
        session.key("ctrl+v")
        timed_until(session, lambda: len(session.value("Memo1") or "") >= SIZE, "the memo")
        session.key("ctrl+End")
        before = len(session.value("Memo1"))
        session.type_text("x")
        keystroke = timed_until(session, lambda: len(session.value("Memo1") or "") == before + 1, "the keystroke")
        probe = reading(session, "Memo1")
        print(f"one keystroke at the end of a memo of {SIZE >> 10} KiB until read back: {keystroke:.2f} s, "
              f"of which a reading takes {probe:.2f} s")


if __name__ == "__main__":
    main()
