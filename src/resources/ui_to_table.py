#!/usr/bin/env python3
"""Writes the control table of a Designer .ui file as C++ (see designed_form.h).

    ui_to_table.py FORM.ui OUTPUT.cpp VARIABLE

Controls come in the file's order, each after the page it stands on. Texts are written
in the program's code page (Windows-1252); a character it cannot hold stops the build.
"""

import sys
import xml.etree.ElementTree as ElementTree


def fail(message):
    sys.exit(f"ui_to_table.py: {message}")


def code_page_literal(text):
    try:
        data = text.encode("cp1252")
    except UnicodeEncodeError as error:
        fail(f"{text!r} holds a character outside the code page: {error}")
    out = []
    for byte in data:
        char = chr(byte)
        if char in '"\\?':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        else:
            # Octal, so that a digit after it cannot extend it as it would a \x escape.
            out.append(f"\\{byte:03o}")
    return '"' + "".join(out) + '"'


def properties(widget):
    found = {}
    for prop in widget.findall("property"):
        found[prop.get("name")] = prop[0] if len(prop) else None
    for attribute in widget.findall("attribute"):
        found["attribute:" + attribute.get("name")] = attribute[0]
    return found


def text_of(node):
    return "" if node is None or node.text is None else node.text


def number(props, name, default):
    node = props.get(name)
    return int(text_of(node)) if node is not None else default


def boolean(props, name):
    node = props.get(name)
    if node is None:
        return False
    if text_of(node) not in ("true", "false"):
        fail(f"{name} is {text_of(node)!r}, not a bool")
    return text_of(node) == "true"


def font(props, name):
    """family ("" for the parent's), pixel size (0 for the parent's), weight (0 for the
    parent's, 400 or 700). The size comes from "fontPixelSize" beside the font: a .ui's
    <font> knows only whole points."""
    node = props.get("font")
    pixels = number(props, "fontPixelSize", 0)
    if node is None:
        if pixels:
            fail(f"{name} has a fontPixelSize and no font")
        return "", 0, 0
    if node.find("pointsize") is not None:
        fail(f"{name}'s font is in points: give its size in pixels as fontPixelSize")
    bold = node.find("bold")
    weight = 0 if bold is None else 700 if text_of(bold) == "true" else 400
    return text_of(node.find("family")), pixels, weight


def geometry(props, name):
    rect = props.get("geometry")
    if rect is None:
        return None
    return [int(text_of(rect.find(part))) for part in ("x", "y", "width", "height")]


def main():
    if len(sys.argv) != 4:
        fail("usage: ui_to_table.py FORM.ui OUTPUT.cpp VARIABLE")
    source, output, variable = sys.argv[1:]
    root = ElementTree.parse(source).getroot()
    window = root.find("widget")
    window_props = properties(window)
    tab_stops = [text_of(stop) for stop in root.iter("tabstop")]

    rows = []
    names = []

    def walk(widget, parent):
        for child in widget.findall("widget"):
            props = properties(child)
            name = child.get("name")
            if name in names:
                fail(f"two controls named {name}")
            box = geometry(props, name)
            if box is None:
                # A page of a page control fills it, less the tab strip: its place is the
                # platform's to give.
                box = [0, 0, 0, 0]
            text = props.get("attribute:title")
            for key in ("text", "plainText"):
                if props.get(key) is not None:
                    text = props[key]
            cursor = props.get("cursor")
            family, pixels, weight = font(props, name)
            names.append(name)
            index = len(names) - 1
            rows.append(
                "    {"
                + ", ".join(
                    [
                        code_page_literal(child.get("class")),
                        code_page_literal(name),
                        str(parent),
                        *map(str, box),
                        code_page_literal(text_of(text)),
                        code_page_literal(text_of(props.get("toolTip"))),
                        code_page_literal(text_of(props.get("accessibleName"))),
                        str(number(props, "userMaxLength", 0)),
                        *("true" if boolean(props, key) else "false"
                          for key in ("readOnly", "checked", "upperCase")),
                        "true" if text_of(cursor) == "PointingHandCursor" else "false",
                        str(tab_stops.index(name) if name in tab_stops else -1),
                        *(str(number(props, key, default)) for key, default in (
                            ("minimum", 0), ("maximum", 0), ("value", 0),
                            ("singleStep", 0), ("pageStep", 0), ("tickInterval", 0))),
                        code_page_literal(family), str(pixels), str(weight),
                    ]
                )
                + "},"
            )
            walk(child, index)

    walk(window, -1)
    for stop in tab_stops:
        if stop not in names:
            fail(f"tab stop {stop} names no control")

    items = [
        "    {" + code_page_literal(action.get("name")) + ", "
        + code_page_literal(text_of(properties(action).get("text"))) + "},"
        for action in window.iter("action")
    ]
    box = geometry(window_props, window.get("name"))
    lines = [
        f"// Made from {source.rsplit('/', 1)[-1]} by ui_to_table.py at build time: edit the .ui, not this.",
        '#include "resources/designed_form.h"',
        "",
        "namespace {",
        "",
        "const DesignedControl kControls[] = {",
        *rows,
        "};",
        "",
        "const DesignedMenuItem kMenuItems[] = {",
        *items,
        "};",
        "",
        "} // namespace",
        "",
        f"const DesignedForm {variable} = {{",
        f"    {code_page_literal(window.get('name'))}, "
        f"{code_page_literal(text_of(window_props.get('windowTitle')))},",
        "    " + ", ".join(map(str, box)) + ",",
        "    kControls, sizeof kControls / sizeof kControls[0],",
        "    kMenuItems, sizeof kMenuItems / sizeof kMenuItems[0],",
        "};",
        "",
    ]
    with open(output, "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(lines))


main()
