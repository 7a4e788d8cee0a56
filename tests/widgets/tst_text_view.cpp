// The multi-line view on its own: what it draws and where its caret stands against the
// toolkit's text layout given the same text, its rows against the row wrap, and keys,
// mouse, input method, menu and accessible as a user and an assistive tool meet them.

#include "form_fixture.h"
#include "whole_text.h"

#include "widgets/text_view.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAccessibleTextInterface>
#include <QAction>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// The views, the reference layouts and most of the measures share this one font, because row
// breaks depend on glyph widths: a fresh wrap measured with another font would break elsewhere.
// The size is given in pixels, not points, so it does not change with the screen's dots per inch.
QFont ViewFont()
{
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(13);
    return font;
}

// A window holding the view and a second focusable widget after it in tab order.
struct Viewed {
    // Held by value and the Qt parent of both views, so destroying a Viewed deletes them. The raw
    // pointers below own nothing and are valid as long as the Viewed is.
    QWidget window;
    TextView* view;
    QWidget* next;

    // Builds a view that is laid out, active and focused, with its caret at 0, so that a test can
    // send keys at once. Font and geometry are set before the text, so the first wrap already has
    // the final width and glyphs.
    explicit Viewed(const QString& text = QString(), QSize size = QSize(200, 120))
    {
        view = new TextView(&window);
        view->setFont(ViewFont());
        view->setGeometry(QRect(QPoint(0, 0), size));
        // Created after the view because Qt's default tab order is the order of creation;
        // tabMovesTheFocus() depends on it.
        next = new TextView(&window);
        next->setGeometry(0, size.height() + 4, 50, 40);
        // Leaves room for the second view: with the default height of 120 it covers 124 to 164 in
        // a window 170 high.
        window.resize(size.width(), size.height() + 50);
        view->Model().SetText(text);
        window.show();
        window.activateWindow();
        view->setFocus();
        // Activation is asynchronous on most platforms, and hasFocus() is true only in an active
        // window, so the tests must not go on before this wait.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the test window did not become active");
        // Sets the caret to the start wherever writing the text left it; tests that begin with a
        // key count from 0.
        view->Model().MoveCursor(0);
    }
    TextModel& Model() { return view->Model(); }
};

// Builds the event by hand and sends it synchronously, so its effect can be checked as soon as
// this returns. "button" is the one that changed and "buttons" those held after the event: a press
// passes Left for both, a release Left and NoButton, a move NoButton and Left. Positions are in
// the target's own coordinates; the tests pass the viewport as target.
void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

// No move comes between press and release, so the view sees a click and not a drag.
void Click(QWidget* target, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    SendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    SendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
}

// An entry in double quotes is typed character by character, any other is parsed as a key
// combination. "\"ab\"" has four characters, so mid(1, 2) types a and b, while "Left" without
// quotes presses the arrow key.
void SendKeys(QWidget* target, const QStringList& keys)
{
    for (const QString& key : keys) {
        if (key.startsWith(u'"'))
            QTest::keyClicks(target, key.mid(1, key.size() - 2));
        else
            QTest::keySequence(target, QKeySequence(key));
    }
}

// A row's text laid out as the view lays it out: one line, the view's font and tab stops.
std::unique_ptr<QTextLayout> Reference(const QString& text)
{
    // Returned by pointer because the layout must outlive every QTextLine taken from it: lineAt()
    // hands out a handle into the layout, not a copy. Callers hold the pointer, or use the line
    // within the same expression.
    auto layout = std::make_unique<QTextLayout>(text, ViewFont());
    QTextOption option;
    // The text passed in is already one row as the wrap cut it, so the layout must not break it
    // again; lineAt(0) then holds all of it.
    option.setWrapMode(QTextOption::NoWrap);
    // The same 80 as in the FontMeasure objects of the tests. If the two differed, rows with tabs
    // would be compared against other tab stops.
    option.setTabStopDistance(80);
    layout->setTextOption(option);
    layout->beginLayout();
    layout->createLine().setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

QString RowText(TextView* view, qsizetype row)
{
    // Row bounds are offsets into the model's whole text, so the slice is right only for the text
    // and width of this moment; ask again after an edit or a resize.
    const RowWrap& rows = view->Rows();
    return view->Model().Text().mid(rows.RowStart(row), rows.RowEnd(row) - rows.RowStart(row));
}

// Syllables of one to five letters joined by soft hyphens, a space now and then: most rows
// end at a soft hyphen, which is then drawn as a hyphen.
QString Syllables(int count, unsigned seed)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        // A linear congruential step in unsigned arithmetic, which wraps by definition, so a seed
        // gives the same text on every platform. Seed 3 becomes 3310558080: the length is 1 +
        // 50515 % 5 = 1, the letter is number 24 counted from a, which is y, and 3157 % 4 = 1
        // picks a soft hyphen after it.
        seed = seed * 1103515245u + 12345u;
        const unsigned length = 1 + (seed >> 16) % 5;
        for (unsigned k = 0; k < length; ++k)
            text += QChar(char16_t(u'a' + (seed >> (k * 3)) % 26));
        text += (seed >> 20) % 4 == 0 ? QChar(u' ') : QChar(QChar::SoftHyphen);
    }
    return text;
}

// Appends whole pieces until the size is reached, then cuts to exactly that size, so the last
// piece may be partial: 44 characters repeated for 3000 take 69 copies, 3036 characters, less the
// last 36. The piece must not be empty, or the loop would not end.
QString Repeated(const QString& piece, qsizetype size)
{
    QString text;
    while (text.size() < size)
        text += piece;
    text.truncate(size);
    return text;
}

} // namespace

class TestTextView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }

    void rowsAreTheWrapsRows_data();
    void rowsAreTheWrapsRows();
    void wholeWritesKeepTheRows_data();
    void wholeWritesKeepTheRows();
    void hiddenViewWrapsWhenAsked();
    void softHyphensFitTheView();
    void rowsLeftForLaterAreRight_data();
    void rowsLeftForLaterAreRight();
    void pasteAtTheEndShowsTheEndAtOnce_data();
    void pasteAtTheEndShowsTheEndAtOnce();
    void breaksComeInAsParagraphs_data();
    void breaksComeInAsParagraphs();
    void rowsDrawAsTheTextLayout_data();
    void rowsDrawAsTheTextLayout();
    void caretAndHitsAsTheTextLayout_data();
    void caretAndHitsAsTheTextLayout();
    void hitTesting();
    void keyNavigation_data();
    void keyNavigation();
    void rowEndsAsPlainTextEdit_data();
    void rowEndsAsPlainTextEdit();
    void editingKeys_data();
    void editingKeys();
    void undoStepsThroughKeys_data();
    void undoStepsThroughKeys();
    void shortcutsTheViewTakes_data();
    void shortcutsTheViewTakes();
    void tabMovesTheFocus();
    void mouseSelection();
    void dragSelectionScrolls();
    void primarySelection();
    void wheelAndPagesScroll();
    void pagesAsPlainTextEdit_data();
    void pagesAsPlainTextEdit();
    void caretStaysVisible();
    void randomSession();
    void inputMethodOnALongText();
    void contextMenu();
    void droppedText();
    void readOnly();
    void inputMethodCommitIsAStepAsPlainTextEdit();
    void accessibleOffsets_data();
    void accessibleOffsets();
    void accessibleOffsetsAsTheToolkits_data();
    void accessibleOffsetsAsTheToolkits();
    void accessibleEdits();
    void characterRectAfterAFontChangeWhileHidden();
    void currentSelectionWholeAsPlainTextEdit();
    void deleteToEndOfLineAsPlainTextEdit_data();
    void deleteToEndOfLineAsPlainTextEdit();
    void dropShortenedByTheMender();
    void dropCaretDrawn();
    void changeToldOnceTheEditIsWhole();
};

void TestTextView::rowsAreTheWrapsRows_data()
{
    // Each text puts another strain on the wrap: breaks at spaces, short and empty paragraphs, a
    // run with no place to break, tabs whose width depends on where they start, ligatures narrower
    // or wider than their letters added up, a line break at the very end, and no text at all.
    QTest::addColumn<QString>("text");
    QTest::newRow("words") << Repeated(u"the quick brown fox jumps over the lazy dog "_s, 3000);
    QTest::newRow("short lines") << Repeated(u"line one\nanother line\n\n"_s, 2000);
    QTest::newRow("one run") << Repeated(u"abcdefghij"_s, 1500);
    QTest::newRow("tabs") << u"a\tbb\tccc\tdddd\teeeee\tffffff\tggggggg\thhhhhhhh\t"_s.repeated(20);
    QTest::newRow("ligatures") << Repeated(u"office affluent ffi "_s, 1000);
    QTest::newRow("final break") << u"abc\n"_s;
    QTest::newRow("empty") << QString();
}

void TestTextView::rowsAreTheWrapsRows()
{
    QFETCH(QString, text);
    // A view never shown has the rows of its designed size.
    TextView hidden;
    hidden.setFont(ViewFont());
    // Qt holds back the resize event of a widget that is not shown, so the view cannot count on
    // having been told its size. Its wrap width must still equal that of the shown view, which is
    // compared below.
    hidden.resize(200, 120);
    hidden.Model().SetText(text);

    Viewed shown(text);
    TextView* view = shown.view;
    // The one place that knows the viewport's width before the toolkit lays it out.
    QCOMPARE(view->WrapWidth(), qreal(view->viewport()->width() - 2 * TextView::Margin));
    QCOMPARE(hidden.WrapWidth(), view->WrapWidth());

    // The yardstick used throughout: a new RowWrap given the whole text in one Reset() has no
    // history of edits, so any row the view kept wrongly from an earlier state shows up as a
    // different start.
    const FontMeasure measure(ViewFont(), 80);
    RowWrap fresh(measure, view->WrapWidth());
    fresh.Reset(text);
    for (TextView* v : {view, &hidden}) {
        const RowWrap& rows = v->Rows();
        // QCOMPARE leaves the test function on a mismatch, so the loop asks only for rows that
        // both wraps have.
        QCOMPARE(rows.RowCount(), fresh.RowCount());
        for (qsizetype row = 0; row < fresh.RowCount(); ++row)
            QCOMPARE(rows.RowStart(row), fresh.RowStart(row));
    }

    // Edits through keys keep them so, and a new width wraps anew.
    shown.Model().MoveCursor(text.size() / 2);
    // The net change is "xyz " put in at the middle and one character after it taken out, since
    // Backspace undoes the Return. With the empty text Delete finds nothing to take and "xyz "
    // remains.
    SendKeys(view, {u"\"xyz \""_s, u"Return"_s, u"Backspace"_s, u"Delete"_s});
    // The resize has to come before the new RowWrap is built, because that one reads the wrap
    // width from the view.
    view->resize(150, 120);
    RowWrap narrower(measure, view->WrapWidth());
    narrower.Reset(view->Model().Text());
    const RowWrap& rows = view->Rows();
    QCOMPARE(rows.RowCount(), narrower.RowCount());
    for (qsizetype row = 0; row < narrower.RowCount(); ++row)
        QCOMPARE(rows.RowStart(row), narrower.RowStart(row));
    // The scroll bar counts rows, not pixels. With 100 rows of which 7 fit, its maximum is 93;
    // when all rows fit it is 0 and not negative.
    QCOMPARE(view->verticalScrollBar()->maximum(),
             int(std::max<qsizetype>(0, rows.RowCount() - view->VisibleRows())));
}

// Makes groups of two hex digits and a space. The values run from 0x20 to 0x7E, so a group never
// has one digit or three and always takes 3 characters: it begins "20 27 2E ". Offsets that are
// multiples of 3 are therefore group boundaries, which the data below uses.
QString SpacedDump(qsizetype groups)
{
    QString dump;
    for (qsizetype i = 0; i < groups; ++i)
        dump += QString::number(0x20 + (i * 7) % 0x5f, 16).toUpper() + u' ';
    return dump;
}

void TestTextView::wholeWritesKeepTheRows_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString spaced = SpacedDump(3000);
    // remove() changes the string in place, so it works on a copy and leaves the spaced dump as it
    // was. Without the spaces 9000 characters become 6000, two to a group.
    const QString dense = QString(spaced).remove(u' ');
    const QString words = Repeated(u"the quick brown fox jumps over the lazy dog "_s, 3000);
    const QString lines = Repeated(u"line one\nanother line\n\n"_s, 2000);
    QTest::newRow("from empty") << QString() << words;
    QTest::newRow("to empty") << words << QString();
    QTest::newRow("the same") << words << words;
    QTest::newRow("all different") << words << lines;
    // From here on the new text shares only its beginning, only its end, or both with the old one.
    // Those are the cases in which rows of the old text can be used again, and in which a wrong
    // offset would show.
    QTest::newRow("prefix only") << words << words.first(1000) + u"xyz"_s;
    QTest::newRow("suffix only") << words << u"xyz"_s + words.sliced(1000);
    QTest::newRow("old a prefix of new") << words.first(2000) << words;
    // Offset 4500 lies between two groups, as 1500 groups take 3 characters each. All that follows
    // stays the same but moves by 3, so the later rows can line up with the old ones again or fall
    // differently.
    QTest::newRow("group into a spaced dump") << spaced << spaced.first(4500) + u"7A "_s + spaced.sliced(4500);
    QTest::newRow("group out of a spaced dump") << spaced << spaced.first(4500) + spaced.sliced(4503);
    QTest::newRow("pair into a dense dump") << dense << dense.first(3000) + u"7A"_s + dense.sliced(3000);
    QTest::newRow("dense dump a character longer") << dense << dense + u'0';
    // The repeated piece has 23 characters, so 501 is 18 characters into the 22nd copy, inside
    // "another line": it becomes "another l" and "ine". The next case drops the break at offset 8
    // and joins the first two lines to "line oneanother line".
    QTest::newRow("a line broken") << lines << lines.first(501) + u'\n' + lines.sliced(501);
    QTest::newRow("a line joined") << lines << lines.first(8) + lines.sliced(9);
    // The two characters have the same high surrogate and differ only in the low one. A comparison
    // by code units finds the first difference in the middle of the pair, a place where no row may
    // begin.
    QTest::newRow("surrogate pair's second half") << words.first(999) + u"a\U0001F600b"_s + words.sliced(999)
                                                  << words.first(999) + u"a\U0001F601b"_s + words.sliced(999);
}

// The program writes the whole text, directly or as a clear and a write: the rows are
// those of a fresh wrap, whatever came between the clear and the write, and the owner
// hears of the changes as the model made them.
void TestTextView::wholeWritesKeepTheRows()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // What happens between the clear and the write. Direct has no clear and replaces the text in
    // one step; Nothing goes straight from one to the other; the rest run the event loop, change
    // the width or the font, or put in a letter while the text is empty.
    enum Between { Direct, Nothing, EventLoop, Narrower, OtherFont, Typed };
    for (const Between between : {Direct, Nothing, EventLoop, Narrower, OtherFont, Typed}) {
        TextView view;
        view.setFont(ViewFont());
        view.resize(200, 120);
        view.Model().SetText(before);
        // Asking for the rows makes the hidden view wrap the old text now. Without it there would
        // be no old rows for the write to keep, and the case would test nothing but a first wrap.
        QCOMPARE(view.Rows().RowCount() > 0, true);
        QList<TextChange> told;
        // Connected after the old text is in, so the list holds only the changes made from here
        // on.
        connect(&view, &TextView::textChanged, &view,
                [&](qsizetype position, qsizetype removed, qsizetype added) { told.append({position, removed, added}); });
        QString expected = after;
        if (between == Direct) {
            view.Model().SetText(after);
        } else {
            view.Model().SetText(QString());
            if (between == EventLoop)
                QCoreApplication::processEvents();
            else if (between == Narrower)
                view.resize(150, 120), (void)view.Rows();
            else if (between == OtherFont)
                view.setFont(QFont(u"DejaVu Serif"_s, 15));
            else if (between == Typed)
                view.Model().Insert(u"q"_s);
            if (between == Typed)
                expected = u'q' + after;
            // Writes at the end of what is there: at 0 after a plain clear, at 1 when the letter q
            // was put in, which is why the expected text then begins with q.
            view.Model().Write(view.Model().Size(), 0, after);
        }
        QCOMPARE(view.Model().Text(), expected);
        // Takes the font from the view and not from ViewFont(), since one of the cases has changed
        // it.
        const FontMeasure measure(view.font(), 80);
        RowWrap fresh(measure, view.WrapWidth());
        fresh.Reset(expected);
        const RowWrap& rows = view.Rows();
        QCOMPARE(rows.RowCount(), fresh.RowCount());
        for (qsizetype row = 0; row < fresh.RowCount(); ++row)
            QCOMPARE(rows.RowStart(row), fresh.RowStart(row));
        QCOMPARE(view.verticalScrollBar()->maximum(), int(std::max<qsizetype>(0, rows.RowCount() - view.VisibleRows())));
        // A direct write is told as one replacement of the whole text, not cut down to the part
        // that differs: the case "prefix only" reports position 0, 3000 removed, 1003 added. A
        // clear and a write are told as two changes. Writing the same text again is left out, so
        // nothing is required of the signal there.
        if (between == Direct && before != after)
            QCOMPARE(told, (QList<TextChange> {{0, before.size(), after.size()}}));
        if (between == Nothing && !before.isEmpty() && !after.isEmpty())
            QCOMPARE(told, (QList<TextChange> {{0, before.size(), 0}, {0, 0, after.size()}}));
    }
}

// A hidden view wraps only when something needs its rows: edits and font changes before
// then must leave it, once asked or shown, with the rows and scroll range of a fresh wrap.
void TestTextView::hiddenViewWrapsWhenAsked()
{
    const QString text = Repeated(u"the quick brown fox jumps over the lazy dog "_s, 2000);
    QWidget window;
    window.resize(300, 200);
    auto* view = new TextView(&window);
    view->setGeometry(10, 10, 200, 120);
    view->Model().SetText(text);
    // Text, caret, edits and two kinds of font follow one another while the window is hidden.
    // Widths measured for one font are wrong under the next, so rows or a scroll range left over
    // from any step in between would fail at the end.
    view->setFont(ViewFont());
    view->Model().MoveCursor(text.size() / 2);
    view->Model().Insert(u"xyz "_s);
    view->setFont(QFont(u"DejaVu Serif"_s, 15));
    view->Model().Write(view->Model().Size(), 0, u"\nend"_s);
    view->EnsureCaretVisible(); // asks for rows while they wait
    view->setFont(ViewFont());
    view->Model().Insert(u"!"_s);
    // Read back from the model instead of put together by hand; this test is about the rows of the
    // text, not about the edits themselves.
    const QString expected = view->Model().Text();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const FontMeasure measure(ViewFont(), 80);
    RowWrap fresh(measure, view->WrapWidth());
    fresh.Reset(expected);
    // The scroll range is compared before the test itself calls Rows(), so that showing the window
    // has to be enough to set it.
    QCOMPARE(view->verticalScrollBar()->maximum(), int(std::max<qsizetype>(0, fresh.RowCount() - view->VisibleRows())));
    const RowWrap& rows = view->Rows();
    QCOMPARE(rows.RowCount(), fresh.RowCount());
    for (qsizetype row = 0; row < fresh.RowCount(); ++row)
        QCOMPARE(rows.RowStart(row), fresh.RowStart(row));
}

// A row that ends at a soft hyphen shows a hyphen there: the row still fits the view.
void TestTextView::softHyphensFitTheView()
{
    const QString text = Syllables(1500, 3);
    // Another width moves the breaks to other syllables, so the room needed for the hyphen is
    // tried against many different row widths.
    for (const int width : {120, 200, 300}) {
        Viewed shown(text, QSize(width, 120));
        const RowWrap& rows = shown.view->Rows();
        int hyphenated = 0;
        for (qsizetype row = 0; row < rows.RowCount(); ++row) {
            QString drawn = RowText(shown.view, row);
            // A space at the end of a row hangs past the edge and needs no room, so it is taken
            // off before measuring. Such a row then ends in a letter and is not counted as
            // hyphenated.
            while (drawn.endsWith(u' '))
                drawn.chop(1);
            hyphenated += drawn.endsWith(QChar(QChar::SoftHyphen));
            QVERIFY2(Reference(drawn)->lineAt(0).naturalTextWidth() <= shown.view->WrapWidth(),
                     qPrintable(u"%1 px wide, row %2"_s.arg(width).arg(row)));
        }
        // Guards the test against passing for nothing: if few rows ended at a soft hyphen, the
        // width check above would say little about them.
        QVERIFY(hyphenated > rows.RowCount() / 2);
    }
}

void TestTextView::rowsLeftForLaterAreRight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    // Digits are all as wide: what is typed at the start moves every later row by as much,
    // so that no row meets an old one again.
    QTest::newRow("dense dump") << Repeated(u"0123456789"_s, 300000) << u"7"_s;
    // "21 " is a whole group of three characters, so the text keeps its pattern while everything
    // after it moves by 3. The length matters too: the test requires that a keystroke leaves some
    // of the rows unwrapped, which a short text would not do.
    QTest::newRow("spaced dump") << Repeated(u"12 34 56 78 90 "_s, 300000) << u"21 "_s;
}

// A keystroke that moves every later row of a long text wraps what is shown and leaves the
// rest for the event loop: whatever is asked of the rows meanwhile, and whatever is typed,
// the rows, the caret's row and the scroll range are those of a fresh wrap.
void TestTextView::rowsLeftForLaterAreRight()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    Viewed shown(text);
    TextView* view = shown.view;
    const FontMeasure measure(ViewFont(), 80);
    const auto fresh = [&] {
        auto rows = std::make_unique<RowWrap>(measure, view->WrapWidth());
        rows->Reset(view->Model().Text());
        return rows;
    };
    const auto scrollMaximum = [&](const RowWrap& rows) { return int(std::max<qsizetype>(0, rows.RowCount() - view->VisibleRows())); };

    QTest::keyClicks(view, typed);
    QVERIFY(view->Rows().Pending());
    auto expected = fresh();
    for (qsizetype row = 0; row <= view->VisibleRows(); ++row)
        QCOMPARE(view->Rows().RowStart(row), expected->RowStart(row));

    // To the end, past every row left: the caret shows on the text's last row.
    QTest::keySequence(view, QKeySequence::MoveToEndOfDocument);
    QCOMPARE(view->CaretRow(), expected->RowCount() - 1);
    QCOMPARE(view->verticalScrollBar()->maximum(), scrollMaximum(*expected));
    QCOMPARE(view->CaretRow(), view->FirstVisibleRow() + view->WhollyVisibleRows() - 1);

    // Typed at the start again, with the event loop between and a deletion: left for
    // later, then wrapped a slice at a time until nothing is left.
    QTest::keySequence(view, QKeySequence::MoveToStartOfDocument);
    QTest::keyClicks(view, typed);
    QCoreApplication::processEvents();
    QTest::keyClick(view, Qt::Key_Delete);
    QTest::keyClicks(view, typed + typed);
    QVERIFY(view->Rows().Pending());
    // Cleared and written again whole, as the program rebuilds a memo: the rows kept from
    // before the clear come back with what was left of them.
    const QString whole = view->Model().Text();
    view->Model().SetText(QString());
    view->Model().Write(0, 0, whole.first(whole.size() / 2) + typed + whole.sliced(whole.size() / 2));
    QVERIFY(view->Rows().Pending());
    QTRY_VERIFY(!view->Rows().Pending());
    expected = fresh();
    const RowWrap& rows = view->Rows();
    QCOMPARE(rows.RowCount(), expected->RowCount());
    for (qsizetype row = 0; row < expected->RowCount(); ++row)
        QCOMPARE(rows.RowStart(row), expected->RowStart(row));
    QCOMPARE(view->verticalScrollBar()->maximum(), scrollMaximum(*expected));
}

void TestTextView::pasteAtTheEndShowsTheEndAtOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pasted");
    // Rows of the text before are a guess of the rows of the paste: too many, too few.
    QTest::newRow("long lines after short ones") << Repeated(u"ab\n"_s, 3000) << Repeated(u"word wordy w \n "_s.repeated(20), 1 << 21);
    QTest::newRow("short lines after long ones") << Repeated(u"word wordy w "_s.repeated(20) + u"\n"_s, 60000)
                                                 << Repeated(u"ab\n"_s, 1 << 21);
}

void TestTextView::breaksComeInAsParagraphs_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no CR") << u"a\nb"_s << u"a\nb"_s;
    QTest::newRow("CR LF") << u"a\r\nb\r\n"_s << u"a\nb\n"_s;
    QTest::newRow("lone CRs") << u"\ra\rb\r"_s << u"\na\nb\n"_s;
    QTest::newRow("CR CR LF is two breaks") << u"a\r\r\nb"_s << u"a\n\nb"_s;
    QTest::newRow("LF CR is two breaks") << u"a\n\rb"_s << u"a\n\nb"_s;
    QTest::newRow("CR LF LF") << u"\r\n\n"_s << u"\n\n"_s;
}

// Line breaks of any kind come in as "\n": in the text's own room when nothing else holds
// it (a paste from another program), without touching it when something does (the
// clipboard's own copy).
void TestTextView::breaksComeInAsParagraphs()
{
    QFETCH(QString, received);
    QFETCH(QString, expected);
    const QString kept = received;
    QCOMPARE(TextInput::Received(kept, TextInput::Kind::Multi), expected);
    QCOMPARE(kept, received);

    QString alone(received.constData(), received.size());
    const QChar* room = alone.constData();
    const QString mended = TextInput::Received(std::move(alone), TextInput::Kind::Multi);
    QCOMPARE(mended, expected);
    QCOMPARE(mended.constData(), room);
    QCOMPARE(TextInput::Received(received, TextInput::Kind::Line), received);
}

// A long paste at the end shows its last rows, with the caret on the last, before the rows
// above them are wrapped; once they are, the scroll range is exact and the same rows are
// still in view.
void TestTextView::pasteAtTheEndShowsTheEndAtOnce()
{
    QFETCH(QString, text);
    QFETCH(QString, pasted);
    Viewed shown(text);
    TextView* view = shown.view;
    QTest::keySequence(view, QKeySequence::MoveToEndOfDocument);
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keySequence(view, QKeySequence::Paste);
    QGuiApplication::clipboard()->clear();
    QVERIFY2(view->Rows().Pending(), "the rows above the paste's end were wrapped within the paste");

    const FontMeasure measure(ViewFont(), 80);
    RowWrap expected(measure, view->WrapWidth());
    expected.Reset(view->Model().Text());
    // The caret's row as low as the viewport shows it whole, as Ctrl+End leaves it.
    const qsizetype wholly = view->WhollyVisibleRows();
    const qsizetype first = view->FirstVisibleRow();
    QCOMPARE(view->CaretRow(), first + wholly - 1);
    QStringList shownRows;
    QStringList lastRows;
    for (qsizetype k = 0; k < wholly; ++k) {
        shownRows << RowText(view, first + k);
        const qsizetype row = expected.RowCount() - wholly + k;
        lastRows << view->Model().Text().mid(expected.RowStart(row), expected.RowEnd(row) - expected.RowStart(row));
    }
    QCOMPARE(shownRows, lastRows);

    QTRY_VERIFY(!view->Rows().Pending());
    QCOMPARE(view->verticalScrollBar()->maximum(), int(expected.RowCount() - view->VisibleRows()));
    QCOMPARE(view->CaretRow(), expected.RowCount() - 1);
    QCOMPARE(view->FirstVisibleRow(), expected.RowCount() - wholly);
    QCOMPARE(view->Rows().RowStart(view->FirstVisibleRow()), expected.RowStart(expected.RowCount() - wholly));
}

void TestTextView::rowsDrawAsTheTextLayout_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("text");
    // The first text has kerned pairs and ligatures, the second combining marks and Hebrew and
    // Arabic, which run right to left, and the third tabs and more than one row. The word "wraps"
    // in the third is also what the test looks for to know that it must have at least two rows.
    const QString texts[] = {u"office affluent AVAVAV W. To ffi fl"_s,
                             u"cafe\u0301 e\u0308 a\u0323\u0302 \u05D0\u05D1\u05D2 abc \u0627\u0644\u0639"_s,
                             u"tab\there\tand\tthere, and a long line that wraps onto the next row"_s};
    // A ratio of 1.5 puts whole logical positions on half device pixels, where a difference in
    // rounding between view and layout would show.
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        int i = 0;
        for (const QString& text : texts)
            QTest::addRow("%gx text %d", ratio, ++i) << ratio << text;
    }
}

void TestTextView::rowsDrawAsTheTextLayout()
{
    QFETCH(qreal, ratio);
    QFETCH(QString, text);
    Viewed shown(text);
    TextView* view = shown.view;
    shown.next->setFocus(); // no caret in the picture
    QVERIFY(!view->hasFocus());
    const QSize size = view->viewport()->size();
    // Renders a widget into a picture with as many device pixels as the ratio asks for: 100 wide
    // at 1.5 gives 150. The size must be multiplied and the ratio set as well, so that painting
    // still uses logical coordinates. The fill is needed because a new QImage holds undefined
    // pixels.
    const auto image = [&](QWidget* widget) {
        QImage picture(size * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::black);
        widget->render(&picture);
        return picture;
    };
    const QImage drawn = image(view->viewport());

    // The same background, then each row drawn by the toolkit's text layout at the row's place.
    TextView empty;
    empty.resize(view->size());
    // This view is never shown, and a widget gets its style settings when it is first shown unless
    // asked earlier. Without this its background could differ from that of the shown view.
    empty.ensurePolished();
    QImage expected = image(empty.viewport());
    {
        QPainter painter(&expected);
        // The view cannot paint outside its viewport, so the expected drawing is held to the same
        // rectangle.
        painter.setClipRect(QRect(QPoint(0, 0), size));
        // QTextLayout::draw() takes its colour from the painter's pen, so the view's text colour
        // has to be set by hand.
        painter.setPen(view->palette().color(QPalette::Inactive, QPalette::Text));
        for (qsizetype row = 0; row < view->Rows().RowCount(); ++row)
            Reference(RowText(view, row))->draw(&painter, view->RowOrigin(row));
    }
    QVERIFY(view->Rows().RowCount() >= 2 || !text.contains(u"wraps"_s));
    // An exact comparison of all pixels, with no tolerance. The pictures are saved before QFAIL
    // because that leaves the function.
    if (drawn != expected) {
        drawn.save(QDir::temp().filePath(u"text_view_drawn.png"_s));
        expected.save(QDir::temp().filePath(u"text_view_expected.png"_s));
        QFAIL("the rows differ from the text layout's drawing (pictures in the temporary folder)");
    }
}

void TestTextView::caretAndHitsAsTheTextLayout_data()
{
    QTest::addColumn<QString>("text");
    // DejaVu Sans forms "ffi", "ff" and "fi" into ligatures.
    QTest::newRow("ligatures") << u"office affine ffi"_s;
    QTest::newRow("kerning") << u"AVAVA To Wa"_s;
    QTest::newRow("combining") << u"e\u0301e\u0308x a\u0323\u0302"_s;
    QTest::newRow("tabs") << u"a\tb\tc"_s;
}

void TestTextView::caretAndHitsAsTheTextLayout()
{
    QFETCH(QString, text);
    Viewed shown(text);
    TextView* view = shown.view;
    // The text must fit one row, for then a position in the text is also the position in the
    // reference line and needs no conversion.
    QCOMPARE(view->Rows().RowCount(), 1);
    const auto reference = Reference(text);
    const QTextLine line = reference->lineAt(0);
    const QPoint origin = view->RowOrigin(0);
    // Below any real position, so that the first caret place, x = 0, already counts as an advance.
    qreal previous = -1;
    for (int position = 0; position <= text.size(); ++position) {
        // Skips places inside a character made of several code units. In the text with combining
        // marks the positions tried are 0, 2, 4, 5, 6 and 9.
        if (!reference->isValidCursorPosition(position))
            continue;
        shown.Model().MoveCursor(position);
        const qreal x = line.cursorToX(position);
        // The caret is drawn on the pixel its position falls in, so x is rounded down; the click
        // below rounds up, to be at or just right of it. For x = 20.4 the caret stands at 20 and
        // the click goes to 21, which must still find the same position.
        QCOMPARE(view->CaretRect().x(), origin.x() + qFloor(x));
        QVERIFY2(x > previous, qPrintable(u"caret positions must advance at %1"_s.arg(position)));
        previous = x;
        // A click just right of the caret's place puts the caret there.
        QCOMPARE(view->PositionAt(QPoint(origin.x() + qCeil(x), origin.y() + view->RowHeight() / 2)), position);
    }
    // Inside the ligature the caret still stands at each letter: "ffi" is three positions wide.
    if (qstrcmp(QTest::currentDataTag(), "ligatures") == 0) {
        // The first "ffi" is in "office", at position 1, so the three places compared are 1, 2 and
        // 3. The ligature may be a single glyph, and its width must still be shared out among the
        // letters.
        const int ffi = int(text.indexOf(u"ffi"_s));
        QVERIFY(line.cursorToX(ffi) < line.cursorToX(ffi + 1));
        QVERIFY(line.cursorToX(ffi + 1) < line.cursorToX(ffi + 2));
    }
}

void TestTextView::hitTesting()
{
    // The rows start at 0, 6, 17 and 18, and the text ends at 22. The third row is empty: start
    // and end are both 17, so a click anywhere along it gives 17.
    Viewed shown(u"first\nsecond row\n\nlast"_s);
    TextView* view = shown.view;
    const int h = view->RowHeight();
    // Aims at the middle of the row's height, so that a rounding at the border of two rows cannot
    // choose the wrong one.
    const auto at = [&](qsizetype row, int x) {
        return view->PositionAt(QPoint(x, view->RowOrigin(row).y() + h / 2));
    };
    QCOMPARE(at(0, 0), 0);
    QCOMPARE(at(0, 190), 5); // past the row's end: before its line break
    QCOMPARE(at(1, 0), 6);
    QCOMPARE(at(1, 190), 16);
    QCOMPARE(at(2, 100), 17); // the empty row
    QCOMPARE(at(3, 190), 22);
    QCOMPARE(view->PositionAt(QPoint(50, 115)), 22); // below the last row: on it
    QCOMPARE(view->PositionAt(QPoint(50, -20)), at(0, 50)); // above the first: on it

    // A click sets the caret where the hit test says.
    Click(view->viewport(), QPoint(190, view->RowOrigin(1).y() + h / 2));
    QCOMPARE(shown.Model().Cursor(), 16);
    QVERIFY(!shown.Model().HasSelection());
}

void TestTextView::keyNavigation_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("expectedAnchor");
    QTest::addColumn<int>("expectedCursor");
    const QString two = u"abc\ndef"_s;
    const QString words = u"one two  three"_s;
    const QString column = u"abcdef\na\nabcdef"_s;
    QTest::newRow("right") << two << 0 << 0 << QStringList {u"Right"_s} << 1 << 1;
    QTest::newRow("right over the line break") << two << 3 << 3 << QStringList {u"Right"_s} << 4 << 4;
    QTest::newRow("left at the start") << two << 0 << 0 << QStringList {u"Left"_s} << 0 << 0;
    QTest::newRow("left over the line break") << two << 4 << 4 << QStringList {u"Left"_s} << 3 << 3;
    QTest::newRow("right at the end") << two << 7 << 7 << QStringList {u"Right"_s} << 7 << 7;
    QTest::newRow("shift+right twice") << two << 0 << 0 << QStringList {u"Shift+Right"_s, u"Shift+Right"_s} << 0 << 2;
    QTest::newRow("right ends a selection at its end") << two << 1 << 5 << QStringList {u"Right"_s} << 5 << 5;
    QTest::newRow("left ends a selection at its start") << two << 5 << 1 << QStringList {u"Left"_s} << 1 << 1;
    QTest::newRow("shift+left shrinks") << two << 1 << 5 << QStringList {u"Shift+Left"_s} << 1 << 4;
    QTest::newRow("combining mark whole") << u"e\u0301x"_s << 0 << 0 << QStringList {u"Right"_s} << 2 << 2;
    QTest::newRow("surrogate pair whole") << u"\U0001F600x"_s << 2 << 2 << QStringList {u"Left"_s} << 0 << 0;
    QTest::newRow("ctrl+right") << words << 0 << 0 << QStringList {u"Ctrl+Right"_s} << 4 << 4;
    QTest::newRow("ctrl+right twice") << words << 0 << 0 << QStringList {u"Ctrl+Right"_s, u"Ctrl+Right"_s} << 9 << 9;
    QTest::newRow("ctrl+left") << words << 9 << 9 << QStringList {u"Ctrl+Left"_s} << 4 << 4;
    QTest::newRow("ctrl+shift+left") << words << 14 << 14 << QStringList {u"Ctrl+Shift+Left"_s} << 14 << 9;
    QTest::newRow("ctrl+right over a line break") << two << 3 << 3 << QStringList {u"Ctrl+Right"_s} << 4 << 4;
    QTest::newRow("home") << two << 6 << 6 << QStringList {u"Home"_s} << 4 << 4;
    QTest::newRow("end") << two << 1 << 1 << QStringList {u"End"_s} << 3 << 3;
    QTest::newRow("shift+end") << two << 4 << 4 << QStringList {u"Shift+End"_s} << 4 << 7;
    QTest::newRow("ctrl+home") << two << 6 << 6 << QStringList {u"Ctrl+Home"_s} << 0 << 0;
    QTest::newRow("ctrl+end") << two << 1 << 1 << QStringList {u"Ctrl+End"_s} << 7 << 7;
    QTest::newRow("ctrl+shift+end") << two << 1 << 1 << QStringList {u"Ctrl+Shift+End"_s} << 1 << 7;
    QTest::newRow("down") << two << 1 << 1 << QStringList {u"Down"_s} << 5 << 5;
    QTest::newRow("up") << two << 6 << 6 << QStringList {u"Up"_s} << 2 << 2;
    QTest::newRow("up on the first row") << two << 2 << 2 << QStringList {u"Up"_s} << 2 << 2;
    QTest::newRow("down on the last row") << two << 5 << 5 << QStringList {u"Down"_s} << 5 << 5;
    QTest::newRow("up on the first row keeps a selection") << two << 1 << 2 << QStringList {u"Up"_s} << 1 << 2;
    QTest::newRow("shift+up on the first row") << two << 1 << 2 << QStringList {u"Shift+Up"_s} << 1 << 0;
    QTest::newRow("shift+down on the last row") << two << 6 << 5 << QStringList {u"Shift+Down"_s} << 6 << 7;
    QTest::newRow("down, up and down again at the last row keep the column")
        << two << 2 << 2 << QStringList {u"Down"_s, u"Down"_s, u"Up"_s} << 2 << 2;
    QTest::newRow("down keeps the column over a short row")
        << column << 5 << 5 << QStringList {u"Down"_s, u"Down"_s} << 14 << 14;
    QTest::newRow("shift+down") << two << 1 << 1 << QStringList {u"Shift+Down"_s} << 1 << 5;
    QTest::newRow("select all") << two << 2 << 2 << QStringList {u"Ctrl+A"_s} << 0 << 7;
}

void TestTextView::keyNavigation()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    QFETCH(QStringList, keys);
    Viewed shown(text);
    // Equal anchor and cursor are a plain caret; where the data has them differ, the test starts
    // from a selection, which may run backwards.
    shown.Model().SetSelection(anchor, cursor);
    SendKeys(shown.view, keys);
    QCOMPARE(shown.Model().Text(), text);
    // QTEST compares with the named data column and needs the same type on both sides, hence the
    // cast from the model's qsizetype to the column's int.
    QTEST(int(shown.Model().Anchor()), "expectedAnchor");
    QTEST(int(shown.Model().Cursor()), "expectedCursor");
}

// Where a row ends inside a word, it ends where the next one starts: End, Up and Down that
// come there leave the caret shown at the next row's start, a column right of a wrapped
// row's text stops before its last character, and word moves pass over the break, as in the
// toolkit's editor beside the view.
void TestTextView::rowEndsAsPlainTextEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    const QString word = u"x"_s.repeated(100);
    const QString words = Repeated(u"word "_s, 200);
    const QString shorter = u"x"_s.repeated(40) + u"\n"_s + u"abcdefghij klmnopqrstu vwxyz"_s.repeated(3);
    QTest::newRow("End in a word broken anywhere") << word << QStringList {u"End"_s};
    QTest::newRow("End twice") << word << QStringList {u"End"_s, u"End"_s};
    QTest::newRow("End, then Home") << word << QStringList {u"End"_s, u"Home"_s};
    QTest::newRow("End, then Down") << word << QStringList {u"End"_s, u"Down"_s, u"Down"_s};
    QTest::newRow("End, then Right") << word << QStringList {u"End"_s, u"Right"_s};
    QTest::newRow("End, then Shift+Up") << word << QStringList {u"Down"_s, u"End"_s, u"Shift+Up"_s};
    QTest::newRow("End before the hanging space") << words << QStringList {u"End"_s, u"Down"_s, u"End"_s};
    QTest::newRow("Down right of a shorter row's text") << shorter << QStringList {u"End"_s, u"Down"_s, u"Down"_s};
    QTest::newRow("Up right of a wrapped row's text") << shorter << QStringList {u"Ctrl+End"_s, u"Up"_s, u"Up"_s};
    QTest::newRow("a word delete that deletes nothing takes the column anew")
        << u" \n"_s << QStringList {u"Right"_s, u"Down"_s, u"Ctrl+Del"_s, u"Shift+Up"_s};
    QTest::newRow("Shift+Down on the last row at the end takes the column anew")
        << u"\n"_s << QStringList {u"\"a\""_s, u"Shift+Down"_s, u"Shift+Down"_s, u"Up"_s};
    QTest::newRow("a redo that redoes nothing keeps the column")
        << u"abc\nd"_s << QStringList {u"End"_s, u"Down"_s, u"Ctrl+Y"_s, u"Up"_s};
    QTest::newRow("Up right of a row that hangs a vertical tab")
        << u"l z zcRnze\u001c \u00a5pz&x v\u000blobgmkm2mq   iA vc"_s << QStringList {u"Ctrl+End"_s, u"Up"_s};
    // Word stops are the paragraph's, not a row's: a word broken over rows is one word.
    const QString long_ = u"ab "_s + u"x"_s.repeated(100) + u" cd, e\u001ef\u2014g.h"_s;
    QTest::newRow("Ctrl+Right over rows") << long_ << QStringList {u"Ctrl+Right"_s, u"Ctrl+Right"_s, u"Ctrl+Right"_s};
    QTest::newRow("Ctrl+Left over rows")
        << long_ << QStringList {u"Ctrl+End"_s, u"Ctrl+Left"_s, u"Ctrl+Left"_s, u"Ctrl+Left"_s, u"Ctrl+Left"_s,
                                 u"Ctrl+Left"_s, u"Ctrl+Left"_s, u"Ctrl+Left"_s, u"Ctrl+Left"_s, u"Ctrl+Left"_s};
    QTest::newRow("Ctrl+Shift+Right from a row's end")
        << long_ << QStringList {u"Ctrl+Right"_s, u"End"_s, u"Ctrl+Shift+Right"_s, u"Ctrl+Shift+Right"_s};
    QTest::newRow("Ctrl+Del over rows") << long_ << QStringList {u"Ctrl+Right"_s, u"Ctrl+Del"_s, u"Ctrl+Del"_s};
    QTest::newRow("Ctrl+Backspace over rows")
        << long_ << QStringList {u"Down"_s, u"Down"_s, u"Ctrl+Backspace"_s, u"Ctrl+Backspace"_s};
}

void TestTextView::rowEndsAsPlainTextEdit()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    Viewed shown(text);
    TextView* view = shown.view;
    auto* editor = new QPlainTextEdit(&shown.window);
    editor->setFont(view->font());
    editor->setGeometry(view->geometry());
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->setPlainText(text);
    editor->show();
    // The rows of both, so that a caret's row means the same in each.
    const auto editorRow = [editor](int position) {
        int row = 0;
        for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
            editor->document()->documentLayout()->blockBoundingRect(block);
            if (block.contains(position) || !block.next().isValid())
                return row + block.layout()->lineForTextPosition(position - block.position()).lineNumber();
            row += block.layout()->lineCount();
        }
        return row;
    };
    const RowWrap& rows = view->Rows();
    for (qsizetype row = 0; row < rows.RowCount(); ++row)
        QCOMPARE(editorRow(int(rows.RowStart(row))), int(row));
    SendKeys(editor, keys);
    SendKeys(view, keys);
    const QTextCursor expected = editor->textCursor();
    QCOMPARE(shown.Model().Text(), editor->toPlainText());
    QCOMPARE(int(shown.Model().Cursor()), expected.position());
    QCOMPARE(int(shown.Model().Anchor()), expected.anchor());
    QCOMPARE(int(view->CaretRow()), editorRow(expected.position()));
}

void TestTextView::editingKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCursor");
    QTest::newRow("typing") << u"ac"_s << 1 << 1 << QStringList {u"\"b\""_s} << u"abc"_s << 2;
    QTest::newRow("typing over a selection") << u"abcd"_s << 1 << 3 << QStringList {u"\"x\""_s} << u"axd"_s << 2;
    QTest::newRow("enter") << u"abcd"_s << 2 << 2 << QStringList {u"Return"_s} << u"ab\ncd"_s << 3;
    QTest::newRow("keypad enter") << u"ab"_s << 1 << 1 << QStringList {u"Enter"_s} << u"a\nb"_s << 2;
    QTest::newRow("backspace") << u"abc"_s << 2 << 2 << QStringList {u"Backspace"_s} << u"ac"_s << 1;
    QTest::newRow("backspace joins paragraphs") << u"ab\ncd"_s << 3 << 3 << QStringList {u"Backspace"_s} << u"abcd"_s << 2;
    QTest::newRow("backspace at the start") << u"ab"_s << 0 << 0 << QStringList {u"Backspace"_s} << u"ab"_s << 0;
    QTest::newRow("backspace takes a selection") << u"abcd"_s << 3 << 1 << QStringList {u"Backspace"_s} << u"ad"_s << 1;
    QTest::newRow("delete") << u"abc"_s << 1 << 1 << QStringList {u"Delete"_s} << u"ac"_s << 1;
    QTest::newRow("delete at the end") << u"abc"_s << 3 << 3 << QStringList {u"Delete"_s} << u"abc"_s << 3;
    QTest::newRow("ctrl+backspace") << u"one two"_s << 7 << 7 << QStringList {u"Ctrl+Backspace"_s} << u"one "_s << 4;
    // Ctrl+Delete also takes the space after the word and leaves "two", while Ctrl+Backspace in
    // the row above stops at the word's start and leaves "one " with its space.
    QTest::newRow("ctrl+delete") << u"one two"_s << 0 << 0 << QStringList {u"Ctrl+Del"_s} << u"two"_s << 0;
    QTest::newRow("tab is not typed") << u"ab"_s << 1 << 1 << QStringList {u"Tab"_s} << u"ab"_s << 1;
    QTest::newRow("ctrl+letter is not typed") << u"ab"_s << 1 << 1 << QStringList {u"Ctrl+Q"_s} << u"ab"_s << 1;
    // Cutting "bc" leaves "ad" with the caret at 1; End moves it to 2, and the paste gives "adbc"
    // with the caret behind it at 4.
    QTest::newRow("cut and paste") << u"abcd"_s << 1 << 3 << QStringList {u"Ctrl+X"_s, u"End"_s, u"Ctrl+V"_s}
                                   << u"adbc"_s << 4;
    // The cut leaves "cd" with the caret at 0. Each of the two pastes puts "ab" before it and
    // moves the caret by 2, so the second lands behind the first and the caret ends at 4.
    QTest::newRow("shift+delete cuts, shift+insert pastes")
        << u"abcd"_s << 0 << 2 << QStringList {u"Shift+Del"_s, u"Shift+Ins"_s, u"Shift+Ins"_s} << u"ababcd"_s << 4;
    QTest::newRow("copy and paste") << u"ab"_s << 0 << 2 << QStringList {u"Ctrl+C"_s, u"End"_s, u"Ctrl+V"_s}
                                    << u"abab"_s << 4;
}

void TestTextView::editingKeys()
{
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    QFETCH(QStringList, keys);
    Viewed shown(text);
    // Text copied in an earlier data row would otherwise still be there, and a cut or copy that
    // did nothing could go unnoticed.
    QGuiApplication::clipboard()->clear();
    shown.Model().SetSelection(anchor, cursor);
    SendKeys(shown.view, keys);
    QTEST(shown.Model().Text(), "expected");
    QTEST(int(shown.Model().Cursor()), "expectedCursor");
}

void TestTextView::undoStepsThroughKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("afterEachUndo");
    QTest::newRow("typing is one step")
        << u""_s << QStringList {u"\"abc\""_s} << QStringList {u""_s};
    QTest::newRow("backspace after typing is another")
        << u""_s << QStringList {u"\"abc\""_s, u"Backspace"_s, u"Backspace"_s} << QStringList {u"abc"_s, u""_s};
    QTest::newRow("a caret move separates")
        << u""_s << QStringList {u"\"ab\""_s, u"Left"_s, u"\"x\""_s} << QStringList {u"ab"_s, u""_s};
    QTest::newRow("enter ends a step")
        << u""_s << QStringList {u"\"ab\""_s, u"Return"_s, u"\"c\""_s} << QStringList {u"ab\n"_s, u"ab"_s, u""_s};
    QTest::newRow("typing joins the paste before it")
        << u"xy"_s << QStringList {u"Ctrl+A"_s, u"Ctrl+C"_s, u"End"_s, u"\"a\""_s, u"Ctrl+V"_s, u"\"b\""_s}
        << QStringList {u"xya"_s, u"xy"_s};
    QTest::newRow("each line typed is a step, each Return another")
        << u""_s << QStringList {u"\"ab\""_s, u"Return"_s, u"\"cd\""_s, u"Return"_s, u"\"ef\""_s}
        << QStringList {u"ab\ncd\n"_s, u"ab\ncd"_s, u"ab\n"_s, u"ab"_s, u""_s};
    QTest::newRow("a run of deletes and backspaces that touch is one step")
        << u"abc def"_s << QStringList {u"Home"_s, u"Del"_s, u"Del"_s, u"Right"_s, u"Backspace"_s}
        << QStringList {u"abc def"_s};
    QTest::newRow("a line break taken out is a step of its own")
        << u"a\nb"_s << QStringList {u"Backspace"_s, u"Backspace"_s, u"Backspace"_s}
        << QStringList {u"a"_s, u"a\n"_s, u"a\nb"_s};
    QTest::newRow("typing joins across a move away and back")
        << u""_s << QStringList {u"\"ab\""_s, u"Left"_s, u"Right"_s, u"\"c\""_s} << QStringList {u""_s};
    QTest::newRow("a cut stands alone")
        << u"hello"_s << QStringList {u"Shift+Home"_s, u"Ctrl+X"_s, u"\"ab\""_s} << QStringList {u""_s, u"hello"_s};
}

void TestTextView::undoStepsThroughKeys()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, afterEachUndo);
    Viewed shown(text);
    // The data rows that start with a text expect the caret at its end: "hello" is selected with
    // Shift+Home.
    shown.Model().MoveCursor(text.size());
    SendKeys(shown.view, keys);
    const QString done = shown.Model().Text();
    for (const QString& expected : afterEachUndo) {
        SendKeys(shown.view, {u"Ctrl+Z"_s});
        QCOMPARE(shown.Model().Text(), expected);
    }
    // When the last undo has brought back the starting text, nothing more may be left to undo.
    // That also means the text written while the view was set up made no undo step.
    QVERIFY(!shown.Model().CanUndo() || afterEachUndo.last() != text);
    // Both redo keys bring the steps back.
    for (qsizetype i = 0; i < afterEachUndo.size(); ++i)
        SendKeys(shown.view, {i % 2 ? u"Ctrl+Y"_s : u"Ctrl+Shift+Z"_s});
    QCOMPARE(shown.Model().Text(), done);
}

void TestTextView::shortcutsTheViewTakes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("readOnly");
    const QString keys[] = {u"Ctrl+Z"_s, u"Ctrl+A"_s,    u"Ctrl+C"_s,    u"Home"_s,     u"S"_s,
                            u"Backspace"_s, u"Return"_s, u"Up"_s,        u"PgDown"_s,   u"Ctrl+S"_s,
                            u"Alt+X"_s,  u"Alt+Shift+M"_s, u"Ctrl+Left"_s, u"Ctrl+Home"_s, u"Ctrl+Delete"_s,
                            u"Escape"_s, u"F5"_s};
    for (const bool readOnly : {false, true})
        for (const QString& key : keys)
            QTest::addRow("%s%s", qPrintable(key), readOnly ? " read-only" : "") << key << readOnly;
}

// A window's shortcut gets a key the view is focused for exactly when it would get it past
// the toolkit's plain text editor: the common editing keys stay with an editable view, Alt
// and a letter go to the window, and a read-only view keeps none.
void TestTextView::shortcutsTheViewTakes()
{
    QFETCH(QString, key);
    QFETCH(bool, readOnly);
    Viewed shown(u"text"_s);
    shown.view->SetReadOnly(readOnly);
    auto* editor = new QPlainTextEdit(u"text"_s, &shown.window);
    editor->setReadOnly(readOnly);
    editor->show();
    QAction action(&shown.window);
    action.setShortcut(QKeySequence(key));
    shown.window.addAction(&action);
    int triggered = 0;
    connect(&action, &QAction::triggered, [&triggered] { ++triggered; });
    editor->setFocus();
    QTest::keySequence(editor, QKeySequence(key));
    const bool editorLeavesIt = triggered == 1;
    shown.view->setFocus();
    QTest::keySequence(shown.view, QKeySequence(key));
    QCOMPARE(triggered == (editorLeavesIt ? 2 : 0), true);
}

void TestTextView::tabMovesTheFocus()
{
    Viewed shown(u"ab"_s);
    QVERIFY(shown.view->hasFocus());
    QTest::keyClick(shown.view, Qt::Key_Tab);
    QVERIFY(shown.next->hasFocus());
    QCOMPARE(shown.Model().Text(), u"ab"_s);
    // Qt turns Shift+Tab into the key Backtab with Shift held, so that is what must be sent to go
    // back.
    QTest::keyClick(shown.next, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(shown.view->hasFocus());
}

void TestTextView::mouseSelection()
{
    const QString text = u"alpha beta gamma\nsecond paragraph here\nthird"_s;
    Viewed shown(text);
    TextView* view = shown.view;
    QWidget* port = view->viewport();
    const int h = view->RowHeight();
    // Turns a text position into a viewport point by way of the reference layout, not the view's
    // own caret rectangle, so a mistake in the view's caret cannot hide one in its hit test. It
    // uses the rows as they are at the call and the middle of the row's height.
    const auto point = [&](qsizetype position) {
        const RowWrap& rows = view->Rows();
        const qsizetype row = rows.RowOf(position);
        const auto layout = Reference(RowText(view, row));
        const QPoint origin = view->RowOrigin(row);
        return QPoint(origin.x() + qRound(layout->lineAt(0).cursorToX(int(position - rows.RowStart(row)))),
                      origin.y() + h / 2);
    };
    Click(port, point(2));
    QCOMPARE(shown.Model().Cursor(), 2);
    Click(port, point(8), Qt::ShiftModifier);
    QCOMPARE(shown.Model().Anchor(), 2);
    QCOMPARE(shown.Model().Cursor(), 8);

    // A drag from one paragraph into the next.
    SendMouse(port, QEvent::MouseButtonPress, point(1), Qt::LeftButton, Qt::LeftButton);
    SendMouse(port, QEvent::MouseMove, point(10), Qt::NoButton, Qt::LeftButton);
    // Position 24 is 7 past the second paragraph's start at 17, just before "paragraph". Sending a
    // move inside the first paragraph earlier makes the selection grow over the line break in a
    // second step.
    SendMouse(port, QEvent::MouseMove, point(24), Qt::NoButton, Qt::LeftButton);
    SendMouse(port, QEvent::MouseButtonRelease, point(24), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(shown.Model().Anchor(), 1);
    QCOMPARE(shown.Model().Cursor(), 24);

    // A click inside the selection that does not drag places the caret.
    Click(port, point(5));
    QVERIFY(!shown.Model().HasSelection());
    QCOMPARE(shown.Model().Cursor(), 5);

    // Double click: the word; dragging on extends by words. Triple click: the paragraph.
    const QPoint inBeta = point(8);
    SendMouse(port, QEvent::MouseButtonPress, inBeta, Qt::LeftButton, Qt::LeftButton);
    SendMouse(port, QEvent::MouseButtonRelease, inBeta, Qt::LeftButton, Qt::NoButton);
    // Qt sends the second press of a double click as a MouseButtonDblClick in place of a press, so
    // the sequence is press, release, double click. No release follows yet, and the button counts
    // as held for the drag below.
    SendMouse(port, QEvent::MouseButtonDblClick, inBeta, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(shown.Model().SelectedText(), u"beta"_s);
    // Position 13 is in the middle of "gamma", yet the whole word is taken: after a double click
    // the selection grows word by word.
    SendMouse(port, QEvent::MouseMove, point(13), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(shown.Model().SelectedText(), u"beta gamma"_s);
    SendMouse(port, QEvent::MouseButtonRelease, point(13), Qt::LeftButton, Qt::NoButton);
    // A plain press soon after the double click is the third click. It takes the paragraph with
    // its line break, as the expected text shows.
    SendMouse(port, QEvent::MouseButtonPress, inBeta, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(shown.Model().SelectedText(), u"alpha beta gamma\n"_s);
    SendMouse(port, QEvent::MouseButtonRelease, inBeta, Qt::LeftButton, Qt::NoButton);

    // The same double click once the triple-click time has passed selects the word again.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    SendMouse(port, QEvent::MouseButtonPress, point(20), Qt::LeftButton, Qt::LeftButton);
    SendMouse(port, QEvent::MouseButtonRelease, point(20), Qt::LeftButton, Qt::NoButton);
    SendMouse(port, QEvent::MouseButtonDblClick, point(20), Qt::LeftButton, Qt::LeftButton);
    SendMouse(port, QEvent::MouseButtonRelease, point(20), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(shown.Model().SelectedText(), u"second"_s);
}

// More rows than a view shows, each a short line of its own.
QString HundredLines()
{
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << u"line %1"_s.arg(i);
    // The breaks stand only between the lines, so the text does not end in one and has exactly 100
    // paragraphs.
    return lines.join(u'\n');
}

void TestTextView::dragSelectionScrolls()
{
    Viewed shown(HundredLines());
    TextView* view = shown.view;
    QWidget* port = view->viewport();
    SendMouse(port, QEvent::MouseButtonPress, QPoint(1, 10), Qt::LeftButton, Qt::LeftButton);
    SendMouse(port, QEvent::MouseMove, QPoint(10, port->height() + 20), Qt::NoButton, Qt::LeftButton);
    QTRY_VERIFY(view->verticalScrollBar()->value() >= 5);
    SendMouse(port, QEvent::MouseButtonRelease, QPoint(10, port->height() + 20), Qt::LeftButton, Qt::NoButton);
    const int scrolled = view->verticalScrollBar()->value();
    QTest::qWait(150);
    QCOMPARE(view->verticalScrollBar()->value(), scrolled); // stops with the button
    QCOMPARE(shown.Model().Anchor(), 0);
    // The selection reaches the last row wholly shown, where the caret stands.
    QCOMPARE(view->CaretRow(), view->FirstVisibleRow() + view->WhollyVisibleRows() - 1);
}

void TestTextView::primarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("this platform has no primary selection (the offscreen one has none; the desktop run has)");
    Viewed shown(u"select me\nthen paste"_s);
    TextView* view = shown.view;
    SendKeys(view, {u"Shift+End"_s});
    QTRY_COMPARE(clipboard->text(QClipboard::Selection), u"select me"_s);
    const QPoint end(190, view->RowOrigin(1).y() + view->RowHeight() / 2);
    SendMouse(view->viewport(), QEvent::MouseButtonPress, end, Qt::MiddleButton, Qt::MiddleButton);
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, end, Qt::MiddleButton, Qt::NoButton);
    QCOMPARE(shown.Model().Text(), u"select me\nthen pasteselect me"_s);
    // The clipboard is not the primary selection: Ctrl+V pastes what was copied.
    clipboard->setText(u"copied"_s);
    SendKeys(view, {u"Ctrl+V"_s});
    QCOMPARE(shown.Model().Text(), u"select me\nthen pasteselect mecopied"_s);
    // Read-only: the selection is offered (its keys move no caret, select all still
    // selects), a middle click pastes nothing.
    view->SetReadOnly(true);
    SendKeys(view, {u"Ctrl+A"_s});
    QTRY_COMPARE(clipboard->text(QClipboard::Selection), u"select me\nthen pasteselect mecopied"_s);
    SendMouse(view->viewport(), QEvent::MouseButtonPress, end, Qt::MiddleButton, Qt::MiddleButton);
    SendMouse(view->viewport(), QEvent::MouseButtonRelease, end, Qt::MiddleButton, Qt::NoButton);
    QCOMPARE(shown.Model().Text(), u"select me\nthen pasteselect mecopied"_s);
}

void TestTextView::wheelAndPagesScroll()
{
    Viewed shown(HundredLines());
    TextView* view = shown.view;
    QWidget* port = view->viewport();
    QWheelEvent wheel(QPointF(20, 20), port->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(port, &wheel);
    QCOMPARE(view->verticalScrollBar()->value(), QApplication::wheelScrollLines());
    QCOMPARE(shown.Model().Cursor(), 0); // the wheel moves no caret

}

void TestTextView::pagesAsPlainTextEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("a page down") << HundredLines() << 3 << QStringList {u"PgDown"_s};
    QTest::newRow("a page down, selecting") << HundredLines() << 3 << QStringList {u"Shift+PgDown"_s};
    QTest::newRow("past the end") << HundredLines() << 3 << QStringList(15, u"PgDown"_s);
    QTest::newRow("past the end and back to the start")
            << HundredLines() << 3 << (QStringList(15, u"PgDown"_s) << QStringList(15, u"PgUp"_s));
    QTest::newRow("shorter than a page") << u"line 0\nline 1\nline 2\nline 3"_s << 3
                                         << QStringList {u"PgDown"_s, u"PgUp"_s, u"Shift+PgDown"_s};
    QTest::newRow("from the middle of a line") << HundredLines() << 45 << QStringList {u"PgDown"_s};
}

// Page Up and Page Down move the caret and keep its column as in the toolkit's plain text
// editor of the same size and font: a page from the top, and where the text ends within a
// page. (Pages after the first differ by a row: the editor measures them over rows it has
// not laid out yet.)
void TestTextView::pagesAsPlainTextEdit()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(QStringList, keys);
    Viewed shown(text);
    TextView* view = shown.view;
    // A font whose lines are whole pixels high: the editor's rows then stand where the view's
    // do, and its page, measured in pixels, is as many rows.
    QFont font(u"Liberation Sans"_s);
    font.setPixelSize(10);
    QCOMPARE(QFontMetricsF(font).height(), 14.0);
    view->setFont(font);
    auto* editor = new QPlainTextEdit(&shown.window);
    editor->setFont(font);
    editor->setGeometry(view->geometry());
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    editor->setPlainText(text);
    editor->show();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(start);
    editor->setTextCursor(cursor);
    shown.Model().MoveCursor(start);
    SendKeys(editor, keys);
    SendKeys(view, keys);
    const QTextCursor expected = editor->textCursor();
    QVERIFY2(shown.Model().Cursor() == expected.position() && shown.Model().Anchor() == expected.anchor(),
             qPrintable(u"caret %1 anchor %2, the editor has %3 and %4"_s.arg(shown.Model().Cursor())
                            .arg(shown.Model().Anchor())
                            .arg(expected.position())
                            .arg(expected.anchor())));
}

void TestTextView::caretStaysVisible()
{
    Viewed shown(Repeated(u"some words that wrap "_s, 20000));
    TextView* view = shown.view;
    const auto visible = [view] {
        const qsizetype row = view->CaretRow();
        return row >= view->FirstVisibleRow() && row < view->FirstVisibleRow() + view->WhollyVisibleRows();
    };
    SendKeys(view, {u"Ctrl+End"_s});
    QVERIFY(visible());
    // The last row as low as it is wholly shown, the text's end margin below the viewport.
    QCOMPARE(view->CaretRow(), view->FirstVisibleRow() + view->WhollyVisibleRows() - 1);
    SendKeys(view, {u"Ctrl+Home"_s, u"\"typed\""_s});
    QVERIFY(visible());
    QCOMPARE(view->verticalScrollBar()->value(), 0);
    for (int i = 0; i < 30; ++i)
        SendKeys(view, {u"Down"_s});
    QVERIFY(visible());
    for (int i = 0; i < 30; ++i)
        SendKeys(view, {u"Return"_s});
    QVERIFY(visible());
    view->verticalScrollBar()->setValue(0);
    SendKeys(view, {u"\"x\""_s}); // typing far below the view brings the caret back
    QVERIFY(visible());
}

void TestTextView::randomSession()
{
    // Keys, typing, clicks and input method events in a fixed random order: after each, the
    // caret is in the text and on screen, and at the end the rows are a fresh wrap's.
    const QStringList keys {u"Left"_s, u"Right"_s, u"Up"_s, u"Down"_s, u"Home"_s, u"End"_s, u"Shift+Down"_s,
                            u"Shift+End"_s, u"Ctrl+Left"_s, u"Ctrl+Right"_s, u"PgDown"_s, u"PgUp"_s,
                            u"Backspace"_s, u"Delete"_s, u"Ctrl+Backspace"_s, u"Return"_s, u"Ctrl+Z"_s,
                            u"Ctrl+Shift+Z"_s, u"Ctrl+X"_s, u"Ctrl+V"_s, u"Ctrl+C"_s, u"\"word \""_s,
                            u"\"x\""_s, u"\"ffi\""_s};
    Viewed shown(Repeated(u"a few words to wrap, and more words\n"_s, 3000));
    TextView* view = shown.view;
    QGuiApplication::clipboard()->setText(u"pasted text\nover two rows of the view, long enough to wrap"_s);
    unsigned seed = 2024;
    const auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int step = 0; step < 600; ++step) {
        const unsigned kind = next(10);
        if (kind < 7) {
            SendKeys(view, {keys.at(int(next(unsigned(keys.size()))))});
        } else if (kind < 9) {
            Click(view->viewport(), QPoint(int(next(200)), int(next(120))), next(3) ? Qt::NoModifier : Qt::ShiftModifier);
        } else {
            QInputMethodEvent preedit(u"ab"_s, {});
            QApplication::sendEvent(view, &preedit);
            QInputMethodEvent commit;
            commit.setCommitString(u"\u00FC"_s);
            QApplication::sendEvent(view, &commit);
        }
        const TextModel& model = shown.Model();
        QVERIFY(model.Cursor() >= 0 && model.Cursor() <= model.Size());
        const qsizetype row = view->CaretRow();
        QVERIFY2(row >= view->FirstVisibleRow() && row < view->FirstVisibleRow() + view->WhollyVisibleRows(),
                 qPrintable(u"step %1: caret row %2 off screen"_s.arg(step).arg(row)));
    }
    const FontMeasure measure(ViewFont(), 80);
    RowWrap fresh(measure, view->WrapWidth());
    fresh.Reset(shown.Model().Text());
    const RowWrap& rows = view->Rows();
    QCOMPARE(rows.RowCount(), fresh.RowCount());
    for (qsizetype r = 0; r < fresh.RowCount(); ++r)
        QCOMPARE(rows.RowStart(r), fresh.RowStart(r));
}

void TestTextView::inputMethodOnALongText()
{
    const QString text = Repeated(u"composing in a long text "_s, 100000);
    Viewed shown(text);
    TextView* view = shown.view;
    const qsizetype caret = 50000;
    shown.Model().MoveCursor(caret);
    // What the input method is shown: a window around the caret, positions within it.
    const QString surrounding = view->inputMethodQuery(Qt::ImSurroundingText).toString();
    const int relative = view->inputMethodQuery(Qt::ImCursorPosition).toInt();
    QVERIFY(surrounding.size() < 4096);
    QCOMPARE(surrounding.mid(relative, 20), text.mid(caret, 20));
    QCOMPARE(view->inputMethodQuery(Qt::ImAnchorPosition).toInt(), relative);
    QCOMPARE(view->inputMethodQuery(Qt::ImAbsolutePosition).toLongLong(), caret);

    // A preedit shows in the caret's row, the caret within it.
    {
        QInputMethodEvent event(u"ab"_s, {{QInputMethodEvent::Cursor, 1, 1, QVariant()}});
        QApplication::sendEvent(view, &event);
    }
    QCOMPARE(shown.Model().Preedit(), u"ab"_s);
    QCOMPARE(shown.Model().Text(), text);
    const qsizetype row = view->CaretRow();
    QVERIFY(row >= view->FirstVisibleRow() && row < view->FirstVisibleRow() + view->WhollyVisibleRows());
    const auto layout = view->LayoutRow(row);
    QCOMPARE(layout->preeditAreaText(), u"ab"_s);
    const qsizetype inRow = caret - view->Rows().RowStart(row);
    QCOMPARE(view->CaretRect().x(), view->RowOrigin(row).x() + qFloor(layout->lineAt(0).cursorToX(int(inRow + 1))));
    QImage composing(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view->viewport()->render(&composing);

    // The commit, and a selection the input method gives in its own window's positions.
    {
        QInputMethodEvent event(QString(), {{QInputMethodEvent::Selection, relative - 5, 3, QVariant()}});
        event.setCommitString(u"XY"_s);
        QApplication::sendEvent(view, &event);
    }
    QCOMPARE(shown.Model().Text().mid(caret, 2), u"XY"_s);
    QVERIFY(shown.Model().Preedit().isEmpty());
    const qsizetype windowStart = caret - relative;
    QCOMPARE(shown.Model().Anchor(), windowStart + relative - 5);
    QCOMPARE(shown.Model().Cursor(), windowStart + relative - 2);
    QImage committed(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view->viewport()->render(&committed);
    QVERIFY(composing != committed);

    // Asked again, the input method sees the caret where it put it.
    const QString after = view->inputMethodQuery(Qt::ImSurroundingText).toString();
    const int cursorAfter = view->inputMethodQuery(Qt::ImCursorPosition).toInt();
    const int anchorAfter = view->inputMethodQuery(Qt::ImAnchorPosition).toInt();
    QCOMPARE(after.mid(anchorAfter, cursorAfter - anchorAfter), shown.Model().SelectedText());

    // A caret move by key commits a preedit first (the offscreen platform's input method
    // commits nothing, so the model drops it); the preedit took the selection's place.
    {
        QInputMethodEvent event(u"zz"_s, {});
        QApplication::sendEvent(view, &event);
    }
    QCOMPARE(shown.Model().Preedit(), u"zz"_s);
    SendKeys(view, {u"Right"_s});
    QVERIFY(shown.Model().Preedit().isEmpty());
    QCOMPARE(shown.Model().Text().size(), text.size() + 2 - 3);
}

void TestTextView::contextMenu()
{
    Viewed shown(u"some text"_s);
    TextView* view = shown.view;
    shown.Model().SetSelection(0, 4);
    // The items, their texts, keys and states of the plain text editor's menu.
    QPlainTextEdit editor(u"some text"_s);
    QTextCursor selection = editor.textCursor();
    selection.setPosition(0);
    selection.setPosition(4, QTextCursor::KeepAnchor);
    editor.setTextCursor(selection);
    const auto describe = [](const QMenu& menu) {
        QStringList items;
        for (const QAction* action : menu.actions())
            items << (action->isSeparator() ? u"-"_s : action->text() + (action->isEnabled() ? u""_s : u" (off)"_s));
        return items;
    };
    std::unique_ptr<QMenu> theirs(editor.createStandardContextMenu());
    std::unique_ptr<QMenu> menu(view->CreateStandardContextMenu());
    QCOMPARE(describe(*menu), describe(*theirs));
    view->SetReadOnly(true);
    editor.setReadOnly(true);
    theirs.reset(editor.createStandardContextMenu());
    QCOMPARE(describe(*std::unique_ptr<QMenu>(view->CreateStandardContextMenu())), describe(*theirs));
    view->SetReadOnly(false);
    menu->actions().constLast()->trigger();
    QCOMPARE(shown.Model().SelectedText(), u"some text"_s);

    // A right click (in the viewport) and the menu key (to the view) open the standard menu;
    // with a handler, the owner's instead.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), view->viewport()->mapToGlobal(QPoint(5, 5)));
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), view->mapToGlobal(QPoint(0, 0)));
    for (const auto& [target, event] : {std::pair {view->viewport(), &click}, std::pair {static_cast<QWidget*>(view), &key}}) {
        QApplication::sendEvent(target, event);
        QMenu* popup = view->findChild<QMenu*>(u"qt_edit_menu"_s);
        QVERIFY(popup);
        QTRY_VERIFY(popup->isVisible());
        popup->close();
        QTRY_VERIFY(!view->findChild<QMenu*>(u"qt_edit_menu"_s));
    }
    int asked = 0;
    view->SetContextMenuHandler([&asked](QContextMenuEvent*) { ++asked; });
    QApplication::sendEvent(view->viewport(), &click);
    QApplication::sendEvent(view, &key);
    QCOMPARE(asked, 2);
    QVERIFY(!view->findChild<QMenu*>(u"qt_edit_menu"_s));
}

void TestTextView::droppedText()
{
    Viewed shown(u"abcdef"_s);
    TextView* view = shown.view;
    QWidget* port = view->viewport();
    // The point stands at the caret place between c and d, worked out from the reference layout,
    // so the drop must go in at position 3.
    const QPoint at = QPoint(view->RowOrigin(0).x() + qRound(Reference(u"abcdef"_s)->lineAt(0).cursorToX(3)),
                             view->RowOrigin(0).y() + view->RowHeight() / 2);
    QMimeData mime;
    mime.setText(u"XY"_s);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &drop);
    QCOMPARE(shown.Model().Text(), u"abcXYdef"_s);
    // The dropped text stays selected, and one undo takes away all of it: the drop is a single
    // step.
    QCOMPARE(shown.Model().SelectedText(), u"XY"_s);
    SendKeys(view, {u"Ctrl+Z"_s});
    QCOMPARE(shown.Model().Text(), u"abcdef"_s);

    view->SetReadOnly(true);
    // A new event, since the first one still carries its accepted mark and could not show a
    // refusal.
    QDragEnterEvent refused(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &refused);
    QVERIFY(!refused.isAccepted());
}

void TestTextView::readOnly()
{
    Viewed shown(u"read only\ntext"_s);
    TextView* view = shown.view;
    view->SetReadOnly(true);
    QGuiApplication::clipboard()->setText(u"pasted"_s);
    SendKeys(view, {u"\"typed\""_s, u"Return"_s, u"Backspace"_s, u"Delete"_s, u"Ctrl+V"_s, u"Ctrl+X"_s});
    {
        QInputMethodEvent event(QString(), {});
        event.setCommitString(u"ime"_s);
        QApplication::sendEvent(view, &event);
    }
    QCOMPARE(shown.Model().Text(), u"read only\ntext"_s);
    QVERIFY(!view->inputMethodQuery(Qt::ImEnabled).toBool());
    // The keys move no caret, as in the toolkit's read-only editor; select all and copy work.
    SendKeys(view, {u"Ctrl+End"_s, u"Shift+Left"_s, u"Down"_s, u"Ctrl+C"_s});
    QCOMPARE(shown.Model().Cursor(), 0);
    QVERIFY(!shown.Model().HasSelection());
    SendKeys(view, {u"Ctrl+A"_s, u"Ctrl+C"_s});
    QCOMPARE(QGuiApplication::clipboard()->text(), u"read only\ntext"_s);
    std::unique_ptr<QMenu> menu(view->CreateStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0); // the keys after the tab as the editor shows them
    QCOMPARE(texts, (QStringList {u"&Copy"_s, u"Select All"_s}));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    QVERIFY(accessible && accessible->textInterface());
    QVERIFY(!accessible->editableTextInterface());
    QVERIFY(accessible->state().readOnly);
    // The program's own writes still work.
    shown.Model().SetText(u"written"_s);
    QCOMPARE(view->Rows().RowCount(), 1);
}

// What an input method commits is an undo step apart from the typing before it, as in the
// toolkit's editor.
void TestTextView::inputMethodCommitIsAStepAsPlainTextEdit()
{
    Viewed shown;
    auto* editor = new QPlainTextEdit(&shown.window);
    editor->show();
    const auto run = [](QWidget* target) {
        target->setFocus();
        QTest::keyClicks(target, u"ab"_s);
        QInputMethodEvent preedit(u"x"_s, {});
        QApplication::sendEvent(target, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(u"xy"_s);
        QApplication::sendEvent(target, &commit);
    };
    run(editor);
    run(shown.view);
    QCOMPARE(shown.Model().Text(), editor->toPlainText());
    for (int undo = 0; undo < 2; ++undo) {
        editor->undo();
        SendKeys(shown.view, {u"Ctrl+Z"_s});
        QCOMPARE(shown.Model().Text(), editor->toPlainText());
    }
}

void TestTextView::accessibleOffsets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("after");
    // The offsets used below: "two" starts at 4 and "Three" at 9, the breaks are at 20, 38 and 39,
    // and the text ends at 44. Offset 39 is the empty paragraph, made of nothing but its break.
    const QString prose = u"One two. Three four!\nSecond line here.\n\nLast"_s;
    // Plain ints because the data column is one; the test turns them back into the enum type.
    const int c = QAccessible::CharBoundary, w = QAccessible::WordBoundary, s = QAccessible::SentenceBoundary,
              p = QAccessible::ParagraphBoundary, l = QAccessible::LineBoundary, n = QAccessible::NoBoundary;
    QTest::newRow("char") << prose << 1 << c << u"O"_s << u"n"_s << u"e"_s;
    QTest::newRow("char, combining mark") << u"ae\u0301b"_s << 1 << c << u"a"_s << u"e\u0301"_s << u"b"_s;
    QTest::newRow("char, surrogate pair") << u"a\U0001F600b"_s << 1 << c << u"a"_s << u"\U0001F600"_s << u"b"_s;
    QTest::newRow("char at the start") << prose << 0 << c << QString() << u"O"_s << u"n"_s;
    // At the end of the text there is no character at the offset, but there is still one before
    // it. For paragraphs the end belongs to the last one, as a later row shows.
    QTest::newRow("char at the end") << u"ab"_s << 2 << c << u"b"_s << QString() << QString();
    QTest::newRow("word") << prose << 5 << w << u" "_s << u"two"_s << u". "_s;
    QTest::newRow("word, on the space") << prose << 3 << w << u"One"_s << u" "_s << u"two"_s;
    QTest::newRow("word, first") << prose << 0 << w << QString() << u"One"_s << u" "_s;
    // The space or break after a sentence belongs to it, so the pieces before, at and after an
    // offset join without a gap.
    QTest::newRow("sentence") << prose << 10 << s << u"One two. "_s << u"Three four!\n"_s << u"Second line here.\n"_s;
    QTest::newRow("paragraph") << prose << 25 << p << u"One two. Three four!\n"_s << u"Second line here.\n"_s << u"\n"_s;
    QTest::newRow("paragraph, the empty one") << prose << 39 << p << u"Second line here.\n"_s << u"\n"_s << u"Last"_s;
    QTest::newRow("paragraph at the end") << prose << int(prose.size()) << p << u"\n"_s << u"Last"_s << QString();
    // The same result as for the paragraph, since each paragraph here fits one row.
    // accessibleEdits() covers lines of a wrapped paragraph.
    QTest::newRow("line") << prose << 25 << l << u"One two. Three four!\n"_s << u"Second line here.\n"_s << u"\n"_s;
    QTest::newRow("no boundary") << u"all of it"_s << 3 << n << QString() << u"all of it"_s << QString();
}

void TestTextView::accessibleOffsets()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, boundary);
    Viewed shown(text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(shown.view);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().multiLine);
    QAccessibleTextInterface* textInterface = accessible->textInterface();
    QVERIFY(textInterface);
    const auto type = QAccessible::TextBoundaryType(boundary);
    int start = -1, end = -1;
    const QString at = textInterface->textAtOffset(offset, type, &start, &end);
    QTEST(at, "at");
    // Besides the text itself, the start and end reported must cut that same text out of the
    // whole. An empty result has no place to compare, so its offsets are not looked at.
    if (!at.isEmpty())
        QCOMPARE(text.mid(start, end - start), at);
    const QString before = textInterface->textBeforeOffset(offset, type, &start, &end);
    QTEST(before, "before");
    if (!before.isEmpty())
        QCOMPARE(text.mid(start, end - start), before);
    const QString after = textInterface->textAfterOffset(offset, type, &start, &end);
    QTEST(after, "after");
    if (!after.isEmpty())
        QCOMPARE(text.mid(start, end - start), after);
}

// Characters, words, sentences and paragraphs as the toolkit's own accessible text
// functions find them in the whole text, near paragraph breaks, empty paragraphs and deep
// inside a long text, where the view looks only near the offset.
void TestTextView::accessibleOffsetsAsTheToolkits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    const QString prose = u"One two. Three four!\nSecond line here.\n\nLast"_s;
    const QString long_ = u"A sentence, then e\u0301 marks! Another?\n\nWords and\tTabs\n"_s.repeated(300);
    QTest::newRow("start") << prose << 0;
    QTest::newRow("before a break") << prose << 20;
    QTest::newRow("after a break") << prose << 21;
    QTest::newRow("in the empty paragraph") << prose << 39;
    QTest::newRow("at the end") << prose << int(prose.size());
    QTest::newRow("ending with a break") << u"ab\ncd\n"_s << 6;
    QTest::newRow("long, middle") << long_ << int(long_.size() / 2);
    QTest::newRow("long, on an empty paragraph") << long_ << int(long_.indexOf(u"\n\n"_s, 9000) + 1);
    QTest::newRow("long, near the end") << long_ << int(long_.size() - 2);
    QTest::newRow("one word of 3000 letters") << (u"a"_s.repeated(3000) + u"\nb"_s) << 1500;
}

void TestTextView::accessibleOffsetsAsTheToolkits()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    Viewed shown(text);
    const QString difference = DifferenceFromWholeText(
        QAccessible::queryAccessibleInterface(shown.view)->textInterface(), text, offset,
        {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
         QAccessible::ParagraphBoundary, QAccessible::NoBoundary});
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestTextView::accessibleEdits()
{
    Viewed shown(Repeated(u"wrapping words for the rows "_s, 400));
    TextView* view = shown.view;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    QAccessibleTextInterface* textInterface = accessible->textInterface();
    // Lines are the rows the view shows.
    const RowWrap& rows = view->Rows();
    QVERIFY(rows.RowCount() > 3);
    int start = -1, end = -1;
    // One past the row's start is surely inside the row, and the line returned must be that row
    // from its start up to the start of the next.
    const QString line = textInterface->textAtOffset(int(rows.RowStart(2)) + 1, QAccessible::LineBoundary, &start, &end);
    QCOMPARE(start, rows.RowStart(2));
    QCOMPARE(end, rows.RowStart(3));
    QCOMPARE(line, RowText(view, 2));
    QCOMPARE(textInterface->characterCount(), shown.Model().Size());
    const QRect rect = textInterface->characterRect(int(rows.RowStart(1)));
    // Moves from the middle to the character's left edge or one pixel inside it: at a width of 9
    // the middle is 4 from the left, less 3 leaves 1. A point in the right half could be taken for
    // the position after the character.
    QCOMPARE(textInterface->offsetAtPoint(rect.center() - QPoint(rect.width() / 2 - 1, 0)), rows.RowStart(1));

    // Edits through the editable interface are the user's, one undo step each.
    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    QVERIFY(editable);
    // The range ends before its second offset: 0 to 8 is "wrapping", so " words" follows the new
    // word directly.
    editable->replaceText(0, 8, u"Wrapped"_s);
    QVERIFY(shown.Model().Text().startsWith(u"Wrapped words"_s));
    editable->deleteText(0, 1);
    QVERIFY(shown.Model().Text().startsWith(u"rapped"_s));
    // One undo brings back the W and nothing more; the replacement before it stays, so the two
    // edits are separate steps.
    shown.Model().Undo();
    QVERIFY(shown.Model().Text().startsWith(u"Wrapped"_s));
    // The first argument is the number of the selection, and the view has just one, number 0. From
    // 2 to 5 of "Wrapped" is "app".
    textInterface->setSelection(0, 2, 5);
    QCOMPARE(shown.Model().SelectedText(), u"app"_s);
    textInterface->setCursorPosition(4);
    QCOMPARE(shown.Model().Cursor(), 4);
}

// The rows a font change leaves to be made when first needed are made for an assistive
// tool's question too: the rectangle is the one the view gives once it has its rows.
void TestTextView::characterRectAfterAFontChangeWhileHidden()
{
    const QString text = Repeated(u"wrapping words for the rows "_s, 40);
    QWidget window;
    auto* view = new TextView(&window);
    view->setFont(ViewFont());
    view->setGeometry(0, 0, 200, 120);
    view->Model().SetText(text);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->hide();
    QFont bigger = ViewFont();
    bigger.setPixelSize(20);
    view->setFont(bigger);
    QAccessibleTextInterface* textInterface = QAccessible::queryAccessibleInterface(view)->textInterface();
    const int offset = int(text.size()) / 2;
    const QRect asked = textInterface->characterRect(offset);
    (void)view->Rows();
    QCOMPARE(asked, textInterface->characterRect(offset));
}

// An input method is told the whole selection, as the toolkit's editor tells it, however far
// it reaches beyond the text around the caret.
void TestTextView::currentSelectionWholeAsPlainTextEdit()
{
    const QString text = Repeated(u"selected words "_s, 6000);
    Viewed shown(text);
    QPlainTextEdit editor(text);
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(10);
    cursor.setPosition(5000, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    shown.Model().SetSelection(10, 5000);
    const QString expected = editor.inputMethodQuery(Qt::ImCurrentSelection).toString();
    QCOMPARE(expected.size(), 4990);
    QCOMPARE(shown.view->inputMethodQuery(Qt::ImCurrentSelection).toString(), expected);
}

void TestTextView::deleteToEndOfLineAsPlainTextEdit_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::newRow("from a paragraph's middle") << 3 << 3;
    QTest::newRow("one before its end") << 9 << 9;
    QTest::newRow("at its end") << 10 << 10;
    QTest::newRow("from a selection") << 1 << 4;
    QTest::newRow("from a selection made backwards") << 16 << 12;
    QTest::newRow("in the last paragraph") << 21 << 21;
}

// The key that deletes to the end of the line (Ctrl+K where the keyboard scheme has one)
// takes what the toolkit's editor takes: to the end of the paragraph, from the anchor of a
// selection.
void TestTextView::deleteToEndOfLineAsPlainTextEdit()
{
    const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine);
    if (keys.isEmpty())
        QSKIP("this keyboard scheme deletes to no line's end (offscreen's; the desktop run has one)");
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    const QString text = u"first line\nsecond one\nlast"_s;
    Viewed shown(text);
    QPlainTextEdit editor(text);
    QTextCursor selection = editor.textCursor();
    selection.setPosition(anchor);
    selection.setPosition(cursor, QTextCursor::KeepAnchor);
    editor.setTextCursor(selection);
    shown.Model().SetSelection(anchor, cursor);
    QTest::keySequence(&editor, keys.first());
    QTest::keySequence(shown.view, keys.first());
    QCOMPARE(shown.Model().Text(), editor.toPlainText());
    QCOMPARE(shown.Model().Cursor(), editor.textCursor().position());
    QCOMPARE(shown.Model().HasSelection(), editor.textCursor().hasSelection());
}

// The text a drop puts in is selected as the mender let it in, not as it was dragged.
void TestTextView::dropShortenedByTheMender()
{
    Viewed shown(u"abcdef"_s);
    shown.Model().SetMender([](qsizetype, qsizetype, const QString& added) { return QString(added).remove(u'x'); });
    QWidget* port = shown.view->viewport();
    const QPoint at(shown.view->RowOrigin(0).x() + qRound(Reference(u"abcdef"_s)->lineAt(0).cursorToX(3)),
                    shown.view->RowOrigin(0).y() + shown.view->RowHeight() / 2);
    QMimeData mime;
    mime.setText(u"XxY"_s);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &drop);
    QCOMPARE(shown.Model().Text(), u"abcXYdef"_s);
    QCOMPARE(shown.Model().SelectedText(), u"XY"_s);
}

// While text is dragged over the view, a caret shows where it would go in; it goes when the
// drag leaves.
void TestTextView::dropCaretDrawn()
{
    Viewed shown(u"abcdef abcdef"_s);
    TextView* view = shown.view;
    shown.next->setFocus(); // no caret of the view's own
    QWidget* port = view->viewport();
    const QImage before = port->grab().toImage();
    const int x = view->RowOrigin(0).x() + qRound(Reference(u"abcdef abcdef"_s)->lineAt(0).cursorToX(7));
    const QPoint at(x, view->RowOrigin(0).y() + view->RowHeight() / 2);
    QMimeData mime;
    mime.setText(u"XY"_s);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    const QImage dragging = port->grab().toImage();
    QVERIFY(dragging != before);
    int changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int column = 0; column < before.width(); ++column)
            if (before.pixel(column, y) != dragging.pixel(column, y)) {
                QVERIFY2(std::abs(column - x) <= 1, qPrintable(u"a pixel changed at %1, the caret is at %2"_s.arg(column).arg(x)));
                ++changed;
            }
    QVERIFY(changed >= view->RowHeight() / 2);
    QDragLeaveEvent leave;
    QApplication::sendEvent(port, &leave);
    QCOMPARE(port->grab().toImage(), before);
}

// The owner hears of an edit once it is whole: caret, selection and undo step those after
// it, also for an edit outside any event (an assistive tool's, a menu's).
void TestTextView::changeToldOnceTheEditIsWhole()
{
    Viewed shown(u"abc"_s);
    TextView* view = shown.view;
    struct Seen {
        qsizetype cursor;
        std::size_t steps;
    };
    QList<Seen> changes;
    QList<Seen> told;
    connect(view, &TextView::textChanged, view, [&] { told.append({view->Model().Cursor(), view->Model().UndoSteps()}); });
    connect(view, &TextView::changed, view, [&] { changes.append({view->Model().Cursor(), view->Model().UndoSteps()}); });
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view);
    accessible->editableTextInterface()->insertText(0, u"xyz"_s);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0].cursor, 3);
    QCOMPARE(changes[0].steps, 1u);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0].cursor, 3);

    // Typing over a selection: the removal and the letter told as one edit, the caret after it.
    changes.clear();
    told.clear();
    shown.Model().SetSelection(0, 2);
    QTest::keyClicks(view, u"Q"_s);
    QCOMPARE(shown.Model().Text(), u"Qzabc"_s);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0].cursor, 1);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0].cursor, 1);
}

// The class with Q_OBJECT is declared in this source and not in a header, so the code moc makes
// for it has to be included after it. Without that the meta-object would be missing when linking.
QUORVEX_WIDGET_TEST_MAIN(TestTextView)
#include "tst_text_view.moc"
