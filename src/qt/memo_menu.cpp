// The memo's menu on the keyboard, and the save dialog its "Save to file..." opens.

#include "qt/memo_menu.h"

#include "qt/controls.h"
#include "qt/dialogs.h"
#include "qt/form1.h"
#include "ui_form1.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QShowEvent>

namespace {

// Where "*.*" comes from it means every file; Qt reads it as names with a dot. So the
// dialog shows only the captions, and "*" stands behind "*.*" too. The caption is also the
// first pattern: that is how the dialog finds a remembered file type again.
const QString kTextFilesFilter = QStringLiteral("*.txt (*.txt)");
const QString kAllFilesFilter = QStringLiteral("*.* (*.* *)");

// What the save dialog proposes again: the last accepted full path and file type.
struct SaveChoice {
    QString path;
    QString filter;
};

SaveChoice& RememberedChoice()
{
    static SaveChoice choice;
    return choice;
}

// The save dialog: Qt's own widgets rather than the desktop's, so that it looks and
// behaves the same everywhere and can be driven like any other widget.
class SaveDialog : public QFileDialog {
public:
    explicit SaveDialog(QWidget* owner)
        : QFileDialog(owner, QStringLiteral("Save..."))
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::DontConfirmOverwrite);
        setOption(QFileDialog::HideNameFilterDetails);
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setNameFilters({kTextFilesFilter, kAllFilesFilter});
        setDefaultSuffix(QStringLiteral("txt"));
        setSizeGripEnabled(true);
    }

protected:
    // On the main window's monitor: centred across, a third of the spare height above.
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        PlaceShownDialog(this, [](const QRect& area, const QSize& frame) {
            return QPoint(area.left() + (area.width() - frame.width()) / 2,
                          area.top() + (area.height() - frame.height()) / 3);
        });
    }
};

// Turns the keyboard's requests for the memo's menu into the menu a right-click opens,
// placed at the memo's corner. The context-menu key reaches the memo as a keyboard
// context-menu event (at the text cursor); Shift+F10 only as a key press.
class MenuKeyWatcher : public QObject {
public:
    MenuKeyWatcher(TMemo* memo, Form1Window* window)
        : QObject(memo), window_(window)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!IsKeyboardMenuRequest(event))
            return false;
        event->accept();
        auto* memo = static_cast<TMemo*>(watched);
        const QPoint corner = memo->viewport()->mapFrom(memo, QPoint(0, 0));
        RunGuarded([&] { window_->Memo1ContextMenu(corner); });
        return true;
    }

private:
    static bool IsKeyboardMenuRequest(const QEvent* event)
    {
        if (event->type() == QEvent::ContextMenu)
            return static_cast<const QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            return key->key() == Qt::Key_F10 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
        }
        return false;
    }

    Form1Window* window_;
};

// The file type chosen, in the form the dialog takes it back: Qt reports only its caption.
QString ChosenFilter(const QFileDialog& dialog)
{
    const QString chosen = dialog.selectedNameFilter();
    for (const QString& filter : dialog.nameFilters()) {
        if (filter == chosen || filter.section(QStringLiteral(" ("), 0, 0) == chosen)
            return filter;
    }
    return chosen;
}

} // namespace

void WatchMemoMenuKeys(TMemo* memo, Form1Window* window)
{
    memo->installEventFilter(new MenuKeyWatcher(memo, window));
}

void ForgetSaveDialogChoice()
{
    RememberedChoice() = {};
}

std::optional<SaveTarget> Form1Window::ExecuteSaveDialog()
{
    SaveDialog dialog(BoxOwner());
    SaveChoice& remembered = RememberedChoice();
    if (!remembered.filter.isEmpty())
        dialog.selectNameFilter(remembered.filter);
    if (!remembered.path.isEmpty())
        dialog.selectFile(remembered.path);
    const int result = dialog.exec();
    RestoreActivation();
    if (result != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    // The dialog's own memory: it knows nothing of whether the writing then succeeds.
    remembered = {chosen.front(), ChosenFilter(dialog)};
    return SaveTarget{QFile::encodeName(remembered.path).toStdString(),
                      FromQString(QDir::toNativeSeparators(remembered.path))};
}

// A right-click in the memo (position in its viewport), or the keyboard's request for its
// menu at the memo's corner. The menu's items run their handlers once it has closed.
void Form1Window::Memo1ContextMenu(const QPoint& position)
{
    TMemo* memo = ui->Memo1;
    memo->setFocus(Qt::MouseFocusReason);
    PopupMenu1->exec(memo->viewport()->mapToGlobal(position));
}
