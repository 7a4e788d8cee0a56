// The control layer on real widgets: what every handler relies on when it reads and writes
// fields, asks for the focus, counts memo rows and fails.

#include "form_fixture.h"

#include "rules/box_text.h"
#include "convert/number_text.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>

namespace {

// Takes the length from the array, so a NUL inside the data survives: QByteArray("ab\0cd", 5)
// becomes a string of five bytes, where building from the pointer alone would stop after two.
std::string Bytes(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

// Every box and every step of a test's handlers in one sequence, so that the log shows
// where a box appeared relative to the writer's next step.
class LoggingSink : public MessageSink {
public:
    // Installs itself and keeps the sink it displaced, which the destructor puts back. Sinks
    // therefore have to be destroyed in the reverse order of their construction, as locals of a
    // test function are.
    explicit LoggingSink(QStringList& log) : log_(log) { previous_ = SetMessageSink(this); }
    ~LoggingSink() override { SetMessageSink(previous_); }
    // A copy would put the previous sink back when it is destroyed, while the first object is
    // still meant to be receiving the boxes.
    LoggingSink(const LoggingSink&) = delete;
    LoggingSink& operator=(const LoggingSink&) = delete;
    void ErrorDialog(const std::string& text) override { log_ << QStringLiteral("dialog: ") + ToQString(text); }
    void ErrorDisplay(const std::string& message) override { log_ << QStringLiteral("display: ") + ToQString(message); }

private:
    // The test's own list, written to by its handlers as well. It must outlive the sink, so tests
    // declare the list first.
    QStringList& log_;
    MessageSink* previous_ = nullptr;
};

// A small shown window with one control of each kind on its first page, and a field and
// a memo on a second page that is never shown. Same font and memo size as the real window.
// Another window takes the activation for the scope, as a box does while it is open and
// the window manager does for a moment after it closed; then the window is active again.
class WithWindowInactive {
public:
    // Expects the window to be on screen already. A failed wait is reported with qWarning, which
    // fails the running test through the handler that FailOnQtWarnings installs.
    explicit WithWindowInactive(QWidget& window)
        : window_(window)
    {
        other_.setGeometry(400, 0, 80, 40);
        other_.show();
        if (!QTest::qWaitForWindowActive(&other_))
            qWarning("the other window did not become active");
    }
    // The other window is hidden before the first one asks for activation, and the wait makes sure
    // that code after the scope already sees the keyboard focus back in the window.
    ~WithWindowInactive()
    {
        other_.hide();
        window_.activateWindow();
        if (!QTest::qWaitForWindowActive(&window_))
            qWarning("the window did not become active again");
    }
    WithWindowInactive(const WithWindowInactive&) = delete;
    WithWindowInactive& operator=(const WithWindowInactive&) = delete;

private:
    // Used again in the destructor, so the window must outlive this object. Tests build the Host
    // first and this after it, and locals are destroyed in reverse order.
    QWidget& window_;
    QWidget other_;
};

// The controls are plain pointers owned through Qt's parent chain, so they are deleted together
// with the window member and stay valid just as long as the Host. Each test builds its own, so no
// text, handler or focus carries over to the next one.
struct Host {
    Host()
    {
        window.setFixedSize(301, 160);
        pages = new TPageControl(&window);
        pages->setGeometry(0, 0, 301, 160);
        // Font size and memo width together decide where a paragraph wraps, so changing either
        // changes the row counts. The size is given in pixels, which keeps it independent of the
        // screen's resolution in dots per inch.
        QFont font(QStringLiteral("Verdana"));
        font.setPixelSize(11);
        pages->setFont(font);
        // Created without a parent: addTab puts them into the page control, which owns them from
        // then on.
        shown = new QWidget;
        hidden = new QWidget;
        pages->addTab(shown, QStringLiteral("Shown"));
        pages->addTab(hidden, QStringLiteral("Hidden"));
        // The three fields are created in the order a, b, c, which is also Qt's default Tab order.
        // The "tab key" row of focusSelection relies on Tab leading from a to b.
        a = new TEdit(shown);
        a->setGeometry(8, 4, 120, 21);
        b = new TEdit(shown);
        b->setGeometry(8, 28, 120, 21);
        c = new TEdit(shown);
        c->setGeometry(8, 52, 120, 21);
        box = new TCheckBox(shown);
        // Much wider than its caption needs, which leaves an empty area on the right for
        // checkBoxAnswersClickAnywhere to click on.
        box->setGeometry(8, 76, 100, 17);
        box->setText(QStringLiteral("Box"));
        button = new TSpeedButton(shown);
        button->setGeometry(8, 96, 25, 21);
        label = new TLabel(shown);
        label->setGeometry(40, 96, 14, 23);
        label->setText(QStringLiteral("1"));
        memo = new TMemo(shown);
        memo->setGeometry(132, 4, 160, 110);
        // Same geometry as the controls on the first page, so that the two memos can be expected
        // to wrap a text at the same places.
        hiddenEdit = new TEdit(hidden);
        hiddenEdit->setGeometry(8, 4, 120, 21);
        hiddenMemo = new TMemo(hidden);
        hiddenMemo->setGeometry(132, 4, 160, 110);
        // The focus checks need an active window, so the constructor returns only after waiting
        // for that. If the wait times out, the warning fails the test.
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("host window not active");
    }

    QWidget window;
    // The pages are reached through this control; tests switch to the second one with
    // setCurrentWidget when they need it on screen.
    TPageControl* pages;
    QWidget* shown;
    QWidget* hidden;
    TEdit* a;
    TEdit* b;
    TEdit* c;
    TCheckBox* box;
    TSpeedButton* button;
    TLabel* label;
    TMemo* memo;
    TEdit* hiddenEdit;
    TMemo* hiddenMemo;
};

// A paragraph of words that wraps over several rows of a memo 160 pixels wide.
std::string Paragraph(int words)
{
    // Numbered words with single spaces between them and none at either end: Paragraph(3) gives
    // "word0 word1 word2". As no two words are alike, a row that is lost or repeated shows up when
    // the rows are joined and compared with the text.
    std::string text;
    for (int i = 0; i < words; ++i)
        text += (i ? " word" : "word") + std::to_string(i);
    return text;
}

} // namespace

// QtTest runs the private slots in the order of their declaration, initTestCase first. A slot
// ending in _data is not a test itself: it fills the table for the slot of the same name, which
// then runs once per row. A failed QCOMPARE or QVERIFY returns from the function it stands in, so
// whatever must be undone, such as a message sink or a lost activation, is held by a local object
// whose destructor does it.
class ControlsTest : public QObject {
    Q_OBJECT

private slots:
    // Needed in every test class that uses QUORVEX_WIDGET_TEST_MAIN: without this call
    // RequireWatchedWarnings adds one to the result, and the program fails even if each test
    // passed.
    void initTestCase() { FailOnQtWarnings(); }
    void programWrite_data();
    void programWrite();
    void programWriteIsNeverLimited();
    void nestedChangesRunFirst();
    void nestedFailureShownAtWrite_data();
    void nestedFailureShownAtWrite();

    void userInput_data();
    void userInput();
    void readOnlyFieldTakesNoInputButCopies();

    void focusedOnlyWithKeyboardFocus();
    void focusWhileWindowInactive();
    void focusSelection_data();
    void focusSelection();
    void setFocusOnActiveControlChangesNothing();
    void buttonsAndLabelsNeverTakeFocus();
    void labelClickIsLeftPressAndReleaseOver();
    void checkBoxFocusesTogglesThenRuns_data();
    void checkBoxFocusesTogglesThenRuns();
    void checkBoxAnswersClickAnywhere();

    void memoLines_data();
    void memoLines();
    void memoAdd_data();
    void memoAdd();
    void memoWrappedRowsSameWhetherShownOrNot();
    void memoRowsOfRealWindowNeverShown();
    void memoChangeHandling();
    void memoPasteMended_data();
    void memoPasteMended();
    void memoInputMethodTextMended();

    void tabClickFocusesStrip();
    void arrowKeysOnStripSwitchPages();
    void ctrlTab_data();
    void ctrlTab();

    void errorDisplayFullStop_data();
    void errorDisplayFullStop();
    void realBoxes_data();
    void realBoxes();
};

// ---------------------------------------------------------------------------------------
// Writing a field's text

void ControlsTest::programWrite_data()
{
    // "initial" is written before the handler is attached, so "runs" counts just the changes
    // caused by writing "value".
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("runs");

    QTest::newRow("equal text does nothing") << QByteArray("abc") << QByteArray("abc") << QByteArray("abc") << 0;
    QTest::newRow("empty over empty does nothing") << QByteArray() << QByteArray() << QByteArray() << 0;
    QTest::newRow("case differs") << QByteArray("abc") << QByteArray("ABC") << QByteArray("ABC") << 1;
    QTest::newRow("emptied") << QByteArray("abc") << QByteArray() << QByteArray() << 1;
    // The length 5 has to be passed: without it QByteArray would itself stop at the NUL, and the
    // write would never get to see one.
    QTest::newRow("cut at NUL") << QByteArray() << QByteArray("ab\0cd", 5) << QByteArray("ab") << 1;
    // The field ends with the text it had, yet a change is expected: the five bytes written are
    // not the two bytes held, and only the cut makes them look alike. The next row is the same
    // case with an empty field and a single NUL.
    QTest::newRow("same before NUL still runs") << QByteArray("ab") << QByteArray("ab\0cd", 5) << QByteArray("ab") << 1;
    QTest::newRow("lone NUL on empty still runs") << QByteArray() << QByteArray("\0", 1) << QByteArray() << 1;
    QTest::newRow("leading NUL empties") << QByteArray("ab") << QByteArray("\0cd", 3) << QByteArray() << 1;
    QTest::newRow("high bytes kept") << QByteArray() << QByteArray("\x80\x81\xff") << QByteArray("\x80\x81\xff") << 1;
}

// The handler runs after the field holds its new text, so it reads what was written.
void ControlsTest::programWrite()
{
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    QFETCH(int, runs);

    Host host;
    // Written while OnChange is still empty, so this setup leaves no entry in "seen".
    host.a->SetText(Bytes(initial));
    std::vector<std::string> seen;
    // Reads the field back from inside the handler, so one list checks both how often the handler
    // ran and that the new text was already in place.
    host.a->OnChange = [&] { seen.push_back(host.a->Text()); };
    host.a->SetText(Bytes(value));

    QCOMPARE(host.a->Text(), Bytes(expected));
    // Text() gives the program's bytes and Model() what the view holds. Both are compared, since a
    // write that updated one of them alone would otherwise go unnoticed.
    QCOMPARE(host.a->Model().Text(), ToQString(Bytes(expected)));
    // The expected list is the final text repeated "runs" times: an empty list for 0, a single
    // entry for 1.
    QCOMPARE(seen, std::vector<std::string>(static_cast<std::size_t>(runs), Bytes(expected)));
}

void ControlsTest::programWriteIsNeverLimited()
{
    Host host;
    // The limit applies to what the user enters, not to the program: all four characters of "ABCD"
    // must arrive despite a limit of 1. The userInput rows cover the other side of this rule.
    host.a->SetMaxLength(1);
    host.a->SetText("ABCD");
    QCOMPARE(host.a->Text(), std::string("ABCD"));
    QCOMPARE(host.a->Model().Text(), QStringLiteral("ABCD"));

    // Beyond the toolkit's own default limit of 32767 characters.
    const std::string big(100000, 'x');
    host.b->SetText(big);
    QCOMPARE(host.b->Text().size(), big.size());
    QCOMPARE(host.b->Model().Text().size(), qsizetype(100000));
}

// a's handler writes b, whose handler writes c: each nested change runs to its end before
// the write that raised it returns.
void ControlsTest::nestedChangesRunFirst()
{
    Host host;
    QStringList log;
    host.a->OnChange = [&] {
        log << QStringLiteral("a begins");
        host.b->SetText("b");
        log << QStringLiteral("a after b");
    };
    host.b->OnChange = [&] {
        log << QStringLiteral("b begins");
        host.c->SetText("c");
        log << QStringLiteral("b after c, c holds ") + ToQString(host.c->Text());
    };
    host.c->OnChange = [&] { log << QStringLiteral("c"); };
    // This one write sets off the whole chain. If handlers were queued instead of run inside the
    // write, "a after b" would be logged before "b begins".
    host.a->SetText("a");
    QCOMPARE(log, (QStringList{QStringLiteral("a begins"), QStringLiteral("b begins"), QStringLiteral("c"),
                               QStringLiteral("b after c, c holds c"), QStringLiteral("a after b")}));
}

void ControlsTest::nestedFailureShownAtWrite_data()
{
    // An empty "shown" stands for no box at all, which is what a silent abort must give.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("shown");

    // The prefixes are those that LoggingSink writes, so these strings also tell which of the two
    // kinds of box appeared. '$-' is the text that the nested handler tries to convert.
    const QString conversion = QStringLiteral("display: '$-' is not a valid integer value.");
    const QString dialog = QStringLiteral("dialog: The number you have entered is invalid!");
    // Three targets with three failures each give nine rows. The targets matter because a program
    // write has to run the handler of a field that the user could not edit or even see.
    for (const QString& target : {QStringLiteral("plain"), QStringLiteral("read-only"), QStringLiteral("never-shown page")}) {
        QTest::addRow("%s, conversion error", qPrintable(target)) << target << QStringLiteral("conversion") << conversion;
        QTest::addRow("%s, silent abort", qPrintable(target)) << target << QStringLiteral("abort") << QString();
        QTest::addRow("%s, dialog then abort", qPrintable(target)) << target << QStringLiteral("dialog") << dialog;
    }
}

// The failure is shown once, at the write, and the writing handler goes on.
void ControlsTest::nestedFailureShownAtWrite()
{
    QFETCH(QString, target);
    QFETCH(QString, failure);
    QFETCH(QString, shown);

    Host host;
    QStringList log;
    LoggingSink sink(log);
    // Just the never-shown page needs another control. The "read-only" target is the same field b
    // with its read-only flag set on the next line.
    TEdit* written = target == QStringLiteral("never-shown page") ? host.hiddenEdit : host.b;
    written->SetReadOnly(target == QStringLiteral("read-only"));

    host.a->OnChange = [&] {
        written->SetText("new");
        log << QStringLiteral("writer goes on");
        host.c->SetText("next");
        log << QStringLiteral("writer ends");
    };
    // Each failure takes its own way out. "conversion" leaves by the exception from TextToInt64
    // and does not get to the last line, "dialog" shows its box and then falls through to the
    // SilentAbort, and "abort" goes straight to it.
    written->OnChange = [&] {
        log << QStringLiteral("nested begins");
        if (failure == QStringLiteral("conversion"))
            TextToInt64("$-");
        if (failure == QStringLiteral("dialog"))
            ShowErrorDialog("The number you have entered is invalid!");
        throw SilentAbort();
    };
    host.a->SetText("go");

    // The place of the box in the list is the point: after the nested handler began and before the
    // writer's next step, so the failure was dealt with inside SetText and not after the outer
    // handler had ended.
    QStringList expected{QStringLiteral("nested begins")};
    if (!shown.isEmpty())
        expected << shown;
    expected << QStringLiteral("writer goes on") << QStringLiteral("writer ends");
    QCOMPARE(log, expected);
    // The failing handler does not undo the write that started it: the new text stays in the
    // field.
    QCOMPARE(written->Text(), std::string("new"));
    QCOMPARE(host.c->Text(), std::string("next"));
}

// ---------------------------------------------------------------------------------------
// User input

void ControlsTest::userInput_data()
{
    // A limit of 0 means no limit. Each row either types or pastes, and "seen" lists the field's
    // text at each run of the handler, so its length is the number of changes.
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("upper");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QStringList>("seen");

    const QString none;
    QTest::newRow("typing stops at the limit")
        << 3 << false << none << false << QStringLiteral("ABCDE") << none
        << QStringList{QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("ABC")};
    QTest::newRow("full field takes no key") << 1 << false << QStringLiteral("A") << false << QStringLiteral("B") << none
                                             << QStringList{};
    // Text over the limit that the program wrote is neither cut nor extended when the user presses
    // a key: "ABCD" stays as it is with a limit of 1.
    QTest::newRow("program text over the limit takes no key")
        << 1 << false << QStringLiteral("ABCD") << false << QStringLiteral("E") << none << QStringList{};
    QTest::newRow("key replaces selection of a full field")
        << 1 << false << QStringLiteral("A") << true << QStringLiteral("B") << none << QStringList{QStringLiteral("B")};
    // One character of three is taken, so two of the pasted four fit: "XYZW" is cut to "XY" and
    // the field holds "AXY".
    QTest::newRow("paste cut to what fits")
        << 3 << false << QStringLiteral("A") << false << none << QStringLiteral("XYZW") << QStringList{QStringLiteral("AXY")};
    // The selected text counts as already gone: replacing all of "ABC" frees three places, and
    // "12345" is cut to "123".
    QTest::newRow("paste replacing selection cut to the limit")
        << 3 << false << QStringLiteral("ABC") << true << none << QStringLiteral("12345") << QStringList{QStringLiteral("123")};
    QTest::newRow("paste into full field") << 2 << false << QStringLiteral("AB") << false << none << QStringLiteral("C")
                                           << QStringList{};
    QTest::newRow("upper case typed, one change per key")
        << 0 << true << none << false << QStringLiteral("ab1c") << none
        << QStringList{QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("AB1"), QStringLiteral("AB1C")};
    QTest::newRow("upper case pasted in one change")
        << 0 << true << QStringLiteral("X") << false << none << QStringLiteral("abc") << QStringList{QStringLiteral("XABC")};
    QTest::newRow("upper case pasted and cut")
        << 2 << true << none << false << none << QStringLiteral("abcd") << QStringList{QStringLiteral("AB")};
    // The capital of U+00FF is U+0178, which lies beyond Latin-1 but is still in the field's code
    // page, so it must come out as that letter and not as "?".
    QTest::newRow("upper case of code page letters")
        << 0 << true << none << false << QStringLiteral("\u00ff\u00e9") << none
        << QStringList{QStringLiteral("\u0178"), QStringLiteral("\u0178\u00c9")};
    // Upper case is applied to what comes in, not to the whole field: "ab" from the program keeps
    // its case, and the typed "c" is added as "C".
    QTest::newRow("upper case leaves program text alone")
        << 0 << true << QStringLiteral("ab") << false << QStringLiteral("c") << none << QStringList{QStringLiteral("abC")};
    QTest::newRow("euro is in the code page") << 0 << false << none << false << QStringLiteral("\u20ac") << none
                                              << QStringList{QStringLiteral("\u20ac")};
    QTest::newRow("omega typed becomes ?") << 0 << false << none << false << QStringLiteral("\u03a9") << none
                                           << QStringList{QStringLiteral("?")};
    // The emoji is a surrogate pair, two UTF-16 units, but one character to the user, so it gives
    // one "?" and one change.
    QTest::newRow("emoji typed becomes one ?") << 0 << false << QStringLiteral("a") << false
                                               << QStringLiteral("\U0001F600") << none << QStringList{QStringLiteral("a?")};
    QTest::newRow("pasted outside characters become ?")
        << 0 << false << none << false << none << QStringLiteral("a\u03a9\U0001F600b") << QStringList{QStringLiteral("a??b")};
    // Mending has to come before cutting. The paste is four UTF-16 units long and becomes "?xy",
    // which a limit of 2 cuts to "?x"; cutting the raw units first would leave the emoji alone and
    // give just "?".
    QTest::newRow("outside character counts once against the limit")
        << 2 << false << none << false << none << QStringLiteral("\U0001F600xy") << QStringList{QStringLiteral("?x")};
}

// What the handler saw, one entry per run: the text already mended, one run per keystroke
// or paste, none when nothing changed.
void ControlsTest::userInput()
{
    QFETCH(int, limit);
    QFETCH(bool, upper);
    QFETCH(QString, initial);
    QFETCH(bool, selectAll);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QStringList, seen);

    Host host;
    TEdit* edit = host.a;
    // The limit, the case rule and the text are all set before the handler is attached, so none of
    // this setup shows up in "saw".
    edit->SetMaxLength(limit);
    edit->SetUpperCase(upper);
    edit->SetText(FromQString(initial));
    QStringList saw;
    edit->OnChange = [&] { saw << ToQString(edit->Text()); };

    ClickInto(edit);
    QCOMPARE(QApplication::focusWidget(), edit);
    // The click may put the caret inside the text. End moves it behind the last character, so that
    // new text is appended unless the row selects everything.
    QTest::keyClick(edit, Qt::Key_End);
    if (selectAll)
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (!typed.isEmpty())
        TypeText(typed);
    if (!pasted.isEmpty())
        Paste(pasted);

    QCOMPARE(saw, seen);
    // With no change seen, the field must still hold its initial text. This catches a change that
    // was made without running the handler.
    const QString final = seen.isEmpty() ? initial : seen.back();
    QCOMPARE(ToQString(edit->Text()), final);
    QCOMPARE(edit->Model().Text(), final);
}

// Read-only stops typing, Backspace and pasting, but the field still takes the focus, and its text
// can still be selected and copied.
void ControlsTest::readOnlyFieldTakesNoInputButCopies()
{
    Host host;
    host.a->SetText("fixed");
    host.a->SetReadOnly(true);
    int runs = 0;
    host.a->OnChange = [&] { ++runs; };
    ClickInto(host.a);
    QCOMPARE(QApplication::focusWidget(), host.a);
    TypeText(QStringLiteral("xy"));
    QTest::keyClick(host.a, Qt::Key_Backspace);
    Paste(QStringLiteral("pasted"));
    QCOMPARE(runs, 0);
    QCOMPARE(host.a->Text(), std::string("fixed"));

    // Emptied first, so that the text read back below can have come only from the Ctrl+C in
    // between.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(host.a, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(host.a, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("fixed"));
}

// ---------------------------------------------------------------------------------------
// Focus

void ControlsTest::focusedOnlyWithKeyboardFocus()
{
    Host host;
    host.a->SetFocus();
    QVERIFY(host.a->Focused());
    QVERIFY(!host.b->Focused());
    host.b->SetFocus();
    QVERIFY(host.b->Focused());
    QVERIFY(!host.a->Focused());

    // A field on a page never shown cannot take the keyboard: keys typed now must not
    // reach it.
    host.hiddenEdit->SetFocus();
    QVERIFY(!host.hiddenEdit->Focused());
    TypeText(QStringLiteral("k"));
    QVERIFY(host.hiddenEdit->Text().empty());

    // A modal box open: nothing in the window has the keyboard.
    host.a->SetFocus();
    // Starts as true, so the check after the box also fails if the timer's function never ran.
    bool focusedMeanwhile = true;
    QDialog box;
    // exec() blocks in an event loop of its own, and the timer fires from inside that loop. The
    // reject() there is what ends it; without it the test would hang on the open box.
    QTimer::singleShot(0, &box, [&] {
        focusedMeanwhile = host.a->Focused() || host.b->Focused();
        box.reject();
    });
    box.exec();
    QVERIFY(!focusedMeanwhile);

    // The box closed, and the window manager has not activated the window again yet: the
    // field that gets the keyboard back counts as focused already.
    WithWindowInactive inactive(host.window);
    // hasFocus() is Qt's answer for this very moment, and it is no while another window is active.
    // Focused() looks further, to the control that the window will give the keyboard to, and that
    // is still a.
    QVERIFY(!host.a->hasFocus());
    QVERIFY(host.a->Focused());
    QVERIFY(!host.b->Focused());
}

// What a focus change owes the field still happens when the window gets the keyboard only
// later, as right after a box: the whole text selected by the program's focus change, and
// nothing changed where the field already was the window's active control.
void ControlsTest::focusWhileWindowInactive()
{
    // The first part moves the focus to another field while the window is inactive; the second
    // asks for the field that already has it. The caret is put at 3 in both, a place where neither
    // a click nor a selection of the whole text would be mistaken for it.
    Host host;
    host.a->SetText("already here");
    host.b->SetText("hello world");
    ClickInto(host.a);
    PlaceCaret(host.a, 3);
    {
        WithWindowInactive inactive(host.window);
        // This field is already the window's active control, so the call changes nothing. The next
        // one is a real move and owes field b its selection.
        host.a->SetFocus();
        host.b->SetFocus();
        QVERIFY(host.b->Focused());
        QVERIFY(!host.a->Focused());
    }
    // The scope above has ended, so the window is active again and the postponed part of the focus
    // change must have happened by now.
    QVERIFY(host.b->hasFocus());
    QCOMPARE(host.b->Model().SelectedText(), QStringLiteral("hello world"));
    // With all of "hello world" selected, one key replaces the whole text. If the selection had
    // been lost, the "x" would have been added to it instead.
    TypeKeys(QStringLiteral("x"));
    QCOMPARE(host.b->Text(), std::string("x"));

    ClickInto(host.a);
    PlaceCaret(host.a, 3);
    {
        WithWindowInactive inactive(host.window);
        host.a->SetFocus();
    }
    QVERIFY(host.a->hasFocus());
    QVERIFY(!host.a->Model().HasSelection());
    QCOMPARE(host.a->Model().Cursor(), qsizetype(3));
}

void ControlsTest::focusSelection_data()
{
    // A mouse click puts the caret where the user pointed and selects nothing, while arriving by
    // program or by Tab selects the whole text.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("selected");
    QTest::newRow("set by the program") << QStringLiteral("program") << QStringLiteral("hello world");
    QTest::newRow("tab key") << QStringLiteral("tab") << QStringLiteral("hello world");
    QTest::newRow("mouse click inside") << QStringLiteral("click") << QString();
}

void ControlsTest::focusSelection()
{
    QFETCH(QString, how);
    QFETCH(QString, selected);
    Host host;
    host.b->SetText("hello world");
    // The focus starts in a, so that reaching b is a real change in each of the three ways.
    ClickInto(host.a);
    if (how == QStringLiteral("program"))
        host.b->SetFocus();
    else if (how == QStringLiteral("tab"))
        QTest::keyClick(host.a, Qt::Key_Tab);
    else
        ClickInto(host.b);
    QVERIFY(host.b->Focused());
    QCOMPARE(host.b->Model().SelectedText(), selected);
}

void ControlsTest::setFocusOnActiveControlChangesNothing()
{
    Host host;
    host.a->SetText("hello");
    host.a->SetFocus();
    // Drops the selection that the first SetFocus made. The second call would bring it back, and
    // move the caret, if it were treated as a new arrival in the field.
    PlaceCaret(host.a, 2);
    QVERIFY(!host.a->Model().HasSelection());
    host.a->SetFocus();
    QVERIFY(!host.a->Model().HasSelection());
    QCOMPARE(host.a->Model().Cursor(), qsizetype(2));
}

void ControlsTest::buttonsAndLabelsNeverTakeFocus()
{
    // Both controls must still run their OnClick, while the field that was focused before the
    // click keeps the keyboard.
    Host host;
    int buttonClicks = 0;
    int labelClicks = 0;
    host.button->OnClick = [&] { ++buttonClicks; };
    host.label->OnClick = [&] { ++labelClicks; };
    ClickInto(host.a);
    QCOMPARE(QApplication::focusWidget(), host.a);

    QTest::mouseClick(host.button, Qt::LeftButton);
    QCOMPARE(buttonClicks, 1);
    QCOMPARE(QApplication::focusWidget(), host.a);
    QTest::mouseClick(host.label, Qt::LeftButton);
    QCOMPARE(labelClicks, 1);
    QCOMPARE(QApplication::focusWidget(), host.a);

    // Nor does Tab stop on them.
    for (int i = 0; i < 8; ++i) {
        // The key goes to whichever widget has the focus by now, so the loop moves along the Tab
        // order. Eight presses are more than the seven controls on the shown page.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != host.button);
        QVERIFY(QApplication::focusWidget() != host.label);
    }
}

void ControlsTest::labelClickIsLeftPressAndReleaseOver()
{
    Host host;
    int clicks = 0;
    host.label->OnClick = [&] { ++clicks; };
    QTest::mouseClick(host.label, Qt::RightButton);
    QCOMPARE(clicks, 0);
    QTest::mousePress(host.label, Qt::LeftButton, {}, QPoint(3, 3));
    // The label is 14 by 23 pixels, so (60, 60) lies outside it, while the (3, 3) used for the
    // press is inside. Leaving the label before the release cancels the click.
    QTest::mouseRelease(host.label, Qt::LeftButton, {}, QPoint(60, 60));
    QCOMPARE(clicks, 0);
    // A release over the label without a press of its own: the earlier press was used up by the
    // release outside and must not be completed here.
    QTest::mouseRelease(host.label, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(clicks, 0);
    QTest::mouseClick(host.label, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(clicks, 1);
}

void ControlsTest::checkBoxFocusesTogglesThenRuns_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("mouse click") << false;
    QTest::newRow("space key") << true;
}

// The whole designed control answers a click, beyond the end of its caption too.
void ControlsTest::checkBoxAnswersClickAnywhere()
{
    // The box is 100 by 17 pixels, so the click lands at (98, 8), far to the right of the short
    // caption. Qt's own check box answers only on its mark and its caption.
    Host host;
    int runs = 0;
    host.box->OnClick = [&] { ++runs; };
    QTest::mouseClick(host.box, Qt::LeftButton, Qt::NoModifier, QPoint(host.box->width() - 2, host.box->height() / 2));
    QVERIFY(host.box->Checked());
    QCOMPARE(runs, 1);
}

void ControlsTest::checkBoxFocusesTogglesThenRuns()
{
    QFETCH(bool, byKey);
    Host host;
    QStringList log;
    // Focus and state are read from inside the handler. One entry with both at 1 shows that the
    // box had the focus and its new state before the handler ran, and that the handler ran once.
    host.box->OnClick = [&] {
        log << QStringLiteral("focus %1, checked %2").arg(host.box->hasFocus()).arg(host.box->Checked());
    };
    // Gives the focus to another control first, so that the box has to gain it during the test.
    ClickInto(host.a);
    if (byKey) {
        host.box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(host.box, Qt::Key_Space);
    } else {
        ClickInto(host.box);
    }
    QCOMPARE(log, QStringList{QStringLiteral("focus 1, checked 1")});
    QVERIFY(host.box->Checked());
}

// ---------------------------------------------------------------------------------------
// Memo lines

void ControlsTest::memoLines_data()
{
    // A break ends a line and does not start a new one: "abc" and "abc\r\n" are both one line, and
    // "a\r\n\r\n" is two, "a" and an empty one. Only an empty text has no lines.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty") << QByteArray() << QStringList{};
    QTest::newRow("one line, no break") << QByteArray("abc") << QStringList{QStringLiteral("abc")};
    QTest::newRow("one line and a break") << QByteArray("abc\r\n") << QStringList{QStringLiteral("abc")};
    QTest::newRow("line and two breaks") << QByteArray("a\r\n\r\n") << QStringList{QStringLiteral("a"), QString()};
    QTest::newRow("a break alone") << QByteArray("\r\n") << QStringList{QString()};
    QTest::newRow("two lines") << QByteArray("a\r\nb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("empty line between")
        << QByteArray("a\r\n\r\nb\r\n") << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    // Line() returns code page bytes, which ToQString turns into characters: byte 0x80 is the euro
    // sign and 0xff is U+00FF.
    QTest::newRow("high bytes") << QByteArray("\x80\xff\r\n") << QStringList{QStringLiteral("\u20ac\u00ff")};
}

// Line 0 of an empty memo written: the memo's text is exactly the value, breaks as CR LF.
void ControlsTest::memoLines()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    Host host;
    for (TMemo* memo : {host.memo, host.hiddenMemo}) {
        memo->SetLine(0, Bytes(text));
        QCOMPARE(memo->Text(), Bytes(text));
        QCOMPARE(memo->LineCount(), static_cast<int>(lines.size()));
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(ToQString(memo->Line(i)), lines.at(i));
        // An index just past the end, like one of -1, gives an empty string and raises no error.
        QCOMPARE(memo->Line(static_cast<int>(lines.size())), std::string());
        QCOMPARE(memo->Line(-1), std::string());
        memo->Clear();
        QCOMPARE(memo->Text(), std::string());
        QCOMPARE(memo->LineCount(), 0);
    }
}

void ControlsTest::memoAdd_data()
{
    // The new line copies how the text ends. After a final break, or in an empty memo, "x" gets a
    // break of its own; after "a" without one, a break is put between them and none is added at
    // the end: "a\r\nx".
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("empty memo") << QByteArray() << QByteArray("x\r\n");
    QTest::newRow("text ends with a break") << QByteArray("a\r\n") << QByteArray("a\r\nx\r\n");
    QTest::newRow("text without a final break") << QByteArray("a") << QByteArray("a\r\nx");
    QTest::newRow("empty last line") << QByteArray("a\r\n\r\n") << QByteArray("a\r\n\r\nx\r\n");
}

void ControlsTest::memoAdd()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    Host host;
    host.memo->SetLine(0, Bytes(before));
    host.memo->Add("x");
    QCOMPARE(host.memo->Text(), Bytes(after));
}

// The rows a handler counts are the rows the user sees, on a memo never shown as on one
// on screen, for every paragraph, also those below the visible area.
void ControlsTest::memoWrappedRowsSameWhetherShownOrNot()
{
    Host host;
    const std::string paragraph = Paragraph(12);
    host.memo->SetLine(0, paragraph);
    const int rows = host.memo->LineCount();
    // Guards the rest of the test: a paragraph that did not wrap would make the comparisons below
    // pass without testing anything.
    QVERIFY2(rows > 2, qPrintable(QString::number(rows)));
    std::string joined;
    for (int i = 0; i < rows; ++i) {
        const std::string line = host.memo->Line(i);
        QVERIFY(!line.empty());
        // A row keeps the space at which it was broken, and that space may hang over the edge, so
        // it is trimmed off before the width is measured.
        QVERIFY(host.memo->fontMetrics().horizontalAdvance(ToQString(line).trimmed()) <= host.memo->viewport()->width());
        joined += line;
    }
    // Joined without separators, the rows must give back the paragraph exactly, so the breaks made
    // by wrapping neither add nor drop a character.
    QCOMPARE(joined, paragraph);

    std::string many;
    for (int i = 0; i < 30; ++i)
        many += paragraph + "\r\n";
    for (TMemo* memo : {host.memo, host.hiddenMemo}) {
        memo->Clear();
        memo->SetLine(0, many);
    }
    // Thirty equal paragraphs must take thirty times the rows of one, and the break after the last
    // adds no row. A count that covered just the paragraphs already laid out for display would
    // come out lower.
    QCOMPARE(host.hiddenMemo->LineCount(), 30 * rows);
    QCOMPARE(host.memo->LineCount(), 30 * rows);
    // The last row of the last paragraph equals the last row of the first, so Line() also finds
    // the right text far below the visible area.
    QCOMPARE(host.hiddenMemo->Line(30 * rows - 1), host.memo->Line(rows - 1));

    // Turns the two memos around: the second is now on screen for the first time and the first is
    // hidden. Neither count may change.
    host.pages->setCurrentWidget(host.hidden);
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QCOMPARE(host.hiddenMemo->LineCount(), 30 * rows);
    QCOMPARE(host.memo->LineCount(), 30 * rows);
}

// The real memo of the Memo page: counted in a window never shown, on its page never
// shown, and once its page is on screen.
void ControlsTest::memoRowsOfRealWindowNeverShown()
{
    const std::string long_line = Paragraph(20);
    int neverShownWindow = 0;
    {
        // This fixture lives in a scope of its own, so its window, message recorder and settings
        // folder are gone before the next one sets up the same program-wide settings path and
        // message sink.
        FormFixture f(false);
        f.ui().Memo1->Add(long_line);
        neverShownWindow = f.ui().Memo1->LineCount();
    }
    FormFixture f;
    f.ui().Memo1->Add(long_line);
    const int pageNeverShown = f.ui().Memo1->LineCount();
    // TabSheet4 is the page that holds Memo1. Up to here the second window was shown, but this
    // page was not.
    f.ui().PageControl1->setCurrentWidget(f.ui().TabSheet4);
    QVERIFY(QTest::qWaitForWindowExposed(f.form()));
    const int onScreen = f.ui().Memo1->LineCount();
    // As above, without a text that really wraps the equal counts would prove nothing.
    QVERIFY2(onScreen > 2, qPrintable(QString::number(onScreen)));
    QCOMPARE(pageNeverShown, onScreen);
    QCOMPARE(neverShownWindow, onScreen);
}

void ControlsTest::memoChangeHandling()
{
    Host host;
    QStringList log;
    host.memo->OnChange = [&] { log << ToQString(host.memo->Text()); };
    ClickInto(host.memo);
    QCOMPARE(QApplication::focusWidget(), host.memo);
    TypeText(QStringLiteral("ab"));
    QTest::keyClick(host.memo, Qt::Key_Return);
    TypeText(QStringLiteral("\u03a9"));
    // One entry per key, each with the text already mended: the omega is "?" when the handler
    // first sees it. The program reads the line break as CR LF, while the view holds a plain "\n",
    // as the next check shows.
    QCOMPARE(log, (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("ab\r\n"), QStringLiteral("ab\r\n?")}));
    QCOMPARE(MemoPlainText(host.memo), QStringLiteral("ab\n?"));
    log.clear();

    host.memo->Add("c");
    host.memo->SetLine(0, "Z");
    host.memo->SetLine(9, "nowhere");
    host.memo->Clear();
    QCOMPARE(log, (QStringList{QStringLiteral("ab\r\n?\r\nc"), QStringLiteral("Z\r\n?\r\nc")}));
    QCOMPARE(host.memo->Text(), std::string());
}

// A pasted text is mended in one go: characters outside the code page become "?", a
// surrogate pair one "?", with one change for the paste. Undo takes the paste back as one
// step, then what was typed before it, and redo brings both back mended: mending is no
// step of its own.
void ControlsTest::memoPasteMended_data()
{
    // "typed" is entered first and must give "before"; "pasted" is then added at the caret, and
    // "text" is the whole memo after that.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QByteArray>("text");
    const QString none;
    QTest::newRow("plain") << none << QByteArray() << QStringLiteral("ab\ncd") << QByteArray("ab\r\ncd");
    // The omega has no place in the code page and becomes "?", while the euro sign has one and is
    // kept as byte 0x80.
    QTest::newRow("outside the code page") << none << QByteArray() << QString::fromUtf16(u"\u03a9x\u20ac") << QByteArray("?x\x80");
    QTest::newRow("surrogate pair is one character")
        << none << QByteArray() << QString::fromUtf16(u"a\U0001F600b") << QByteArray("a?b");
    QTest::newRow("question mark kept") << none << QByteArray() << QStringLiteral("?") << QByteArray("?");
    QTest::newRow("after typing an emoji, with a lone low surrogate")
        << QString::fromUtf16(u"9\U0001F600c") << QByteArray("9?c") << QString::fromUtf16(u"\u101a\u00e7\xDC90\U0001F600")
        << QByteArray("9?c?\xe7??");
    // 50000 lines, each with one emoji to mend: 200000 UTF-16 units go in, and 200000 bytes are
    // expected back, as each pair shrinks to "?" and each "\n" grows to CR LF. It is still one
    // change and one undo step.
    QString big;
    QByteArray bigText;
    for (int i = 0; i < 50000; ++i) {
        big += QString::fromUtf16(u"x\U0001F600\n");
        bigText += "x?\r\n";
    }
    QTest::newRow("large paste") << none << QByteArray() << big << bigText;
}

void ControlsTest::memoPasteMended()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, before);
    QFETCH(QString, pasted);
    QFETCH(QByteArray, text);
    Host host;
    int changes = 0;
    host.memo->OnChange = [&] { ++changes; };
    ClickInto(host.memo);
    TypeText(typed);
    QCOMPARE(QByteArray::fromStdString(host.memo->Text()), before);
    // Typing ran the handler as well. Counting starts again here, so that the 1 expected below
    // belongs to the paste alone.
    changes = 0;
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(QByteArray::fromStdString(host.memo->Text()), text);
    QCOMPARE(changes, 1);

    // The first undo must give the mended text from before the paste. If mending were a step of
    // its own, this undo would bring back the unmended paste instead.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(QByteArray::fromStdString(host.memo->Text()), before);
    // Only a row that typed something has a second step to undo. Its redo brings back the typing
    // alone, and the redo after this block then brings back the paste, so both kinds of row end
    // with the full text.
    if (!typed.isEmpty()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(QByteArray::fromStdString(host.memo->Text()), QByteArray());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QByteArray::fromStdString(host.memo->Text()), before);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(QByteArray::fromStdString(host.memo->Text()), text);
}

// An input method's text is mended as a paste is, in the same undo step.
void ControlsTest::memoInputMethodTextMended()
{
    Host host;
    ClickInto(host.memo);
    TypeText(QStringLiteral("ab"));
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf16(u"\u03a9\U0001F600c"));
    QApplication::sendEvent(host.memo, &commit);
    QCOMPARE(host.memo->Text(), std::string("ab??c"));
    // One undo takes back the whole committed text and leaves the typing, so the two are separate
    // steps.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(host.memo->Text(), std::string("ab"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(host.memo->Text(), std::string("ab??c"));
}

// ---------------------------------------------------------------------------------------
// Page control, on the real window with its six pages

void ControlsTest::tabClickFocusesStrip()
{
    FormFixture f;
    QTabBar* strip = f.ui().PageControl1->tabBar();
    ClickInto(f.ui().Edit1);
    QCOMPARE(QApplication::focusWidget(), f.ui().Edit1);
    // Tab 3 is TabSheet4, the page with Memo1. The strip itself takes the focus from the click and
    // does not hand it on to the memo.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(3).center());
    QCOMPARE(f.ui().PageControl1->currentWidget(), f.ui().TabSheet4);
    QCOMPARE(QApplication::focusWidget(), strip);
    QVERIFY(!f.ui().Memo1->hasFocus());
    // Going back to the first page does not return the focus to Edit1 either, although that field
    // had it when the page was left.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(0).center());
    QCOMPARE(QApplication::focusWidget(), strip);
    QVERIFY(!f.ui().Edit1->Focused());
}

void ControlsTest::arrowKeysOnStripSwitchPages()
{
    FormFixture f;
    QTabBar* strip = f.ui().PageControl1->tabBar();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(0).center());
    // The sheets are not numbered in tab order: TabSheet5 is the second tab and TabSheet6 the
    // third, so two presses of Right from the first tab reach them in turn.
    QTest::keyClick(strip, Qt::Key_Right);
    QCOMPARE(f.ui().PageControl1->currentWidget(), f.ui().TabSheet5);
    QTest::keyClick(strip, Qt::Key_Right);
    QCOMPARE(f.ui().PageControl1->currentWidget(), f.ui().TabSheet6);
    QTest::keyClick(strip, Qt::Key_Left);
    QCOMPARE(f.ui().PageControl1->currentWidget(), f.ui().TabSheet5);
    QCOMPARE(QApplication::focusWidget(), strip);
}

void ControlsTest::ctrlTab_data()
{
    // "start" and "focus" are object names, and the pages are tab positions counted from 0. The
    // name qt_tabwidget_tabbar is the one that QTabWidget gives its own tab strip.
    QTest::addColumn<int>("startPage");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("focus");

    const int ctrl = Qt::ControlModifier;
    const int ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("hex field, next") << 0 << QStringLiteral("Edit1") << int(Qt::Key_Tab) << ctrl << 1 << QStringLiteral("Edit3");
    QTest::newRow("char field, next") << 0 << QStringLiteral("Edit4") << int(Qt::Key_Tab) << ctrl << 1 << QStringLiteral("Edit3");
    // Going back from page 0 wraps round to page 5, where the focus is expected on the tab strip.
    QTest::newRow("hex field, previous onto the About page")
        << 0 << QStringLiteral("Edit1") << int(Qt::Key_Tab) << ctrlShift << 5 << QStringLiteral("qt_tabwidget_tabbar");
    QTest::newRow("String2Hex field, previous") << 1 << QStringLiteral("Edit3") << int(Qt::Key_Tab) << ctrlShift << 0
                                                << QStringLiteral("Edit1");
    QTest::newRow("String2Hex field, next") << 1 << QStringLiteral("Edit3") << int(Qt::Key_Tab) << ctrl << 2
                                            << QStringLiteral("Edit5");
    QTest::newRow("dump memo, next") << 1 << QStringLiteral("Memo2") << int(Qt::Key_Tab) << ctrl << 2 << QStringLiteral("Edit5");
    QTest::newRow("Hex2String memo, next") << 2 << QStringLiteral("Memo3") << int(Qt::Key_Tab) << ctrl << 3
                                           << QStringLiteral("Memo1");
    QTest::newRow("notes memo, next") << 3 << QStringLiteral("Memo1") << int(Qt::Key_Tab) << ctrl << 4
                                      << QStringLiteral("TrackBar1");
    QTest::newRow("notes memo, previous") << 3 << QStringLiteral("Memo1") << int(Qt::Key_Tab) << ctrlShift << 2
                                          << QStringLiteral("Edit5");
    // Qt usually reports Shift+Tab as the separate key Key_Backtab, so both forms have to lead to
    // the previous page.
    QTest::newRow("notes memo, previous as back-tab") << 3 << QStringLiteral("Memo1") << int(Qt::Key_Backtab) << ctrlShift
                                                      << 2 << QStringLiteral("Edit5");
    QTest::newRow("slider, next wraps to About") << 4 << QStringLiteral("TrackBar1") << int(Qt::Key_Tab) << ctrl << 5
                                                 << QStringLiteral("qt_tabwidget_tabbar");
    // A switch that starts on the strip leaves the focus there, even on page 1, where a switch
    // from a field would have gone to Edit3.
    QTest::newRow("tab strip, next keeps the strip") << 0 << QStringLiteral("qt_tabwidget_tabbar") << int(Qt::Key_Tab) << ctrl
                                                     << 1 << QStringLiteral("qt_tabwidget_tabbar");
    QTest::newRow("tab strip on About, next wraps") << 5 << QStringLiteral("qt_tabwidget_tabbar") << int(Qt::Key_Tab) << ctrl
                                                    << 0 << QStringLiteral("qt_tabwidget_tabbar");
}

void ControlsTest::ctrlTab()
{
    QFETCH(int, startPage);
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, page);
    QFETCH(QString, focus);

    FormFixture f;
    TPageControl* pages = f.ui().PageControl1;
    QTabBar* strip = pages->tabBar();
    // Chooses the page and leaves the focus on the strip, so rows that start on the strip need no
    // further click.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(startPage).center());
    QCOMPARE(pages->currentIndex(), startPage);
    if (start != strip->objectName()) {
        QWidget* from = f.form()->findChild<QWidget*>(start);
        QVERIFY(from);
        QTest::mouseClick(from, Qt::LeftButton, {}, QPoint(6, 6));
    }
    QWidget* before = QApplication::focusWidget();
    QVERIFY(before);
    // Makes sure that the click really reached the intended control; otherwise the key would be
    // sent from somewhere else and the row would test another case.
    QCOMPARE(before->objectName(), start);

    QTest::keyClick(before, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(pages->currentIndex(), page);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // Moving between pages must raise no error. The recorder exists before the window is built, so
    // this also covers the window's start.
    QVERIFY(f.recorder.messages.empty());
}

// ---------------------------------------------------------------------------------------
// Error boundary

void ControlsTest::errorDisplayFullStop_data()
{
    // The last character decides: those with codes up to 46, the full stop itself, are kept as
    // they are, and those above it get a stop. Codes 45 and 47 test both sides of that border.
    // Byte 0xff has to count as 255; read as a signed char it would be -1 and get no stop. An
    // empty message has no last character and stays empty.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");
    QTest::newRow("letter gets a stop") << QByteArray("Stream write error") << QByteArray("Stream write error.");
    QTest::newRow("exclamation mark kept") << QByteArray("x!") << QByteArray("x!");
    QTest::newRow("closing parenthesis kept") << QByteArray("a)") << QByteArray("a)");
    QTest::newRow("stop not doubled") << QByteArray("abc.") << QByteArray("abc.");
    QTest::newRow("hyphen, code 45, kept") << QByteArray("a-") << QByteArray("a-");
    QTest::newRow("slash, code 47, gets a stop") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("digit gets a stop") << QByteArray("error 5") << QByteArray("error 5.");
    QTest::newRow("high byte gets a stop") << QByteArray("\xff") << QByteArray("\xff.");
    QTest::newRow("empty message") << QByteArray() << QByteArray();
}

// An error leaving a handler reaches the default error display with its full stop rule.
void ControlsTest::errorDisplayFullStop()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);
    MessageRecorder recorder;
    const std::string text = Bytes(message);
    // RunGuarded catches what the handler throws, hands it to the error display and returns false
    // for a handler that failed.
    QVERIFY(!RunGuarded([&] { throw std::runtime_error(text); }));
    // Compares the whole record, so a second box or one of the wrong kind fails as well.
    QCOMPARE(recorder.Take(), std::vector<ShownMessage>{ErrorBox(Bytes(shown))});
}

void ControlsTest::realBoxes_data()
{
    // "dialog" selects ShowErrorDialog, with the title "Error" and the text unchanged; the other
    // rows go through ShowError, which has a title of its own and adds the full stop.
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");

    QTest::newRow("rejected number, Enter") << true << QByteArray("The number you have entered is invalid!")
                                            << QStringLiteral("Error")
                                            << QStringLiteral("The number you have entered is invalid!") << int(Qt::Key_Return);
    QTest::newRow("register length, Esc") << true << QByteArray("Must be a 32 bit register value !")
                                          << QStringLiteral("Error") << QStringLiteral("Must be a 32 bit register value !")
                                          << int(Qt::Key_Escape);
    QTest::newRow("dialog text ending in a letter gets no stop")
        << true << QByteArray("Plain") << QStringLiteral("Error") << QStringLiteral("Plain") << int(Qt::Key_Return);
    QTest::newRow("error display, Enter") << false << QByteArray("Stream write error") << QStringLiteral("Quorvex")
                                          << QStringLiteral("Stream write error.") << int(Qt::Key_Return);
    QTest::newRow("error display, Esc") << false << QByteArray("'$-' is not a valid integer value")
                                        << QStringLiteral("Quorvex") << QStringLiteral("'$-' is not a valid integer value.")
                                        << int(Qt::Key_Escape);
    // A box laid out for all of these took a minute and more, and grew past any screen.
    const QByteArray quoted = "'" + QByteArray(16 << 20, '7') + "' is not a valid integer value";
    // The message holds 16777216 sevens. The expected text comes from BoxText, with the stop
    // already added, so this row checks that the box shows the shortened text; the limit of 1000
    // characters in realBoxes checks that it really is short.
    QTest::newRow("16 MiB quoted, its middle left out")
        << false << quoted << QStringLiteral("Quorvex") << ToQString(BoxText(Bytes(quoted + "."))) << int(Qt::Key_Return);
    const QByteArray breaks = QByteArray(300, '\n') + "end";
    QTest::newRow("300 line breaks, most left out")
        << true << breaks << QStringLiteral("Error") << ToQString(BoxText(Bytes(breaks))) << int(Qt::Key_Escape);
}

// The real modal boxes: caption, text, icon, one OK button closed by Enter and Esc; while
// one is open no control of the window has the keyboard.
void ControlsTest::realBoxes()
{
    QFETCH(bool, dialog);
    QFETCH(QByteArray, message);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, key);

    Host host;
    host.a->SetFocus();
    QString seenTitle;
    QString seenText;
    // These start with values that fail the checks below, so a box that was never inspected cannot
    // pass.
    int buttons = -1;
    bool okIsDefaultAndEscape = false;
    bool critical = false;
    bool fieldFocusedMeanwhile = true;
    QSize size;
    QSize screen;
    int waits = 0;
    int polls = 0;
    // Showing a box blocks until it is closed, so the timer has to look at it and close it from
    // inside the box's own event loop.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        // A poll overdue by the time the box is shown can come before it is active.
        if (!box->isActiveWindow() && ++waits < 100)
            return;
        // The key should have closed the box after the first inspection. If it is still open some
        // 100 polls later, about a second, it is closed from here so that the test fails instead
        // of hanging.
        if (++polls > 100) {
            box->done(0);
            return;
        }
        if (polls > 1)
            return;
        // Everything is copied into the test's locals, because the box is to be closed by the key
        // sent at the end of this poll.
        seenTitle = box->windowTitle();
        seenText = box->text();
        buttons = static_cast<int>(box->buttons().size());
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        // The default button is the one that Enter presses and the escape button the one for Esc,
        // so the same OK button has to be both.
        okIsDefaultAndEscape = ok && box->defaultButton() == ok && box->escapeButton() == ok;
        critical = box->icon() == QMessageBox::Critical;
        fieldFocusedMeanwhile = host.a->Focused();
        size = box->size();
        screen = box->screen()->availableGeometry().size();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, Qt::Key(key));
    });
    poll.start(10);
    if (dialog)
        ShowErrorDialog(Bytes(message));
    else
        ShowError(Bytes(message));
    poll.stop();

    // Exactly one poll means that a box came up and that the first key closed it. None would mean
    // no box was seen, more that the key did not work.
    QCOMPARE(polls, 1);
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenText, text);
    QCOMPARE(buttons, 1);
    QVERIFY(okIsDefaultAndEscape);
    QVERIFY(critical);
    QVERIFY(!fieldFocusedMeanwhile);
    QVERIFY(seenText.size() < 1000);
    // A long text makes Qt's message box grow with it, so the size is checked against the part of
    // the screen that windows may use.
    QVERIFY2(size.width() <= screen.width() && size.height() <= screen.height(),
             qPrintable(QStringLiteral("a box of %1x%2 on a screen of %3x%4")
                            .arg(size.width()).arg(size.height()).arg(screen.width()).arg(screen.height())));
    // The field is still the window's active control when the window is active again
    // (the offscreen platform leaves no window active after a modal box closes).
    QCOMPARE(host.window.focusWidget(), host.a);
}

// Expands to main(). The .moc file included after it holds the code that moc generates for a
// Q_OBJECT class declared in a .cpp file; without it the program would not link.
QUORVEX_WIDGET_TEST_MAIN(ControlsTest)
#include "tst_controls.moc"
