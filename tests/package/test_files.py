"""What the install and the Debian package put on disk, checked with the tools that read it:
dpkg-deb and lintian for the package, desktop-file-validate and GLib's own desktop-entry
parser for the desktop entries, appstreamcli for the metainfo.

    /usr/bin/python3 test_files.py <install prefix> <folder holding the .deb> <version>
"""

import glob
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

from gi.repository import Gio, GLib

APP_ID = "org.example.quorvex"
ICON_SIZES = (16, 32, 48, 64, 128, 256)

PREFIX = DEB_FOLDER = VERSION = None


def run(*argv, timeout=60):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=timeout)
    return result.returncode, result.stdout + result.stderr


def icon_paths(share):
    paths = [f"{share}/icons/hicolor/{size}x{size}/apps/{APP_ID}.png" for size in ICON_SIZES]
    return paths + [f"{share}/icons/hicolor/scalable/apps/{APP_ID}.svg"]


def is_elf(path):
    with open(path, "rb") as file:
        return file.read(4) == b"\x7fELF"


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        debs = glob.glob(os.path.join(DEB_FOLDER, "*.deb"))
        if len(debs) != 1:
            raise AssertionError(f"expected one .deb in {DEB_FOLDER}, found {debs}")
        cls.deb = debs[0]
        cls.root = tempfile.mkdtemp(prefix="quorvex-deb-")
        code, out = run("dpkg-deb", "-x", cls.deb, cls.root)
        if code != 0:
            raise AssertionError(f"dpkg-deb -x: {out}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def field(self, name):
        code, out = run("dpkg-deb", "--field", self.deb, name)
        self.assertEqual(code, 0, out)
        return out.strip()

    def test_contents_list_the_program_launcher_desktop_entry_icons_and_metainfo(self):
        code, out = run("dpkg-deb", "--contents", self.deb)
        self.assertEqual(code, 0, out)
        entries = {}
        for line in out.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            entries[path.removeprefix(".")] = (mode, owner)
        wanted = {"/usr/bin/quorvex": "-rwxr-xr-x",
                  "/usr/libexec/quorvex/quorvex": "-rwxr-xr-x",
                  f"/usr/share/applications/{APP_ID}.desktop": "-rw-r--r--",
                  f"/usr/share/metainfo/{APP_ID}.metainfo.xml": "-rw-r--r--",
                  "/usr/share/doc/quorvex/copyright": "-rw-r--r--",
                  "/usr/share/doc/quorvex/changelog.gz": "-rw-r--r--",
                  "/usr/share/man/man1/quorvex.1.gz": "-rw-r--r--"}
        wanted.update({path: "-rw-r--r--" for path in icon_paths("/usr/share")})
        for path, mode in wanted.items():
            with self.subTest(path=path):
                self.assertIn(path, entries)
                self.assertEqual(entries[path], (mode, "root/root"))
        for path, (mode, _owner) in entries.items():
            with self.subTest(path=path):
                self.assertNotEqual(mode[8], "w", "nothing in the package may be writable by every user")
                self.assertNotIn("settings.ini", path)

    def test_lintian_reports_no_error_and_no_warning(self):
        # Informational tags (I:) may stay.
        code, out = run("lintian", "--fail-on", "error,warning", self.deb, timeout=600)
        tags = [line for line in out.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(tags, [], out)
        self.assertEqual(code, 0, out)

    def test_program_is_hardened_and_stripped_as_debian_builds_its_own(self):
        program = os.path.join(self.root, "usr/libexec/quorvex/quorvex")
        tags = ("hardening-no-bindnow", "hardening-no-relro", "hardening-no-pie",
                "hardening-no-fortify-functions", "binary-has-unneeded-section")
        # These are informational tags, shown only when asked for.
        code, out = run("lintian", "--pedantic", "--display-info", "--tags", ",".join(tags),
                        self.deb, timeout=600)
        self.assertEqual(code, 0, out)
        found = [line for line in out.splitlines() if re.match(r"[A-Z]: ", line)]
        # lintian sees fortification only where a call became its checked form, which needs
        # a bound known when compiling. The program's fortifiable calls, FileReader's read
        # and the in-place rewrite's pread of the old bytes it keeps, both into strings sized
        # at run time, cannot have one; any other that shows up unchecked is a fault.
        if any("hardening-no-fortify-functions" in line for line in found):
            with open("/usr/share/lintian/data/binaries/hardened-functions") as file:
                fortifiable = {line.strip() for line in file
                               if line.strip() and not line.startswith("#")}
            code, symbols = run("readelf", "--dyn-syms", "--wide", program)
            imported = {fields[7].split("@")[0] for fields in map(str.split, symbols.splitlines())
                        if len(fields) >= 8 and fields[6] == "UND"}
            self.assertLessEqual(imported & fortifiable, {"read", "pread"}, out)
            found = [line for line in found if "hardening-no-fortify-functions" not in line]
        self.assertEqual(found, [], out)

        # The same, read from the file itself.
        code, dynamic = run("readelf", "--dynamic", "--wide", program)
        self.assertRegex(dynamic, r"\(FLAGS_1\)\s+Flags:.*\bNOW\b", "not linked with -z now")
        code, headers = run("readelf", "--file-header", "--program-headers", "--wide", program)
        self.assertIn("GNU_RELRO", headers, "not linked with -z relro")
        self.assertRegex(headers, r"Type:\s+DYN ", "not position-independent")
        code, sections = run("readelf", "--section-headers", "--wide", program)
        names = set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", sections, re.MULTILINE))
        self.assertEqual(names & {".comment", ".note", ".symtab"}, set(), sections)
        self.assertEqual({name for name in names if name.startswith(".debug")}, set(), sections)
        code, symbols = run("readelf", "--dyn-syms", "--wide", program)
        self.assertIn("__stack_chk_fail", symbols, "not compiled with -fstack-protector-strong")

    def test_changelog_starts_with_this_version(self):
        with gzip.open(os.path.join(self.root, "usr/share/doc/quorvex/changelog.gz"), "rt") as file:
            first = file.readline()
        self.assertTrue(first.startswith(f"quorvex ({VERSION}) "),
                        f"the newest changelog entry is not the packaged version: {first!r}")

    def test_launcher_is_a_script_and_the_program_beside_it_a_binary(self):
        with open(os.path.join(self.root, "usr/bin/quorvex"), "rb") as launcher:
            self.assertEqual(launcher.readline(), b"#!/bin/sh\n")
        self.assertTrue(is_elf(os.path.join(self.root, "usr/libexec/quorvex/quorvex")))

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "quorvex")
        self.assertEqual(self.field("Version"), VERSION)
        code, arch = run("dpkg", "--print-architecture")
        self.assertEqual(self.field("Architecture"), arch.strip())
        depends = [item.split()[0] for item in self.field("Depends").split(",")]
        for library in ("libqt6core6", "libqt6gui6", "libqt6widgets6"):
            with self.subTest(library=library):
                self.assertIn(library, depends)

    def test_desktop_entry_runs_the_launcher_with_the_themed_icon(self):
        path = os.path.join(self.root, f"usr/share/applications/{APP_ID}.desktop")
        code, out = run("desktop-file-validate", path)
        self.assertEqual((code, out), (0, ""))
        entry = GLib.KeyFile()
        entry.load_from_file(path, GLib.KeyFileFlags.NONE)
        self.assertEqual(entry.get_string("Desktop Entry", "Exec"), "/usr/bin/quorvex")
        self.assertEqual(entry.get_string("Desktop Entry", "Icon"), APP_ID)
        self.assertIn("Utility", entry.get_string_list("Desktop Entry", "Categories"))

    def test_metainfo_validates_and_names_this_release(self):
        path = os.path.join(self.root, f"usr/share/metainfo/{APP_ID}.metainfo.xml")
        code, out = run("appstreamcli", "validate", "--no-net", "--pedantic", path)
        self.assertEqual(code, 0, out)
        # The tree check ties metainfo, desktop entry and icons together.
        code, out = run("appstreamcli", "validate-tree", "--no-net", self.root)
        self.assertEqual(code, 0, out)
        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable"), f"{APP_ID}.desktop")
        self.assertEqual(component.find("releases/release").get("version"), VERSION,
                         "the newest release in the metainfo is not the packaged version")


class UserInstall(unittest.TestCase):
    """An install into a prefix that holds a space and a $, as home folders may."""

    def test_program_itself_in_bin_and_no_package_layout(self):
        program = os.path.join(PREFIX, "bin", "quorvex")
        self.assertTrue(is_elf(program), f"{program} is not the program")
        self.assertTrue(os.access(program, os.X_OK))
        self.assertFalse(os.path.exists(os.path.join(PREFIX, "libexec")))
        manual = [os.path.join(PREFIX, "share", "man", "man1", "quorvex.1.gz")]
        for path in icon_paths(os.path.join(PREFIX, "share")) + manual:
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(path))

    def test_desktop_entry_names_the_installed_program_and_icon(self):
        path = os.path.join(PREFIX, "share", "applications", f"{APP_ID}.desktop")
        code, out = run("desktop-file-validate", path)
        self.assertEqual((code, out), (0, ""))
        # GLib refuses an entry whose program it cannot find, so this also proves that
        # the quoting survives the way desktops read it.
        info = Gio.DesktopAppInfo.new_from_filename(path)
        self.assertIsNotNone(info, "GLib rejects the desktop entry")
        ok, argv = GLib.shell_parse_argv(info.get_commandline())
        self.assertTrue(ok)
        self.assertEqual(argv, [os.path.join(PREFIX, "bin", "quorvex")])
        icon = info.get_icon().to_string()
        self.assertEqual(icon, os.path.join(PREFIX, "share", "icons", "hicolor", "scalable", "apps",
                                            f"{APP_ID}.svg"))
        self.assertTrue(os.path.isfile(icon))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    PREFIX, DEB_FOLDER, VERSION = sys.argv[1:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
