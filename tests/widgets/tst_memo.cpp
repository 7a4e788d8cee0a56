// The Memo page: "Add to memo...", the memo's context menu and saving through the real
// save dialog, driven as a user drives it.

#include "form_fixture.h"
#include "qt/memo_menu.h"
#include "support/test_support.h"
#include "widgets/row_wrap.h"
#include "widgets/text_measure.h"

#include <functional>
#include <memory>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

namespace {

// Owns the watches of WhenOpen that have not fired yet; each test ends them all.
QObject& PendingWatches()
{
    static QObject owner;
    return owner;
}

// Calls act once with the first widget find() gives, from inside the event loop that the
// next step opens (a modal dialog's or a menu's). Whatever is still open some seconds
// later is closed, so that a test that goes wrong fails instead of hanging.
void WhenOpen(std::function<QWidget*()> find, std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer(&PendingWatches());
    const QDeadlineTimer deadline(5000);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* open = find();
        if (!open && !deadline.hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (!open)
            return;
        // Closes, from the top down, what is still open above the widget and then the widget.
        const QPointer<QWidget> watched(open);
        auto* watchdog = new QTimer(&PendingWatches());
        QObject::connect(watchdog, &QTimer::timeout, watchdog, [watched, watchdog] {
            if (!watched || !watched->isVisible()) {
                watchdog->stop();
                watchdog->deleteLater();
                return;
            }
            watchdog->setInterval(200);
            QWidget* top = QApplication::activePopupWidget();
            if (!top)
                top = QApplication::activeModalWidget();
            (top ? top : watched.data())->close();
        });
        watchdog->start(5000);
        act(open);
    });
    timer->start(10);
}

QWidget* OpenFileDialog()
{
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

QWidget* OpenMenu()
{
    QWidget* popup = QApplication::activePopupWidget();
    return popup && popup->isVisible() ? popup : nullptr;
}

QLineEdit* NameBox(QWidget* dialog)
{
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QComboBox* TypeBox(QWidget* dialog)
{
    return dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

// What the save dialog showed when it opened.
struct SeenDialog {
    bool opened = false;
    QString title;
    QStringList types;
    QString type;
    QString name;
    QString folder;
    QRect frame;
    QRect monitor;
    bool modal = false;
    bool native = false;
    bool confirmsOverwrite = false;
    bool resizable = false;
    QString suffix;
};

// How the user answers the dialog: cancel, or take the proposal with name typed over it
// (a null name keeps the proposal) and, with allFiles, the second file type chosen.
// beforeAccept runs just before Enter is pressed.
struct Answer {
    bool cancel = false;
    QString name;
    bool allFiles = false;
    std::function<void(QFileDialog*)> beforeAccept;
};

void AnswerDialog(QWidget* widget, const Answer& answer, SeenDialog& seen)
{
    auto* dialog = static_cast<QFileDialog*>(widget);
    QLineEdit* nameBox = NameBox(dialog);
    QComboBox* typeBox = TypeBox(dialog);
    QVERIFY(nameBox && typeBox);
    seen.opened = true;
    seen.title = dialog->windowTitle();
    for (int i = 0; i < typeBox->count(); ++i)
        seen.types << typeBox->itemText(i);
    seen.type = typeBox->currentText();
    seen.name = nameBox->text();
    seen.folder = dialog->directory().absolutePath();
    seen.frame = dialog->frameGeometry();
    seen.monitor = Form1Qt()->screen()->geometry();
    seen.modal = dialog->isModal();
    seen.native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
    seen.confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    seen.resizable = dialog->isSizeGripEnabled() && dialog->minimumSize() != dialog->maximumSize();
    seen.suffix = dialog->defaultSuffix();

    if (answer.cancel) {
        QTest::keyClick(nameBox, Qt::Key_Escape);
        return;
    }
    if (answer.allFiles) {
        typeBox->setFocus(Qt::TabFocusReason);
        QTest::keyClick(typeBox, Qt::Key_Down);
    }
    if (!answer.name.isNull())
        nameBox->setText(answer.name);
    if (answer.beforeAccept)
        answer.beforeAccept(dialog);
    QTest::keyClick(nameBox, Qt::Key_Return);
}

// "Save to file..." chosen (the menu's own action), the dialog answered as given.
SeenDialog Save(const Answer& answer)
{
    SeenDialog seen;
    WhenOpen(OpenFileDialog, [&](QWidget* dialog) { AnswerDialog(dialog, answer, seen); });
    Form1Qt()->ui->Savetofile1->trigger();
    return seen;
}

void PressContextMenuKey(Form1Window* form)
{
    // The window system reports the key to the window as a keyboard context-menu request,
    // which Qt hands to the focus widget at its text cursor.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QCoreApplication::sendEvent(form->windowHandle(), &request);
}

// The Memo page shown as a click on its tab shows it: the tab strip has the focus.
void ShowMemoPage(FormFixture& f)
{
    QTabBar* tabs = f.ui().PageControl1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier,
                      tabs->tabRect(f.ui().PageControl1->indexOf(f.ui().TabSheet4)).center());
    QCOMPARE(f.ui().PageControl1->currentWidget(), f.ui().TabSheet4);
}

// A right-click at a point of the memo's text area, through the window as the window
// system delivers it.
void RightClickMemo(FormFixture& f, QPoint inViewport)
{
    QWidget* viewport = f.ui().Memo1->viewport();
    QTest::mouseClick(f.form()->windowHandle(), Qt::RightButton, Qt::NoModifier, viewport->mapTo(f.form(), inViewport));
}

void ClickAddToMemo(FormFixture& f)
{
    QTest::mouseClick(f.ui().SpeedButton2, Qt::LeftButton);
}

// The memo probe run as nobody, with home (nobody's, 0700) as its runtime and settings
// folder; its report line by line, or the reason it failed.
QStringList RunMemoProbeAsNobody(const QString& home, const QStringList& arguments)
{
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "HOME"})
        environment.insert(QString::fromLatin1(name), home);
    probe.setProcessEnvironment(environment);
    StartAsNobody(probe, QStringLiteral(QUORVEX_MEMO_PROBE), arguments);
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return {QStringLiteral("probe failed: ") + QString::fromLocal8Bit(probe.readAllStandardError())};
    return QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed().split(u'\n');
}


} // namespace


class MemoTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addNumbering_data();
    void addNumbering();
    void wrappedLineCountsPerRow_data();
    void wrappedLineCountsPerRow();
    void numberingFollowsDeletedLine();
    void numberingOfAHugeMemoNeverShown();
    void undoTakesBackAMendedPaste();

    void rightClickOpensMenuAtPointer();
    void keyboardOpensMenuAtCorner_data();
    void keyboardOpensMenuAtCorner();
    void menuLettersChooseItems_data();
    void menuLettersChooseItems();

    void saveDialogAsDesigned();
    void savesMemoBytes_data();
    void savesMemoBytes();
    void laterSavesProposeLastChoice();
    void failedSave_data();
    void failedSave();
    void failedSaveIsProposedAgain();
    void accessErrorsForOrdinaryUser_data();
    void accessErrorsForOrdinaryUser();
    void fullDiskKeepsFileRewrittenInPlace_data();
    void fullDiskKeepsFileRewrittenInPlace();

private:
    QTemporaryDir config_;
    uid_t nobody_ = 0;
    gid_t nogroup_ = 0;
};

void MemoTest::initTestCase()
{
    FailOnQtWarnings();
    // The file dialog keeps its history in the user's Qt settings: keep ours private.
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    QVERIFY2(LookUpNobody(nobody_, nogroup_), "the tests of access errors need the user nobody and group nogroup");
}

void MemoTest::init()
{
    ForgetSaveDialogChoice();
}

void MemoTest::cleanup()
{
    qDeleteAll(PendingWatches().children());
}

// Each row: the memo's text beforehand (null: as designed), the hex field's texts added
// one click each, and the memo's text afterwards.
void MemoTest::addNumbering_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("placeholder replaced") << QString() << QStringList{QStringLiteral("FF")}
                                          << QByteArray("Hex[1] = FF\r\n");
    QTest::newRow("second entry") << QString() << QStringList{QStringLiteral("FF"), QStringLiteral("1234")}
                                  << QByteArray("Hex[1] = FF\r\nHex[2] = 1234\r\n");
    QTest::newRow("placeholder with a line below it")
        << QStringLiteral("Save your data here!\nmore notes") << QStringList{QStringLiteral("A")}
        << QByteArray("Hex[1] = A\r\n");
    QTest::newRow("placeholder in small letters")
        << QStringLiteral("save your data here!\n") << QStringList{QStringLiteral("A")}
        << QByteArray("save your data here!\r\nHex[2] = A\r\n");
    QTest::newRow("placeholder with a space after it")
        << QStringLiteral("Save your data here! \n") << QStringList{QStringLiteral("A")}
        << QByteArray("Save your data here! \r\nHex[2] = A\r\n");
    QTest::newRow("text without a final line break")
        << QStringLiteral("abc") << QStringList{QStringLiteral("A"), QStringLiteral("B")}
        << QByteArray("abc\r\nHex[2] = A\r\nHex[3] = B");
    QTest::newRow("empty last line") << QStringLiteral("a\n\n") << QStringList{QStringLiteral("A")}
                                     << QByteArray("a\r\n\r\nHex[3] = A\r\n");
    QTest::newRow("empty memo, empty hex field") << QStringLiteral("") << QStringList{QString()}
                                                 << QByteArray("Hex[1] = \r\n");
    QTest::newRow("hex text the field rejected") << QStringLiteral("") << QStringList{QStringLiteral("G-1")}
                                                 << QByteArray("Hex[1] = G-1\r\n");
}

void MemoTest::addNumbering()
{
    QFETCH(QString, memo);
    QFETCH(QStringList, added);
    QFETCH(QByteArray, after);

    FormFixture f;
    if (!memo.isNull())
        WriteMemo(f.ui().Memo1, memo);
    ClickInto(f.ui().Edit1);
    for (const QString& hex : added) {
        f.ui().Edit1->SetText(FromQString(hex));
        f.recorder.Take();
        ClickAddToMemo(f);
    }
    QCOMPARE(ToBytes(f.ui().Memo1->Text()), after);
    QCOMPARE(QApplication::focusWidget(), f.ui().Edit1);
    QCOMPARE(f.ui().PageControl1->currentWidget(), f.ui().TabSheet1);
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
}

void MemoTest::wrappedLineCountsPerRow_data()
{
    QTest::addColumn<bool>("pageShownBefore");
    QTest::newRow("memo page never shown") << false;
    QTest::newRow("memo page shown before") << true;
}

// The number must be the one the user would count on screen: the rows of the shown memo.
void MemoTest::wrappedLineCountsPerRow()
{
    QFETCH(bool, pageShownBefore);

    FormFixture f;
    const QString longLine = QStringLiteral("0123456789 ").repeated(12).trimmed();
    WriteMemo(f.ui().Memo1, longLine + u'\n');
    if (pageShownBefore) {
        ShowMemoPage(f);
        f.ui().PageControl1->setCurrentWidget(f.ui().TabSheet1);
    }
    f.ui().Edit1->SetText("7F");
    ClickAddToMemo(f);

    ShowMemoPage(f);
    const RowWrap& shown = f.ui().Memo1->Rows();
    int rows = 1;
    while (!shown.EndsParagraph(rows - 1))
        ++rows;
    QVERIFY2(rows >= 3, "the line must wrap for the test to mean anything");
    QCOMPARE(ToBytes(f.ui().Memo1->Text()),
             (longLine + QStringLiteral("\r\nHex[%1] = 7F\r\n").arg(rows + 1)).toLatin1());
}

// Numbers are worked out afresh at every click, so a deleted line shifts them.
void MemoTest::numberingFollowsDeletedLine()
{
    FormFixture f;
    for (const char* hex : {"A", "B"}) {
        f.ui().Edit1->SetText(hex);
        ClickAddToMemo(f);
    }
    QCOMPARE(f.ui().Memo1->Text(), std::string("Hex[1] = A\r\nHex[2] = B\r\n"));

    ShowMemoPage(f);
    ClickInto(f.ui().Memo1);
    QWidget* memo = QApplication::focusWidget();
    QCOMPARE(memo, f.ui().Memo1);
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_Delete);
    QCOMPARE(f.ui().Memo1->Text(), std::string("Hex[2] = B\r\n"));

    f.ui().PageControl1->setCurrentWidget(f.ui().TabSheet1);
    f.ui().Edit1->SetText("C");
    ClickAddToMemo(f);
    QCOMPARE(f.ui().Memo1->Text(), std::string("Hex[2] = B\r\nHex[2] = C\r\n"));
}

// 16 MiB of short lines and long paragraphs in a memo whose window was never shown: the
// entry's number is the row count a wrap from scratch gives at the width the memo has on
// screen, after the rows followed the writes edit by edit.
void MemoTest::numberingOfAHugeMemoNeverShown()
{
    QString paragraph;
    for (int i = 0; paragraph.size() < 3000; ++i)
        paragraph += QStringLiteral("word%1 office, ").arg(i * 7919 % 1000);
    QString text;
    for (int i = 0; text.size() < (16 << 20); ++i)
        text += (i % 3 == 0 ? paragraph : QStringLiteral("Hex[%1] = %2").arg(i).arg(i * 31, 0, 16)) + u'\n';
    text += QStringLiteral("no final break");

    qreal width = 0;
    {
        FormFixture shown;
        ShowMemoPage(shown);
        QVERIFY(QTest::qWaitForWindowExposed(shown.form()));
        width = shown.ui().Memo1->viewport()->width() - 2 * TextView::Margin;
    }
    FormFixture f(false);
    TMemo* memo = f.ui().Memo1;
    WriteMemo(memo, text.left(text.size() / 2));
    memo->Add(FromQString(text.mid(text.size() / 2)));
    text.insert(text.size() / 2, u'\n');
    f.ui().Edit1->SetText("7F");
    ClickAddToMemo(f);

    const FontMeasure measure(memo->font(), 80);
    RowWrap fresh(measure, width);
    fresh.Reset(text);
    QVERIFY(fresh.LineCount() > 10000);
    const std::string entry = "\r\nHex[" + std::to_string(fresh.LineCount() + 1) + "] = 7F";
    const std::string after = memo->Text();
    QCOMPARE(after.substr(after.size() - entry.size()), entry);
    QCOMPARE(memo->LineCount(), int(fresh.LineCount() + 1));
}

// A paste that had to be mended (an emoji, a letter outside the code page, a CR LF) is one
// undo step with its mending: Ctrl+Z brings back exactly the text and caret from before it,
// then the typing before it; redo brings both back mended.
void MemoTest::undoTakesBackAMendedPaste()
{
    FormFixture f;
    ShowMemoPage(f);
    ClickInto(f.ui().Memo1);
    QWidget* memo = QApplication::focusWidget();
    QCOMPARE(memo, f.ui().Memo1);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    TypeText(QStringLiteral("ab"));
    QTest::keyClick(memo, Qt::Key_Left);
    const std::string designed = "Save your data here!\r\n";
    QCOMPARE(f.ui().Memo1->Text(), designed + "ab");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo);
    QVERIFY(accessible && accessible->textInterface());
    const int caret = accessible->textInterface()->cursorPosition();
    QCOMPARE(caret, 22);

    QGuiApplication::clipboard()->setText(QString::fromUtf16(u"x\U0001F600\u03A9y\r\nz"));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    const std::string mended = designed + "ax??y\r\nzb";
    QCOMPARE(f.ui().Memo1->Text(), mended);

    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.ui().Memo1->Text(), designed + "ab");
    QCOMPARE(accessible->textInterface()->cursorPosition(), caret);
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.ui().Memo1->Text(), designed);
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.ui().Memo1->Text(), mended);
    TypeText(QStringLiteral("c"));
    QCOMPARE(f.ui().Memo1->Text(), designed + "ax??y\r\nzcb");
}

// The menu opens where the pointer is, and the memo has the focus (the tab strip had it
// before).
void MemoTest::rightClickOpensMenuAtPointer()
{
    FormFixture f;
    ShowMemoPage(f);
    QCOMPARE(QApplication::focusWidget(), f.ui().PageControl1->tabBar());

    QPointer<QWidget> menu;
    QPoint menuAt;
    QStringList items;
    WhenOpen(OpenMenu, [&](QWidget* popup) {
        menu = popup;
        menuAt = popup->pos();
        for (const QAction* action : popup->actions())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    const QPoint inViewport(60, 30);
    RightClickMemo(f, inViewport);

    QCOMPARE(menu.data(), static_cast<QWidget*>(f.form()->PopupMenu1));
    QCOMPARE(items, (QStringList{QStringLiteral("&Save to file..."), QStringLiteral("-"), QStringLiteral("&Clear")}));
    QCOMPARE(menuAt, f.ui().Memo1->viewport()->mapToGlobal(inViewport));
    QVERIFY(!menu->isVisible());
    QCOMPARE(QApplication::focusWidget(), f.ui().Memo1);
    QCOMPARE(f.ui().Memo1->Text(), std::string("Save your data here!\r\n"));
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
}

void MemoTest::keyboardOpensMenuAtCorner_data()
{
    QTest::addColumn<bool>("menuKey");
    QTest::newRow("context-menu key") << true;
    QTest::newRow("Shift+F10") << false;
}

// At the memo's top-left corner, not at its text cursor (which the context-menu key
// reports): the cursor is put at the end of the text first.
void MemoTest::keyboardOpensMenuAtCorner()
{
    QFETCH(bool, menuKey);

    FormFixture f;
    ShowMemoPage(f);
    ClickInto(f.ui().Memo1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);

    int opened = 0;
    QPoint menuAt;
    WhenOpen(OpenMenu, [&](QWidget* popup) {
        ++opened;
        menuAt = popup->pos();
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    if (menuKey)
        PressContextMenuKey(f.form());
    else
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);

    QCOMPARE(opened, 1);
    QCOMPARE(menuAt, f.ui().Memo1->mapToGlobal(QPoint(0, 0)));
    QCOMPARE(QApplication::focusWidget(), f.ui().Memo1);
    QCOMPARE(f.ui().Memo1->Text(), std::string("Save your data here!\r\n"));
}

void MemoTest::menuLettersChooseItems_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("S saves") << int(Qt::Key_S);
    QTest::newRow("C clears") << int(Qt::Key_C);
}

// The letters choose the items, and an item's handler runs once the menu has closed.
void MemoTest::menuLettersChooseItems()
{
    QFETCH(int, key);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("letter.txt"));
    FormFixture f;
    ShowMemoPage(f);

    bool menuShownDuringSave = true;
    SeenDialog seen;
    WhenOpen(OpenMenu, [&](QWidget* popup) {
        if (key == Qt::Key_S) {
            WhenOpen(OpenFileDialog, [&](QWidget* dialog) {
                menuShownDuringSave = f.form()->PopupMenu1->isVisible();
                Answer answer;
                answer.name = target;
                AnswerDialog(dialog, answer, seen);
            });
        }
        QTest::keyClick(popup, static_cast<Qt::Key>(key));
    });
    RightClickMemo(f, QPoint(40, 20));
    QVERIFY(!f.form()->PopupMenu1->isVisible());
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
    QTRY_COMPARE(QApplication::focusWidget(), f.ui().Memo1);

    if (key == Qt::Key_S) {
        QVERIFY(seen.opened);
        QVERIFY(!menuShownDuringSave);
        QCOMPARE(ReadRaw(target), QByteArray("Save your data here!\r\n"));
        QCOMPARE(f.ui().Memo1->Text(), std::string("Save your data here!\r\n"));
        return;
    }
    QVERIFY(!seen.opened);
    QVERIFY(!QFile::exists(target));
    QCOMPARE(f.ui().Memo1->Text(), std::string());
    // The placeholder does not come back; numbering starts afresh.
    f.ui().PageControl1->setCurrentWidget(f.ui().TabSheet1);
    f.ui().Edit1->SetText("7F");
    ClickAddToMemo(f);
    QCOMPARE(f.ui().Memo1->Text(), std::string("Hex[1] = 7F\r\n"));
}

// The first save of a run: the dialog as designed, cancelled.
void MemoTest::saveDialogAsDesigned()
{
    FormFixture f;
    ClickInto(f.ui().Edit2);
    Answer cancel;
    cancel.cancel = true;
    const SeenDialog seen = Save(cancel);

    QVERIFY(seen.opened);
    QCOMPARE(seen.title, QStringLiteral("Save..."));
    QCOMPARE(seen.types, (QStringList{QStringLiteral("*.txt"), QStringLiteral("*.*")}));
    QCOMPARE(seen.type, QStringLiteral("*.txt"));
    QCOMPARE(seen.name, QString());
    QVERIFY(seen.modal);
    QVERIFY(!seen.native);
    QVERIFY(!seen.confirmsOverwrite);
    QVERIFY(seen.resizable);
    QCOMPARE(seen.suffix, QStringLiteral("txt"));
    // Centred across the main window's monitor, a third of the spare height above it.
    const QRect& m = seen.monitor;
    QCOMPARE(seen.frame.topLeft(), QPoint(m.left() + (m.width() - seen.frame.width()) / 2,
                                          m.top() + (m.height() - seen.frame.height()) / 3));

    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
    QCOMPARE(f.ui().Memo1->Text(), std::string("Save your data here!\r\n"));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTRY_COMPARE(QApplication::focusWidget(), f.ui().Edit2);
}

// Each row: the memo's text (null: as designed), an existing file's bytes (null: none),
// the name typed into the dialog's file name box, the file that must result and its bytes.
void MemoTest::savesMemoBytes_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QByteArray>("existing");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray untouched("Save your data here!\r\n");
    QTest::newRow("untouched memo: 22 bytes") << QString() << QByteArray() << "memo.txt" << "memo.txt" << untouched;
    QTest::newRow("empty memo: 0 bytes") << QStringLiteral("") << QByteArray() << "empty.txt" << "empty.txt"
                                         << QByteArray("");
    QTest::newRow("no final line break") << QStringLiteral("abc\ndef") << QByteArray() << "memo.txt" << "memo.txt"
                                         << QByteArray("abc\r\ndef");
    QTest::newRow("code page characters") << QStringLiteral("caf\u00e9 \u20ac\n") << QByteArray() << "memo.txt"
                                          << "memo.txt" << QByteArray("caf\xE9 \x80\r\n");
    QTest::newRow("name without extension") << QString() << QByteArray() << "notes" << "notes.txt" << untouched;
    QTest::newRow("name with its own extension") << QString() << QByteArray() << "notes.log" << "notes.log"
                                                 << untouched;
    QTest::newRow("existing file replaced without a question")
        << QString() << QByteArray("older and longer contents than the memo has\r\n") << "memo.txt" << "memo.txt"
        << untouched;
}

void MemoTest::savesMemoBytes()
{
    QFETCH(QString, memo);
    QFETCH(QByteArray, existing);
    QFETCH(QString, typed);
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    if (!existing.isNull())
        WriteRaw(folder.filePath(file), existing);
    FormFixture f;
    if (!memo.isNull())
        WriteMemo(f.ui().Memo1, memo);
    const std::string memoBefore = f.ui().Memo1->Text();

    Answer answer;
    answer.name = folder.filePath(typed);
    QVERIFY(Save(answer).opened);

    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
    QCOMPARE(Entries(folder.path()), QStringList{file});
    QCOMPARE(ReadRaw(folder.filePath(file)), bytes);
    QCOMPARE(f.ui().Memo1->Text(), memoBefore);
}

// The second save proposes the first's folder, name and file type; a cancelled dialog
// changes nothing, and the proposal taken as it stands saves to the same file.
void MemoTest::laterSavesProposeLastChoice()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    WriteRaw(folder.filePath(QStringLiteral("plain")), "no extension");
    FormFixture f;

    Answer first;
    first.name = folder.filePath(QStringLiteral("first"));
    first.allFiles = true;
    QCOMPARE(Save(first).type, QStringLiteral("*.txt"));
    const QString saved = folder.filePath(QStringLiteral("first.txt"));
    QCOMPARE(ReadRaw(saved), QByteArray("Save your data here!\r\n"));

    // "*.*" is every file, names without a dot included.
    QStringList listed;
    Answer cancel;
    cancel.cancel = true;
    SeenDialog seen;
    WhenOpen(OpenFileDialog, [&](QWidget* dialog) {
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) >= 2);
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        AnswerDialog(dialog, cancel, seen);
    });
    f.ui().Savetofile1->trigger();
    QCOMPARE(QDir(seen.folder).filePath(seen.name), saved);
    QCOMPARE(seen.type, QStringLiteral("*.*"));
    listed.sort();
    QCOMPARE(listed, (QStringList{QStringLiteral("first.txt"), QStringLiteral("plain")}));

    WriteMemo(f.ui().Memo1, QStringLiteral("second"));
    const SeenDialog again = Save(Answer{});
    QCOMPARE(QDir(again.folder).filePath(again.name), saved);
    QCOMPARE(again.type, QStringLiteral("*.*"));
    QCOMPARE(ReadRaw(saved), QByteArray("second"));
    QCOMPARE(Entries(folder.path()), (QStringList{QStringLiteral("first.txt"), QStringLiteral("plain")}));
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
}

// Each row: what stands in the way (set up before the dialog opens, or made while it
// closes), the name typed, the message shown (%1: the full path), and an existing file's
// bytes that must survive (null: none).
void MemoTest::failedSave_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("kept");

    QTest::newRow("missing folder") << "" << "missing/notes.txt"
                                    << "Cannot create file \"%1\". No such file or directory." << QByteArray();
    QTest::newRow("a file where the folder should be")
        << "file" << "plain.txt/notes.txt" << "Cannot create file \"%1\". Not a directory." << QByteArray();
    // The dialog opens folders itself; this one appears once the name is chosen.
    QTest::newRow("a folder in the way") << "late folder" << "late.txt"
                                         << "Cannot create file \"%1\". Is a directory." << QByteArray();
    QTest::newRow("full device, written in place") << "full device" << "full.txt" << "Stream write error."
                                                    << QByteArray();
    // A write that stops halfway, as on a full disk, while replacing an existing file.
    QTest::newRow("write cut short while replacing")
        << "size limit" << "kept.txt" << "Stream write error." << QByteArray("the previous notes, kept\r\n");
}

void MemoTest::failedSave()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QByteArray, kept);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath(typed);
    if (obstacle == QLatin1String("file"))
        WriteRaw(folder.filePath(QStringLiteral("plain.txt")), "in the way");
    if (obstacle == QLatin1String("full device"))
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), target));
    if (!kept.isNull())
        WriteRaw(target, kept);
    QStringList entries = Entries(folder.path());
    if (obstacle == QLatin1String("late folder"))
        entries << typed;

    FormFixture f;
    const std::string memo = f.ui().Memo1->Text();
    Answer answer;
    answer.name = target;
    rlimit sizeLimit{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &sizeLimit), 0);
    const rlimit unlimited = sizeLimit;
    if (obstacle == QLatin1String("late folder")) {
        answer.beforeAccept = [&](QFileDialog* dialog) {
            QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                             [&] { QVERIFY(QDir(folder.path()).mkdir(typed)); });
        };
    }
    if (obstacle == QLatin1String("size limit")) {
        answer.beforeAccept = [&](QFileDialog*) {
            std::signal(SIGXFSZ, SIG_IGN);
            sizeLimit.rlim_cur = 8;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &sizeLimit), 0);
        };
    }
    const bool opened = Save(answer).opened;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
    std::signal(SIGXFSZ, SIG_DFL);
    QVERIFY(opened);

    if (message.contains(QLatin1String("%1")))
        message = message.arg(target);
    QCOMPARE(Describe(f.recorder.Take()), Describe({ErrorBox(FromQString(message))}));
    QCOMPARE(f.ui().Memo1->Text(), memo);
    QCOMPARE(Entries(folder.path()), entries);
    if (!kept.isNull())
        QCOMPARE(ReadRaw(target), kept);
    if (obstacle == QLatin1String("full device")) {
        struct stat device {};
        QCOMPARE(::stat("/dev/full", &device), 0);
        QVERIFY(S_ISCHR(device.st_mode));
        QCOMPARE(QFileInfo(target).symLinkTarget(), QStringLiteral("/dev/full"));
    }
}

// The dialog remembers what was chosen, whether or not the file could then be written.
void MemoTest::failedSaveIsProposedAgain()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("missing/notes.txt"));
    FormFixture f;
    Answer answer;
    answer.name = target;
    Save(answer);
    const std::vector<ShownMessage> failed{ErrorBox(FromQString(
        QStringLiteral("Cannot create file \"%1\". No such file or directory.").arg(target)))};
    QCOMPARE(Describe(f.recorder.Take()), Describe(failed));

    const SeenDialog again = Save(Answer{});
    QCOMPARE(Describe(f.recorder.Take()), Describe(failed));
    QCOMPARE(QDir(again.folder).filePath(again.name), target);
}

// Each row: whether the folder and an existing file belong to the user (nobody) or to root
// (mode 0755 and 0644, so only root may write), the probe's report (%1: the full path),
// and the file's bytes afterwards.
void MemoTest::accessErrorsForOrdinaryUser_data()
{
    QTest::addColumn<bool>("folderByUser");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("fileByUser");
    QTest::addColumn<QStringList>("report");
    QTest::addColumn<QByteArray>("after");

    const QByteArray old("notes from before\r\n");
    const QStringList denied{QStringLiteral("box Cannot create file \"%1\". Permission denied."), QStringLiteral("done")};
    QTest::newRow("read-only file") << true << true << false << denied << old;
    QTest::newRow("read-only folder, no file") << false << false << false << denied << QByteArray("(unreadable)");
    QTest::newRow("read-only folder and file") << false << true << false << denied << old;
    // The file itself may be written, so it is rewritten where it stands.
    QTest::newRow("read-only folder, writable file")
        << false << true << true << QStringList{QStringLiteral("done")} << QByteArray("Save your data here!\r\n");
}

void MemoTest::accessErrorsForOrdinaryUser()
{
    QFETCH(bool, folderByUser);
    QFETCH(bool, fileExists);
    QFETCH(bool, fileByUser);
    QFETCH(QStringList, report);
    QFETCH(QByteArray, after);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray top = QFile::encodeName(root.path());
    QCOMPARE(::chmod(top.constData(), 0755), 0);
    // The probe's own runtime and settings folder: Qt wants it private to its user.
    const QString home = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home));
    QCOMPARE(::chown(QFile::encodeName(home).constData(), nobody_, nogroup_), 0);
    QCOMPARE(::chmod(QFile::encodeName(home).constData(), 0700), 0);

    const QString folder = root.filePath(QStringLiteral("notes"));
    const QString path = folder + QStringLiteral("/memo.txt");
    QVERIFY(QDir().mkdir(folder));
    if (fileExists) {
        WriteRaw(path, "notes from before\r\n");
        QCOMPARE(::chown(QFile::encodeName(path).constData(), fileByUser ? nobody_ : 0, fileByUser ? nogroup_ : 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    }
    QCOMPARE(::chown(QFile::encodeName(folder).constData(), folderByUser ? nobody_ : 0, folderByUser ? nogroup_ : 0), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QStringList before = Entries(folder);

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "HOME"})
        environment.insert(QString::fromLatin1(name), home);
    probe.setProcessEnvironment(environment);
    StartAsNobody(probe, QStringLiteral(QUORVEX_MEMO_PROBE), {path});
    QVERIFY(probe.waitForFinished(60000));
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
             probe.readAllStandardError().constData());
    QStringList expected;
    for (const QString& line : report)
        expected << (line.contains(QLatin1String("%1")) ? line.arg(path) : line);
    QCOMPARE(QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed().split(u'\n'), expected);

    QCOMPARE(ReadRaw(path), after);
    QCOMPARE(Entries(folder), before);
}

void MemoTest::fullDiskKeepsFileRewrittenInPlace_data()
{
    AddInPlaceRows();
}

// Saved as nobody: a memo of 100,000 bytes over a file of 1,900 on a full disk. The save
// fails with its error box and the file keeps every old byte; with room again the same
// save writes the whole memo into the same file.
void MemoTest::fullDiskKeepsFileRewrittenInPlace()
{
    QFETCH(InPlace, kind);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const auto encoded = [](const QString& path) { return QFile::encodeName(path).toStdString(); };
    const auto own = [&](const QString& path, bool byNobody, mode_t mode) {
        QCOMPARE(::chown(encoded(path).c_str(), byNobody ? nobody_ : 0, byNobody ? nogroup_ : 0), 0);
        QCOMPARE(::chmod(encoded(path).c_str(), mode), 0);
    };
    QCOMPARE(::chmod(encoded(root.path()).c_str(), 0755), 0);
    const QString home = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home));
    own(home, true, 0700);
    const QString small = root.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkdir(small));
    SmallTmpfs tmpfs(encoded(small), "256k");
    if (!tmpfs.Mount())
        QSKIP("cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)");
    own(small, false, 0755);
    const QString folder = small + QStringLiteral("/notes");
    QVERIFY(QDir().mkdir(folder));
    const QString file = folder + QStringLiteral("/memo.txt");
    QByteArray old;
    for (int i = 1; old.size() < 1900; ++i)
        old += "Hex[" + QByteArray::number(i) + "] = " + QByteArray::number(i * 37, 16).toUpper() + "\r\n";
    WriteRaw(file, old);
    own(file, true, 0644);
    own(folder, true, 0755);
    QString path = file;
    std::unique_ptr<BindMount> bound;
    switch (kind) {
    case InPlace::HardLinked:
        QCOMPARE(::link(encoded(file).c_str(), encoded(folder + QStringLiteral("/copy.txt")).c_str()), 0);
        break;
    case InPlace::OtherUsersFile:
        own(file, false, 0666);
        break;
    case InPlace::FolderNotOurs:
        own(folder, false, 0755);
        break;
    case InPlace::BoundOntoPath: {
        const QString roomy = root.filePath(QStringLiteral("roomy"));
        QVERIFY(QDir().mkdir(roomy));
        own(roomy, true, 0755);
        path = roomy + QStringLiteral("/memo.txt");
        WriteRaw(path, QByteArray());
        own(path, true, 0644);
        bound = std::make_unique<BindMount>(encoded(file), encoded(path));
        if (!bound->Mount())
            QSKIP("cannot bind-mount here (needs CAP_SYS_ADMIN)");
        break;
    }
    }
    QByteArray memo;
    for (int i = 1; memo.size() < 100000; ++i)
        memo += "Hex[" + QByteArray::number(i) + "] = " + QByteArray::number(i, 16).toUpper() + "\r\n";
    const QString memoFile = root.filePath(QStringLiteral("memo-text"));
    WriteRaw(memoFile, memo);
    own(memoFile, false, 0644);
    FillUp(encoded(small + QStringLiteral("/filler")));
    struct stat before {};
    QCOMPARE(::stat(encoded(file).c_str(), &before), 0);
    const QStringList entries = Entries(folder);

    QCOMPARE(RunMemoProbeAsNobody(home, {path, memoFile}),
             (QStringList{QStringLiteral("box Stream write error."), QStringLiteral("done")}));
    QVERIFY(ReadRaw(file) == old);
    QCOMPARE(Entries(folder), entries);
    struct stat after {};
    QCOMPARE(::stat(encoded(file).c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);

    QVERIFY(QFile::remove(small + QStringLiteral("/filler")));
    QCOMPARE(RunMemoProbeAsNobody(home, {path, memoFile}), QStringList{QStringLiteral("done")});
    QVERIFY(ReadRaw(file) == memo);
    QCOMPARE(Entries(folder), entries);
    QCOMPARE(::stat(encoded(file).c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
}

QUORVEX_WIDGET_TEST_MAIN(MemoTest)
#include "tst_memo.moc"
