#pragma once

// For the probes that tests run as an unprivileged user: each box the window would show is
// printed as one line instead, for the test to compare.
//   "dialog <text>" for the error dialog, "box <message>" for the default error display

#include "app/dialogs.h"

#include <cstdio>
#include <string>

// Takes the boxes over for as long as it lives.
class PrintingSink : public MessageSink {
public:
    PrintingSink() { SetMessageSink(this); }
    ~PrintingSink() override { SetMessageSink(nullptr); }
    PrintingSink(const PrintingSink&) = delete;
    PrintingSink& operator=(const PrintingSink&) = delete;

    void ErrorDialog(const std::string& text) override { std::printf("dialog %s\n", text.c_str()); }
    void ErrorDisplay(const std::string& message) override { std::printf("box %s\n", message.c_str()); }
};
