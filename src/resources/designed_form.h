#pragma once

#include <cstddef>

// A window as designed in its .ui file, as a table that a platform without Qt builds the
// window from. The build makes the table from the file (ui_to_table.py): the .ui stays the
// one place of positions, sizes, captions and tab order.

struct DesignedControl {
    const char* kind; // the .ui's class: TEdit, TMemo, QLabel, TCheckBox, QWidget for a page ...
    const char* name;
    int parent;       // index of the page or frame it stands on, -1 for the window itself
    int x, y, width, height; // in the parent, in logical pixels
    const char* text; // caption, text or plainText in the program's code page; "" for none
    const char* hint; // toolTip
    const char* accessibleName;
    int maxLength;    // userMaxLength, 0 for no limit
    bool readOnly;
    bool checked;
    bool upperCase;
    bool handCursor;
    int tabOrder;     // place in the tab order from 0, -1 for no tab stop
    int minimum, maximum, value, singleStep, pageStep, tickInterval; // a slider's
    // The font, each part inherited from the parent where it is 0 or "".
    const char* fontFamily;
    int fontPixels;   // its height in logical pixels
    int fontWeight;   // 400 or 700
};

struct DesignedMenuItem {
    const char* name;
    const char* text; // with its "&"
};

struct DesignedForm {
    const char* name;
    const char* title;
    int x, y, width, height;
    const DesignedControl* controls;
    std::size_t controlCount;
    const DesignedMenuItem* menuItems;
    std::size_t menuItemCount;
};

extern const DesignedForm kDesignedForm1;
