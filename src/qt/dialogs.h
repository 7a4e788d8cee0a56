#pragma once

// The boxes and dialogs on Qt, behind the error boundary the handlers share.

#include "form/error_boundary.h"

#include <functional>

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Makes Qt's modal message boxes the platform's boxes of the error boundary.
void UseMessageBoxes();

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
