#!/usr/bin/env python3
"""The Windows program's text controls under Wine at growing sizes (16, 64, 256 and
1024 KiB unless QUORVEX_BENCH_KIB lists others, such as "16,64"), so that linear and
quadratic growth tell apart. The cases:

- the memo: a paste of the text into Memo1 (the setting up), then one keystroke at its end,
  once with the text in lines and once as one long paragraph;
- String2Hex: a paste of the text into Edit3 until Memo2 holds its dump (three bytes a
  byte), then one keystroke at the end of Edit3 and one at its start (Memo2 rebuilt);
- Hex2String: a paste of a dump of that size, 16 bytes a line or in one paragraph, into
  Memo3 until Edit5 holds what it decodes, then one keystroke (a Backspace at its end) in
  Memo3 (Edit5 rebuilt; its change runs the String2Hex rebuild too).

Each case of each size runs in a fresh program. Each step is timed from the X input until
our probe reads the result back, which it can only once the program is idle again; a
reading by itself is timed beside it. A step that takes longer than QUORVEX_BENCH_LIMIT
seconds (120) is given up and printed as exceeded, with the rest of its case.
QUORVEX_BENCH_CASES picks cases by name, separated by ";" ("memo, in lines", "memo, one
paragraph", "Hex2String, in lines", "Hex2String, one paragraph", "String2Hex"). Prints
figures; no test.

Usage: bench_wine_controls.py build-win/src/quorvex.exe build-win/tests/windows/window_probe.exe"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "windows"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

SIZES_KIB = [int(k) for k in os.environ.get("QUORVEX_BENCH_KIB", "16,64,256,1024").split(",")]
LIMIT = float(os.environ.get("QUORVEX_BENCH_LIMIT", "120"))
# Only the cases named here, separated by ";", such as "String2Hex"; all when unset.
ONLY = [c.strip() for c in os.environ.get("QUORVEX_BENCH_CASES", "").split(";") if c.strip()]
SENTENCE = "The quick brown fox jumps over the lazy dog. "


class Exceeded(Exception):
    pass


def text_of(size):
    return (SENTENCE * (size // len(SENTENCE) + 1))[:size]


def lines_of(size):
    # LF breaks on the clipboard, which Wine's paste makes CR LF.
    return ((SENTENCE.rstrip() + "\n") * (size // len(SENTENCE) + 1))[:size]


def shown_length(text):
    return len(text.replace("\n", "\r\n"))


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


def memo_keystroke(session, wine, kib, text, shape):
    wine.show_page(session, 3)
    paste(session, "Memo1", text)
    seconds = timed_until(session, wine, lambda: length(session, "Memo1") == shown_length(text), "the memo's paste")
    figure(kib, f"paste into Memo1, {shape}", seconds, reading(session, "Memo1"))
    session.key("ctrl+End")
    session.type_text("x")
    seconds = timed_until(session, wine, lambda: length(session, "Memo1") == shown_length(text) + 1,
                          "the memo's keystroke")
    figure(kib, f"keystroke at the end of Memo1, {shape}", seconds, reading(session, "Memo1"))


def hex_to_string(session, wine, kib, per_line):
    # A dump in lines of per_line bytes, or in one paragraph as String2Hex makes it.
    size = kib << 10
    text = text_of(size // 3)
    per_line = per_line or len(text)
    dump = "\n".join(dump_of(text[i:i + per_line]) for i in range(0, len(text), per_line))
    decoded = len(text)
    wine.show_page(session, 2)
    paste(session, "Memo3", dump)
    seconds = timed_until(session, wine, lambda: length(session, "Edit5") == decoded, "the decode")
    figure(kib, "paste of a dump into Memo3 until Edit5 decodes it", seconds, reading(session, "Memo3"))
    session.key("ctrl+End")
    session.key("BackSpace")
    seconds = timed_until(session, wine, lambda: length(session, "Memo3") == shown_length(dump) - 1, "the decode's keystroke")
    figure(kib, "keystroke at the end of Memo3 (Edit5 rebuilt)", seconds, reading(session, "Memo3"))


def string_to_hex(session, wine, kib):
    size = kib << 10
    text = text_of(size)
    wine.show_page(session, 1)
    paste(session, "Edit3", text)
    seconds = timed_until(session, wine, lambda: length(session, "Memo2") == 3 * size, "the dump")
    figure(kib, "paste into Edit3 until Memo2 holds its dump", seconds, reading(session, "Memo2"))
    session.key("End")
    session.type_text("x")
    seconds = timed_until(session, wine, lambda: length(session, "Memo2") == 3 * (size + 1), "the dump's keystroke")
    figure(kib, "keystroke at the end of Edit3 (Memo2 rebuilt)", seconds, reading(session, "Memo2"))
    session.key("Home")
    session.type_text("x")
    seconds = timed_until(session, wine, lambda: length(session, "Memo2") == 3 * (size + 2), "the dump's first byte")
    figure(kib, "keystroke at the start of Edit3 (Memo2 rebuilt)", seconds, reading(session, "Memo2"))


CASES = [
    ("memo, in lines", lambda s, w, k: memo_keystroke(s, w, k, lines_of(k << 10), "in lines")),
    ("memo, one paragraph", lambda s, w, k: memo_keystroke(s, w, k, text_of(k << 10), "one paragraph")),
    ("Hex2String, in lines", lambda s, w, k: hex_to_string(s, w, k, 16)),
    ("Hex2String, one paragraph", lambda s, w, k: hex_to_string(s, w, k, 0)),
    ("String2Hex", string_to_hex),
]


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    os.environ["QUORVEX_WINDOW_PROBE"] = os.path.abspath(sys.argv[2])
    import test_window_wine as wine
    for name, case in CASES:
        if ONLY and name not in ONLY:
            continue
        for kib in SIZES_KIB:
            # A fresh program each, so that one given up leaves the next nothing to wait for.
            with wine.WineSession(sys.argv[1], cap=int(2 * LIMIT + 300)) as session:
                try:
                    case(session, wine, kib)
                except Exceeded as step:
                    print(f"{kib:5d} KiB  {str(step):<52} exceeded {LIMIT:.0f} s ({name}: the rest given up)",
                          flush=True)


if __name__ == "__main__":
    main()
