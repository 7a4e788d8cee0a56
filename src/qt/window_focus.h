#pragma once

class QWidget;

// An X window manager can mark the window active while the X input focus stays with
// itself (xfwm4, for a window that stays on top, after another window closed): typing then
// goes nowhere, and a click does not bring it back, since the window manager focuses on a
// click only a window it does not think active already. With this, a mouse press into the
// window in that state takes the focus the window manager believes it gave. Nothing
// happens while the window holds the focus, while the window manager counts another window
// active (it activates this one on the click itself), nor on any platform but X11. Call
// once the window has its native window (when it is shown); calling again does nothing.
void ReclaimInputFocusOnPress(QWidget* window);
