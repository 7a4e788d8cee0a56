// The one-line view over the text model, against the toolkit's own line edit as the oracle
// where both should agree (pixels, keys, menu, shortcuts, size), and against the toolkit's
// text layout and accessible text functions run over the whole text where the view only
// looks at a window of it.

#include "form_fixture.h"

#include "widgets/line_view.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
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

// The toolkit's accessible text functions over a whole text: what the view's windowed
// answers must equal.
class WholeText : public QAccessibleTextInterface {
public:
    explicit WholeText(QString text)
        : text_(std::move(text))
    {
    }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return text_.mid(start, end - start); }
    int characterCount() const override { return int(text_.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    QString text_;
};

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

} // namespace

class TestLineView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }

    void drawsAsLineEdit_data();
    void drawsAsLineEdit();
    void preeditDrawsAsLineEdit_data();
    void preeditDrawsAsLineEdit();
    void ligatureCaretInScrolledText();
    void keysAsLineEdit_data();
    void keysAsLineEdit();
    void mouseAsLineEdit();
    void shortcutOverrideAsLineEdit();
    void menuAndSizeAsLineEdit();
    void inputMethodOnLongText();
    void accessibleOffsets_data();
    void accessibleOffsets();
    void readOnlySelectsAndCopiesOnly();
    void signalsOncePerOperation();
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
    QTest::newRow("deleting words")
        << u"alpha beta, gamma delta"_s << 11
        << QStringList {u"Ctrl+Backspace"_s, u"Ctrl+Delete"_s, u"Ctrl+Backspace"_s, u"Ctrl+Z"_s, u"Ctrl+Z"_s};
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
                            u"Return"_s,     u"Up"_s,         u"Ctrl+K"_s,   u"Ctrl+Shift+Left"_s};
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

void TestLineView::menuAndSizeAsLineEdit()
{
    Pair pair;
    QCOMPARE(pair.view.sizeHint(), pair.edit.sizeHint());
    QCOMPARE(pair.view.minimumSizeHint(), pair.edit.minimumSizeHint());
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
    WholeText whole(text);
    using Function = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
    const std::pair<const char*, Function> functions[] = {{"at", &QAccessibleTextInterface::textAtOffset},
                                                          {"before", &QAccessibleTextInterface::textBeforeOffset},
                                                          {"after", &QAccessibleTextInterface::textAfterOffset}};
    for (const auto& [name, function] : functions) {
        for (const auto type : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                                QAccessible::LineBoundary}) {
            int start = -5, end = -5, wholeStart = -5, wholeEnd = -5;
            const QString found = (windowed->*function)(offset, type, &start, &end);
            // The toolkit's search for the sentence at the end never returns: the view answers
            // with the last sentence, as for the last word.
            const bool endlessInQt = function == &QAccessibleTextInterface::textAtOffset
                    && type == QAccessible::SentenceBoundary && offset == text.size();
            const QString expected = (whole.*function)(endlessInQt ? offset - 1 : offset, type, &wholeStart, &wholeEnd);
            const QString what = u"%1 offset %2, boundary %3"_s.arg(QLatin1String(name)).arg(offset).arg(int(type));
            QVERIFY2(found == expected && start == wholeStart && end == wholeEnd,
                     qPrintable(what + u": [%1, %2) \"%3\", the whole text gives [%4, %5) \"%6\""_s.arg(start)
                                           .arg(end)
                                           .arg(found.left(40))
                                           .arg(wholeStart)
                                           .arg(wholeEnd)
                                           .arg(expected.left(40))));
        }
    }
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
    QVERIFY(!view.testAttribute(Qt::WA_InputMethodEnabled));
    QCOMPARE(view.inputMethodQuery(Qt::ImEnabled).toBool(), false);
    QGuiApplication::clipboard()->setText(u"pasted"_s);
    QTest::keyClicks(&view, u"typed"_s);
    for (const QString& key : {u"Backspace"_s, u"Delete"_s, u"Ctrl+V"_s, u"Ctrl+X"_s, u"Ctrl+Backspace"_s,
                               u"Ctrl+K"_s, u"Ctrl+Z"_s}) {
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

QUORVEX_WIDGET_TEST_MAIN(TestLineView)
#include "tst_line_view.moc"
