"""The manifest as it is compiled into quorvex.exe: well-formed XML (Windows refuses to
start a program whose manifest is not, where Wine starts it anyway), asking for version 6
of the common controls and for per-monitor DPI awareness in both the old and the Windows 10
form. Wine 8 treats every program as DPI aware, so the end-to-end run cannot tell."""

import re
import sys
import xml.etree.ElementTree as ElementTree

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
SETTINGS_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"


def main():
    with open(sys.argv[1], "rb") as file:
        program = file.read()
    manifests = re.findall(rb"<\?xml[^>]*\?>\s*<assembly\b.*?</assembly>", program, re.S)
    failures = []
    if len(manifests) != 1:
        print(f"FAIL {len(manifests)} manifests in the program, expected 1")
        return 1
    try:
        root = ElementTree.fromstring(manifests[0])
    except ElementTree.ParseError as error:
        print(f"FAIL the manifest is no well-formed XML: {error}")
        return 1
    controls = [identity.attrib for identity in root.iter(ASM_V1 + "assemblyIdentity")
                if identity.get("name") == "Microsoft.Windows.Common-Controls"]
    if [c.get("version") for c in controls] != ["6.0.0.0"]:
        failures.append(f"common controls asked for: {controls}")
    settings = root.find(f"{ASM_V3}application/{ASM_V3}windowsSettings")
    if settings is None:
        failures.append("no application/windowsSettings in the asm.v3 namespace")
    else:
        for tag, expected in ((SETTINGS_2005 + "dpiAware", "true/pm"),
                              (SETTINGS_2016 + "dpiAwareness", "PerMonitorV2")):
            found = [node.text.strip() for node in settings.findall(tag)]
            if found != [expected]:
                failures.append(f"{tag}: {found}, expected [{expected!r}]")
    for failure in failures:
        print("FAIL " + failure)
    print(f"{'no' if not failures else len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
