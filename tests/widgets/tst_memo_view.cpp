// The read-only dump memo against the toolkit's own read-only plain text editor: a
// reference editor of the same place, size, font and look beside it gets the same text and
// the same user input, and both must answer alike (rows, scroll range, selection,
// clipboard, menu, pixels); the selection's drawing against the toolkit's text layout.

#include "form_fixture.h"

#include <functional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QPainter>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// One conversion serves both the writes and the expected values, so a comparison with Text() is
// made in the same bytes the memo was given.
std::string Bytes(const QString& text) { return FromQString(text); }

// Printable characters of the code page at random, a space now and then: numbers, brackets,
// quotes and symbols side by side, where the line-breaking rules read the most around a
// place.
QString Symbols(int count, unsigned seed)
{
    // The text depends on the seed alone: the multiplication wraps around as unsigned arithmetic
    // does, so a failing row fails again with the same characters.
    QString text;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The pick runs from 0 to 199 and values below 8 give a space, so about one character in
        // 25 is a place between words.
        const unsigned pick = (seed >> 16) % 200u;
        // The remainder runs from 0 to 0xDD, so the byte is 0x21 to 0xFE: a space comes only from
        // the branch before it. The byte goes through ToQString to become the character the memo
        // itself would hold for it.
        text += pick < 8 ? QChar(u' ') : ToQString(std::string(1, char(0x21 + (seed >> 8) % 0xDE)));
    }
    // 0x7F is a control code within the range drawn above and has no glyph, so a printable
    // character takes its place.
    return text.replace(QChar(u'\x7F'), QChar(u'~'));
}

// The dump memo on its page, with text written as the program writes it.
TMemo* ShownMemo(const FormFixture& f, const QString& text)
{
    // The page is made current before the write, so that the memo is on screen when the events
    // below are processed and the tests send their input.
    f.ui().PageControl1->setCurrentWidget(f.ui().TabSheet5);
    TMemo* memo = f.ui().Memo2;
    // On an empty memo SetLine(0, ...) makes the value the whole text. Without the Clear it would
    // replace only the first row of what the form started with.
    memo->Clear();
    // The replacement works in place, hence the copy of the const text. Line ends go in as CR LF,
    // the form in which Text() gives them back.
    memo->SetLine(0, Bytes(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
    QCoreApplication::processEvents();
    return memo;
}

// The toolkit's read-only editor over the memo, with the same text and looks.
class Reference : public QPlainTextEdit {
public:
    // The editor becomes a child of the memo's parent, so one geometry places both alike and the
    // editor lies on top. Tests keep it on the stack and declare it after the form, so it is
    // destroyed first and has left its parent's children by the time the form goes.
    explicit Reference(TMemo* memo)
        : QPlainTextEdit(memo->parentWidget())
    {
        setGeometry(memo->geometry());
        setPalette(memo->palette());
        // The bar takes its width from the viewport. Were it to come and go with the length of the
        // text, the width the rows wrap at would change with it.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // A row ends at a word boundary where there is one and anywhere in a run too long for a
        // row, which is what a dump without spaces needs.
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setReadOnly(true);
        // A plain text editor parts its paragraphs at "\n", so it gets the memo's text in that
        // form and not with the CR LF of Text().
        setPlainText(MemoPlainText(memo));
        // Showing the editor and running the pending events gives the viewport its final size
        // before a caller asks for rows, the scroll range or pixels.
        show();
        QCoreApplication::processEvents();
    }

    // Walks the paragraphs and cuts each one's text at the lines of its layout, giving a list to
    // compare with the free function MemoRows(memo).
    QStringList MemoRows()
    {
        QStringList rows;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            // The plain text document lays out a paragraph only when it is asked about. The
            // returned rectangle is not needed, but without the call a paragraph that was not
            // drawn yet could report no lines.
            document()->documentLayout()->blockBoundingRect(block);
            const QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i)
                rows << block.text().mid(layout->lineAt(i).textStart(), layout->lineAt(i).textLength());
        }
        // A text that ends in "\n" has an empty last paragraph, which the editor gives a line and
        // the memo does not count. "41\n42\n" makes three lines here and two rows after the
        // removal; an empty document comes down to no rows.
        if (!rows.isEmpty() && document()->lastBlock().text().isEmpty())
            rows.removeLast();
        return rows;
    }
};

// Copies through the key, as a user would. The clipboard is emptied first, so a copy that does
// nothing returns an empty string and not the text of an earlier one.
QString Copied(QWidget* editor)
{
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

// The click gestures and SelectAll use only the first of the two points Perform gets; their data
// rows leave the second at its default.
enum class Gesture { Drag, ShiftClick, DoubleClick, TripleClick, DoubleClickDrag, SelectAll };

// The same mouse or key input on a memo's viewport; points in row and column units of the
// row height and an average character, so that both editors get the same pixels.
void Perform(QAbstractScrollArea* editor, Gesture gesture, QPointF from, QPointF to)
{
    // A scroll area gets its mouse input on the viewport, while keys go to the editor itself, so
    // SelectAll below sends to both.
    QWidget* view = editor->viewport();
    const QFontMetrics metrics(editor->font());
    const auto at = [&](QPointF point) {
        // The half row puts the point at mid-height, away from the border between two rows. With
        // characters 8 wide and rows 16 high, column 3 of row 0 is x = 4 + 24 = 28 and y = 4 + 8 =
        // 12.
        return QPoint(4 + qRound(point.x() * metrics.averageCharWidth()), 4 + qRound((point.y() + 0.5) * metrics.height()));
    };
    switch (gesture) {
    case Gesture::Drag:
        QTest::mousePress(view, Qt::LeftButton, {}, at(from));
        // A stop halfway makes the drag pass through an intermediate selection, which the second
        // move has to replace with the final one.
        QTest::mouseMove(view, at((from + to) / 2));
        QTest::mouseMove(view, at(to));
        QTest::mouseRelease(view, Qt::LeftButton, {}, at(to));
        break;
    case Gesture::ShiftClick:
        QTest::mouseClick(view, Qt::LeftButton, {}, at(from));
        // The plain click sets the anchor and the click with Shift moves the other end to the
        // second point.
        QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at(to));
        break;
    case Gesture::DoubleClick:
        QTest::mouseDClick(view, Qt::LeftButton, {}, at(from));
        break;
    case Gesture::TripleClick:
        QTest::mouseDClick(view, Qt::LeftButton, {}, at(from));
        // The third click comes straight after the double click at the same place, within the
        // double-click interval, which makes it a triple click.
        QTest::mouseClick(view, Qt::LeftButton, {}, at(from));
        break;
    case Gesture::DoubleClickDrag:
        QTest::mouseDClick(view, Qt::LeftButton, {}, at(from));
        // The double click above has let the button go, so the drag needs a press of its own
        // before the move.
        QTest::mousePress(view, Qt::LeftButton, {}, at(from));
        QTest::mouseMove(view, at(to));
        QTest::mouseRelease(view, Qt::LeftButton, {}, at(to));
        break;
    case Gesture::SelectAll:
        // The click puts the caret and the focus in place before the key, as a user's would.
        QTest::mouseClick(view, Qt::LeftButton, {}, at(from));
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        break;
    }
}

} // namespace

// Each slot whose name ends in _data fills the table for the test of the same name. The tests
// share no members: each builds its own form or window, so one can be run alone or in another
// order.
class MemoViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void rowsAreWordWrapRows_data();
    void rowsAreWordWrapRows();
    void writes_data();
    void writes();
    void clearRunsNoChangeHandling();
    void selectionAndCopy_data();
    void selectionAndCopy();
    void dragBelowScrollsAndExtends();
    void scrolling_data();
    void scrolling();
    void readOnlyKeysAsTheEditor_data();
    void readOnlyKeysAsTheEditor();
    void contextMenu();
    void looksLikeTheEditor_data();
    void looksLikeTheEditor();
    void selectionDrawsAsTheTextLayout_data();
    void selectionDrawsAsTheTextLayout();
    void accessibleText();
    void changeHandlingSeesTheWholeEdit();
    void combiningAccentComposed();
};

void MemoViewTest::rowsAreWordWrapRows_data()
{
    QTest::addColumn<QString>("text");
    // Passed on to FormFixture: false leaves the form unshown, so the memo has to work out its
    // wrap width without having been on screen.
    QTest::addColumn<bool>("shown");

    QTest::newRow("spaced dump") << SpacedDump(400, 1) << true;
    QTest::newRow("spaced dump, page never shown") << SpacedDump(400, 2) << false;
    QTest::newRow("dense dump") << Digits(5000, 3) << true;
    QTest::newRow("dense dump, page never shown") << Digits(5000, 4) << false;
    // Each space grows to " 00 ", so "41 42" turns into "41 00 42", as a dump of two-byte
    // characters reads.
    QTest::newRow("unicode dump") << SpacedDump(300, 5).replace(QStringLiteral(" "), QStringLiteral(" 00 ")) << true;
    // The run of digits offers no word boundary inside it, while the words before and after do, so
    // both ways of ending a row meet in one paragraph.
    QTest::newRow("long word among words") << QStringLiteral("a few words ") + Digits(150, 6) + QStringLiteral(" and more words after it")
                                           << true;
    // Covers a space before a line break, an empty paragraph in the middle and a line break at the
    // very end, which must not add a row.
    QTest::newRow("paragraphs and empty ones")
        << QStringLiteral("45 6E 74 65 72 20 73 74 72 69 6E 67 20 68 \n65 72 65 21 21 21 \n\n") + SpacedDump(40, 7) + QStringLiteral("\n")
        << true;
    // The run of 60 spaces tests which row white space belongs to when it reaches the edge; the
    // joined rows must still hold each space.
    QTest::newRow("trailing spaces past the edge") << QStringLiteral("41 42 43") + QString(60, QLatin1Char(' ')) + SpacedDump(30, 8)
                                                   << true;
    QTest::newRow("punctuation and hyphens")
        << QStringLiteral("Hello, world! (A test-case of punctuation; \"quotes\" and slashes/paths.) ").repeated(6) << true;
    // A no-break space holds its neighbours together, so only the plain space after each "43" is a
    // place between words.
    QTest::newRow("no-break spaces") << QStringLiteral("41\u00a042\u00a043 ").repeated(40) << true;
    QTest::newRow("symbols and numbers") << Symbols(2500, 9) << true;
    QTest::newRow("code-page letters") << QStringLiteral("\u00c4\u00e9\u00df\u20ac\u2122 \u00e0\u00e8\u00ec\u00f2 ").repeated(30) << true;
    QTest::newRow("only spaces") << QString(200, QLatin1Char(' ')) << true;
    QTest::newRow("designed dump") << QStringLiteral("45 6E 74 65 72 20 73 74 72 69 6E 67 20 68 \n65 72 65 21 21 21 \n") << true;
}

// Rows computed by the memo itself are those the toolkit's word wrap makes of the same text
// at the same width, whether or not the memo's page was ever shown.
void MemoViewTest::rowsAreWordWrapRows()
{
    QFETCH(QString, text);
    QFETCH(bool, shown);
    // The memo is written here directly and not through ShownMemo, which would turn to the memo's
    // page and so spoil the cases of a page never shown.
    FormFixture f(shown);
    TMemo* memo = f.ui().Memo2;
    memo->Clear();
    memo->SetLine(0, Bytes(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
    // The rows are taken before the reference form exists and before any events are run for this
    // one.
    const QStringList rows = MemoRows(memo);

    // The toolkit's editor needs a real viewport, so it gets a second form with the page in front,
    // whatever the state of the first.
    FormFixture reference;
    reference.ui().PageControl1->setCurrentWidget(reference.ui().TabSheet5);
    reference.ui().Memo2->Clear();
    reference.ui().Memo2->SetLine(0, Bytes(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))));
    Reference editor(reference.ui().Memo2);
    // A precondition of the next comparison: rows cut at different widths could not be held
    // against each other.
    QCOMPARE(editor.viewport()->width(), reference.ui().Memo2->viewport()->width());
    QCOMPARE(rows, editor.MemoRows());
    // A check that does not lean on the editor: put end to end, the rows must give back the text
    // without its line breaks, so no character is lost or doubled at a cut.
    QCOMPARE(rows.join(QString()), QString(text).remove(QLatin1Char('\n')));
}

void MemoViewTest::writes_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");
    // An empty value here means that writes() works out the result itself from the rows before the
    // write, since where a wrapped line is cut depends on the font.
    QTest::addColumn<QString>("after");
    // How often OnChange must run for the one operation: 1 for a write that takes effect, 0 for
    // one that finds no such row.
    QTest::addColumn<int>("changes");

    const QString wrapped = SpacedDump(60, 9);
    QTest::newRow("line 0 of an empty memo is exactly the value")
        << QString() << "set" << 0 << QStringLiteral("41 42\r\n43\r\n") << QStringLiteral("41 42\r\n43\r\n") << 1;
    // With no rows to choose from, the index does not matter: the value becomes the whole text,
    // with no empty lines put before it.
    QTest::newRow("line 5 of an empty memo too") << QString() << "set" << 5 << QStringLiteral("41") << QStringLiteral("41") << 1;
    QTest::newRow("a lone CR and LF end lines as CR LF")
        << QString() << "set" << 0 << QStringLiteral("a\rb\nc") << QStringLiteral("a\r\nb\r\nc") << 1;
    // Row 1 is a piece of a longer line, cut by wrapping alone. Only that piece may change, and no
    // line break may appear around it.
    QTest::newRow("replace the second row of a wrapped line")
        << wrapped << "set" << 1 << QStringLiteral("XX") << QString() << 1;
    QTest::newRow("replace a row after a line break")
        << QStringLiteral("41\r\n42\r\n43") << "set" << 1 << QStringLiteral("Z") << QStringLiteral("41\r\nZ\r\n43") << 1;
    // Two rows exist, so index 7 leaves the text as it is and must not run OnChange either.
    QTest::newRow("a row that does not exist: nothing")
        << QStringLiteral("41\r\n42") << "set" << 7 << QStringLiteral("Z") << QStringLiteral("41\r\n42") << 0;
    // The three "add" rows show where the line break goes. On an empty memo or after a break the
    // value is followed by one; after text without a final break, the break comes before the value
    // and none follows it: "41" and "42" give "41\r\n42".
    QTest::newRow("add to an empty memo") << QString() << "add" << 0 << QStringLiteral("41") << QStringLiteral("41\r\n") << 1;
    QTest::newRow("add after a line break")
        << QStringLiteral("41\r\n") << "add" << 0 << QStringLiteral("42") << QStringLiteral("41\r\n42\r\n") << 1;
    QTest::newRow("add after text") << QStringLiteral("41") << "add" << 0 << QStringLiteral("42") << QStringLiteral("41\r\n42") << 1;
}

// The control operations keep their meaning on the read-only memo, rows included.
void MemoViewTest::writes()
{
    QFETCH(QString, before);
    QFETCH(QString, operation);
    QFETCH(int, index);
    QFETCH(QString, value);
    QFETCH(QString, after);
    QFETCH(int, changes);
    FormFixture f;
    TMemo* memo = ShownMemo(f, QString());
    memo->SetLine(0, Bytes(before));
    // The rows are kept from before the operation, because the expected text of the wrapped case
    // is built from them.
    const QStringList rowsBefore = MemoRows(memo);
    int runs = 0;
    // The handler is set after the initial text is in, so the count holds only the operation under
    // test.
    memo->OnChange = [&] { ++runs; };
    // Any operation other than "set" is an Add, which takes no index.
    if (operation == QLatin1String("set"))
        memo->SetLine(index, Bytes(value));
    else
        memo->Add(Bytes(value));
    QCOMPARE(runs, changes);
    if (after.isEmpty()) {
        // The row replaced in place: the others keep their text.
        QStringList expected = rowsBefore;
        // With row 1 replaced, the rows are joined with nothing between them. That gives the right
        // text because the case that comes here is a single line whose rows end by wrapping and
        // not at line breaks.
        expected[index] = value;
        after = expected.join(QString());
    }
    // Three readings of one text: "41\r\nZ\r\n43" from Text(), "41Z43" from JoinedLines() and
    // "41\nZ\n43" as plain text.
    QCOMPARE(ToQString(memo->Text()), after);
    QCOMPARE(ToQString(memo->JoinedLines()), QString(after).remove(QStringLiteral("\r\n")));
    QCOMPARE(MemoPlainText(memo), QString(after).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // The editor copies the memo's text when it is built, so it has to come after the write.
    Reference editor(memo);
    QCOMPARE(MemoRows(memo), editor.MemoRows());
    QCOMPARE(memo->LineCount(), editor.MemoRows().size());
    // The last row is LineCount() - 1. One past it and -1 are both out of range, and both give an
    // empty string.
    QCOMPARE(memo->Line(memo->LineCount()), std::string());
    QCOMPARE(memo->Line(-1), std::string());
}

void MemoViewTest::clearRunsNoChangeHandling()
{
    FormFixture f;
    TMemo* memo = ShownMemo(f, SpacedDump(200, 10));
    int runs = 0;
    memo->OnChange = [&] { ++runs; };
    // The view is scrolled away from the top first; otherwise the check for value 0 after the
    // Clear would hold without the Clear doing anything.
    memo->verticalScrollBar()->setValue(3);
    memo->Clear();
    QCOMPARE(runs, 0);
    QCOMPARE(memo->Text(), std::string());
    QCOMPARE(memo->LineCount(), 0);
    QCOMPARE(memo->Line(0), std::string());
    QCOMPARE(memo->verticalScrollBar()->value(), 0);
    // The handler is still in place after the Clear, and this write runs it once. The line break
    // at the end starts no second row, so the count is 1.
    memo->SetLine(0, "41 \r\n");
    QCOMPARE(runs, 1);
    QCOMPARE(memo->LineCount(), 1);
}

void MemoViewTest::selectionAndCopy_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");

    const QString dump = SpacedDump(200, 11);
    const QString dense = Digits(900, 12);
    // Four paragraphs: the greeting in row 0, an empty one in row 1, a dump from row 2 on that may
    // wrap, and a last line with no break after it.
    const QString lines = QStringLiteral("Hello, world! 41-42 (x.y) \n\n") + SpacedDump(30, 13) + QStringLiteral("\nlast line");
    QTest::newRow("drag across soft breaks") << dump << Gesture::Drag << QPointF(3, 0) << QPointF(12, 3);
    // The drag ends before it starts, so the anchor lies after the caret; the copied text must
    // still read forwards.
    QTest::newRow("drag backwards") << dump << Gesture::Drag << QPointF(20, 3) << QPointF(2, 1);
    QTest::newRow("drag in a dense dump") << dense << Gesture::Drag << QPointF(5, 0) << QPointF(30, 2);
    // The end point lies 30 rows down, below the last line, so the selection has to stop at the
    // end of the text.
    QTest::newRow("drag past the text's end") << lines << Gesture::Drag << QPointF(2, 0) << QPointF(40, 30);
    QTest::newRow("drag over paragraphs") << lines << Gesture::Drag << QPointF(0, 0) << QPointF(5, 3);
    QTest::newRow("shift click") << dump << Gesture::ShiftClick << QPointF(10, 1) << QPointF(4, 4);
    QTest::newRow("double click a pair") << dump << Gesture::DoubleClick << QPointF(7, 2) << QPointF();
    QTest::newRow("double click a dense run") << dense << Gesture::DoubleClick << QPointF(7, 2) << QPointF();
    QTest::newRow("double click punctuation") << lines << Gesture::DoubleClick << QPointF(5, 0) << QPointF();
    QTest::newRow("double click a word") << lines << Gesture::DoubleClick << QPointF(9, 0) << QPointF();
    QTest::newRow("double click and drag by words") << lines << Gesture::DoubleClickDrag << QPointF(2, 0) << QPointF(10, 2);
    QTest::newRow("triple click a paragraph") << lines << Gesture::TripleClick << QPointF(4, 2) << QPointF();
    QTest::newRow("triple click the last paragraph") << lines << Gesture::TripleClick << QPointF(2, 4) << QPointF();
    QTest::newRow("select all") << lines << Gesture::SelectAll << QPointF(1, 1) << QPointF();
}

// What the user selects and copies with the real clipboard is what the toolkit's editor
// gives for the same input: paragraphs joined by "\n", never a soft row break.
void MemoViewTest::selectionAndCopy()
{
    QFETCH(QString, text);
    QFETCH(Gesture, gesture);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    FormFixture f;
    TMemo* memo = ShownMemo(f, text);
    Reference editor(memo);

    // The editor goes first since it lies over the memo; once its result is taken it is hidden,
    // and the memo gets the same points uncovered.
    Perform(&editor, gesture, from, to);
    const QString expected = Copied(&editor);
    editor.hide();
    // The pause outlasts the double-click interval, so the memo's first click is not counted as
    // one more of the series just made on the editor.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    Perform(memo, gesture, from, to);
    const QString copied = Copied(memo);
    // Two empty strings would be equal too, so a gesture that selects nothing must fail here and
    // not pass as agreement.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(copied, expected);
    // Only some platforms have this second clipboard, filled by selecting alone. The memo's
    // gesture came last, so the text there is the memo's.
    if (QGuiApplication::clipboard()->supportsSelection())
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), expected);
}

// A drag that leaves the memo at the bottom scrolls it and selects on.
void MemoViewTest::dragBelowScrollsAndExtends()
{
    FormFixture f;
    TMemo* memo = ShownMemo(f, SpacedDump(400, 14));
    QWidget* view = memo->viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(10, 8));
    // One move to 20 pixels below the viewport, and no more after it: the memo has to go on
    // scrolling by itself while the pointer rests there. The next line runs the event loop until
    // it has.
    QTest::mouseMove(view, QPoint(30, view->height() + 20));
    QTRY_VERIFY(memo->verticalScrollBar()->value() > 2);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(30, view->height() + 20));
    // Read after the release, when scrolling has ended, so that it belongs to the same moment as
    // the copied text.
    const int top = memo->verticalScrollBar()->value();
    const QString copied = Copied(memo);
    // The selection must reach into the rows scrolled into view: with row 3 at the top, more than
    // (3 + 4) * 40 = 280 characters.
    QVERIFY2(copied.size() > (top + 4) * 40, qPrintable(QString::number(copied.size())));
    // The selection starts where the button went down, in the first row.
    QVERIFY(MemoPlainText(memo).left(copied.size() + 3).contains(copied));
    // The dump is one paragraph, so a "\n" in the copy could come only from a row's wrapping,
    // which must not be copied.
    QCOMPARE(copied.count(QLatin1Char('\n')), 0);
}

void MemoViewTest::scrolling_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("long dump") << SpacedDump(500, 15);
    QTest::newRow("dense dump") << Digits(3000, 16);
    QTest::newRow("many short paragraphs") << QStringLiteral("41 42\n").repeated(40);
    // Nothing to scroll here, yet the test still asks for a visible vertical bar: it may not
    // vanish and widen the rows.
    QTest::newRow("fits without scrolling") << QStringLiteral("41 42 43 ");
}

// The scroll range, the page, and where keys and the wheel take the rows are those of the
// toolkit's editor.
void MemoViewTest::scrolling()
{
    QFETCH(QString, text);
    FormFixture f;
    TMemo* memo = ShownMemo(f, text);
    Reference editor(memo);
    // Paints the memo at once, so that its scroll range is read from a view that has been drawn
    // with the text.
    memo->repaint();
    QScrollBar* mine = memo->verticalScrollBar();
    QScrollBar* theirs = editor.verticalScrollBar();
    QCOMPARE(mine->maximum(), theirs->maximum());
    QCOMPARE(mine->pageStep(), theirs->pageStep());
    QVERIFY(mine->isVisible());
    QVERIFY(!memo->horizontalScrollBar()->isVisible());

    // The steps run in this order and each starts where the last one left the rows, so End and
    // Home are tried from the middle of the text too.
    const std::vector<std::pair<QString, std::function<void(QAbstractScrollArea*)>>> steps = {
        {QStringLiteral("Down"), [](QAbstractScrollArea* e) { QTest::keyClick(e, Qt::Key_Down); }},
        {QStringLiteral("Down"), [](QAbstractScrollArea* e) { QTest::keyClick(e, Qt::Key_Down); }},
        {QStringLiteral("Up"), [](QAbstractScrollArea* e) { QTest::keyClick(e, Qt::Key_Up); }},
        {QStringLiteral("wheel down"),
         [](QAbstractScrollArea* e) {
             // An angle of -120 is one notch of a common wheel towards the user. The event names
             // its place both in the viewport and on the screen and goes straight to the viewport.
             QWheelEvent wheel(QPointF(20, 20), e->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(e->viewport(), &wheel);
         }},
        {QStringLiteral("End"), [](QAbstractScrollArea* e) { QTest::keyClick(e, Qt::Key_End); }},
        {QStringLiteral("Home"), [](QAbstractScrollArea* e) { QTest::keyClick(e, Qt::Key_Home); }},
        {QStringLiteral("Space"), [](QAbstractScrollArea* e) { QTest::keyClick(e, Qt::Key_Space); }},
    };
    for (const auto& [name, step] : steps) {
        step(&editor);
        step(memo);
        // A plain comparison with a message of its own, because the step's name and both bars'
        // page and maximum tell more than two unequal numbers.
        QVERIFY2(mine->value() == theirs->value(),
                 qPrintable(QStringLiteral("%1: %2 against %3 (page %4/%5, max %6/%7)").arg(name).arg(mine->value()).arg(theirs->value()).arg(mine->pageStep()).arg(theirs->pageStep()).arg(mine->maximum()).arg(theirs->maximum())));
    }
}

void MemoViewTest::readOnlyKeysAsTheEditor_data()
{
    // Names are written as QKeySequence reads them; an entry in double quotes is text to type, so
    // "x" in quotes is the letter and not a shortcut.
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("arrows, with and without modifiers")
        << QStringList {u"Down"_s, u"Down"_s, u"Shift+Down"_s, u"Ctrl+Down"_s, u"Up"_s, u"Right"_s, u"Left"_s,
                        u"Ctrl+Right"_s, u"Shift+Up"_s};
    // One named difference: after a page up the editor's top row stands flush with the top
    // edge, without the margin above it, so its next page down goes a row further; the
    // view's top row always has the margin. Here no page down follows a page up.
    QTest::newRow("pages") << QStringList {u"PgDown"_s, u"PgDown"_s, u"Space"_s, u"Shift+PgDown"_s, u"Ctrl+PgDown"_s,
                                           u"Ctrl+Space"_s, u"PgUp"_s, u"Shift+Space"_s, u"Shift+PgUp"_s, u"PgUp"_s};
    QTest::newRow("ends") << QStringList {u"End"_s, u"Home"_s, u"Ctrl+End"_s, u"Shift+End"_s, u"Ctrl+Shift+End"_s,
                                          u"End"_s, u"Ctrl+Home"_s, u"Shift+Home"_s};
    // Ctrl+A comes first so that the keys after it meet a selection, which they must keep or drop
    // as the editor does.
    QTest::newRow("select all, then moves") << QStringList {u"Ctrl+A"_s, u"Down"_s, u"Left"_s, u"Ctrl+C"_s, u"Home"_s};
    // On a read-only view these must leave the text alone; the character count is compared after
    // each key.
    QTest::newRow("keys that edit") << QStringList {u"PgDown"_s, u"\"x\""_s, u"Backspace"_s, u"Delete"_s,
                                                    u"Return"_s, u"Ctrl+K"_s, u"Ctrl+Z"_s};
}

// A read-only memo has no caret the keys move, as the toolkit's read-only editor: each key
// is taken or left to the window as the editor takes or leaves it, and scrolls and selects
// as it does.
void MemoViewTest::readOnlyKeysAsTheEditor()
{
    QFETCH(QStringList, keys);
    FormFixture f;
    TMemo* memo = ShownMemo(f, SpacedDump(500, 15));
    Reference editor(memo);
    // The memo's selection and length are read through its accessible text interface, the editor's
    // through its cursor and document.
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(memo)->textInterface();
    for (const QString& key : keys) {
        // A quoted key leaves the sequence empty, so sequence[0] may be read only when there is no
        // typed text; both conditions below see to that.
        const QKeySequence sequence(key.startsWith(u'"') ? QString() : key);
        const QString typed = key.startsWith(u'"') ? key.mid(1, key.size() - 2) : QString();
        const auto send = [&](QWidget* target) {
            // The toolkit's code for a letter key is that of the capital, so "x" is sent as Key_X
            // with the small letter as its text.
            const int code = typed.isEmpty() ? int(sequence[0].key()) : int(typed.at(0).toUpper().unicode());
            const Qt::KeyboardModifiers modifiers = typed.isEmpty() ? sequence[0].keyboardModifiers() : Qt::NoModifier;
            QString eventText = typed;
            // The Space key also carries its character, as on a real keyboard, except with Ctrl.
            // The other named keys are sent without text.
            if (code == Qt::Key_Space && !(modifiers & Qt::ControlModifier))
                eventText = u" "_s;
            QKeyEvent event(QEvent::KeyPress, code, modifiers, eventText);
            QApplication::sendEvent(target, &event);
            // Whether the key was taken is part of the answer: one that is left goes on to the
            // parents, which the two editors share.
            return event.isAccepted();
        };
        const bool theirs = send(&editor);
        const bool mine = send(memo);
        int start = 0, end = 0;
        text->selection(0, &start, &end);
        const QTextCursor cursor = editor.textCursor();
        const QString what = u"%1: taken %2/%3, scrolled to %4/%5, selection [%6, %7)/[%8, %9), text %10"_s.arg(key)
                                 .arg(mine)
                                 .arg(theirs)
                                 .arg(memo->verticalScrollBar()->value())
                                 .arg(editor.verticalScrollBar()->value())
                                 .arg(start)
                                 .arg(end)
                                 .arg(cursor.selectionStart())
                                 .arg(cursor.selectionEnd())
                                 .arg(text->characterCount());
        // The document counts its closing paragraph separator as a character and the memo does
        // not, hence the 1 taken off. An empty document would count 1 and compare as 0.
        QVERIFY2(mine == theirs && memo->verticalScrollBar()->value() == editor.verticalScrollBar()->value()
                     && start == cursor.selectionStart() && end == cursor.selectionEnd()
                     && text->characterCount() == editor.document()->characterCount() - 1,
                 qPrintable(what));
    }
}

// The read-only editor's menu: the same items and states, acting on the memo.
void MemoViewTest::contextMenu()
{
    FormFixture f;
    TMemo* memo = ShownMemo(f, SpacedDump(100, 17));
    Reference editor(memo);
    // The two menus hold different action objects, so they are compared by what the user sees:
    // text, separators as "-", and "(off)" after a disabled item.
    const auto describe = [](const QList<QAction*>& actions) {
        QStringList items;
        for (const QAction* action : actions)
            items << (action->isSeparator() ? QStringLiteral("-")
                                            : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        return items;
    };
    // Sends the event a right click makes and waits until a menu is the active popup. It returns
    // null when none appears in time, so the callers check the pointer before they use it.
    const auto openMenu = [&]() -> QMenu* {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), memo->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(memo->viewport(), &event);
        if (!QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }))
            return nullptr;
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };

    // The caller owns the menu the editor makes. It is declared after the editor, so it is
    // destroyed before it.
    std::unique_ptr<QMenu> theirs(editor.createStandardContextMenu());
    QMenu* menu = openMenu();
    QVERIFY(menu);
    QCOMPARE(describe(menu->actions()), describe(theirs->actions()));
    menu->close();

    QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    // The items get their states when the menu is made, so after Ctrl+A a new one is needed to
    // show what a selection enables.
    theirs.reset(editor.createStandardContextMenu());
    menu = openMenu();
    QVERIFY(menu);
    QCOMPARE(describe(menu->actions()), describe(theirs->actions()));
    // Emptied so that the text found afterwards can only come from the menu's first item, which
    // must copy the whole selected text.
    QGuiApplication::clipboard()->clear();
    menu->actions().first()->trigger();
    menu->close();
    QCOMPARE(QGuiApplication::clipboard()->text(), MemoPlainText(memo));
}

void MemoViewTest::looksLikeTheEditor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<bool>("focus");
    QTest::newRow("designed dump") << QStringLiteral("45 6E 74 65 72 20 73 74 72 69 6E 67 20 68 \n65 72 65 21 21 21 \n") << false
                                   << false;
    QTest::newRow("spaced dump with focus") << SpacedDump(200, 18) << false << true;
}

// The memo's pixels are the editor's: frame, background, font, rows, selection colours.
void MemoViewTest::looksLikeTheEditor()
{
    QFETCH(QString, text);
    QFETCH(bool, selectAll);
    QFETCH(bool, focus);
    FormFixture f;
    TMemo* memo = ShownMemo(f, text);
    Reference editor(memo);
    // Brings an editor to the wanted state and takes its picture. The focus goes either to the
    // target or to another field of the form, so that it never stays behind from the previous
    // shot.
    const auto shoot = [&](QAbstractScrollArea* target) {
        if (selectAll)
            QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        if (focus)
            target->setFocus(Qt::TabFocusReason);
        else
            f.ui().Edit3->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // The grab draws the target and its children only, so the editor lying over the memo does
        // not come into the picture.
        return target->grab().toImage();
    };
    const QImage expected = shoot(&editor);
    editor.hide();
    const QImage shown = shoot(memo);
    // The sizes are compared first, so that a wrong size is reported as such and not as differing
    // pixels.
    QCOMPARE(shown.size(), expected.size());
    if (shown != expected) {
        // Both pictures are kept for viewing side by side. The names are fixed, so a later failing
        // row replaces the pictures of an earlier one.
        shown.save(QDir::temp().filePath(QStringLiteral("memo_view_shown.png")));
        expected.save(QDir::temp().filePath(QStringLiteral("memo_view_expected.png")));
        QFAIL("the memo's pixels differ from the editor's (images in the temporary folder)");
    }
}

void MemoViewTest::selectionDrawsAsTheTextLayout_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("focus");
    // The ratio belongs to the picture painted into and not to the screen, so all three run on any
    // display. The "%g" in the names gives "1.5x" and the like.
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        QTest::addRow("%gx dense dump, focus", ratio) << ratio << Digits(700, 19) << true;
        QTest::addRow("%gx spaced dump, no focus", ratio) << ratio << SpacedDump(30, 20) << false;
    }
}

// The selected rows in the memo's colours, with and without the focus, are what the
// toolkit's text layout draws of the same rows and selection. (The toolkit's editor leaves
// the space hanging past a row's edge unmarked; the memo marks it up to the viewport's edge.)
void MemoViewTest::selectionDrawsAsTheTextLayout()
{
    QFETCH(qreal, ratio);
    QFETCH(QString, text);
    QFETCH(bool, focus);
    FormFixture f;
    TMemo* memo = ShownMemo(f, text);
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    if (focus)
        memo->setFocus(Qt::TabFocusReason);
    else
        f.ui().Edit3->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QWidget* viewport = memo->viewport();
    // Renders the viewport at the given ratio: 200 by 100 at 1.5 makes 300 by 150 pixels, while
    // the painting goes on in the viewport's own units.
    const auto image = [&] {
        QImage picture(viewport->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::black);
        viewport->render(&picture);
        return picture;
    };
    const QImage drawn = image();

    QStringList rows;
    QList<QPoint> origins;
    const qsizetype first = memo->FirstVisibleRow();
    // One row more than the visible ones, for a row cut off by the bottom edge, but not past the
    // last. From row 0 with 10 visible of 25, rows 0 to 10 are taken.
    for (qsizetype row = first; row < std::min<qsizetype>(memo->LineCount(), first + memo->VisibleRows() + 1); ++row) {
        rows << ToQString(memo->Line(int(row)));
        origins << memo->RowOrigin(row);
    }
    const qreal width = memo->WrapWidth();
    // The order matters: the picture, the rows, their origins and the width were all taken above,
    // since clearing the memo drops its text. What it draws now is the bare background for the
    // expected picture.
    memo->Clear();
    QImage expected = image();
    {
        const QPalette::ColorGroup group = focus ? QPalette::Active : QPalette::Inactive;
        QPainter painter(&expected);
        // The last row may reach below the viewport, and the memo's own drawing ends at that edge
        // too.
        painter.setClipRect(viewport->rect());
        painter.setPen(memo->palette().color(group, QPalette::Text));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QTextLayout layout(rows.at(i), memo->font());
            QTextOption option;
            // The text is already cut into rows, so a row must stay on one line here even where
            // its trailing spaces pass the width.
            option.setWrapMode(QTextOption::NoWrap);
            option.setTabStopDistance(80);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(width);
            line.setPosition(QPointF(0, 0));
            layout.endLayout();
            QTextLayout::FormatRange selected;
            // The selection covers the whole row, as Ctrl+A selected the whole text; its colours
            // come from the same palette group as the pen.
            selected.start = 0;
            selected.length = int(rows.at(i).size());
            selected.format.setBackground(memo->palette().brush(group, QPalette::Highlight));
            selected.format.setForeground(memo->palette().brush(group, QPalette::HighlightedText));
            layout.draw(&painter, origins.at(i), {selected});
        }
    }
    if (drawn != expected) {
        drawn.save(QDir::temp().filePath(QStringLiteral("memo_selection_drawn.png")));
        expected.save(QDir::temp().filePath(QStringLiteral("memo_selection_expected.png")));
        QFAIL("the selected rows differ from the text layout's drawing (pictures in the temporary folder)");
    }
}

// A screen reader reads the memo's own text, selection and places, and hears of changes.
void MemoViewTest::accessibleText()
{
    FormFixture f;
    TMemo* memo = ShownMemo(f, QStringLiteral("45 6E 74 65 72 20 73 74 72 69 6E 67 20 68 \n65 72 65 21 21 21 \n"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(memo);
    QVERIFY(accessible);
    // The role stays that of an editable text; that the user cannot change it is told by the
    // readOnly state below.
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Hex dump"));
    memo->setFocus(Qt::TabFocusReason);
    const QAccessible::State state = accessible->state();
    QVERIFY(state.readOnly && state.multiLine && state.focusable && state.focused && state.selectableText);

    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);
    const QString designed = QStringLiteral("45 6E 74 65 72 20 73 74 72 69 6E 67 20 68 \n65 72 65 21 21 21 \n");
    QCOMPARE(text->characterCount(), designed.size());
    // An end of -1 stands for the end of the text. Otherwise the end is exclusive: from 3 to 8 are
    // the five characters "6E 74".
    QCOMPARE(text->text(0, -1), designed);
    QCOMPARE(text->text(3, 8), designed.mid(3, 5));
    QCOMPARE(text->selectionCount(), 0);

    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(text->selectionCount(), 1);
    // The selection runs over both paragraphs and their line breaks: 42 + 1 + 18 + 1 = 62
    // characters.
    QCOMPARE(std::pair(start, end), std::pair(0, int(designed.size())));
    // A selection set by an assistive tool must be the one Ctrl+C copies: from 3 to 5 is "6E".
    text->setSelection(0, 3, 5);
    QCOMPARE(Copied(memo), designed.mid(3, 2));

    // Every visible character is found again at its own place on screen.
    for (int offset : {0, 4, 20, 44, 50}) {
        // The first paragraph with its break takes offsets 0 to 42, so 44 and 50 lie in the second
        // one and test the change of row.
        const QRect place = text->characterRect(offset);
        QVERIFY2(place.width() > 0, qPrintable(QString::number(offset)));
        // The point is moved from the centre to a quarter of the width, well inside the
        // character's left half, so a lookup that rounds to the nearest gap between characters
        // gives this offset and not the next.
        QCOMPARE(text->offsetAtPoint(place.center() + QPoint(-place.width() / 4, 0)), offset);
    }

    memo->Clear();
    // The interface obtained before the write is used again: it must read the new text and not a
    // copy of the old.
    memo->SetLine(0, "41 42 ");
    QCOMPARE(text->text(0, -1), QStringLiteral("41 42 "));
    QCOMPARE(text->characterCount(), 6);
}

// The change handling, which may open a box with an event loop of its own, runs once the
// user's edit is whole: the caret after it and its undo step made, whether the edit came in
// an event (a key) or outside one (an assistive tool's, a menu item's).
void MemoViewTest::changeHandlingSeesTheWholeEdit()
{
    // A memo in a window of its own, not the form's read-only one, because this test has to edit.
    // The window owns it.
    QWidget window;
    auto* memo = new TMemo(&window);
    memo->setGeometry(0, 0, 200, 100);
    window.show();
    // The focus, and with it the key sent at the end, needs an active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    memo->setFocus();
    const TextModel& model = static_cast<TextView*>(memo)->Model();
    QList<std::pair<qsizetype, std::size_t>> seen;
    // The handler notes the caret and the number of undo steps at the moment it runs, so an early
    // call shows up as an old value.
    memo->OnChange = [&] { seen.append({model.Cursor(), model.UndoSteps()}); };

    // An edit from outside any event: after "abc" the caret must already be at 3, with one undo
    // step, when the handler runs.
    QAccessible::queryAccessibleInterface(memo)->editableTextInterface()->insertText(0, u"abc"_s);
    QCOMPARE(seen, (QList<std::pair<qsizetype, std::size_t>> {{3, 1}}));

    QGuiApplication::clipboard()->setText(u"de"_s);
    QMenu* menu = memo->CreateStandardContextMenu(memo);
    for (QAction* action : menu->actions())
        if (action->text().startsWith(u"&Paste"_s))
            action->trigger();
    delete menu;
    QCOMPARE(seen.size(), 2);
    // Two more characters after the three: caret 5, and the paste is an undo step of its own.
    QCOMPARE(seen[1].first, 5);
    QCOMPARE(seen[1].second, 2u);

    QTest::keyClick(memo, Qt::Key_F);
    QCOMPARE(seen.size(), 3);
    // The key types one letter, so the caret is at 6. The undo count is not checked for this edit.
    QCOMPARE(seen[2].first, 6);
}

// A letter and its combining accent, pasted, are the one character of the code page.
void MemoViewTest::combiningAccentComposed()
{
    QWidget window;
    auto* memo = new TMemo(&window);
    memo->setGeometry(0, 0, 200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    memo->setFocus();
    // Eight characters on the clipboard: the accent and the ring are separate ones that follow
    // their letters.
    QGuiApplication::clipboard()->setText(u"caf"_s + u"e\u0301 A\u030A"_s);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    // Six characters must remain, each accented letter being a single one. The code page is
    // reached through Bytes, so the comparison is of the bytes the program gets.
    QCOMPARE(memo->Text(), Bytes(u"caf\u00E9 \u00C5"_s));
}

QUORVEX_WIDGET_TEST_MAIN(MemoViewTest)
#include "tst_memo_view.moc"
