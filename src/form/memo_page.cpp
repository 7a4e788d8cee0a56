// The Memo page and the "Add to memo..." button: a scratch pad that collects numbered hex
// values and is cleared or saved from its context menu.

#include "app/memo_menu.h"

#include "app/controls.h"
#include "app/dialogs.h"
#include "rules/file_store.h"
#include "app/form1.h"
#include "convert/number_text.h"
#include "ui_form1.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QShowEvent>

namespace {

constexpr std::string_view kPlaceholder = "Save your data here!";

// Where "*.*" comes from it means every file; Qt reads it as names with a dot. So the
// dialog shows only the captions, and "*" stands behind "*.*" too. The caption is also the
// first pattern: that is how the dialog finds a remembered file type again.
const QString kTextFilesFilter = QStringLiteral("*.txt (*.txt)");
const QString kAllFilesFilter = QStringLiteral("*.* (*.* *)");

// A save that failed, with the message the user reads.
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!IsKeyboardMenuRequest(event))
            return false;
        event->accept();
        auto* memo = static_cast<TMemo*>(watched);
        const QPoint corner = memo->viewport()->mapFrom(memo, QPoint(0, 0));
        RunGuarded([&] { Form1->Memo1ContextMenu(corner); });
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

[[noreturn]] void FailSave(const FileStoreError& error, const QString& path)
{
    if (error.stage() == FileStoreError::Stage::Write)
        throw SaveError("Stream write error");
    throw SaveError("Cannot create file \"" + FromQString(QDir::toNativeSeparators(path)) + "\". "
                    + OsErrorDescription(error.error()));
}

} // namespace

void WatchMemoMenuKeys(TMemo* memo)
{
    memo->installEventFilter(new MenuKeyWatcher(memo));
}

void ForgetSaveDialogChoice()
{
    RememberedChoice() = {};
}

// The user clicked "Add to memo...": the hex field's text as the next numbered entry. The
// number comes from the rows the memo shows now, so edits by hand shift it.
void TForm1::SpeedButton2Click()
{
    TMemo* memo = Form1->ui->Memo1;
    if (memo->Line(0) == kPlaceholder)
        memo->Clear();
    const int lines = memo->LineCount();
    memo->Add("Hex[" + IntToDecText(lines + 1) + "] = " + Form1->ui->Edit1->Text());
}

// The user chose "Save to file..." in the memo's menu.
void TForm1::Savetofile1Click()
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
        return;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return;
    // The dialog's own memory: it knows nothing of whether the writing then succeeds.
    remembered = {chosen.front(), ChosenFilter(dialog)};

    // A failure leaves an existing file exactly as it was: the new text goes to a new file
    // that replaces the old one only once it is completely on disk, or, where no new file
    // may take the old one's place, into the old file once the room for it is reserved.
    try {
        ReplaceFileContents(QFile::encodeName(remembered.path).toStdString(), Form1->ui->Memo1->Text());
    } catch (const FileStoreError& error) {
        FailSave(error, remembered.path);
    }
}

// The user chose "Clear" in the memo's menu. The placeholder does not come back.
void TForm1::Clear1Click()
{
    Form1->ui->Memo1->Clear();
}

// A right-click in the memo (position in its viewport), or the keyboard's request for its
// menu at the memo's corner. The menu's items run their handlers once it has closed.
void TForm1::Memo1ContextMenu(const QPoint& position)
{
    TMemo* memo = Form1->ui->Memo1;
    memo->setFocus(Qt::MouseFocusReason);
    Form1->PopupMenu1->exec(memo->viewport()->mapToGlobal(position));
}
