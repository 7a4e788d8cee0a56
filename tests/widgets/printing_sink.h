#pragma once

// For the probes that tests run as an unprivileged user: each box the window would show is
// printed as one line instead, for the test to compare.
//   "dialog <text>" for the error dialog, "box <message>" for the default error display
// and, for the test to fail on, "qt-warning <message>" for each warning or critical message
// from Qt that is not the test environment's own.

#include "qt_warnings.h"
#include "qt/dialogs.h"

#include <cstdio>
#include <string>

#include <QtGlobal>

// Takes the boxes over for as long as it lives.
class PrintingSink : public MessageSink {
public:
    PrintingSink()
    {
        SetMessageSink(this);
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if ((type == QtWarningMsg || type == QtCriticalMsg) && !IsEnvironmentWarning(message))
                std::printf("qt-warning %s\n", qPrintable(message));
            else if (type != QtDebugMsg && type != QtInfoMsg)
                std::fprintf(stderr, "%s\n", qPrintable(message));
        });
    }
    ~PrintingSink() override { SetMessageSink(nullptr); }
    PrintingSink(const PrintingSink&) = delete;
    PrintingSink& operator=(const PrintingSink&) = delete;

    void ErrorDialog(const std::string& text) override { std::printf("dialog %s\n", text.c_str()); }
    void ErrorDisplay(const std::string& message) override { std::printf("box %s\n", message.c_str()); }
};
