// The one-line field against the toolkit's own: where the two must behave alike, a QLineEdit
// of the same size and font beside it is the oracle.

#include "form_fixture.h"

#include "app/line_field.h"

#include <limits>
#include <memory>

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QShortcut>

using namespace Qt::StringLiterals;

namespace {

// Builds part of a step script for the data tables, so that a row can ask for 40 caret steps
// without spelling them out; a count of zero gives an empty list, which adds nothing when joined
// to other steps.
QStringList Repeated(const QString& step, int times)
{
    QStringList steps;
    for (int i = 0; i < times; ++i)
        steps << step;
    return steps;
}

// Parses the portable key names used in the scripts, such as "Ctrl+Shift+Z". Just the first chord
// of the sequence is taken, so a text with several chords separated by commas would lose the rest.
QKeyCombination Combination(const QString& keys)
{
    return QKeySequence::fromString(keys)[0];
}

// Sends the key straight to the given widget rather than to whichever has the focus, so the field
// and its twin can be driven one after the other. QTest first offers the key as a shortcut
// override, which is what the shortcutOverride test builds on.
void Press(QWidget* target, const QString& keys)
{
    const QKeyCombination c = Combination(keys);
    QTest::keyClick(target, c.key(), c.keyboardModifiers());
}

// One step of a script run alike on both fields: "type:abc", a key such as "key:Ctrl+Left",
// "paste:text" (through the real clipboard) or "selectall".
template <typename Field>
void Perform(Field* field, const QString& step)
{
    // Takes everything after the first colon, so an argument may itself hold colons: "type:a:b"
    // types "a:b". A step without a colon, like "selectall", leaves the argument empty.
    const QString argument = step.section(u':', 1);
    if (step.startsWith(QLatin1String("type:"))) {
        QTest::keyClicks(field, argument);
    } else if (step.startsWith(QLatin1String("key:"))) {
        Press(field, argument);
    } else if (step.startsWith(QLatin1String("paste:"))) {
        // The clipboard is shared by the whole process and keeps this text after the step. Each
        // field sets it again for its own paste, so running the script on one cannot change what
        // the other pastes.
        QGuiApplication::clipboard()->setText(argument);
        Press(field, QStringLiteral("Ctrl+V"));
    } else if (step == QLatin1String("selectall")) {
        field->selectAll();
    } else {
        // QFAIL marks the test as failed but returns from this function alone; the calling loop
        // still goes on with the remaining steps.
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// Where the caret stands, in widget pixels.
template <typename Field>
int CaretX(Field* field)
{
    field->repaint(); // the toolkit's field scrolls when it paints
    // The rectangle told to input methods begins five pixels left of the caret line, so 5 is added
    // to get the caret itself: a left edge of 43 means a caret at 48.
    return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() + 5;
}

// Turns a menu into comparable strings: a separator becomes "-", and a disabled entry gets "
// (off)" after its text. Shortcut text that the action carries behind a tab stays in, so two menus
// compared this way must agree on shortcuts too.
QStringList MenuEntries(QMenu* menu)
{
    QStringList entries;
    for (const QAction* action : menu->actions())
        entries << (action->isSeparator() ? QStringLiteral("-")
                                          : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return entries;
}

// A shown window with the field and its twin, both as wide as a field of the real window.
struct Pair {
    // Sets up everything before the window is shown, then waits for it to become active, since
    // focus and shortcuts depend on that. A wait that runs out is reported as a warning and the
    // constructor carries on.
    Pair()
    {
        window.resize(300, 80);
        // The font is set on the window before the children exist, and both inherit it, so their
        // text metrics start out equal. A pixel size rather than a point size keeps the glyphs
        // independent of the screen's resolution.
        QFont font(QStringLiteral("Verdana"));
        font.setPixelSize(11);
        window.setFont(font);
        field = new LineField(&window);
        field->setGeometry(8, 8, 120, 21);
        twin = new QLineEdit(&window);
        twin->setGeometry(8, 40, 120, 21);
        // A QLineEdit cuts its text at 32767 characters by default. Lifting that keeps the oracle
        // from shortening a text for a reason that has nothing to do with the comparison.
        twin->setMaxLength(std::numeric_limits<int>::max());
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
        // The reason matters: a QLineEdit that gets the focus by Tab selects its whole text, while
        // this one leaves caret and selection alone. Tests that focus a field later pass the same
        // reason.
        field->setFocus(Qt::OtherFocusReason);
    }
    // Runs the callable on the field first and on the twin second; tests that count with which++
    // rely on that order, 0 being the field and 1 the twin. The two pointer types differ, so the
    // callable has to be a generic lambda. A failing QVERIFY or QCOMPARE inside it leaves the
    // lambda only, not the test function.
    template <typename F>
    void Both(F f)
    {
        f(field);
        f(twin);
    }

    // The window is the parent of both fields and deletes them when the Pair goes out of scope, so
    // the raw pointers below must not be deleted or kept beyond it.
    QWidget window;
    LineField* field;
    QLineEdit* twin;
};

// Digits have one width each and no kerning, so the toolkit's shaped text and the field's
// sum of advances agree to the pixel.
QString LongDigits(int size)
{
    // Steps through the digits by seven, giving 0741852963 over and over. Neighbours always
    // differ, so a text shifted by one character is told apart from the right one.
    QString text;
    for (int i = 0; i < size; ++i)
        text += QChar(u'0' + (i * 7) % 10);
    return text;
}

// Kerning pairs of the shown font, beyond the box with any of them at its left edge.
QString LongKerned()
{
    // The repeated part has 21 characters and the tail 12, so the text is 21 * 9 + 12 = 201
    // characters long, far more than the 120 pixel box can show.
    return QStringLiteral("AVATAR To Wa He 0123 ").repeated(9) + QStringLiteral("Hex to text!");
}

// Where two grabs differ, for the failure message.
QString FirstDifference(const QImage& mine, const QImage& theirs)
{
    // The pixel loop below walks the first image's size and reads the second at the same
    // coordinates, so images of unequal size must be turned away here.
    if (mine.size() != theirs.size())
        return QStringLiteral("sizes differ");
    // The counter is raised inside the condition, after the pixels were found to differ, so it
    // counts each difference while the position is stored just for the first. Rows are walked from
    // the top, so that is the leftmost one in the topmost differing row. Equal images give 0 and
    // (-1, -1).
    int count = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < mine.height(); ++y)
        for (int x = 0; x < mine.width(); ++x)
            if (mine.pixel(x, y) != theirs.pixel(x, y) && count++ == 0)
                first = QPoint(x, y);
    return QStringLiteral("%1 pixels differ, the first at (%2, %3)").arg(count).arg(first.x()).arg(first.y());
}

} // namespace

// Qt Test runs the private slots in the order they are declared; a slot ending in _data fills the
// table for its namesake, which then runs once per row. Each test builds its own Pair, so text,
// history and focus start fresh for every row, and what can carry over is the clipboard. A new
// test has to be declared here to be run at all.
class LineFieldTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void looksLikeTheToolkitsField();
    void drawsKernedTextAsTheToolkit_data();
    void drawsKernedTextAsTheToolkit();
    void caretStandsWhereTheToolkitsDoes_data();
    void caretStandsWhereTheToolkitsDoes();
    void scrollingKeepsTheCaretInView_data();
    void scrollingKeepsTheCaretInView();
    void clickPlacesTheCaretBetweenCharacters_data();
    void clickPlacesTheCaretBetweenCharacters();
    void dragSelectsIntoHiddenText();
    void wordMoves_data();
    void wordMoves();
    void doubleClickSelectsAWord();
    void undoSteps_data();
    void undoSteps();
    void programWriteClearsHistory();
    void clipboard();
    void readOnlyRefusesEditsButCopies();
    void shortcutOverride_data();
    void shortcutOverride();
    void contextMenu_data();
    void contextMenu();
    void inputMethodCommit_data();
    void inputMethodCommit();
    void inputMethodSurroundingTextIsAWindow();
    void accessibleText();
};

// Compares what layouts and input methods can ask of the field with the twin's answers, then
// compares the drawn text by the pixel columns that hold ink. Read-only has to switch off input
// methods in both places they look: the widget attribute and the ImEnabled query.
void LineFieldTest::looksLikeTheToolkitsField()
{
    Pair p;
    QCOMPARE(p.field->sizeHint(), p.twin->sizeHint());
    QCOMPARE(p.field->minimumSizeHint(), p.twin->minimumSizeHint());
    QCOMPARE(p.field->sizePolicy(), p.twin->sizePolicy());
    QCOMPARE(p.field->focusPolicy(), Qt::StrongFocus);
    QVERIFY(p.field->testAttribute(Qt::WA_InputMethodEnabled));
    p.field->setReadOnly(true);
    QVERIFY(!p.field->testAttribute(Qt::WA_InputMethodEnabled));
    QVERIFY(!p.field->inputMethodQuery(Qt::ImEnabled).toBool());

    // The same text stands on the same baseline at the same place.
    p.Both([](auto* f) { f->setText(QStringLiteral("1234")); });
    // Back to an editable field, like the twin, and without the focus, so that no blinking caret
    // adds a dark column to just one of the pictures.
    p.field->setReadOnly(false);
    p.field->clearFocus();
    const QImage mine = p.field->grab().toImage();
    const QImage theirs = p.twin->grab().toImage();
    // Lists, in ascending order, the columns with at least one pixel darker than grey 100. Four
    // rows at the top and bottom are skipped so that the horizontal frame lines do not mark every
    // column as ink.
    const auto inkColumns = [](const QImage& image) {
        QList<int> columns;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 4; y < image.height() - 4; ++y)
                if (qGray(image.pixel(x, y)) < 100) {
                    // One dark pixel is enough; leaving the inner loop here lists each column
                    // once, however many dark pixels it has.
                    columns << x;
                    break;
                }
        return columns;
    };
    QCOMPARE(inkColumns(mine), inkColumns(theirs));
}

void LineFieldTest::drawsKernedTextAsTheToolkit_data()
{
    // The selection columns go to setSelection() unchanged, so a negative length selects backwards
    // and leaves the caret at the left end.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectionStart"); // as setSelection takes it; no selection when length is 0
    QTest::addColumn<int>("selectionLength");
    const QString page = QStringLiteral("Hex to text!");
    const QString pairs = QStringLiteral("AVATAR To Wa");
    const QString longText = LongKerned();
    const int size = int(longText.size());
    QTest::newRow("page caption") << page << 0 << 0;
    QTest::newRow("kerning pairs") << pairs << 0 << 0;
    QTest::newRow("digits") << QStringLiteral("0123456789") << 0 << 0;
    QTest::newRow("long, caret at the end") << longText << 0 << 0;
    // Starts at the "e" of "Hex" and covers "ex to", so the selection's left edge falls between
    // two letters that may be kerned.
    QTest::newRow("selection from a kerned pair's second") << page << 1 << 5;
    QTest::newRow("selection ending inside pairs") << pairs << 0 << 2;
    QTest::newRow("selection of all") << pairs << 0 << int(pairs.size());
    // From the end back over seven characters: the anchor stays at 201 and the caret goes to 194.
    QTest::newRow("long, selection at the end") << longText << size << -7;
    // With 201 characters this runs from 196 back to 166, so the caret at the left end pulls the
    // view along while the last five characters stay unselected.
    QTest::newRow("long, selection past the left edge") << longText << size - 5 << -30;
}

// Pixel for pixel as the toolkit's field: the place of every glyph and of the selection's
// edges, also when the text is scrolled by a width that is not a whole number of pixels.
// Read-only fields, so that no caret blinks in the picture.
void LineFieldTest::drawsKernedTextAsTheToolkit()
{
    QFETCH(QString, text);
    QFETCH(int, selectionStart);
    QFETCH(int, selectionLength);
    Pair p;
    // Neither field has the focus to begin with; rows without a selection are grabbed that way,
    // and the others take the focus inside the lambda.
    p.field->clearFocus();
    // The toolkit's field drops its selection with the focus: each is grabbed focused in turn.
    QImage grabs[2];
    QString selected[2];
    p.Both([&](auto* f) {
        f->setReadOnly(true);
        f->setText(text);
        // Painting here settles the scroll position for the caret at the end, before any selection
        // moves it. The final position depends on that history, so both fields must pass through
        // the same paints.
        f->repaint(); // the toolkit's field scrolls when it paints
        if (selectionLength != 0) {
            f->setFocus(Qt::OtherFocusReason);
            f->setSelection(selectionStart, selectionLength);
            QVERIFY(f->hasFocus());
        }
        f->repaint();
        // In one of the two instantiations f is a QLineEdit*, which cannot be compared with a
        // LineField*; going through the common base lets the same line compile for both. Index 0
        // is the field, 1 the twin.
        const int i = f == static_cast<QWidget*>(p.field) ? 0 : 1;
        grabs[i] = f->grab().toImage();
        selected[i] = f->selectedText();
    });
    // Checked before the pictures, so that a wrong selection is reported as text and not as a
    // count of differing pixels.
    QCOMPARE(selected[0], selected[1]);
    QVERIFY2(grabs[0] == grabs[1], qPrintable(FirstDifference(grabs[0], grabs[1])));
}

void LineFieldTest::caretStandsWhereTheToolkitsDoes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("steps");
    const QString pairs = QStringLiteral("AVATAR To Wa");
    QTest::newRow("after a pair's first") << pairs << QStringList{u"key:Home"_s, u"key:Right"_s};
    // The + binds tighter than <<, so Home and the eight Right steps are joined into one list
    // before it goes into the row.
    QTest::newRow("after pairs") << pairs << QStringList{u"key:Home"_s} + Repeated(u"key:Right"_s, 8);
    QTest::newRow("at the end") << pairs << QStringList();
    QTest::newRow("long, at the end") << LongKerned() << QStringList();
    QTest::newRow("long, back into hidden text") << LongKerned() << Repeated(u"key:Ctrl+Left"_s, 4);
    QTest::newRow("long, typing in the middle") << LongKerned() << QStringList{u"key:Home"_s, u"key:Ctrl+Right"_s, u"type:WAVE To"_s};
    QTest::newRow("long, typing at the end") << LongKerned() << QStringList{u"type:AVA"_s, u"type:To"_s};
    QTest::newRow("long, End after Home") << LongKerned() << QStringList{u"key:Home"_s, u"type:Wa"_s, u"key:End"_s};
    // Selects the last 40 characters backwards and deletes them in one go, leaving 161 of 201, so
    // the text now ends where the view had been scrolled past and has to be placed anew.
    QTest::newRow("long, deleting before the view") << LongKerned() << Repeated(u"key:Shift+Left"_s, 40) + QStringList{u"key:Backspace"_s};
}

void LineFieldTest::caretStandsWhereTheToolkitsDoes()
{
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    Pair p;
    // Both fields put the caret at the end on setText(), so a row without Home starts there. The
    // repaint after each step is needed because the QLineEdit scrolls while painting and its new
    // offset depends on the old one; painting just once at the end could leave it at another
    // offset.
    p.Both([&](auto* f) {
        f->setText(text);
        f->repaint();
        for (const QString& step : steps) {
            Perform(f, step);
            f->repaint();
        }
    });
    QCOMPARE(p.field->cursorPosition(), p.twin->cursorPosition());
    // The toolkit's field tells its cursorRect() to input methods only.
    QCOMPARE(p.field->cursorRect(), p.twin->inputMethodQuery(Qt::ImCursorRectangle).toRect());
    // Asks both fields which character boundary lies under every third pixel along the middle.
    // This shows that the whole visible text sits alike, where the checks above cover the caret
    // alone.
    const int y = p.field->height() / 2;
    for (int x = 0; x < p.field->width(); x += 3)
        QCOMPARE(p.field->cursorPositionAt(QPoint(x, y)), p.twin->cursorPositionAt(QPoint(x, y)));
}

void LineFieldTest::scrollingKeepsTheCaretInView_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("where"); // left, right: the caret at that edge; inside
    QTest::newRow("long text written: caret at the end") << 300 << QStringList() << u"right"_s;
    QTest::newRow("Home") << 300 << QStringList{u"key:Home"_s} << u"left"_s;
    QTest::newRow("End after Home") << 300 << QStringList{u"key:Home"_s, u"key:End"_s} << u"right"_s;
    // The text is a single run of digits, hence one word: the first Ctrl+Left already reaches the
    // start, and the other two have nowhere left to go.
    QTest::newRow("back into hidden text: at the left edge") << 300 << QStringList{u"key:Ctrl+Left"_s, u"key:Ctrl+Left"_s, u"key:Ctrl+Left"_s} << u"inside"_s;
    QTest::newRow("Left steps stay inside") << 300 << QStringList{u"key:Left"_s, u"key:Left"_s, u"key:Left"_s} << u"inside"_s;
    // 23 digits are wider than the box, so stepping over them from the start has to scroll and
    // leaves the caret at the right edge.
    QTest::newRow("Right past the right edge") << 300 << QStringList{u"key:Home"_s} + Repeated(u"key:Right"_s, 23) << u"right"_s;
    QTest::newRow("Backspace at the end pulls the text back") << 300 << QStringList{u"key:Backspace"_s, u"key:Backspace"_s, u"key:Backspace"_s} << u"right"_s;
    // Leaves 16 of 22 digits, which fit in the box again, so the scroll offset has to go back and
    // no gap may stay at the right.
    QTest::newRow("Backspace until it fits: text from the left edge") << 22 << Repeated(u"key:Backspace"_s, 6) << u"inside"_s;
    QTest::newRow("typing at the end") << 300 << QStringList{u"type:12345"_s} << u"right"_s;
    // The 25 typed digits go in after the second one, so the caret ends at position 27, beyond
    // what fits, with most of the old text still to its right.
    QTest::newRow("typing in the middle") << 300 << QStringList{u"key:Home"_s, u"key:Right"_s, u"key:Right"_s, u"type:1234567890123456789012345"_s} << u"right"_s;
}

// Against the toolkit's field: the caret stands at the same place after the same keys.
void LineFieldTest::scrollingKeepsTheCaretInView()
{
    QFETCH(int, size);
    QFETCH(QStringList, steps);
    QFETCH(QString, where);
    Pair p;
    // An empty field shows its caret where text begins, which gives the left edge without knowing
    // frame or margins. The right edge is taken as its mirror image: a left edge of 4 in a field
    // 120 wide would put it at 116.
    p.Both([&](auto* f) {
        f->setText(QString());
        f->repaint();
    });
    const int left = CaretX(p.field);
    const int right = p.field->width() - left;
    p.Both([&](auto* f) {
        f->setText(LongDigits(size));
        f->repaint();
        // The toolkit's field scrolls when it paints, as it does between a user's keys.
        for (const QString& step : steps) {
            Perform(f, step);
            f->repaint();
        }
    });
    const int caret = CaretX(p.field);
    // The caret must be inside the text area whatever the row expects; only after that is it held
    // against the twin, with one pixel of tolerance for rounding.
    QVERIFY2(caret >= left && caret <= right, qPrintable(QStringLiteral("caret at %1").arg(caret)));
    QVERIFY2(qAbs(caret - CaretX(p.twin)) <= 1, qPrintable(QStringLiteral("%1 vs %2, at %3 vs %4").arg(caret).arg(CaretX(p.twin)).arg(p.field->cursorPosition()).arg(p.twin->cursorPosition())));
    if (where == QLatin1String("left"))
        QCOMPARE(caret, left);
    if (where == QLatin1String("right"))
        QVERIFY2(caret >= right - 2, qPrintable(QStringLiteral("caret at %1 of %2").arg(caret).arg(right)));
    // What is in view starts where the toolkit's does.
    QCOMPARE(p.field->cursorPositionAt(QPoint(left + 1, 10)), p.twin->cursorPositionAt(QPoint(left + 1, 10)));
}

void LineFieldTest::clickPlacesTheCaretBetweenCharacters_data()
{
    QTest::addColumn<bool>("scrolled");
    // An index into the clicked text; a negative one counts from its end, so -1 is the last
    // character.
    QTest::addColumn<int>("character");
    QTest::addColumn<qreal>("within");
    QTest::addColumn<int>("expected"); // characters from the one clicked
    QTest::newRow("left part of the first") << false << 0 << 0.25 << 0;
    QTest::newRow("right part of the first") << false << 0 << 0.75 << 1;
    QTest::newRow("left part of a wide one") << false << 4 << 0.25 << 0;
    QTest::newRow("right part of a wide one") << false << 4 << 0.75 << 1;
    QTest::newRow("right part of a narrow one") << false << 1 << 0.8 << 1;
    QTest::newRow("scrolled: left part of the last") << true << -1 << 0.25 << 0;
    QTest::newRow("scrolled: right part of the last") << true << -1 << 0.75 << 1;
    // The scrolled text has 66 characters, so -6 is index 60, the first "W" of the tail "WiWiWW";
    // a click in its right part must put the caret at 61.
    QTest::newRow("scrolled: right part of one before") << true << -6 << 0.75 << 1;
}

void LineFieldTest::clickPlacesTheCaretBetweenCharacters()
{
    QFETCH(bool, scrolled);
    QFETCH(int, character);
    QFETCH(qreal, within);
    QFETCH(int, expected);
    Pair p;
    const QString text = scrolled ? QString(60, u'W') + QStringLiteral("WiWiWW") : QStringLiteral("WiWiWWiW");
    p.field->setText(text);
    // Turns a negative index into one from the start: -1 in the 66 characters of the scrolled text
    // becomes 65.
    const int index = character >= 0 ? character : int(text.size()) + character;
    // The caret at the end stands after the last character: measure back from there.
    const QFontMetricsF metrics(p.field->font());
    // After setText() the caret stands behind the last character, and that is the one position
    // known in pixels even when the text is scrolled. Subtracting the width of everything from the
    // clicked character on gives that character's left edge.
    const qreal end = CaretX(p.field);
    const qreal start = end - metrics.horizontalAdvance(text.mid(index));
    // The share of the character's own width decides the side: at 0.25 the nearer boundary is
    // before it, at 0.75 the one after it, hence the expected 0 or 1.
    const qreal x = start + within * metrics.horizontalAdvance(text.at(index));
    QTest::mouseClick(p.field, Qt::LeftButton, Qt::NoModifier, QPoint(qRound(x), p.field->height() / 2));
    QCOMPARE(p.field->cursorPosition(), index + expected);
    QVERIFY(!p.field->hasSelectedText());
}

void LineFieldTest::dragSelectsIntoHiddenText()
{
    // Presses at the caret, drags out beyond the left edge, and checks that the anchor stays put
    // while the text scrolls under the pointer.
    Pair p;
    const QString text = LongDigits(200);
    p.field->setText(text);
    p.field->setCursorPosition(100);
    const int y = p.field->height() / 2;
    // The press lands exactly on boundary 100, so 100 becomes the anchor that the checks below
    // expect as the selection's end.
    const QPoint from(CaretX(p.field), y);
    QTest::mousePress(p.field, Qt::LeftButton, Qt::NoModifier, from);
    // Moves in steps of 40 pixels and goes on well past the widget's left side. The positions with
    // a negative x are the ones that must bring hidden text into view.
    for (int x = from.x(); x > -200; x -= 40)
        QTest::mouseMove(p.field, QPoint(x, y));
    // More than 20 characters must have been selected to the left of the anchor, which needs the
    // view to scroll during the drag.
    QVERIFY2(p.field->selectionStart() < 80, qPrintable(QString::number(p.field->selectionStart())));
    QCOMPARE(p.field->selectionEnd(), 100);
    QCOMPARE(p.field->cursorPosition(), p.field->selectionStart());
    // The moving end is the caret, so it has to stay inside the field even though the pointer is
    // far outside it.
    const int caret = CaretX(p.field);
    QVERIFY2(caret >= 0 && caret <= p.field->width(), qPrintable(QString::number(caret)));
    QTest::mouseRelease(p.field, Qt::LeftButton, Qt::NoModifier, QPoint(-200, y));
    QCOMPARE(p.field->selectedText(), text.mid(p.field->selectionStart(), 100 - p.field->selectionStart()));

    // Shift and a click extend the selection from where it was anchored.
    const int dragged = p.field->cursorPosition();
    // The click near the right edge still falls before position 100, so the anchor remains the
    // selection's end while the caret moves right from where the drag had left it, making the
    // selection shorter.
    QTest::mouseClick(p.field, Qt::LeftButton, Qt::ShiftModifier, QPoint(p.field->width() - 4, y));
    QCOMPARE(p.field->selectionEnd(), 100);
    QVERIFY(p.field->cursorPosition() > dragged);
}

void LineFieldTest::wordMoves_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("words and spaces") << QStringLiteral("one two  three");
    QTest::newRow("punctuation runs") << QStringLiteral("a.b,,c--d (e) f!?");
    QTest::newRow("leading and trailing spaces") << QStringLiteral("  lead trail  ");
    QTest::newRow("hex dump") << QStringLiteral("41 42 43 0A");
    QTest::newRow("path") << QStringLiteral("C:\\dir\\file.txt");
    QTest::newRow("letters beyond ASCII") << QStringLiteral("\u00e9t\u00e9 \u00fcber-all");
}

// Ctrl+Right from the start and Ctrl+Left from the end stop where the toolkit's field does,
// and Ctrl+Shift selects the same.
void LineFieldTest::wordMoves()
{
    QFETCH(QString, text);
    Pair p;
    p.Both([&](auto* f) { f->setText(text); });
    // Ctrl+Right starts at 0 and Ctrl+Left at the end of the text. Each is pressed once more than
    // there are characters, so every stop is compared and so are the presses at the far edge,
    // where the caret must stay.
    for (const QString& keys : {QStringLiteral("Ctrl+Right"), QStringLiteral("Ctrl+Left")}) {
        p.Both([&](auto* f) { f->setCursorPosition(keys.endsWith(QLatin1String("Right")) ? 0 : int(text.size())); });
        for (qsizetype i = 0; i <= text.size(); ++i) {
            p.Both([&](auto* f) { Press(f, keys); });
            QCOMPARE(p.field->cursorPosition(), p.twin->cursorPosition());
        }
    }
    // Starts at position 1, often inside a word, so the first step covers just the rest of it and
    // the second a stretch from one stop to the next.
    p.Both([&](auto* f) {
        f->setCursorPosition(1);
        Press(f, QStringLiteral("Ctrl+Shift+Right"));
        Press(f, QStringLiteral("Ctrl+Shift+Right"));
    });
    QCOMPARE(p.field->selectedText(), p.twin->selectedText());
    // Deletes by word at both ends: Ctrl+Backspace from just before the last character, then
    // Ctrl+Delete from the start. Comparing the remaining text shows that deleting uses the same
    // stops as moving.
    p.Both([&](auto* f) {
        f->setCursorPosition(int(text.size()) - 1);
        Press(f, QStringLiteral("Ctrl+Backspace"));
        Press(f, QStringLiteral("Home"));
        Press(f, QStringLiteral("Ctrl+Delete"));
    });
    QCOMPARE(p.field->text(), p.twin->text());
}

void LineFieldTest::doubleClickSelectsAWord()
{
    Pair p;
    const QString text = QStringLiteral("ab cd.ef  g(h)");
    p.Both([&](auto* f) { f->setText(text); });
    // Each in turn: a click into one takes the focus, and the selection, from the other.
    QStringList selected[2];
    int which = 0;
    p.Both([&](auto* f) {
        // Double-clicks every character in turn, spaces and punctuation included. Its middle is
        // found by placing the caret before and after it and halving the distance, so no font
        // metrics are needed.
        for (int i = 0; i < text.size(); ++i) {
            f->setCursorPosition(i);
            const int from = CaretX(f);
            f->setCursorPosition(i + 1);
            const QPoint middle((from + CaretX(f)) / 2, f->height() / 2);
            QTest::mouseDClick(f, Qt::LeftButton, Qt::NoModifier, middle);
            selected[which] << f->selectedText();
            QTest::qWait(QApplication::doubleClickInterval() / 50); // no third click
        }
        ++which;
    });
    QCOMPARE(selected[0], selected[1]);
    // A third click soon after selects everything.
    const QPoint point(20, p.field->height() / 2);
    // The double click must select less than the whole text first; otherwise the click after it
    // would prove nothing about selecting everything.
    QTest::mouseDClick(p.field, Qt::LeftButton, Qt::NoModifier, point);
    QVERIFY(p.field->selectedText() != text);
    QTest::mouseClick(p.field, Qt::LeftButton, Qt::NoModifier, point);
    QCOMPARE(p.field->selectedText(), text);
}

void LineFieldTest::undoSteps_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::newRow("typing is one step") << QStringList{u"type:abc"_s};
    QTest::newRow("a caret move splits typing") << QStringList{u"type:ab"_s, u"key:Left"_s, u"type:c"_s, u"key:End"_s, u"type:d"_s};
    QTest::newRow("Backspaces are one step") << QStringList{u"type:abcdef"_s, u"key:Backspace"_s, u"key:Backspace"_s, u"key:Backspace"_s};
    QTest::newRow("Deletes are one step") << QStringList{u"type:abcdef"_s, u"key:Home"_s, u"key:Delete"_s, u"key:Delete"_s};
    QTest::newRow("typing after Backspace") << QStringList{u"type:abc"_s, u"key:Backspace"_s, u"type:xy"_s};
    QTest::newRow("typing over a selection") << QStringList{u"type:hello"_s, u"selectall"_s, u"type:xy"_s};
    QTest::newRow("a paste is its own step") << QStringList{u"type:ab"_s, u"paste:PASTE"_s, u"type:cd"_s};
    QTest::newRow("cut") << QStringList{u"type:hello"_s, u"key:Shift+Left"_s, u"key:Shift+Left"_s, u"key:Ctrl+X"_s, u"type:!"_s};
    // After Ctrl+Z takes the "c" back, typing "d" starts a new branch; a later redo may bring back
    // the "d" but not the "c".
    QTest::newRow("undo, then a new edit drops the redo") << QStringList{u"type:ab"_s, u"key:Left"_s, u"type:c"_s, u"key:Ctrl+Z"_s, u"type:d"_s};
}

// The texts seen while undoing everything and redoing it again match the toolkit's field.
void LineFieldTest::undoSteps()
{
    QFETCH(QStringList, script);
    Pair p;
    QStringList seen[2];
    int which = 0;
    // Each field plays the whole script and writes its own log of 17 entries: the final text,
    // eight undos and eight redos.
    p.Both([&](auto* f) {
        for (const QString& step : script)
            Perform(f, step);
        QStringList& log = seen[which++];
        log << f->text();
        // Eight is more than the longest script has steps, which is five, so the surplus presses
        // also show that undo with nothing left changes neither text nor caret.
        for (int i = 0; i < 8; ++i) {
            Press(f, QStringLiteral("Ctrl+Z"));
            // The caret is logged beside the text, since an undo has to put it back as well; the
            // bar keeps the two apart in a failure message.
            log << f->text() + u'|' + QString::number(f->cursorPosition());
        }
        for (int i = 0; i < 8; ++i) {
            Press(f, QStringLiteral("Ctrl+Shift+Z"));
            log << f->text();
        }
    });
    QCOMPARE(seen[0], seen[1]);
}

void LineFieldTest::programWriteClearsHistory()
{
    // Tells the two signals apart: textEdited comes with the user's edits, textChanged with
    // program writes too. Five typed letters give five of the first and, with the one setText(),
    // six of the second.
    Pair p;
    QStringList edited;
    int changed = 0;
    connect(p.field, &LineField::textEdited, p.field, [&](const QString& t) { edited << t; });
    connect(p.field, &LineField::textChanged, p.field, [&] { ++changed; });
    QTest::keyClicks(p.field, QStringLiteral("typed"));
    QVERIFY(p.field->isUndoAvailable());
    p.field->setText(QStringLiteral("written"));
    QVERIFY(!p.field->isUndoAvailable());
    QVERIFY(!p.field->hasSelectedText());
    QCOMPARE(p.field->cursorPosition(), 7);
    // The history is gone, so this must do nothing; a change here would also raise the counter
    // checked below beyond 6.
    Press(p.field, QStringLiteral("Ctrl+Z"));
    QCOMPARE(p.field->text(), QStringLiteral("written"));
    QCOMPARE(edited, (QStringList{u"t"_s, u"ty"_s, u"typ"_s, u"type"_s, u"typed"_s}));
    QCOMPARE(changed, 6);
}

void LineFieldTest::clipboard()
{
    Pair p;
    QClipboard* clipboard = QGuiApplication::clipboard();
    p.field->setText(QStringLiteral("copy this"));
    p.field->setSelection(5, 4);
    // Emptied first, so that text from an earlier test cannot pass for the result of the copy.
    clipboard->clear();
    Press(p.field, QStringLiteral("Ctrl+C"));
    QCOMPARE(clipboard->text(), QStringLiteral("this"));
    QCOMPARE(p.field->text(), QStringLiteral("copy this"));

    p.field->setSelection(0, 5);
    Press(p.field, QStringLiteral("Ctrl+X"));
    QCOMPARE(clipboard->text(), QStringLiteral("copy "));
    QCOMPARE(p.field->text(), QStringLiteral("this"));

    // A paste replaces the selection and leaves the caret after what came in.
    p.field->setSelection(1, 2);
    Press(p.field, QStringLiteral("Ctrl+V"));
    // "hi" is replaced in "this", giving "t" + "copy " + "s". The caret goes from 1 to 1 + 5 = 6,
    // so the next paste goes in right behind the first.
    QCOMPARE(p.field->text(), QStringLiteral("tcopy s"));
    QCOMPARE(p.field->cursorPosition(), 6);
    Press(p.field, QStringLiteral("Shift+Insert"));
    QCOMPARE(p.field->text(), QStringLiteral("tcopy copy s"));

    // Nothing to paste and nothing selected: no edit at all.
    clipboard->clear();
    int changes = 0;
    connect(p.field, &LineField::textChanged, p.field, [&] { ++changes; });
    // An edit that removes nothing and inserts nothing must not be announced, or listeners would
    // handle a change that did not happen.
    p.field->paste();
    QCOMPARE(changes, 0);
}

void LineFieldTest::readOnlyRefusesEditsButCopies()
{
    Pair p;
    p.field->setText(QStringLiteral("fixed text"));
    p.field->setReadOnly(true);
    int changes = 0;
    connect(p.field, &LineField::textChanged, p.field, [&] { ++changes; });
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    // Five characters are selected, so deleting and cutting would have something to take away if
    // they were let through.
    p.field->setSelection(0, 5);
    for (const char* keys : {"X", "Backspace", "Delete", "Ctrl+V", "Ctrl+X", "Ctrl+Backspace", "Ctrl+Delete", "Ctrl+Z"})
        Press(p.field, QString::fromLatin1(keys));
    // insert(), cut() and paste() count as edits by the user and obey the read-only flag, unlike
    // setText(), which had filled the field as a program write.
    p.field->insert(QStringLiteral("inserted"));
    p.field->cut();
    p.field->paste();
    // The event is sent to the field directly, past the switched-off input method attribute, so
    // the field itself has to refuse the commit.
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QStringLiteral("im"));
    QCoreApplication::sendEvent(p.field, &commit);
    QCOMPARE(changes, 0);
    QCOMPARE(p.field->text(), QStringLiteral("fixed text"));

    // Selecting and copying still work, by keys and by the mouse.
    Press(p.field, QStringLiteral("End"));
    Press(p.field, QStringLiteral("Shift+Ctrl+Left"));
    QCOMPARE(p.field->selectedText(), QStringLiteral("text"));
    Press(p.field, QStringLiteral("Ctrl+C"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("text"));
    QTest::mouseDClick(p.field, Qt::LeftButton, Qt::NoModifier, QPoint(8, p.field->height() / 2));
    QCOMPARE(p.field->selectedText(), QStringLiteral("fixed"));
}

// The last column says who gets the key: true when the field claims it, false when the window's
// shortcut fires. A read-only field claims moving and copying but leaves letters, paste and undo
// to the window.
void LineFieldTest::shortcutOverride_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("fieldTakesIt");
    QTest::newRow("letter") << u"A"_s << false << true;
    QTest::newRow("letter, read-only") << u"A"_s << true << false;
    QTest::newRow("Ctrl+A") << u"Ctrl+A"_s << false << true;
    QTest::newRow("Ctrl+C, read-only") << u"Ctrl+C"_s << true << true;
    QTest::newRow("Ctrl+V") << u"Ctrl+V"_s << false << true;
    QTest::newRow("Ctrl+V, read-only") << u"Ctrl+V"_s << true << false;
    QTest::newRow("Ctrl+Z, read-only") << u"Ctrl+Z"_s << true << false;
    QTest::newRow("Delete") << u"Del"_s << false << true;
    QTest::newRow("Home, read-only") << u"Home"_s << true << true;
    QTest::newRow("Ctrl+Left") << u"Ctrl+Left"_s << false << true;
    QTest::newRow("Ctrl+Tab") << u"Ctrl+Tab"_s << false << false;
    QTest::newRow("Escape") << u"Esc"_s << false << false;
    QTest::newRow("F5") << u"F5"_s << false << false;
    QTest::newRow("Ctrl+S") << u"Ctrl+S"_s << false << false;
}

void LineFieldTest::shortcutOverride()
{
    QFETCH(QString, keys);
    QFETCH(bool, readOnly);
    QFETCH(bool, fieldTakesIt);
    Pair p;
    int fired = 0;
    // Bound to the very key that will be pressed, with the window as its owner. The key reaches it
    // if the focused field does not accept the shortcut override sent beforehand.
    auto* shortcut = new QShortcut(QKeySequence(keys), &p.window);
    connect(shortcut, &QShortcut::activated, &p.window, [&] { ++fired; });
    p.Both([&](auto* f) {
        f->setText(QStringLiteral("text"));
        f->setReadOnly(readOnly);
        // The focus has to move to the field under test, because each lambda run works with one of
        // two fields in the same window.
        f->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), f);
        // Reset for each field, so the twin's count does not include a shortcut fired for the
        // first.
        fired = 0;
        Press(f, keys);
        QCOMPARE(fired, fieldTakesIt ? 0 : 1);
    });
}

void LineFieldTest::contextMenu_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("entries"); // without their shortcuts
    // Paste is enabled even in an empty field, because the test puts text on the clipboard before
    // it asks for the menu.
    QTest::newRow("empty") << false << u"empty"_s
                           << QStringList{u"&Undo (off)"_s, u"&Redo (off)"_s, u"-"_s, u"Cu&t (off)"_s, u"&Copy (off)"_s, u"&Paste"_s,
                                          u"Delete (off)"_s, u"-"_s, u"Select All (off)"_s};
    QTest::newRow("typed, part selected") << false << u"typed"_s
                                          << QStringList{u"&Undo"_s, u"&Redo (off)"_s, u"-"_s, u"Cu&t"_s, u"&Copy"_s, u"&Paste"_s, u"Delete"_s,
                                                         u"-"_s, u"Select All"_s};
    // The only step was undone, so Undo is off and Redo is on; Select All is off because
    // everything is selected already.
    QTest::newRow("undone, all selected") << false << u"undone"_s
                                          << QStringList{u"&Undo (off)"_s, u"&Redo"_s, u"-"_s, u"Cu&t"_s, u"&Copy"_s, u"&Paste"_s, u"Delete"_s,
                                                         u"-"_s, u"Select All (off)"_s};
    QTest::newRow("read-only, part selected") << true << u"typed"_s << QStringList{u"&Copy"_s, u"-"_s, u"Select All"_s};
}

// The entries, their order and enabled states, and their shortcuts are the toolkit's.
void LineFieldTest::contextMenu()
{
    QFETCH(bool, readOnly);
    QFETCH(QString, state);
    QFETCH(QStringList, entries);
    Pair p;
    QGuiApplication::clipboard()->setText(QStringLiteral("clip"));
    QStringList shown[2];
    int which = 0;
    p.Both([&](auto* f) {
        // setText() clears the history, so typing "typ" before "ted" leaves "typted" with exactly
        // the typing to undo; undoing it brings back "ted".
        if (state != QLatin1String("empty")) {
            f->setText(QStringLiteral("ted"));
            f->setCursorPosition(0);
            QTest::keyClicks(f, QStringLiteral("typ"));
        }
        if (state == QLatin1String("typed"))
            f->setSelection(1, 2);
        if (state == QLatin1String("undone")) {
            f->undo();
            f->selectAll();
        }
        // Set last, since a read-only field would have refused the typing and the undo above.
        f->setReadOnly(readOnly);
        // The caller owns the menu it gets, hence the unique_ptr; the strings are copied out
        // before it is deleted.
        std::unique_ptr<QMenu> menu(f->createStandardContextMenu());
        shown[which++] = MenuEntries(menu.get());
    });
    QCOMPARE(shown[0], shown[1]);
    QStringList bare = shown[0];
    // Cuts the tab and the shortcut after it but stops at a space, so that "&Undo\tCtrl+Z (off)"
    // becomes "&Undo (off)" and keeps its mark. The menus were compared with their shortcuts just
    // before.
    for (QString& entry : bare)
        entry.remove(QRegularExpression(QStringLiteral("\t[^ ]*")));
    QCOMPARE(bare, entries);

    // Choosing an entry does what it says.
    if (!readOnly && state == QLatin1String("typed")) {
        // The selection is still characters 1 and 2, the "yp" of "typted", so Delete leaves
        // "tted".
        std::unique_ptr<QMenu> menu(p.field->createStandardContextMenu());
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String("Delete"))
                action->trigger();
        QCOMPARE(p.field->text(), QStringLiteral("tted"));
    }
}

// The replace columns are what setCommitString() takes: a start counted from the caret and a
// length to remove before the text goes in.
void LineFieldTest::inputMethodCommit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectFrom"); // -1: the caret at the end, nothing selected
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replaceFrom");
    QTest::addColumn<int>("replaceLength");
    QTest::newRow("commit at the caret") << u"hello"_s << -1 << u"!"_s << 0 << 0;
    // The three characters from 1, "ell", give way to the commit: "hello" becomes "hEYo".
    QTest::newRow("commit over the selection") << u"hello"_s << 1 << u"EY"_s << 0 << 0;
    // The caret is at 4, so -1 and length 1 take away the "o" and "lo" goes in there: "helo"
    // becomes "hello".
    QTest::newRow("commit replacing before the caret") << u"helo"_s << -1 << u"lo"_s << -1 << 1;
    // Nothing is inserted, yet the last two characters go, leaving "hel"; an empty commit must
    // therefore not be passed over as nothing to do.
    QTest::newRow("replacement only") << u"hello"_s << -1 << u""_s << -2 << 2;
}

void LineFieldTest::inputMethodCommit()
{
    QFETCH(QString, text);
    QFETCH(int, selectFrom);
    QFETCH(QString, commit);
    QFETCH(int, replaceFrom);
    QFETCH(int, replaceLength);
    Pair p;
    QStringList edited;
    connect(p.field, &LineField::textEdited, p.field, [&](const QString& t) { edited << t; });
    p.Both([&](auto* f) {
        f->setText(text);
        if (selectFrom >= 0)
            f->setSelection(selectFrom, 3);
        // Empty preedit text and no attributes, so the event carries a commit and no composition
        // in progress.
        QInputMethodEvent event(QString(), {});
        event.setCommitString(commit, replaceFrom, replaceLength);
        QCoreApplication::sendEvent(f, &event);
    });
    QCOMPARE(p.field->text(), p.twin->text());
    QCOMPARE(p.field->cursorPosition(), p.twin->cursorPosition());
    // Removing and inserting count as one edit: a single textEdited, carrying the finished text
    // and no state in between.
    QCOMPARE(edited, QStringList{p.field->text()});
    // These short texts are handed over whole, so the position told to the input method equals the
    // caret's position in the field.
    QCOMPARE(p.field->inputMethodQuery(Qt::ImSurroundingText).toString(), p.field->text());
    QCOMPARE(p.field->inputMethodQuery(Qt::ImCursorPosition).toInt(), p.field->cursorPosition());
    QCOMPARE(p.field->inputMethodQuery(Qt::ImCursorRectangle).toRect(), p.field->cursorRect());
    QCOMPARE(p.field->inputMethodQuery(Qt::ImFont).value<QFont>(), p.field->font());
}

// A long text is not handed over whole: positions count from the start of what is.
void LineFieldTest::inputMethodSurroundingTextIsAWindow()
{
    Pair p;
    const QString text = LongDigits(100000);
    p.field->setText(text);
    // Selects backwards, so the anchor is at 50000 and the caret at 49990; this also shows that
    // the two are not swapped in the answers below.
    p.field->setSelection(50000, -10);
    const QString around = p.field->inputMethodQuery(Qt::ImSurroundingText).toString();
    QVERIFY(around.size() < 10000);
    const int cursor = p.field->inputMethodQuery(Qt::ImCursorPosition).toInt();
    const int anchor = p.field->inputMethodQuery(Qt::ImAnchorPosition).toInt();
    QCOMPARE(anchor - cursor, 10);
    QCOMPARE(around.mid(cursor, 10), p.field->selectedText());
    // The caret is at 49990 in the full text and at "cursor" in the window, so the window starts
    // at their difference, and the text from there must match it.
    QVERIFY(text.mid(49990 - cursor).startsWith(around));
    QCOMPARE(p.field->inputMethodQuery(Qt::ImCurrentSelection).toString(), text.mid(49990, 10));
    // The absolute position counts from the start of the whole text, not of the window.
    QCOMPARE(p.field->inputMethodQuery(Qt::ImAbsolutePosition).toInt(), 49990);
}

void LineFieldTest::accessibleText()
{
    Pair p;
    p.field->setAccessibleName(QStringLiteral("Name"));
    p.field->setText(QStringLiteral("hello world"));
    // The interface belongs to Qt's accessibility cache, so the test must not delete it.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(p.field);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Name"));
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("hello world"));
    QVERIFY(iface->state().editable);
    QVERIFY(iface->state().focusable);
    QVERIFY(iface->state().focused);
    QVERIFY(iface->state().selectableText);
    QVERIFY(!iface->state().readOnly);

    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 11);
    // An end of -1 means up to the end of the text.
    QCOMPARE(text->text(0, -1), QStringLiteral("hello world"));
    QCOMPARE(text->text(6, 11), QStringLiteral("world"));
    QCOMPARE(text->cursorPosition(), 11);
    text->setCursorPosition(3);
    QCOMPARE(p.field->cursorPosition(), 3);
    // The arguments are the selection's number, then start and end offsets; 6 to 11 covers
    // "world".
    text->setSelection(0, 6, 11);
    QCOMPARE(p.field->selectedText(), QStringLiteral("world"));
    // Starts at -1, which is no valid offset, so a call that leaves them unset cannot pass.
    int start = -1;
    int end = -1;
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(6, 11));
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);

    // A character in view is found again at its place on screen.
    for (int i = 0; i < 11; ++i) {
        const QRect r = text->characterRect(i);
        QVERIFY2(r.isValid(), qPrintable(QString::number(i)));
        // Probes a quarter of the way into the character. Beyond its middle the nearest boundary
        // would be the next one, and the offset found could be i + 1.
        QCOMPARE(text->offsetAtPoint(QPoint(r.left() + r.width() / 4, r.center().y())), i);
    }
    // One scrolled out of view has none, until the tool scrolls to it.
    p.field->setText(LongDigits(300));
    // Writing the text puts the caret at its end, which scrolls the first character out of the
    // box.
    QVERIFY(!text->characterRect(0).isValid());
    text->scrollToSubstring(0, 3);
    QVERIFY(text->characterRect(0).isValid());

    // Edits by the tool are the user's: refused on a read-only field.
    QAccessibleEditableTextInterface* editable = iface->editableTextInterface();
    QVERIFY(editable);
    p.field->setText(QStringLiteral("abc"));
    // Step by step: "abc" becomes "aXYbc", then "XYbc", and replacing 3 to 4, the "c", gives
    // "XYbC!".
    editable->insertText(1, QStringLiteral("XY"));
    editable->deleteText(0, 1);
    editable->replaceText(3, 4, QStringLiteral("C!"));
    QCOMPARE(p.field->text(), QStringLiteral("XYbC!"));
    // setText() had emptied the history, so this step can only come from the edits made through
    // the interface.
    QVERIFY(p.field->isUndoAvailable());
    p.field->setReadOnly(true);
    QVERIFY(iface->state().readOnly);
    editable->insertText(0, QStringLiteral("no"));
    QCOMPARE(p.field->text(), QStringLiteral("XYbC!"));
}

// The test class is declared in a .cpp file, so the code that moc generates for it has to be
// included below; the included name must follow the name of this source file.
QUORVEX_WIDGET_TEST_MAIN(LineFieldTest)
#include "tst_line_field.moc"
