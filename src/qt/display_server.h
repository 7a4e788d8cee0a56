#pragma once

// Picks the X11 platform (XWayland on a Wayland desktop) while an X display is named, since
// only there can the window place itself and stay on top; Wayland stays the fallback. The
// user's own QT_QPA_PLATFORM is left as it is. Call before the application object is made.
void PreferX11Platform();
