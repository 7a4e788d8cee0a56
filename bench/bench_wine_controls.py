#!/usr/bin/env python3
"""The Windows program's text controls under Wine at growing sizes (16, 64, 256 and
1024 KiB unless QUORVEX_BENCH_KIB lists others, such as "16,64"), so that linear and
quadratic growth tell apart. Per size, in one fresh program:

- the memo: a paste of the text into Memo1 (the setting up), then one keystroke at its end;
- String2Hex: a paste of the text into Edit3 until Memo2 holds its dump (three bytes a
  byte), then one keystroke at the end of Edit3 (Memo2 rebuilt);
- Hex2String: a paste of a dump of that size into Memo3 until Edit5 holds what it decodes,
  then one keystroke (a Backspace at its end) in Memo3 (Edit5 rebuilt, and with it Memo2
  from Edit3).

Each is timed from the X input until our probe reads the result back; a reading by itself
is timed beside it. A step that takes longer than QUORVEX_BENCH_LIMIT seconds (120) is
given up and printed as exceeded, with the rest of that size. Prints figures; no test.

Usage: bench_wine_controls.py build-win/src/quorvex.exe build-win/tests/windows/window_probe.exe"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "windows"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

SIZES_KIB = [int(k) for k in os.environ.get("QUORVEX_BENCH_KIB", "16,64,256,1024").split(",")]
LIMIT = float(os.environ.get("QUORVEX_BENCH_LIMIT", "120"))
SENTENCE = "The quick brown fox jumps over the lazy dog. "


class Exceeded(Exception):
    pass


def text_of(size):
    return (SENTENCE * (size // len(SENTENCE) + 1))[:size]


def dump_of(text):
    return "".join(f"{ord(c):02X} " for c in text)


def timed_until(session, wine, probe, what):
    start = time.monotonic()
    try:
        session.wait_for(probe, what, timeout=LIMIT)
    except wine.quorvex_e2e.Timeout:
        raise Exceeded(what) from None
    return time.monotonic() - start


def length(session, name):
    return len(session.value(name) or "")


def reading(session, name):
    start = time.monotonic()
    session.value(name)
    return time.monotonic() - start


def paste(session, control, text):
    session.set_clipboard(text)
    session.click(control)
    session.key("ctrl+a")
    session.key("ctrl+v")


def figure(kib, what, seconds, read):
    print(f"{kib:5d} KiB  {what:<52} {seconds:8.2f} s  (a reading: {read:.2f} s)", flush=True)


def steps(session, wine, kib):
    size = kib << 10
    text = text_of(size)

    wine.show_page(session, 3)
    paste(session, "Memo1", text)
    seconds = timed_until(session, wine, lambda: length(session, "Memo1") == size, "the memo's paste")
    figure(kib, "paste into Memo1", seconds, reading(session, "Memo1"))
    session.key("ctrl+End")
    session.type_text("x")
    seconds = timed_until(session, wine, lambda: length(session, "Memo1") == size + 1, "the memo's keystroke")
    figure(kib, "keystroke at the end of Memo1", seconds, reading(session, "Memo1"))

    wine.show_page(session, 1)
    paste(session, "Edit3", text)
    seconds = timed_until(session, wine, lambda: length(session, "Memo2") == 3 * size, "the dump")
    figure(kib, "paste into Edit3 until Memo2 holds its dump", seconds, reading(session, "Memo2"))
    session.key("End")
    session.type_text("x")
    seconds = timed_until(session, wine, lambda: length(session, "Memo2") == 3 * (size + 1), "the dump's keystroke")
    figure(kib, "keystroke at the end of Edit3 (Memo2 rebuilt)", seconds, reading(session, "Memo2"))

    wine.show_page(session, 2)
    dump = dump_of(text[:size // 3])
    paste(session, "Memo3", dump)
    seconds = timed_until(session, wine, lambda: length(session, "Edit5") == size // 3, "the decode")
    figure(kib, "paste of a dump into Memo3 until Edit5 decodes it", seconds, reading(session, "Memo3"))
    session.key("ctrl+End")
    session.key("BackSpace")
    seconds = timed_until(session, wine, lambda: length(session, "Memo3") == len(dump) - 1, "the decode's keystroke")
    figure(kib, "keystroke at the end of Memo3 (Edit5 rebuilt)", seconds, reading(session, "Memo3"))


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    os.environ["QUORVEX_WINDOW_PROBE"] = os.path.abspath(sys.argv[2])
    import test_window_wine as wine
    for kib in SIZES_KIB:
        # The whole run of a size: its steps, each bounded, and the world's start and end.
        with wine.WineSession(sys.argv[1], cap=int(8 * LIMIT + 300)) as session:
            try:
                steps(session, wine, kib)
            except Exceeded as step:
                print(f"{kib:5d} KiB  {str(step):<52} exceeded {LIMIT:.0f} s; the rest of this size given up",
                      flush=True)


if __name__ == "__main__":
    main()
