// The one-line view over the text model, against the toolkit's own line edit as the oracle
// where both should agree (pixels, keys, menu, shortcuts, size), and against the toolkit's
// text layout and accessible text functions run over the whole text where the view only
// looks at a window of it.

#include "form_fixture.h"
#include "whole_text.h"

#include "widgets/line_view.h"

#include <limits>
#include <memory>

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCharFormat>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

QFont TestFont()
{
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(13);
    return font;
}

struct State {
    QString text;
    int cursor;
    int selectionStart;
    QString selected;
    bool operator==(const State&) const = default;
};

QString Describe(const State& s)
{
    return u"\"%1\" caret %2 selection at %3 \"%4\""_s.arg(s.text.left(80)).arg(s.cursor).arg(s.selectionStart).arg(s.selected);
}

State Of(const QLineEdit& edit)
{
    return {edit.text(), edit.cursorPosition(), edit.selectionStart(), edit.selectedText()};
}

State Of(const LineView& view)
{
    const TextModel& m = view.Model();
    return {m.Text(), int(m.Cursor()), m.HasSelection() ? int(m.SelectionStart()) : -1, m.SelectedText()};
}

// A view and a line edit of one size and font. Apart, each is a window of its own, so that a
// click into one takes no focus from the other (which would deselect its text); together,
// both are in one window, active or not alike, so that both draw with one palette.
struct Pair {
    QWidget window;
    QLineEdit edit;
    LineView view;

    explicit Pair(bool together = false, int width = 200)
    {
        edit.setMaxLength(std::numeric_limits<int>::max());
        for (QWidget* w : {static_cast<QWidget*>(&edit), static_cast<QWidget*>(&view)}) {
            if (together) {
                w->setParent(&window);
                w->setFocusPolicy(Qt::NoFocus);
            }
            w->setFont(TestFont());
            w->resize(width, edit.sizeHint().height());
        }
        edit.move(0, 0);
        view.move(0, 100);
        if (together) {
            window.resize(width, 200);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            return;
        }
        edit.show();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    void SetText(const QString& text)
    {
        edit.setText(text);
        view.SetText(text);
    }
};

QImage Render(QWidget& widget, qreal ratio)
{
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

// The first differing pixel, or an empty text.
QString Difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return u"sizes differ"_s;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return u"pixel %1,%2: %3 vs %4"_s.arg(x).arg(y).arg(a.pixel(x, y), 0, 16).arg(b.pixel(x, y), 0, 16);
    return {};
}

QString Words(qsizetype size)
{
    static const QString words[] = {u"office "_s, u"affine, "_s, u"waffle. "_s, u"fjord "_s, u"AVATAR "_s,
                                    u"to-do "_s, u"e\u0301te\u0301 "_s};
    QString text;
    for (int i = 0; text.size() < size; ++i)
        text += words[i % 7];
    text.truncate(size);
    return text;
}

// The same operations on the view and on the line edit, for scripts run alike on both.
QString TextOf(const QLineEdit* e) { return e->text(); }
QString TextOf(const LineView* v) { return v->Text(); }
int CursorOf(const QLineEdit* e) { return e->cursorPosition(); }
int CursorOf(const LineView* v) { return int(v->Model().Cursor()); }
QString SelectedOf(const QLineEdit* e) { return e->selectedText(); }
QString SelectedOf(const LineView* v) { return v->Model().SelectedText(); }
int SelectionStartOf(const LineView* v) { return v->Model().HasSelection() ? int(v->Model().SelectionStart()) : -1; }
int SelectionEndOf(const LineView* v) { return v->Model().HasSelection() ? int(v->Model().SelectionEnd()) : -1; }
void SetTextOf(QLineEdit* e, const QString& text) { e->setText(text); }
void SetTextOf(LineView* v, const QString& text) { v->SetText(text); }
void SetCursorOf(QLineEdit* e, int position) { e->setCursorPosition(position); }
void SetCursorOf(LineView* v, int position) { v->Model().MoveCursor(position); }
// A negative length selects backwards from start: the caret stands at the far end.
void SelectOf(QLineEdit* e, int start, int length) { e->setSelection(start, length); }
void SelectOf(LineView* v, int start, int length) { v->Model().SetSelection(start, start + length); }
void SelectAllOf(QLineEdit* e) { e->selectAll(); }
void SelectAllOf(LineView* v) { v->SelectAll(); }
int PositionAtOf(QLineEdit* e, const QPoint& point) { return e->cursorPositionAt(point); }
int PositionAtOf(const LineView* v, const QPoint& point) { return int(v->PositionAt(point)); }

QStringList Repeated(const QString& step, int times)
{
    QStringList steps;
    for (int i = 0; i < times; ++i)
        steps << step;
    return steps;
}

void Press(QWidget* target, const QString& keys)
{
    const QKeyCombination c = QKeySequence::fromString(keys)[0];
    QTest::keyClick(target, c.key(), c.keyboardModifiers());
}

// One step of a script run alike on both: "type:abc", a key such as "key:Ctrl+Left",
// "paste:text" (through the real clipboard) or "selectall".
template <typename Field>
void Perform(Field* field, const QString& step)
{
    const QString argument = step.section(u':', 1);
    if (step.startsWith(u"type:"_s)) {
        QTest::keyClicks(field, argument);
    } else if (step.startsWith(u"key:"_s)) {
        Press(field, argument);
    } else if (step.startsWith(u"paste:"_s)) {
        QGuiApplication::clipboard()->setText(argument);
        Press(field, u"Ctrl+V"_s);
    } else if (step == u"selectall"_s) {
        SelectAllOf(field);
    } else {
        QFAIL(qPrintable(u"unknown step "_s + step));
    }
}

// Where the caret stands, in widget pixels.
int CaretX(QWidget* field)
{
    field->repaint(); // the line edit scrolls when it paints
    return field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() + 5;
}

// The view and a line edit in one shown window, as wide as a field of the program's window
// and in its font, the view focused.
struct FieldPair {
    FieldPair()
    {
        window.resize(300, 80);
        QFont font(u"Verdana"_s);
        font.setPixelSize(11);
        window.setFont(font);
        field = new LineView(&window);
        field->setGeometry(8, 8, 120, 21);
        twin = new QLineEdit(&window);
        twin->setGeometry(8, 40, 120, 21);
        twin->setMaxLength(std::numeric_limits<int>::max());
        window.show();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
        field->setFocus(Qt::OtherFocusReason);
    }
    template <typename F>
    void Both(F f)
    {
        f(field);
        f(twin);
    }

    QWidget window;
    LineView* field;
    QLineEdit* twin;
};

// Digits have one width each and no kerning.
QString LongDigits(int size)
{
    QString text;
    for (int i = 0; i < size; ++i)
        text += QChar(u'0' + (i * 7) % 10);
    return text;
}

// Kerning pairs of the shown font, beyond the box with any of them at its left edge.
QString LongKerned()
{
    return u"AVATAR To Wa He 0123 "_s.repeated(9) + u"Hex to text!"_s;
}

} // namespace

class TestLineView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }

    void drawsAsLineEdit_data();
    void drawsAsLineEdit();
    void preeditDrawsAsLineEdit_data();
    void preeditDrawsAsLineEdit();
    void changedWhileHiddenDrawsAsLineEdit_data();
    void changedWhileHiddenDrawsAsLineEdit();
    void ligatureCaretInScrolledText();
    void keysAsLineEdit_data();
    void keysAsLineEdit();
    void mouseAsLineEdit();
    void shortcutOverrideAsLineEdit();
    void documentKeysGoOnAsLineEdit();
    void menuAndSizeAsLineEdit();
    void inputMethodOnLongText();
    void accessibleOffsets_data();
    void accessibleOffsets();
    void readOnlySelectsAndCopiesOnly();
    void signalsOncePerOperation();
    void caretAndHitsAsLineEdit_data();
    void caretAndHitsAsLineEdit();
    void scrollingKeepsTheCaretInView_data();
    void scrollingKeepsTheCaretInView();
    void clickPlacesTheCaretBetweenCharacters_data();
    void clickPlacesTheCaretBetweenCharacters();
    void dragSelectsIntoHiddenText();
    void wordMoves_data();
    void wordMoves();
    void doubleClickSelectsAWord();
    void undoStepsAsLineEdit_data();
    void undoStepsAsLineEdit();
    void programWriteClearsHistory();
    void clipboard();
    void inputMethodCommitAsLineEdit_data();
    void inputMethodCommitAsLineEdit();
    void accessibleText();
    void arrowsLeaveASelectionAsLineEdit();
    void middleClickPastesAtThePointer();
    void dropsAsLineEdit_data();
    void dropsAsLineEdit();
    void dropCaretDrawn();
    void accessibleStateAsPlainTextEdit();
};

// Text, frame, selection and scrolling pixel for pixel as the line edit draws them, at
// whole and fractional device pixel ratios: both shape with the toolkit's text layout, so
// a place measured any other way shows.
void TestLineView::drawsAsLineEdit_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    struct Case {
        const char* name;
        QString text;
        int anchor, cursor;
    };
    const Case cases[] = {
        {"ligatures, kerning", u"office affine AVATAR Wolf"_s, 2, 9},
        {"combining marks", u"e\u0301te\u0301 o\u0308\u0301 cafe\u0301"_s, 0, 3},
        {"bidi", u"abc \u05d0\u05d1\u05d2 \u05d3\u05d4 def"_s, 2, 7},
        {"empty", QString(), 0, 0},
        {"scrolled to a caret in the middle", Words(300), 140, 150},
        {"scrolled back to the start", Words(300), 0, 0},
        {"tab and control characters", u"a\tb\nc\u2028d\x01"_s, 1, 4},
        // The view shapes a window that starts well into the text: the glyphs keep their places.
        {"a long text, selected near its end", Words(1500), 1470, 1490},
        {"a long text, scrolled back from its end", Words(1500), 1200, 1190},
        // Selection edges among kerning pairs, and in a text scrolled by a width that is no
        // whole number of pixels.
        {"page caption, selection from a kerned pair's second", u"Hex to text!"_s, 1, 6},
        {"kerning pairs, selection ending inside them", u"AVATAR To Wa"_s, 0, 2},
        {"digits", u"0123456789"_s, 0, 0},
        {"long kerned text, selection at its end", LongKerned(), int(LongKerned().size()), int(LongKerned().size()) - 7},
        {"long kerned text, selection past the left edge", LongKerned(), int(LongKerned().size()) - 5,
         int(LongKerned().size()) - 35},
    };
    for (const qreal ratio : {1.0, 1.5, 2.0})
        for (const Case& c : cases)
            QTest::addRow("%s at %gx", c.name, ratio) << ratio << c.text << c.anchor << c.cursor;
}

void TestLineView::drawsAsLineEdit()
{
    QFETCH(qreal, ratio);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    Pair pair(true);
    pair.SetText(text);
    QString difference = Difference(Render(pair.view, ratio), Render(pair.edit, ratio));
    QVERIFY2(difference.isEmpty(), qPrintable(u"caret at the end: "_s + difference));
    pair.edit.setSelection(anchor, cursor - anchor);
    pair.view.Model().SetSelection(anchor, cursor);
    QCOMPARE(Of(pair.view), Of(pair.edit));
    difference = Difference(Render(pair.view, ratio), Render(pair.edit, ratio));
    QVERIFY2(difference.isEmpty(), qPrintable(u"selected: "_s + difference));
}

// What an input method composes is drawn at the caret with the formats it asks for, as the
// line edit draws it, and the text after it moves aside.
void TestLineView::preeditDrawsAsLineEdit_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("cursor");
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        QTest::addRow("inside at %gx", ratio) << ratio << 6;
        QTest::addRow("at the end at %gx", ratio) << ratio << 13;
    }
}

void TestLineView::preeditDrawsAsLineEdit()
{
    QFETCH(qreal, ratio);
    QFETCH(int, cursor);
    Pair pair(true);
    pair.SetText(u"office affine"_s);
    pair.edit.setCursorPosition(cursor);
    pair.view.Model().MoveCursor(cursor);
    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    QTextCharFormat marked;
    marked.setBackground(Qt::yellow);
    const QList<QInputMethodEvent::Attribute> attributes {{QInputMethodEvent::TextFormat, 0, 5, QVariant(underline)},
                                                          {QInputMethodEvent::TextFormat, 1, 2, QVariant(marked)},
                                                          {QInputMethodEvent::Cursor, 2, 1, {}}};
    for (QWidget* w : {static_cast<QWidget*>(&pair.edit), static_cast<QWidget*>(&pair.view)}) {
        QInputMethodEvent compose(u"fi\u0301ffi"_s, attributes);
        QApplication::sendEvent(w, &compose);
    }
    QCOMPARE(pair.view.Model().Preedit(), u"fi\u0301ffi"_s);
    QCOMPARE(pair.view.Text(), pair.edit.text());
    const QString difference = Difference(Render(pair.view, ratio), Render(pair.edit, ratio));
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(pair.view.CursorRect(), pair.edit.inputMethodQuery(Qt::ImCursorRectangle).toRect());
}

// The program writes into fields nobody looks at, and the view only decides what is in
// view once it is drawn or measured: shown again, it shows the window of text and the caret
// the line edit shows, whatever was written, moved or resized meanwhile.
void TestLineView::changedWhileHiddenDrawsAsLineEdit_data()
{
    QTest::addColumn<QString>("shown");   // the text drawn before the field is hidden
    QTest::addColumn<QString>("written"); // written while hidden, the caret at its end
    QTest::addColumn<int>("cursor");      // then the caret moved there, unless -1
    QTest::addColumn<int>("width");       // then the field resized to it, unless 0
    QTest::newRow("a long text into an empty field") << QString() << Words(300) << -1 << 0;
    QTest::newRow("a long text, the caret then moved into it") << QString() << Words(300) << 150 << 0;
    QTest::newRow("a long text, the caret then at its start") << Words(300) << Words(300) << 0 << 0;
    QTest::newRow("a short text over a scrolled one") << Words(300) << u"0x1F"_s << -1 << 0;
    QTest::newRow("narrowed: the caret at the end kept in view") << Words(40) << Words(40) << -1 << 120;
    QTest::newRow("a long text written and narrowed") << u"0"_s << Words(1500) << 1400 << 120;
}

void TestLineView::changedWhileHiddenDrawsAsLineEdit()
{
    QFETCH(QString, shown);
    QFETCH(QString, written);
    QFETCH(int, cursor);
    QFETCH(int, width);
    Pair pair(true);
    pair.SetText(shown);
    QString difference = Difference(Render(pair.view, 1.0), Render(pair.edit, 1.0));
    QVERIFY2(difference.isEmpty(), qPrintable(u"before: "_s + difference));
    pair.edit.hide();
    pair.view.hide();
    pair.SetText(written);
    if (cursor >= 0) {
        pair.edit.setCursorPosition(cursor);
        pair.view.Model().MoveCursor(cursor);
    }
    if (width > 0) {
        pair.edit.resize(width, pair.edit.height());
        pair.view.resize(width, pair.view.height());
    }
    pair.edit.show();
    pair.view.show();
    QCoreApplication::processEvents();
    QCOMPARE(Of(pair.view), Of(pair.edit));
    difference = Difference(Render(pair.view, 1.0), Render(pair.edit, 1.0));
    QVERIFY2(difference.isEmpty(), qPrintable(u"shown again: "_s + difference));
    const QPoint inside(pair.view.width() / 3, pair.view.height() / 2);
    QCOMPARE(pair.view.PositionAt(inside), pair.edit.cursorPositionAt(inside));
}

// In a text far longer than the view, the caret among ligatures stands where the text
// layout of the whole text puts it, relative to the end in view: the view shapes only a
// window, and the window must shape alike.
void TestLineView::ligatureCaretInScrolledText()
{
    const QString text = Words(2980) + u"ffi ffl affiffi"_s;
    QCOMPARE(text.size(), 2995);
    Pair pair;
    pair.SetText(text);
    QTextLayout whole(text, TestFont());
    whole.beginLayout();
    const QTextLine line = whole.createLine();
    whole.endLayout();
    const int end = pair.view.CursorRect().center().x();
    const qreal endX = line.cursorToX(int(text.size()));
    for (int position = int(text.size()); position > text.size() - 24; --position) {
        pair.view.Model().MoveCursor(position);
        const qreal expected = end + line.cursorToX(position) - endX;
        const int actual = pair.view.CursorRect().center().x();
        QVERIFY2(std::abs(actual - expected) <= 1.0,
                 qPrintable(u"caret at %1: %2, the layout puts it at %3"_s.arg(position).arg(actual).arg(expected)));
    }
}

// Key sequences (or "type:" text) on both, the state compared after each.
void TestLineView::keysAsLineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("characters and selection")
        << u"office affine"_s << 0 << QStringList {u"Right"_s, u"Right"_s, u"Shift+Right"_s, u"Shift+Right"_s,
                                                    u"Right"_s, u"Shift+Left"_s, u"Left"_s, u"Shift+End"_s, u"Shift+Home"_s};
    QTest::newRow("words and punctuation")
        << u"to-do, list... done  now"_s << 0
        << QStringList {u"Ctrl+Right"_s, u"Ctrl+Right"_s, u"Ctrl+Right"_s, u"Ctrl+Shift+Right"_s, u"Ctrl+Left"_s,
                        u"Ctrl+Shift+Left"_s, u"End"_s, u"Ctrl+Left"_s, u"Ctrl+Left"_s};
    QTest::newRow("combining marks and surrogates")
        << u"e\u0301a\U0001F600b"_s << 0
        << QStringList {u"Right"_s, u"Right"_s, u"Right"_s, u"Left"_s, u"Delete"_s, u"Backspace"_s, u"Left"_s,
                        u"Delete"_s};
    // The field shows a line break as spaces, so a carriage return and a line feed are two
    // characters to its keys, not the one cluster they make in text.
    QTest::newRow("a carriage return and a line feed")
        << u"a\r\nb"_s << 1 << QStringList {u"Delete"_s, u"Right"_s, u"Left"_s, u"Delete"_s, u"Ctrl+Z"_s, u"Delete"_s};
    QTest::newRow("deleting words")
        << u"alpha beta, gamma delta"_s << 11
        << QStringList {u"Ctrl+Backspace"_s, u"Ctrl+Delete"_s, u"Ctrl+Backspace"_s, u"Ctrl+Z"_s, u"Ctrl+Z"_s};
    // The word move carries a selection's moving end too: past the anchor, onto it (forward
    // that deletes the next character, backward nothing) and away from it.
    QTest::newRow("deleting words from a selection, forwards made")
        << u"one two three four"_s << 4
        << QStringList {u"Shift+Right"_s, u"Shift+Right"_s, u"Ctrl+Backspace"_s, u"Shift+Right"_s, u"Ctrl+Delete"_s,
                        u"Ctrl+Z"_s, u"Ctrl+Shift+Right"_s, u"Ctrl+Delete"_s, u"Ctrl+Z"_s, u"Ctrl+Y"_s};
    QTest::newRow("deleting words from a selection, backwards made")
        << u"one two three four"_s << 8
        << QStringList {u"Ctrl+Shift+Left"_s, u"Ctrl+Delete"_s, u"Shift+Left"_s, u"Shift+Left"_s, u"Ctrl+Backspace"_s,
                        u"Ctrl+Z"_s, u"End"_s, u"Shift+Left"_s, u"Ctrl+Delete"_s};
    QTest::newRow("typing, undo and redo")
        << u"abc"_s << 3
        << QStringList {u"type:def"_s, u"Backspace"_s, u"Backspace"_s, u"type:x"_s, u"Ctrl+Z"_s, u"Ctrl+Z"_s,
                        u"Ctrl+Y"_s, u"Shift+Home"_s, u"type:new"_s, u"Ctrl+Z"_s};
    QTest::newRow("select all, cut, paste")
        << u"copy me"_s << 2
        << QStringList {u"Ctrl+A"_s, u"Ctrl+C"_s, u"End"_s, u"Ctrl+V"_s, u"Ctrl+A"_s, u"Ctrl+X"_s, u"Ctrl+V"_s,
                        u"Ctrl+V"_s, u"Ctrl+Z"_s, u"Ctrl+Z"_s};
    QTest::newRow("a long text")
        << Words(5000) << 2500
        << QStringList {u"Ctrl+Right"_s, u"Shift+End"_s, u"Backspace"_s, u"Home"_s, u"type:start "_s, u"End"_s,
                        u"Ctrl+Shift+Left"_s, u"Delete"_s, u"Ctrl+Z"_s, u"Ctrl+Z"_s};
}

void TestLineView::keysAsLineEdit()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(QStringList, keys);
    Pair pair;
    pair.SetText(text);
    pair.edit.setCursorPosition(start);
    pair.view.Model().MoveCursor(start);
    for (const QString& key : keys) {
        for (QWidget* w : {static_cast<QWidget*>(&pair.edit), static_cast<QWidget*>(&pair.view)}) {
            if (key.startsWith(u"type:"_s)) {
                QTest::keyClicks(w, key.mid(5));
            } else {
                const QKeyCombination combination = QKeySequence::fromString(key)[0];
                QTest::keyClick(w, combination.key(), combination.keyboardModifiers());
            }
        }
        QVERIFY2(Of(pair.view) == Of(pair.edit),
                 qPrintable(u"after %1: %2, the line edit has %3"_s.arg(key, Describe(Of(pair.view)),
                                                                        Describe(Of(pair.edit)))));
    }
}

// Clicks, a double click on a word, a triple click, and a drag beyond the right edge that
// scrolls on into the hidden text.
void TestLineView::mouseAsLineEdit()
{
    Pair pair;
    pair.SetText(Words(400));
    pair.edit.setCursorPosition(0);
    pair.view.Model().MoveCursor(0);
    QApplication::processEvents();
    // The line edit scrolls when it paints.
    const auto same = [&](const QString& what) {
        Render(pair.edit, 1);
        QVERIFY2(Of(pair.view) == Of(pair.edit), qPrintable(u"after %1: %2, the line edit has %3"_s.arg(
                                                        what, Describe(Of(pair.view)), Describe(Of(pair.edit)))));
    };
    const int y = pair.view.height() / 2;
    for (const int x : {7, 40, 41, 120, 190}) {
        QTest::mouseClick(&pair.edit, Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseClick(&pair.view, Qt::LeftButton, {}, QPoint(x, y));
        same(u"a click at %1"_s.arg(x));
        QTest::mouseClick(&pair.edit, Qt::LeftButton, Qt::ShiftModifier, QPoint(x / 2, y));
        QTest::mouseClick(&pair.view, Qt::LeftButton, Qt::ShiftModifier, QPoint(x / 2, y));
        same(u"a shift-click at %1"_s.arg(x / 2));
    }
    for (const int x : {10, 60, 150}) {
        QTest::mouseDClick(&pair.edit, Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseDClick(&pair.view, Qt::LeftButton, {}, QPoint(x, y));
        same(u"a double click at %1"_s.arg(x));
    }
    QTest::mouseClick(&pair.edit, Qt::LeftButton, {}, QPoint(150, y));
    QTest::mouseClick(&pair.view, Qt::LeftButton, {}, QPoint(150, y));
    same(u"a triple click"_s);

    // A press in the selection and a move past the drag distance select anew: the stock field
    // starts no drag of its own text unless it is told to (dragEnabled, off by default).
    QVERIFY(!pair.edit.dragEnabled());
    QTest::mouseDClick(&pair.edit, Qt::LeftButton, {}, QPoint(60, y));
    QTest::mouseDClick(&pair.view, Qt::LeftButton, {}, QPoint(60, y));
    QVERIFY(pair.view.Model().HasSelection());
    const QPoint further(60 + 3 * QApplication::startDragDistance(), y);
    QTest::qWait(QApplication::doubleClickInterval() + 50); // no triple click
    QTest::mousePress(&pair.edit, Qt::LeftButton, {}, QPoint(62, y), 1000);
    QTest::mousePress(&pair.view, Qt::LeftButton, {}, QPoint(62, y), 1000);
    QTest::mouseMove(&pair.edit, further);
    QTest::mouseMove(&pair.view, further);
    same(u"a press in the selection and a move"_s);
    QVERIFY2(pair.view.Model().Anchor() != 0 && pair.view.Model().HasSelection(), "selected anew from the press");
    QTest::mouseRelease(&pair.edit, Qt::LeftButton, {}, further);
    QTest::mouseRelease(&pair.view, Qt::LeftButton, {}, further);
    same(u"the release after it"_s);
    QTest::mouseClick(&pair.edit, Qt::LeftButton, {}, QPoint(150, y), 1000);
    QTest::mouseClick(&pair.view, Qt::LeftButton, {}, QPoint(150, y), 1000);
    QTest::mouseDClick(&pair.edit, Qt::LeftButton, {}, QPoint(150, y));
    QTest::mouseDClick(&pair.view, Qt::LeftButton, {}, QPoint(150, y));
    QTest::mouseClick(&pair.edit, Qt::LeftButton, {}, QPoint(150, y));
    QTest::mouseClick(&pair.view, Qt::LeftButton, {}, QPoint(150, y));
    same(u"a triple click again"_s);
    QCOMPARE(pair.view.Model().SelectedText(), pair.view.Text());

    QTest::keyClick(&pair.edit, Qt::Key_Home);
    QTest::keyClick(&pair.view, Qt::Key_Home);
    same(u"Home"_s);
    QTest::mousePress(&pair.edit, Qt::LeftButton, {}, QPoint(30, y), 1000);
    QTest::mousePress(&pair.view, Qt::LeftButton, {}, QPoint(30, y), 1000);
    int previous = int(pair.view.Model().Cursor());
    for (int move = 0; move < 20; ++move) {
        QTest::mouseMove(&pair.edit, QPoint(pair.edit.width() + 40, y));
        QTest::mouseMove(&pair.view, QPoint(pair.view.width() + 40, y));
        same(u"drag step %1"_s.arg(move));
        // QTest sends no move to the same place twice; a wiggle makes the next one count.
        QTest::mouseMove(&pair.edit, QPoint(pair.edit.width() + 39, y));
        QTest::mouseMove(&pair.view, QPoint(pair.view.width() + 39, y));
        same(u"drag step %1"_s.arg(move));
    }
    QVERIFY2(pair.view.Model().Cursor() > previous + 60,
             qPrintable(u"the drag did not scroll on: from %1 to %2"_s.arg(previous).arg(pair.view.Model().Cursor())));
    QTest::mouseRelease(&pair.edit, Qt::LeftButton, {}, QPoint(pair.edit.width() + 39, y));
    QTest::mouseRelease(&pair.view, Qt::LeftButton, {}, QPoint(pair.view.width() + 39, y));
    same(u"the release"_s);
}

// Window shortcuts get the keys the field does not use, editable or read-only.
void TestLineView::shortcutOverrideAsLineEdit()
{
    Pair pair;
    pair.SetText(u"some text"_s);
    const QStringList keys {u"Ctrl+A"_s,     u"Ctrl+C"_s,     u"Ctrl+V"_s,   u"Ctrl+X"_s,    u"Ctrl+Z"_s,
                            u"Ctrl+Shift+Z"_s, u"Ctrl+Y"_s,   u"Home"_s,     u"End"_s,       u"Left"_s,
                            u"Shift+Right"_s, u"Ctrl+Left"_s, u"Delete"_s,  u"Backspace"_s, u"A"_s,
                            u"Shift+B"_s,    u"F1"_s,         u"Ctrl+S"_s,   u"Alt+X"_s,     u"Escape"_s,
                            u"Return"_s,     u"Up"_s,         u"Ctrl+K"_s,   u"Ctrl+Shift+Left"_s,
                            u"Ctrl+Tab"_s,   u"F5"_s,         u"Ctrl+Delete"_s, u"Ctrl+Home"_s,
                            u"Ctrl+Shift+End"_s};
    for (const bool readOnly : {false, true}) {
        pair.edit.setReadOnly(readOnly);
        pair.view.SetReadOnly(readOnly);
        for (const QString& key : keys) {
            const QKeyCombination combination = QKeySequence::fromString(key)[0];
            QKeyEvent forEdit(QEvent::ShortcutOverride, combination.key(), combination.keyboardModifiers(),
                              QKeySequence(combination).toString().right(1).toLower());
            QKeyEvent forView(QEvent::ShortcutOverride, combination.key(), combination.keyboardModifiers(),
                              QKeySequence(combination).toString().right(1).toLower());
            forEdit.ignore();
            forView.ignore();
            QApplication::sendEvent(&pair.edit, &forEdit);
            QApplication::sendEvent(&pair.view, &forView);
            QVERIFY2(forView.isAccepted() == forEdit.isAccepted(),
                     qPrintable(u"%1%2: the line edit %3 it"_s.arg(key, readOnly ? u" (read-only)"_s : QString(),
                                                                 forEdit.isAccepted() ? u"takes"_s : u"leaves"_s)));
        }
    }
}

// The line edit keeps Ctrl+Home and Ctrl+End from the shortcuts, yet leaves them: the caret
// and the selection stay, and the key goes on to the window.
void TestLineView::documentKeysGoOnAsLineEdit()
{
    Pair pair;
    pair.SetText(u"some text"_s);
    pair.edit.setSelection(2, 3);
    pair.view.Model().SetSelection(2, 5);
    for (const QString& key : {u"Ctrl+Home"_s, u"Ctrl+End"_s, u"Ctrl+Shift+Home"_s, u"Ctrl+Shift+End"_s}) {
        const QKeyCombination combination = QKeySequence::fromString(key)[0];
        for (QWidget* w : {static_cast<QWidget*>(&pair.edit), static_cast<QWidget*>(&pair.view)}) {
            QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
            QApplication::sendEvent(w, &press);
            QVERIFY2(!press.isAccepted(), qPrintable(u"%1 taken by %2"_s.arg(key, QLatin1String(w->metaObject()->className()))));
        }
        QVERIFY2(Of(pair.view) == Of(pair.edit), qPrintable(u"after %1: %2, the line edit has %3"_s.arg(
                                                        key, Describe(Of(pair.view)), Describe(Of(pair.edit)))));
    }
}

void TestLineView::menuAndSizeAsLineEdit()
{
    Pair pair;
    QCOMPARE(pair.view.sizeHint(), pair.edit.sizeHint());
    QCOMPARE(pair.view.minimumSizeHint(), pair.edit.minimumSizeHint());
    QCOMPARE(pair.view.sizePolicy(), pair.edit.sizePolicy());
    QCOMPARE(pair.view.focusPolicy(), pair.edit.focusPolicy());
    QVERIFY(pair.view.testAttribute(Qt::WA_InputMethodEnabled));
    const auto entries = [](QMenu* menu) {
        QStringList shown;
        for (QAction* action : menu->actions())
            shown << (action->isSeparator() ? u"--"_s : action->text() + (action->isEnabled() ? u""_s : u" (off)"_s));
        delete menu;
        return shown;
    };
    QGuiApplication::clipboard()->setText(u"clip"_s);
    const auto same = [&](const char* what) {
        QCOMPARE(entries(pair.view.CreateStandardContextMenu()), entries(pair.edit.createStandardContextMenu()));
        QVERIFY2(!QTest::currentTestFailed(), what);
    };
    same("empty");
    pair.SetText(u"abc"_s);
    same("a text");
    QTest::keyClick(&pair.edit, Qt::Key_X);
    QTest::keyClick(&pair.view, Qt::Key_X);
    QTest::keyClick(&pair.edit, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(&pair.view, Qt::Key_Left, Qt::ShiftModifier);
    same("typed and selected");
    // Choosing an entry does what it says.
    {
        std::unique_ptr<QMenu> menu(pair.view.CreateStandardContextMenu());
        for (QAction* action : menu->actions())
            if (action->text() == u"Delete"_s)
                action->trigger();
        QCOMPARE(pair.view.Text(), u"abc"_s);
        pair.view.Undo();
        QCOMPARE(pair.view.Text(), u"abcx"_s);
        pair.view.Model().SetSelection(4, 3);
    }
    pair.edit.undo();
    pair.view.Undo();
    same("undone");
    pair.edit.selectAll();
    pair.view.SelectAll();
    same("all selected");
    pair.edit.setReadOnly(true);
    pair.view.SetReadOnly(true);
    same("read-only");
}

// An input method composing in the middle of a long text: it is told a window around the
// caret, what it composes is drawn at the caret, and the places it sends back are in that
// window.
void TestLineView::inputMethodOnLongText()
{
    LineView view;
    view.setFont(TestFont());
    view.resize(200, view.sizeHint().height());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QString text = Words(100000);
    view.SetText(text);
    view.Model().MoveCursor(50000);

    const QString surrounding = view.inputMethodQuery(Qt::ImSurroundingText).toString();
    const int cursor = view.inputMethodQuery(Qt::ImCursorPosition).toInt();
    QVERIFY(surrounding.size() < 4096);
    QCOMPARE(surrounding.mid(cursor, 20), text.mid(50000, 20));
    QCOMPARE(view.inputMethodQuery(Qt::ImAnchorPosition).toInt(), cursor);
    QCOMPARE(view.inputMethodQuery(Qt::ImAbsolutePosition).toInt(), 50000);
    QCOMPARE(view.inputMethodQuery(Qt::ImTextBeforeCursor).toString(), surrounding.left(cursor));

    const QImage before = Render(view, 1);
    const QRect caretBefore = view.CursorRect();
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    QInputMethodEvent compose(u"WWW"_s, {{QInputMethodEvent::Cursor, 3, 1, {}},
                                         {QInputMethodEvent::TextFormat, 0, 3, QVariant(underline)}});
    QApplication::sendEvent(&view, &compose);
    QCOMPARE(view.Model().Preedit(), u"WWW"_s);
    QCOMPARE(view.Text(), text);
    const int preeditWidth = QFontMetrics(TestFont()).horizontalAdvance(u"WWW"_s);
    QVERIFY2(std::abs(view.CursorRect().x() - caretBefore.x() - preeditWidth) <= 1
                 || view.CursorRect().right() >= view.width() - 8,
             "the caret does not stand after the composed text");
    QVERIFY2(Render(view, 1) != before, "the composed text is not drawn");

    // The input method selects five characters ten before the caret, as it counts them.
    QInputMethodEvent select(QString(), {{QInputMethodEvent::Selection, cursor - 10, 5, {}}});
    QApplication::sendEvent(&view, &select);
    QCOMPARE(view.Model().SelectionStart(), 49990);
    QCOMPARE(view.Model().SelectionEnd(), 49995);
    QCOMPARE(view.Model().Cursor(), 49995);
    const int windowCursor = view.inputMethodQuery(Qt::ImCursorPosition).toInt();
    const int windowAnchor = view.inputMethodQuery(Qt::ImAnchorPosition).toInt();
    const QString window = view.inputMethodQuery(Qt::ImSurroundingText).toString();
    QCOMPARE(window.mid(windowAnchor, windowCursor - windowAnchor), text.mid(49990, 5));
    QCOMPARE(view.inputMethodQuery(Qt::ImCurrentSelection).toString(), text.mid(49990, 5));

    // A commit replaces the selection; it lands in the text and in the history.
    QInputMethodEvent commit;
    commit.setCommitString(u"\u00e9t\u00e9"_s);
    QApplication::sendEvent(&view, &commit);
    QCOMPARE(view.Text(), text.left(49990) + u"\u00e9t\u00e9"_s + text.mid(49995));
    QCOMPARE(view.Model().Cursor(), 49993);
    QVERIFY(view.Model().Preedit().isEmpty());
    view.Undo();
    QCOMPARE(view.Text(), text);
}

// The windowed answers equal the toolkit's over the whole text, near the start, the end,
// and deep inside a long text.
void TestLineView::accessibleOffsets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    const QString sentences = u"One sentence here. Another one, with e\u0301 marks! A third? "_s.repeated(400);
    QTest::newRow("short, start") << u"Hello wide world."_s << 0;
    QTest::newRow("short, inside a word") << u"Hello wide world."_s << 8;
    QTest::newRow("short, at the end") << u"Hello wide world."_s << 17;
    QTest::newRow("short, at the end of a word") << u"Hello wide world"_s << 16;
    QTest::newRow("combining mark") << u"cafe\u0301 au lait"_s << 4;
    QTest::newRow("surrogates") << u"x\U0001F600\U0001F601 y"_s << 3;
    QTest::newRow("long, middle") << sentences << 11000;
    QTest::newRow("long, in a space") << sentences << int(sentences.indexOf(u' ', 9000));
    QTest::newRow("long, near the end") << sentences << int(sentences.size() - 3);
    QTest::newRow("long, at a window's edge") << sentences << 256;
    QTest::newRow("one word of 3000 letters") << (u"a"_s.repeated(3000) + u" b"_s) << 1500;
}

void TestLineView::accessibleOffsets()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    LineView view;
    view.SetText(text);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QAccessibleTextInterface* windowed = accessible->textInterface();
    QVERIFY(windowed);
    QVERIFY(accessible->editableTextInterface());
    QCOMPARE(windowed->characterCount(), text.size());
    const QString difference = DifferenceFromWholeText(
        windowed, text, offset,
        {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary, QAccessible::LineBoundary});
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // An assistive tool's edit is the user's own: it can be undone.
    accessible->editableTextInterface()->replaceText(0, 1, u"Z"_s);
    QCOMPARE(view.Text(), u"Z"_s + text.mid(1));
    view.Undo();
    QCOMPARE(view.Text(), text);
}

// A read-only view selects and copies, by keys and mouse, but nothing changes its text,
// and input methods are not offered it.
void TestLineView::readOnlySelectsAndCopiesOnly()
{
    LineView view;
    view.setFont(TestFont());
    view.resize(200, view.sizeHint().height());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.SetText(u"read me only"_s);
    view.SetReadOnly(true);
    int changes = 0;
    connect(&view, &LineView::textChanged, &view, [&] { ++changes; });
    QVERIFY(!view.testAttribute(Qt::WA_InputMethodEnabled));
    QCOMPARE(view.inputMethodQuery(Qt::ImEnabled).toBool(), false);
    QGuiApplication::clipboard()->setText(u"pasted"_s);
    QTest::keyClicks(&view, u"typed"_s);
    for (const QString& key : {u"Backspace"_s, u"Delete"_s, u"Ctrl+V"_s, u"Ctrl+X"_s, u"Ctrl+Backspace"_s,
                               u"Ctrl+Delete"_s, u"Ctrl+K"_s, u"Ctrl+Z"_s}) {
        const QKeyCombination combination = QKeySequence::fromString(key)[0];
        QTest::keyClick(&view, combination.key(), combination.keyboardModifiers());
    }
    QInputMethodEvent commit;
    commit.setCommitString(u"ime"_s);
    QApplication::sendEvent(&view, &commit);
    QCOMPARE(view.Text(), u"read me only"_s);

    QTest::keyClick(&view, Qt::Key_Home);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(view.Model().SelectedText(), u"read "_s);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"read "_s);
    QTest::mouseDClick(&view, Qt::LeftButton, {}, QPoint(view.width() - 20, view.height() / 2));
    QCOMPARE(view.Model().SelectedText(), u"only"_s);
    view.Cut();
    view.Paste();
    view.Insert(u"x"_s);
    QCOMPARE(view.Text(), u"read me only"_s);
    QCOMPARE(changes, 0);
    // The program's writes still work.
    view.SetText(u"written"_s);
    QCOMPARE(view.Text(), u"written"_s);
}

// One operation, however many changes it makes to the model, is told once; a program write
// is no user edit.
void TestLineView::signalsOncePerOperation()
{
    LineView view;
    view.SetText(u"abcdef"_s);
    int changed = 0, edited = 0, moved = 0, selection = 0;
    connect(&view, &LineView::textChanged, [&] { ++changed; });
    connect(&view, &LineView::textEdited, [&] { ++edited; });
    connect(&view, &LineView::cursorPositionChanged, [&] { ++moved; });
    connect(&view, &LineView::selectionChanged, [&] { ++selection; });
    const auto counts = [&] { return QList<int> {std::exchange(changed, 0), std::exchange(edited, 0),
                                                 std::exchange(moved, 0), std::exchange(selection, 0)}; };
    view.Model().SetSelection(1, 4);
    QCOMPARE(counts(), (QList<int> {0, 0, 1, 1}));
    QTest::keyClick(&view, Qt::Key_X);
    QCOMPARE(view.Text(), u"axef"_s);
    QCOMPARE(counts(), (QList<int> {1, 1, 1, 1}));
    view.SetText(u"program"_s);
    QCOMPARE(counts(), (QList<int> {1, 0, 1, 0}));
    view.SetText(u"program"_s);
    QCOMPARE(counts(), (QList<int> {0, 0, 0, 0}));
    // A handler that writes the text again is told of its own write, after the first.
    QStringList seen;
    connect(&view, &LineView::textChanged, [&] {
        seen << view.Text();
        if (view.Text() == u"programs"_s)
            view.SetText(u"PROGRAMS"_s);
    });
    QTest::keyClick(&view, Qt::Key_S);
    QCOMPARE(seen, (QStringList {u"programs"_s, u"PROGRAMS"_s}));
}

// After the same keys, the caret stands at the same place as in the line edit, and every
// point of the field hits the same position.
void TestLineView::caretAndHitsAsLineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("steps");
    const QString pairs = u"AVATAR To Wa"_s;
    QTest::newRow("after a pair's first") << pairs << QStringList {u"key:Home"_s, u"key:Right"_s};
    QTest::newRow("after pairs") << pairs << QStringList {u"key:Home"_s} + Repeated(u"key:Right"_s, 8);
    QTest::newRow("at the end") << pairs << QStringList();
    QTest::newRow("long, at the end") << LongKerned() << QStringList();
    QTest::newRow("long, back into hidden text") << LongKerned() << Repeated(u"key:Ctrl+Left"_s, 4);
    QTest::newRow("long, typing in the middle")
        << LongKerned() << QStringList {u"key:Home"_s, u"key:Ctrl+Right"_s, u"type:WAVE To"_s};
    QTest::newRow("long, typing at the end") << LongKerned() << QStringList {u"type:AVA"_s, u"type:To"_s};
    QTest::newRow("long, End after Home") << LongKerned() << QStringList {u"key:Home"_s, u"type:Wa"_s, u"key:End"_s};
    QTest::newRow("long, deleting before the view")
        << LongKerned() << Repeated(u"key:Shift+Left"_s, 40) + QStringList {u"key:Backspace"_s};
}

void TestLineView::caretAndHitsAsLineEdit()
{
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    FieldPair p;
    p.Both([&](auto* f) {
        SetTextOf(f, text);
        f->repaint();
        for (const QString& step : steps) {
            Perform(f, step);
            f->repaint();
        }
    });
    QCOMPARE(CursorOf(p.field), CursorOf(p.twin));
    QCOMPARE(p.field->CursorRect(), p.twin->inputMethodQuery(Qt::ImCursorRectangle).toRect());
    const int y = p.field->height() / 2;
    for (int x = 0; x < p.field->width(); x += 3)
        QCOMPARE(PositionAtOf(p.field, QPoint(x, y)), PositionAtOf(p.twin, QPoint(x, y)));
}

void TestLineView::scrollingKeepsTheCaretInView_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("where"); // left, right: the caret at that edge; inside
    QTest::newRow("long text written: caret at the end") << 300 << QStringList() << u"right"_s;
    QTest::newRow("Home") << 300 << QStringList {u"key:Home"_s} << u"left"_s;
    QTest::newRow("End after Home") << 300 << QStringList {u"key:Home"_s, u"key:End"_s} << u"right"_s;
    QTest::newRow("back into hidden text") << 300 << Repeated(u"key:Ctrl+Left"_s, 3) << u"inside"_s;
    QTest::newRow("Left steps stay inside") << 300 << Repeated(u"key:Left"_s, 3) << u"inside"_s;
    QTest::newRow("Right past the right edge")
        << 300 << QStringList {u"key:Home"_s} + Repeated(u"key:Right"_s, 23) << u"right"_s;
    QTest::newRow("Backspace at the end pulls the text back") << 300 << Repeated(u"key:Backspace"_s, 3) << u"right"_s;
    QTest::newRow("Backspace until it fits: text from the left edge")
        << 22 << Repeated(u"key:Backspace"_s, 6) << u"inside"_s;
    QTest::newRow("typing at the end") << 300 << QStringList {u"type:12345"_s} << u"right"_s;
    QTest::newRow("typing in the middle")
        << 300 << QStringList {u"key:Home"_s, u"key:Right"_s, u"key:Right"_s, u"type:1234567890123456789012345"_s}
        << u"right"_s;
}

void TestLineView::scrollingKeepsTheCaretInView()
{
    QFETCH(int, size);
    QFETCH(QStringList, steps);
    QFETCH(QString, where);
    FieldPair p;
    p.Both([&](auto* f) {
        SetTextOf(f, QString());
        f->repaint();
    });
    const int left = CaretX(p.field);
    const int right = p.field->width() - left;
    p.Both([&](auto* f) {
        SetTextOf(f, LongDigits(size));
        f->repaint();
        for (const QString& step : steps) {
            Perform(f, step);
            f->repaint();
        }
    });
    const int caret = CaretX(p.field);
    QVERIFY2(caret >= left && caret <= right, qPrintable(u"caret at %1"_s.arg(caret)));
    QVERIFY2(qAbs(caret - CaretX(p.twin)) <= 1, qPrintable(u"%1 vs %2"_s.arg(caret).arg(CaretX(p.twin))));
    if (where == u"left"_s)
        QCOMPARE(caret, left);
    if (where == u"right"_s)
        QVERIFY2(caret >= right - 2, qPrintable(u"caret at %1 of %2"_s.arg(caret).arg(right)));
    // What is in view starts where the line edit's does.
    QCOMPARE(PositionAtOf(p.field, QPoint(left + 1, 10)), PositionAtOf(p.twin, QPoint(left + 1, 10)));
}

void TestLineView::clickPlacesTheCaretBetweenCharacters_data()
{
    QTest::addColumn<bool>("scrolled");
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
    QTest::newRow("scrolled: right part of one before") << true << -6 << 0.75 << 1;
}

void TestLineView::clickPlacesTheCaretBetweenCharacters()
{
    QFETCH(bool, scrolled);
    QFETCH(int, character);
    QFETCH(qreal, within);
    QFETCH(int, expected);
    FieldPair p;
    const QString text = scrolled ? QString(60, u'W') + u"WiWiWW"_s : u"WiWiWWiW"_s;
    p.field->SetText(text);
    const int index = character >= 0 ? character : int(text.size()) + character;
    // The caret at the end stands after the last character: measure back from there.
    const QFontMetricsF metrics(p.field->font());
    const qreal end = CaretX(p.field);
    const qreal start = end - metrics.horizontalAdvance(text.mid(index));
    const qreal x = start + within * metrics.horizontalAdvance(text.at(index));
    QTest::mouseClick(p.field, Qt::LeftButton, Qt::NoModifier, QPoint(qRound(x), p.field->height() / 2));
    QCOMPARE(CursorOf(p.field), index + expected);
    QVERIFY(!p.field->Model().HasSelection());
}

// A drag beyond the left edge selects on into the hidden text, the caret kept in view.
void TestLineView::dragSelectsIntoHiddenText()
{
    FieldPair p;
    const QString text = LongDigits(200);
    p.field->SetText(text);
    SetCursorOf(p.field, 100);
    const int y = p.field->height() / 2;
    const QPoint from(CaretX(p.field), y);
    QTest::mousePress(p.field, Qt::LeftButton, Qt::NoModifier, from);
    for (int x = from.x(); x > -200; x -= 40)
        QTest::mouseMove(p.field, QPoint(x, y));
    QVERIFY2(SelectionStartOf(p.field) < 80, qPrintable(QString::number(SelectionStartOf(p.field))));
    QCOMPARE(SelectionEndOf(p.field), 100);
    QCOMPARE(CursorOf(p.field), SelectionStartOf(p.field));
    const int caret = CaretX(p.field);
    QVERIFY2(caret >= 0 && caret <= p.field->width(), qPrintable(QString::number(caret)));
    QTest::mouseRelease(p.field, Qt::LeftButton, Qt::NoModifier, QPoint(-200, y));
    QCOMPARE(SelectedOf(p.field), text.mid(SelectionStartOf(p.field), 100 - SelectionStartOf(p.field)));

    // Shift and a click extend the selection from where it was anchored.
    const int dragged = CursorOf(p.field);
    QTest::mouseClick(p.field, Qt::LeftButton, Qt::ShiftModifier, QPoint(p.field->width() - 4, y));
    QCOMPARE(SelectionEndOf(p.field), 100);
    QVERIFY(CursorOf(p.field) > dragged);
}

void TestLineView::wordMoves_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("words and spaces") << u"one two  three"_s;
    QTest::newRow("punctuation runs") << u"a.b,,c--d (e) f!?"_s;
    QTest::newRow("leading and trailing spaces") << u"  lead trail  "_s;
    QTest::newRow("hex dump") << u"41 42 43 0A"_s;
    QTest::newRow("path") << u"C:\\dir\\file.txt"_s;
    QTest::newRow("letters beyond ASCII") << u"\u00e9t\u00e9 \u00fcber-all"_s;
}

// Ctrl+Right from the start and Ctrl+Left from the end stop where the line edit's do, and
// Ctrl+Shift selects and Ctrl+Backspace/Delete delete the same.
void TestLineView::wordMoves()
{
    QFETCH(QString, text);
    FieldPair p;
    p.Both([&](auto* f) { SetTextOf(f, text); });
    for (const QString& keys : {u"Ctrl+Right"_s, u"Ctrl+Left"_s}) {
        p.Both([&](auto* f) { SetCursorOf(f, keys.endsWith(u"Right"_s) ? 0 : int(text.size())); });
        for (qsizetype i = 0; i <= text.size(); ++i) {
            p.Both([&](auto* f) { Press(f, keys); });
            QCOMPARE(CursorOf(p.field), CursorOf(p.twin));
        }
    }
    p.Both([&](auto* f) {
        SetCursorOf(f, 1);
        Press(f, u"Ctrl+Shift+Right"_s);
        Press(f, u"Ctrl+Shift+Right"_s);
    });
    QCOMPARE(SelectedOf(p.field), SelectedOf(p.twin));
    p.Both([&](auto* f) {
        SetCursorOf(f, int(text.size()) - 1);
        Press(f, u"Ctrl+Backspace"_s);
        Press(f, u"Home"_s);
        Press(f, u"Ctrl+Delete"_s);
    });
    QCOMPARE(TextOf(p.field), TextOf(p.twin));
}

// A double click on each character selects what the line edit's does; a third click soon
// after selects everything.
void TestLineView::doubleClickSelectsAWord()
{
    FieldPair p;
    const QString text = u"ab cd.ef  g(h)"_s;
    p.Both([&](auto* f) { SetTextOf(f, text); });
    // Each in turn: a click into one takes the focus, and the selection, from the other.
    QStringList selected[2];
    int which = 0;
    p.Both([&](auto* f) {
        for (int i = 0; i < text.size(); ++i) {
            SetCursorOf(f, i);
            const int from = CaretX(f);
            SetCursorOf(f, i + 1);
            const QPoint middle((from + CaretX(f)) / 2, f->height() / 2);
            QTest::mouseDClick(f, Qt::LeftButton, Qt::NoModifier, middle);
            selected[which] << SelectedOf(f);
            QTest::qWait(QApplication::doubleClickInterval() / 50); // no third click
        }
        ++which;
    });
    QCOMPARE(selected[0], selected[1]);
    const QPoint point(20, p.field->height() / 2);
    QTest::mouseDClick(p.field, Qt::LeftButton, Qt::NoModifier, point);
    QVERIFY(SelectedOf(p.field) != text);
    QTest::mouseClick(p.field, Qt::LeftButton, Qt::NoModifier, point);
    QCOMPARE(SelectedOf(p.field), text);
}

void TestLineView::undoStepsAsLineEdit_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::newRow("typing is one step") << QStringList {u"type:abc"_s};
    QTest::newRow("a caret move splits typing")
        << QStringList {u"type:ab"_s, u"key:Left"_s, u"type:c"_s, u"key:End"_s, u"type:d"_s};
    QTest::newRow("Backspaces are one step")
        << QStringList {u"type:abcdef"_s, u"key:Backspace"_s, u"key:Backspace"_s, u"key:Backspace"_s};
    QTest::newRow("Deletes are one step") << QStringList {u"type:abcdef"_s, u"key:Home"_s, u"key:Delete"_s, u"key:Delete"_s};
    QTest::newRow("typing after Backspace") << QStringList {u"type:abc"_s, u"key:Backspace"_s, u"type:xy"_s};
    QTest::newRow("typing over a selection") << QStringList {u"type:hello"_s, u"selectall"_s, u"type:xy"_s};
    QTest::newRow("a paste is its own step") << QStringList {u"type:ab"_s, u"paste:PASTE"_s, u"type:cd"_s};
    QTest::newRow("cut") << QStringList {u"type:hello"_s, u"key:Shift+Left"_s, u"key:Shift+Left"_s, u"key:Ctrl+X"_s,
                                         u"type:!"_s};
    QTest::newRow("undo, then a new edit drops the redo")
        << QStringList {u"type:ab"_s, u"key:Left"_s, u"type:c"_s, u"key:Ctrl+Z"_s, u"type:d"_s};
}

// The texts and carets seen while undoing everything by keys, and the texts while redoing
// it again, are the line edit's.
void TestLineView::undoStepsAsLineEdit()
{
    QFETCH(QStringList, script);
    FieldPair p;
    QStringList seen[2];
    int which = 0;
    p.Both([&](auto* f) {
        for (const QString& step : script)
            Perform(f, step);
        QStringList& log = seen[which++];
        log << TextOf(f);
        for (int i = 0; i < 8; ++i) {
            Press(f, u"Ctrl+Z"_s);
            log << TextOf(f) + u'|' + QString::number(CursorOf(f));
        }
        for (int i = 0; i < 8; ++i) {
            Press(f, u"Ctrl+Shift+Z"_s);
            log << TextOf(f);
        }
    });
    QCOMPARE(seen[0], seen[1]);
}

void TestLineView::programWriteClearsHistory()
{
    FieldPair p;
    QStringList edited;
    int changed = 0;
    connect(p.field, &LineView::textEdited, p.field, [&] { edited << p.field->Text(); });
    connect(p.field, &LineView::textChanged, p.field, [&] { ++changed; });
    QTest::keyClicks(p.field, u"typed"_s);
    QVERIFY(p.field->Model().CanUndo());
    p.field->SetText(u"written"_s);
    QVERIFY(!p.field->Model().CanUndo());
    QVERIFY(!p.field->Model().HasSelection());
    QCOMPARE(CursorOf(p.field), 7);
    Press(p.field, u"Ctrl+Z"_s);
    QCOMPARE(p.field->Text(), u"written"_s);
    QCOMPARE(edited, (QStringList {u"t"_s, u"ty"_s, u"typ"_s, u"type"_s, u"typed"_s}));
    QCOMPARE(changed, 6);
}

void TestLineView::clipboard()
{
    FieldPair p;
    QClipboard* clipboard = QGuiApplication::clipboard();
    p.field->SetText(u"copy this"_s);
    SelectOf(p.field, 5, 4);
    clipboard->clear();
    Press(p.field, u"Ctrl+C"_s);
    QCOMPARE(clipboard->text(), u"this"_s);
    QCOMPARE(p.field->Text(), u"copy this"_s);

    SelectOf(p.field, 0, 5);
    Press(p.field, u"Ctrl+X"_s);
    QCOMPARE(clipboard->text(), u"copy "_s);
    QCOMPARE(p.field->Text(), u"this"_s);

    // A paste replaces the selection and leaves the caret after what came in.
    SelectOf(p.field, 1, 2);
    Press(p.field, u"Ctrl+V"_s);
    QCOMPARE(p.field->Text(), u"tcopy s"_s);
    QCOMPARE(CursorOf(p.field), 6);
    Press(p.field, u"Shift+Insert"_s);
    QCOMPARE(p.field->Text(), u"tcopy copy s"_s);

    // Nothing to paste and nothing selected: no edit at all.
    clipboard->clear();
    int changes = 0;
    connect(p.field, &LineView::textChanged, p.field, [&] { ++changes; });
    p.field->Paste();
    QCOMPARE(changes, 0);
}

void TestLineView::inputMethodCommitAsLineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selectFrom"); // -1: the caret at the end, nothing selected
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replaceFrom");
    QTest::addColumn<int>("replaceLength");
    QTest::newRow("commit at the caret") << u"hello"_s << -1 << u"!"_s << 0 << 0;
    QTest::newRow("commit over the selection") << u"hello"_s << 1 << u"EY"_s << 0 << 0;
    QTest::newRow("commit replacing before the caret") << u"helo"_s << -1 << u"lo"_s << -1 << 1;
    QTest::newRow("replacement only") << u"hello"_s << -1 << u""_s << -2 << 2;
}

// Text, caret and the one textEdited as the line edit has them, and what the input method is
// told afterwards.
void TestLineView::inputMethodCommitAsLineEdit()
{
    QFETCH(QString, text);
    QFETCH(int, selectFrom);
    QFETCH(QString, commit);
    QFETCH(int, replaceFrom);
    QFETCH(int, replaceLength);
    FieldPair p;
    QStringList edited;
    connect(p.field, &LineView::textEdited, p.field, [&] { edited << p.field->Text(); });
    p.Both([&](auto* f) {
        SetTextOf(f, text);
        if (selectFrom >= 0)
            SelectOf(f, selectFrom, 3);
        QInputMethodEvent event(QString(), {});
        event.setCommitString(commit, replaceFrom, replaceLength);
        QCoreApplication::sendEvent(f, &event);
    });
    QCOMPARE(TextOf(p.field), TextOf(p.twin));
    QCOMPARE(CursorOf(p.field), CursorOf(p.twin));
    QCOMPARE(edited, QStringList {p.field->Text()});
    QCOMPARE(p.field->inputMethodQuery(Qt::ImSurroundingText).toString(), p.field->Text());
    QCOMPARE(p.field->inputMethodQuery(Qt::ImCursorPosition).toInt(), CursorOf(p.field));
    QCOMPARE(p.field->inputMethodQuery(Qt::ImCursorRectangle).toRect(), p.field->CursorRect());
    QCOMPARE(p.field->inputMethodQuery(Qt::ImFont).value<QFont>(), p.field->font());
}

// Role, name, value and states; reading, caret and selection through the text interface; the
// places of characters on screen; and edits by the tool as the user's own.
void TestLineView::accessibleText()
{
    FieldPair p;
    p.field->setAccessibleName(u"Name"_s);
    p.field->SetText(u"hello world"_s);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(p.field);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QCOMPARE(iface->text(QAccessible::Name), u"Name"_s);
    QCOMPARE(iface->text(QAccessible::Value), u"hello world"_s);
    QVERIFY(iface->state().editable);
    QVERIFY(iface->state().focusable);
    QVERIFY(iface->state().focused);
    QVERIFY(iface->state().selectableText);
    QVERIFY(!iface->state().readOnly);

    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 11);
    QCOMPARE(text->text(0, -1), u"hello world"_s);
    QCOMPARE(text->text(6, 11), u"world"_s);
    QCOMPARE(text->cursorPosition(), 11);
    text->setCursorPosition(3);
    QCOMPARE(CursorOf(p.field), 3);
    text->setSelection(0, 6, 11);
    QCOMPARE(SelectedOf(p.field), u"world"_s);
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
        QCOMPARE(text->offsetAtPoint(QPoint(r.left() + r.width() / 4, r.center().y())), i);
    }
    // One scrolled out of view has none, until the tool scrolls to it.
    p.field->SetText(LongDigits(300));
    QVERIFY(!text->characterRect(0).isValid());
    text->scrollToSubstring(0, 3);
    QVERIFY(text->characterRect(0).isValid());

    // Edits by the tool are the user's: undoable, and refused on a read-only view.
    QAccessibleEditableTextInterface* editable = iface->editableTextInterface();
    QVERIFY(editable);
    p.field->SetText(u"abc"_s);
    editable->insertText(1, u"XY"_s);
    editable->deleteText(0, 1);
    editable->replaceText(3, 4, u"C!"_s);
    QCOMPARE(p.field->Text(), u"XYbC!"_s);
    QVERIFY(p.field->Model().CanUndo());
    p.field->SetReadOnly(true);
    QVERIFY(iface->state().readOnly);
    editable->insertText(0, u"no"_s);
    QCOMPARE(p.field->Text(), u"XYbC!"_s);
}

// Left and Right with a selection, forwards and backwards made, as the line edit takes them
// under the platform's keyboard scheme: offscreen it steps from the caret, on an X desktop it
// leaves the selection at its edge.
void TestLineView::arrowsLeaveASelectionAsLineEdit()
{
    Pair pair;
    pair.SetText(u"office affine"_s);
    const QStringList scripts[] = {
        {u"Shift+Right"_s, u"Shift+Right"_s, u"Right"_s},
        {u"Shift+Right"_s, u"Shift+Right"_s, u"Left"_s},
        {u"Shift+Left"_s, u"Shift+Left"_s, u"Right"_s},
        {u"Shift+Left"_s, u"Shift+Left"_s, u"Left"_s},
        {u"Ctrl+Shift+Right"_s, u"Right"_s, u"Right"_s},
    };
    for (const QStringList& keys : scripts) {
        pair.edit.setCursorPosition(5);
        pair.view.Model().MoveCursor(5);
        for (const QString& key : keys) {
            const QKeyCombination combination = QKeySequence::fromString(key)[0];
            for (QWidget* w : {static_cast<QWidget*>(&pair.edit), static_cast<QWidget*>(&pair.view)})
                QTest::keyClick(w, combination.key(), combination.keyboardModifiers());
        }
        QVERIFY2(Of(pair.view) == Of(pair.edit),
                 qPrintable(u"after %1 on %2: %3, the line edit has %4"_s.arg(keys.join(u", "_s),
                                                                               QGuiApplication::platformName(),
                                                                               Describe(Of(pair.view)),
                                                                               Describe(Of(pair.edit)))));
    }
}

// The primary selection goes in where the middle button is pressed, as in the line edit,
// wherever the caret stood.
void TestLineView::middleClickPastesAtThePointer()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("this platform has no primary selection (the offscreen one has none; the desktop run has)");
    Pair pair;
    pair.SetText(u"alpha beta gamma"_s);
    const int y = pair.view.height() / 2;
    for (const int x : {30, 70, 5}) {
        for (QWidget* w : {static_cast<QWidget*>(&pair.edit), static_cast<QWidget*>(&pair.view)}) {
            clipboard->setText(u"[in]"_s, QClipboard::Selection);
            QTRY_COMPARE(clipboard->text(QClipboard::Selection), u"[in]"_s);
            QTest::mouseClick(w, Qt::MiddleButton, {}, QPoint(x, y));
        }
        QVERIFY2(Of(pair.view) == Of(pair.edit), qPrintable(u"at %1: %2, the line edit has %3"_s.arg(x).arg(
                                                                Describe(Of(pair.view)), Describe(Of(pair.edit)))));
    }
}

void TestLineView::dropsAsLineEdit_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("dropped");
    QTest::newRow("into a word") << 30 << false << u"XY"_s;
    QTest::newRow("at the start") << 1 << false << u"first "_s;
    QTest::newRow("past the end") << 190 << false << u"!"_s;
    QTest::newRow("into a read-only field") << 30 << true << u"XY"_s;
}

// Text dropped on an editable field goes in at the drop point, the caret after it, its undo
// step its own, as in the line edit; a read-only field refuses it.
void TestLineView::dropsAsLineEdit()
{
    QFETCH(int, x);
    QFETCH(bool, readOnly);
    QFETCH(QString, dropped);
    Pair pair;
    pair.SetText(u"alpha beta"_s);
    pair.edit.setReadOnly(readOnly);
    pair.view.SetReadOnly(readOnly);
    const QPoint at(x, pair.view.height() / 2);
    QMimeData mime;
    mime.setText(dropped);
    QList<bool> accepted[2];
    int side = 0;
    for (QWidget* w : {static_cast<QWidget*>(&pair.edit), static_cast<QWidget*>(&pair.view)}) {
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &drop);
        accepted[side++] = {enter.isAccepted(), move.isAccepted(), drop.isAccepted()};
    }
    QCOMPARE(accepted[1], accepted[0]);
    QVERIFY2(Of(pair.view) == Of(pair.edit),
             qPrintable(u"%1, the line edit has %2"_s.arg(Describe(Of(pair.view)), Describe(Of(pair.edit)))));
    QTest::keyClick(&pair.edit, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&pair.view, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY2(Of(pair.view) == Of(pair.edit), qPrintable(u"after an undo: %1, the line edit has %2"_s.arg(
                                                         Describe(Of(pair.view)), Describe(Of(pair.edit)))));
}

// While text is dragged over a field that is not focused, the caret shows at the drop point;
// when the drag leaves, it goes.
void TestLineView::dropCaretDrawn()
{
    Pair pair(true);
    pair.view.SetText(u"alpha beta"_s);
    const QImage before = Render(pair.view, 1);
    const QPoint at(30, pair.view.height() / 2);
    QMimeData mime;
    mime.setText(u"XY"_s);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pair.view, &enter);
    const QImage dragging = Render(pair.view, 1);
    int changed = 0;
    int first = -1;
    int last = -1;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != dragging.pixel(x, y)) {
                ++changed;
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
    QVERIFY2(changed > 4 && last - first <= 2, qPrintable(u"%1 pixels changed, from x %2 to %3"_s.arg(changed).arg(first).arg(last)));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&pair.view, &leave);
    QCOMPARE(Render(pair.view, 1), before);
}

// Editable or read-only, never both, as the plain text editor's accessible reports it. One
// named difference from the line edit, whose accessible stays editable when read-only.
void TestLineView::accessibleStateAsPlainTextEdit()
{
    Pair pair;
    QPlainTextEdit editor;
    for (const bool readOnly : {false, true}) {
        editor.setReadOnly(readOnly);
        pair.view.SetReadOnly(readOnly);
        const QAccessible::State edit = QAccessible::queryAccessibleInterface(&editor)->state();
        const QAccessible::State view = QAccessible::queryAccessibleInterface(&pair.view)->state();
        QCOMPARE(view.editable, edit.editable);
        QCOMPARE(view.readOnly, edit.readOnly);
    }
}

QUORVEX_WIDGET_TEST_MAIN(TestLineView)
#include "tst_line_view.moc"
