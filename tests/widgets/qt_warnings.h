#pragma once

// A warning or critical message from Qt is a fault of the code under test, save the few
// that the test environment itself gives, each listed here with its reason.

#include <QLatin1String>
#include <QString>

inline bool IsEnvironmentWarning(const QString& message)
{
    // The offscreen platform names what it cannot do as it is asked: translucency at every
    // opacity change (which Qt then ignores, as where a real desktop lacks it), size hints
    // for every box, raising and grabbing the keyboard for every menu.
    if (message.startsWith(QLatin1String("This plugin does not support ")))
        return true;
    // The test machine's fonts lack the shaping tables of a script in a text typed or pasted.
    if (message.trimmed().startsWith(QLatin1String("OpenType support missing for ")))
        return true;
    // QtTest's own note that a widget left a key it was sent to its parent (letters on a
    // check box); what the window did with the key is what the tests check.
    if (message == QLatin1String("Keyboard event not accepted by receiving widget"))
        return true;
    return false;
}
