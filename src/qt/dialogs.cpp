#include "qt/dialogs.h"

#include "rules/box_text.h"
#include "qt/controls.h"

#include <utility>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>

namespace {

QPointer<QWidget>& Owner()
{
    static QPointer<QWidget> owner;
    return owner;
}

// The owner's frame around its client area, where the window manager has framed it.
QMargins FrameMargins(const QWidget* window)
{
    if (!window || !window->isVisible())
        return {};
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Keeps a shown dialog's frame at its place while the window manager frames it: the frame
// becomes known only some time after the window is mapped, with or without a move event.
class FramePlacer : public QObject {
public:
    FramePlacer(QWidget* dialog, FramePlacement place)
        : QObject(dialog), dialog_(dialog), place_(std::move(place))
    {
        dialog->installEventFilter(this);
        checks_.setInterval(50);
        connect(&checks_, &QTimer::timeout, this, [this] {
            Correct();
            if (++ticks_ >= 40)
                checks_.stop();
        });
    }

    void Shown()
    {
        const QMargins own = FrameMargins(dialog_);
        const QMargins frame = own.isNull() ? FrameMargins(BoxOwner()) : own;
        const QPoint corner = place_(Area(), dialog_->size().grownBy(frame));
        // Qt moves the client area by as much as the frame it knows of says; where it
        // knows of none yet the frame will lie around the client area.
        const QPoint known = dialog_->geometry().topLeft() - dialog_->pos();
        dialog_->move(corner + QPoint(frame.left(), frame.top()) - known);
        corrections_ = 0;
        ticks_ = 0;
        checks_.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == dialog_ && checks_.isActive()
            && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            Correct();
        if (watched == dialog_ && event->type() == QEvent::Hide)
            checks_.stop();
        return false;
    }

private:
    QRect Area() const
    {
        const QWidget* owner = BoxOwner();
        const QScreen* screen = owner && owner != dialog_ ? owner->screen() : dialog_->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry() : QRect();
    }

    void Correct()
    {
        if (!dialog_->isVisible() || FrameMargins(dialog_).isNull() || corrections_ >= 3)
            return;
        const QRect frame = dialog_->frameGeometry();
        const QPoint corner = place_(Area(), frame.size());
        if (frame.topLeft() == corner)
            return;
        ++corrections_;
        // With the frame known, Qt places the frame's corner.
        dialog_->move(corner);
    }

    QWidget* dialog_;
    FramePlacement place_;
    QTimer checks_;
    int ticks_ = 0;
    int corrections_ = 0;
};

// Centred on the screen of the main window, as both boxes are.
QPoint Centred(const QRect& area, const QSize& frame)
{
    return {area.left() + (area.width() - frame.width()) / 2, area.top() + (area.height() - frame.height()) / 2};
}

class CentredMessageBox : public QMessageBox {
public:
    CentredMessageBox(const QString& title, const QString& text, QWidget* owner)
        : QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, owner)
    {
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        PlaceShownDialog(this, Centred);
    }
};

void ShowBox(const QString& title, const std::string& text)
{
    CentredMessageBox box(title, ToQString(BoxText(text)), BoxOwner());
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    RestoreActivation();
}

class BoxSink : public MessageSink {
public:
    void ErrorDialog(const std::string& text) override { ShowBox(QStringLiteral("Error"), text); }
    void ErrorDisplay(const std::string& message) override
    {
        ShowBox(QApplication::applicationName(), message);
    }
};

BoxSink boxes;

} // namespace

void SetBoxOwner(QWidget* owner)
{
    Owner() = owner;
}

QWidget* BoxOwner()
{
    return Owner().data();
}

void PlaceShownDialog(QWidget* dialog, const FramePlacement& place)
{
    FramePlacer* placer = nullptr;
    for (QObject* child : dialog->children()) {
        if ((placer = dynamic_cast<FramePlacer*>(child)))
            break;
    }
    if (!placer)
        placer = new FramePlacer(dialog, place);
    placer->Shown();
}

void RestoreActivation()
{
    QWidget* owner = BoxOwner();
    if (owner && owner->isVisible() && !owner->isActiveWindow() && !QApplication::activeModalWidget())
        owner->activateWindow();
}

void UseMessageBoxes()
{
    SetPlatformMessageSink(&boxes);
}
