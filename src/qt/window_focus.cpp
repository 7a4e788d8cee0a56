#include "qt/window_focus.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#ifdef QUORVEX_HAVE_XCB
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>
#endif

namespace {

#ifdef QUORVEX_HAVE_XCB
template <typename Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
XReply<Reply> Take(Reply* reply)
{
    return XReply<Reply>(reply, &std::free);
}

xcb_connection_t* X11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Watches the native window, which sees each press once, before its widgets do; a press
// that a modal box blocks never reaches it.
class FocusReclaimer : public QObject {
public:
    FocusReclaimer(QWindow* window, xcb_connection_t* connection)
        : QObject(window)
        , window_(window)
        , connection_(connection)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::MouseButtonPress && window_->isExposed()
            && !HoldsInputFocus())
            Reclaim(static_cast<QMouseEvent*>(event)->timestamp());
        return false;
    }

private:
    // The server's answer, not Qt's idea of the active window: Qt learns of the focus from
    // the events that the window manager causes, and in the fault none came.
    bool HoldsInputFocus() const
    {
        auto reply = Take(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        // No answer (the server went away): asking for the focus would not help either.
        return !reply || reply->focus == window_->winId();
    }

    // Only a window manager that counts the window active leaves such a press to us: one
    // that does not activates the window on the click itself. xfwm4 passes over a pager's
    // request for the window it thinks it gave the focus already, and Qt's requestActivate
    // changes nothing there either; so the focus it believes in is taken, with the press's
    // time, which can never undo a later change.
    void Reclaim(unsigned long timestamp)
    {
        if (!MarkedActive())
            return;
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_->winId(),
                            static_cast<xcb_timestamp_t>(timestamp));
        xcb_flush(connection_);
    }

    // Whether the window manager names the window active on its root window.
    bool MarkedActive()
    {
        const xcb_window_t window = window_->winId();
        auto tree = Take(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
        if (!tree)
            return false;
        if (activeWindowAtom_ == XCB_ATOM_NONE) {
            static const char name[] = "_NET_ACTIVE_WINDOW";
            auto atom = Take(xcb_intern_atom_reply(
                connection_, xcb_intern_atom(connection_, true, sizeof name - 1, name), nullptr));
            if (!atom || atom->atom == XCB_ATOM_NONE)
                return false;
            activeWindowAtom_ = atom->atom;
        }
        auto property = Take(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, false, tree->root, activeWindowAtom_, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4)
            return false;
        xcb_window_t active = XCB_WINDOW_NONE;
        std::memcpy(&active, xcb_get_property_value(property.get()), sizeof active);
        return active == window;
    }

    QWindow* window_;
    xcb_connection_t* connection_;
    xcb_atom_t activeWindowAtom_ = XCB_ATOM_NONE;
};
#endif

} // namespace

void ReclaimInputFocusOnPress(QWidget* window)
{
#ifdef QUORVEX_HAVE_XCB
    xcb_connection_t* connection = X11Connection();
    QWindow* native = window->windowHandle();
    const QString name = QStringLiteral("quorvex-focus-reclaimer");
    if (!connection || !native || native->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* reclaimer = new FocusReclaimer(native, connection);
    reclaimer->setObjectName(name);
    native->installEventFilter(reclaimer);
#else
    (void)window;
#endif
}
