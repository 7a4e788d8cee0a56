#pragma once

// How a handler's failure reaches the user: the error dialog (input the program rejects),
// the silent abort that follows it, and the default error display for every other error.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

// Ends the running handler without a word; the error boundary swallows it.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// Where the boxes go. The platform's are modal message boxes; tests install a recorder.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Caption "Error", the text unchanged.
    virtual void ErrorDialog(const std::string& text) = 0;
    // Caption of the application title; message already given its final full stop.
    virtual void ErrorDisplay(const std::string& message) = 0;
};

// The platform's own boxes, which every message reaches while no other sink is installed.
// Until a platform has named its boxes a message is written to the standard error.
void SetPlatformMessageSink(MessageSink* boxes);
// Installs sink (nullptr restores the platform's boxes); returns the previous one.
MessageSink* SetMessageSink(MessageSink* sink);

void ShowErrorDialog(std::string_view text);
// The default error display: adds a "." when the last character's code is above '.'.
void ShowError(std::string_view message);
std::string ErrorDisplayText(std::string_view message);

// The one error boundary: runs handler, shows an error that leaves it, swallows an abort.
// Returns false when the handler did not run to its end.
bool RunGuarded(const std::function<void()>& handler);
