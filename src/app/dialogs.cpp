/*
 * Turns handler failures into modal boxes. RunGuarded catches what a handler throws and sends its
 * message through ShowError to the current sink, while ShowErrorDialog hands that same sink its
 * text directly. With the built-in sink, both calls return only after the user has closed the box.
 */
#include "app/dialogs.h"

#include "app/box_text.h"
#include "app/controls.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

// A message box centred on the screen of the active window, owned by that window so
// that a stay-on-top main window cannot cover it.
class CentredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        const QWidget* owner = parentWidget();
        QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->geometry();
            // The area's own offset keeps the box on its screen: left 1920, width 1920 and frame
            // width 400 give x = 2680.
            move(area.left() + (area.width() - frameGeometry().width()) / 2,
                 area.top() + (area.height() - frameGeometry().height()) / 2);
        }
    }
};

void ShowBox(const QString& title, const std::string& text)
{
    QWidget* owner = QApplication::activeWindow();
    CentredMessageBox box(QMessageBox::Critical, title, ToQString(BoxText(text)), QMessageBox::Ok, owner);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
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
MessageSink* sink = &boxes;

} // namespace

MessageSink* SetMessageSink(MessageSink* replacement)
{
    // Null stands for the built-in boxes, so passing the result back restores either state. The
    // sink is not owned and must outlive its use here.
    MessageSink* previous = sink == &boxes ? nullptr : sink;
    sink = replacement ? replacement : &boxes;
    return previous;
}

void ShowErrorDialog(std::string_view text)
{
    sink->ErrorDialog(std::string(text));
}

std::string ErrorDisplayText(std::string_view message)
{
    std::string text(message);
    // The cast makes bytes above 127 count as high: "Why?" becomes "Why?.", "Stop!" stays.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text.push_back('.');
    return text;
}

void ShowError(std::string_view message)
{
    sink->ErrorDisplay(ErrorDisplayText(message));
}

bool RunGuarded(const std::function<void()>& handler)
{
    // SilentAbort derives from std::exception, so its catch must come first or aborts would show a
    // box.
    try {
        handler();
        return true;
    } catch (const SilentAbort&) {
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
    return false;
}
