#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// How a handler's failure reaches the user: the error dialog (input the program rejects),
// the silent abort that follows it, and the default error display for every other error.

// Ends the running handler without a word; the error boundary swallows it.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// Where the boxes go. The window uses modal message boxes; tests install a recorder.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Caption "Error", the text unchanged.
    virtual void ErrorDialog(const std::string& text) = 0;
    // Caption of the application title; message already given its final full stop.
    virtual void ErrorDisplay(const std::string& message) = 0;
};

// Installs sink (nullptr restores the message boxes); returns the previous one.
MessageSink* SetMessageSink(MessageSink* sink);

// The window that owns every box and dialog while it exists, so that a box stands above it
// even when it stays on top: the active window cannot tell, since it is null for a moment
// after a modal box closed (until the window manager has activated the main window again).
void SetBoxOwner(QWidget* owner);
QWidget* BoxOwner();

// Places a dialog's outer frame where place() says for the frame's size on the owner's
// screen; called from the dialog's showEvent, after its base class has given it its size.
// Until the window manager has framed the dialog its frame is unknown: the owner's frame
// stands in for it, so that the dialog appears at its place at once, and it is moved once
// more only where its own frame turns out to differ.
using FramePlacement = std::function<QPoint(const QRect& screen, const QSize& frame)>;
void PlaceShownDialog(QWidget* dialog, const FramePlacement& place);

// After a modal box or dialog closed: the window manager may hand the activation to
// another window, or to none; the owner takes it back, so that the keyboard reaches the
// control that had it.
void RestoreActivation();

void ShowErrorDialog(std::string_view text);
// The default error display: adds a "." when the last character's code is above '.'.
void ShowError(std::string_view message);
std::string ErrorDisplayText(std::string_view message);

// The one error boundary: runs handler, shows an error that leaves it, swallows an abort.
// Returns false when the handler did not run to its end.
bool RunGuarded(const std::function<void()>& handler);
