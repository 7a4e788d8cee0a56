#include "qt/display_server.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

namespace {

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
bool chosenHere = false;
bool setEmpty = false;

// The choice is ours alone: a program started from the window (the calculator) gets the
// environment the user gave. Startup functions run once the platform has been made.
void ForgetChoice()
{
    if (!chosenHere)
        return;
    if (setEmpty)
        qputenv("QT_QPA_PLATFORM", QByteArray());
    else
        qunsetenv("QT_QPA_PLATFORM");
    chosenHere = false;
}
Q_COREAPP_STARTUP_FUNCTION(ForgetChoice)
#endif

} // namespace

void PreferX11Platform()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN) && !defined(Q_OS_ANDROID)
    // Qt treats an empty value as none set, and so do we.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    // Without DISPLAY there is no X server to try, and Qt's own order already ends on
    // Wayland; trying X11 there would only print its failure at every start.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    // Qt tries the list in order, so an X server that does not answer falls back to Wayland.
    setEmpty = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    chosenHere = true;
#endif
}
