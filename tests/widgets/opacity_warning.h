#pragma once

// The offscreen platform cannot make a window translucent and warns at every opacity
// request, which Qt then ignores, just as where a real desktop lacks translucency. Tests
// that change the opacity drop that one warning and pass every other message on.

#include <QLatin1String>
#include <QString>
#include <QtGlobal>

// Call from initTestCase(), once QtTest has installed its own message handler.
inline void DropOpacityWarnings()
{
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && message == QLatin1String("This plugin does not support setting window opacity"))
            return;
        if (previous)
            previous(type, context, message);
    });
}
