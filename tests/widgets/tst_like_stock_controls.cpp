// The engine's views against the toolkit's own controls as the oracle: a LineView beside a
// QLineEdit and a TextView beside a QPlainTextEdit (word wrap, one font, one width) get the
// same seeded random key sequences over random texts from the whole code page, and after
// every key they must agree on the text, the caret, the selection, whether there is
// something to undo and to redo, what a copy puts on the clipboard and, in the memo, the
// caret's row and the row at the viewport's top. Each script ends by undoing everything and
// redoing it again, so that every undo step is compared.
//
// The stock plain text editor has crashed on random key sequences, so the sequences run in a
// child process, a batch at a time: a child that dies is run again for the seed it was on
// with our view alone, which must survive; the oracle's own crash only skips that seed.
//
// A difference is shrunk to a short script and printed with a line that replays it:
//   QUORVEX_LIKE_STOCK_REPLAY='memo "text" Ctrl+Z "ab" ...' tst_like_stock_controls
// Shrinking runs each candidate on new controls; a difference that needs what the scripts
// before it left in the same controls is printed whole and said to be one.
// How much runs: QUORVEX_LIKE_STOCK_SEQUENCES (per control, 300 by default),
// QUORVEX_LIKE_STOCK_STEPS (random keys per sequence, 40; the undo-all, redo-all tail adds
// twice as many), QUORVEX_LIKE_STOCK_SEED (the first seed, 1). A long run by hand:
//   QUORVEX_LIKE_STOCK_SEQUENCES=250000 tst_like_stock_controls memoLikePlainTextEdit
//
// Where we differ on purpose, the difference is one rule below ("Rule ..."), with its
// reason. Where we differ by a fault not yet mended, the difference is named "known: ...":
// one of the caret alone is passed over (the carets put together again), any other ends the
// sequence without failing it; both are counted in the figures the test prints, and
// knownDifferences() keeps one case of each. QUORVEX_LIKE_STOCK_TRACE=1 with a replay
// prints the rows where they part.

#include "form_fixture.h"
#include "support/key_script.h"

#include "rules/codepage.h"
#include "widgets/line_view.h"
#include "widgets/text_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QMap>

using namespace Qt::StringLiterals;

namespace {

long long EnvNumber(const char* name, long long fallback)
{
    bool ok = false;
    const long long value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

QFont TestFont()
{
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(13);
    return font;
}

// Rule "code page": what the user types or pastes is mended to what the code page holds (a
// NUL goes, a character outside it becomes "?") before it goes in, in the memo with line
// breaks as "\n". The oracle is handed what a paste would bring in, mended the same way, so
// that both receive the same text.
QString Mended(const QString& added, bool memo)
{
    QString kept;
    for (qsizetype i = 0; i < added.size(); ++i) {
        const QChar c = added.at(i);
        if (c.unicode() == 0)
            continue;
        if (memo && c == u'\r') {
            if (i + 1 == added.size() || added.at(i + 1) != u'\n')
                kept += u'\n';
        } else if (memo && c == QChar::ParagraphSeparator) {
            kept += u'\n';
        } else if (c != u'?' && UnicodeToCodePage(c.unicode()) == '?') {
            if (c.isHighSurrogate() && i + 1 < added.size() && added.at(i + 1).isLowSurrogate())
                ++i;
            kept += u'?';
        } else {
            kept += c;
        }
    }
    return kept;
}

// Every character of the code page, the 255 bytes other than NUL.
QString CodePage()
{
    QString all;
    for (int byte = 1; byte < 256; ++byte)
        all += QChar(char16_t(CodePageToUnicode(static_cast<unsigned char>(byte))));
    return all;
}

// Random text in which words, spaces and line breaks make rows, and every character of the
// code page turns up: tabs, no-break spaces, soft hyphens, controls, punctuation, digits.
QString RandomText(QRandomGenerator& random, qsizetype length, bool memo)
{
    static const QString page = CodePage();
    QString text;
    while (text.size() < length) {
        const quint32 kind = random.bounded(20);
        if (kind < 10)
            text += QChar(char16_t(u'a' + random.bounded(26)));
        else if (kind < 13)
            text += u' ';
        else if (kind == 13 && memo)
            text += u'\n';
        else
            text += page.at(random.bounded(int(page.size())));
    }
    // The program's text keeps its line breaks as CR LF, the view's as "\n": a CR from the
    // code page is a line break in both controls' program writes.
    if (memo)
        text.replace(u'\r', u'\n');
    else
        text.remove(u'\n').remove(u'\r');
    return text;
}

// Text another program puts on the clipboard: mostly the code page, sometimes what it lacks.
QString ForeignText(QRandomGenerator& random)
{
    static const QString outside = u"\u20ac\u4e2d\u0000\u2028\u2029\r\n\r\u0301\U0001F600\u00e9"_s;
    QString text = RandomText(random, 1 + random.bounded(6), true);
    if (random.bounded(3) == 0)
        text.insert(random.bounded(int(text.size() + 1)), outside.mid(random.bounded(int(outside.size())), 1));
    return text;
}

QStringList CommonKeys()
{
    return {u"Left"_s, u"Right"_s, u"Shift+Left"_s, u"Shift+Right"_s, u"Ctrl+Left"_s, u"Ctrl+Right"_s,
            u"Ctrl+Shift+Left"_s, u"Ctrl+Shift+Right"_s, u"Home"_s, u"End"_s, u"Shift+Home"_s, u"Shift+End"_s,
            u"Ctrl+Home"_s, u"Ctrl+End"_s, u"Ctrl+Shift+Home"_s, u"Ctrl+Shift+End"_s, u"Backspace"_s, u"Del"_s,
            u"Ctrl+Backspace"_s, u"Ctrl+Del"_s, u"Return"_s, u"Enter"_s, u"Tab"_s, u"Ctrl+Z"_s, u"Ctrl+Y"_s,
            u"Ctrl+Shift+Z"_s, u"Ctrl+X"_s, u"Ctrl+C"_s, u"Ctrl+V"_s, u"Ctrl+A"_s, u"Shift+Del"_s,
            u"Shift+Ins"_s, u"Ctrl+Ins"_s, u"Shift+Backspace"_s, u"Up"_s, u"Down"_s};
}

QStringList MemoKeys()
{
    return CommonKeys()
        + QStringList {u"Shift+Up"_s, u"Shift+Down"_s, u"PgUp"_s, u"PgDown"_s, u"Shift+PgUp"_s, u"Shift+PgDown"_s,
                       u"Ctrl+Up"_s, u"Ctrl+Down"_s, u"Ctrl+K"_s};
}

// Keys that meet a known difference at once, left out of the random scripts so that those
// run long; each known difference is proven still there by knownDifferences(). Once one is
// mended, its keys go back in here and its row there goes.
QStringList KnownKeys(bool memo)
{
    Q_UNUSED(memo);
    return {};
}

// A script: a starting text, the random keys, then everything undone and redone.
KeyScript RandomScript(quint32 seed, int steps, bool memo)
{
    QRandomGenerator random(seed);
    static const QString page = CodePage();
    QStringList keys = memo ? MemoKeys() : CommonKeys();
    for (const QString& known : KnownKeys(memo))
        keys.removeAll(known);
    KeyScript script;
    // Now and then a memo text of many pages, for the page keys and the scrolling.
    const int longest = memo ? (random.bounded(4) == 0 ? 1500 : 160) : 60;
    script.text = RandomText(random, random.bounded(longest), memo);
    for (int step = 0; step < steps; ++step) {
        const quint32 kind = random.bounded(100);
        if (kind < 35) {
            // Typing runs: letters and spaces mostly, any character of the code page at times.
            QString typed;
            const int length = 1 + int(random.bounded(4));
            for (int i = 0; i < length; ++i)
                typed += random.bounded(5) == 0 ? page.at(random.bounded(int(page.size())))
                                                : QChar(random.bounded(5) ? char16_t(u'a' + random.bounded(26)) : u' ');
            script.keys << Quoted(typed);
        } else if (kind < 37) {
            script.keys << u"clip"_s + Quoted(ForeignText(random));
        } else if (kind < 45) {
            // Undo and redo in runs, so that steps are taken back past each other.
            const QString key = random.bounded(3) ? u"Ctrl+Z"_s : u"Ctrl+Y"_s;
            for (int i = 1 + int(random.bounded(3)); i > 0; --i)
                script.keys << key;
        } else {
            script.keys << keys.at(random.bounded(int(keys.size())));
        }
    }
    return script;
}

// What a control shows a user and an undo depends on.
struct State {
    QString text;
    int cursor = 0;
    int anchor = 0;
    bool undo = false;
    bool redo = false;
    int caretRow = -1;
    int topRow = -1; // the memo's row at the top of its viewport
    bool operator==(const State&) const = default;
};

QString Describe(const State& s)
{
    QString line = u"%1 caret %2 anchor %3 undo %4 redo %5"_s.arg(Quoted(s.text))
                       .arg(s.cursor)
                       .arg(s.anchor)
                       .arg(s.undo ? u"yes"_s : u"no"_s)
                       .arg(s.redo ? u"yes"_s : u"no"_s);
    if (s.caretRow >= 0)
        line += u" row %1"_s.arg(s.caretRow);
    if (s.topRow >= 0)
        line += u" top %1"_s.arg(s.topRow);
    return line;
}

// Sends a typed character as a key press with its text, as a keyboard would.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        Qt::Key key = Qt::Key_unknown;
        if (u >= 0x20 && u < 0x7f)
            key = Qt::Key(QChar(u).toUpper().unicode());
        else if (u >= 0xa0 && u <= 0xff)
            key = Qt::Key(QChar(u).toUpper().unicode() <= 0xff ? QChar(u).toUpper().unicode() : u);
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
    }
}

// One key token on one widget, the clipboard as it then stands.
void Send(QWidget* widget, const QString& token, bool memo)
{
    if (token.startsWith(u'"')) {
        Type(widget, QuotedPart(token));
    } else if (token.startsWith(u"clip\""_s)) {
        QGuiApplication::clipboard()->setText(Mended(QuotedPart(token, u"clip"_s), memo));
    } else {
        QTest::keySequence(widget, QKeySequence::fromString(token, QKeySequence::PortableText));
    }
}

// Our side and the oracle's side of one comparison, both drivable alone.
class Pair {
public:
    virtual ~Pair() = default;
    virtual void Reset(const QString& text) = 0;
    virtual QWidget* Ours() = 0;
    virtual QWidget* Stock() = 0;
    virtual State OursState() = 0;
    virtual State StockState() = 0;
    // A difference that is another part's known fault rather than one of these tests':
    // its name, or an empty text.
    virtual QString Known(const QString& token, const State& before, const State& ours, const State& stock)
    {
        Q_UNUSED(token);
        Q_UNUSED(before);
        Q_UNUSED(ours);
        Q_UNUSED(stock);
        return QString();
    }
    // The stock caret and selection put where ours are, after a difference that a rule
    // or a known fault explains.
    virtual void Resync(const State& ours) { Q_UNUSED(ours); }
    // Told each key before either control gets it, with our state then.
    virtual void BeforeKey(const QString& token, const State& ours)
    {
        Q_UNUSED(token);
        Q_UNUSED(ours);
    }
    // Called after each key both controls got, with the states before and ours after.
    virtual void AfterBoth(const QString& token, const State& stockBefore, const State& oursBefore, const State& ours)
    {
        Q_UNUSED(token);
        Q_UNUSED(stockBefore);
        Q_UNUSED(oursBefore);
        Q_UNUSED(ours);
    }
    // A difference that a rule explains; the rule puts both sides together again.
    virtual bool Forgiven(const QString& token, const State& before, const State& ours, const State& stock)
    {
        Q_UNUSED(token);
        Q_UNUSED(before);
        Q_UNUSED(ours);
        Q_UNUSED(stock);
        return false;
    }
    QMap<QString, int> rulesApplied; // how often each rule that puts the sides together ran
    bool memo = false;
    // The window of a control made the active one, as a user's keys find it: only one
    // window is active at a time, and focus events come only in the active one.
    void Activate(QWidget* control)
    {
        QWidget* window = control->window();
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            QApplication::setActiveWindow(window);
        }
    }
    // Tab goes to the other control of the window and the user comes back: the next keys
    // go to the control under test again, the focus given back to it.
    void Refocus()
    {
        Stock()->setFocus(Qt::OtherFocusReason);
        Ours()->setFocus(Qt::OtherFocusReason);
    }

protected:
    // Each control in a window of its own, with a second control to take the focus on Tab.
    void Place(QWidget* stock, QWidget* ours, int height)
    {
        int y = 0;
        for (QWidget* window : {&stockWindow_, &oursWindow_}) {
            QWidget* control = window == &stockWindow_ ? stock : ours;
            control->setFont(TestFont());
            control->setGeometry(0, 0, 200, height);
            (new QLineEdit(window))->setGeometry(0, height + 4, 50, 20);
            window->resize(200, height + 30);
            window->move(0, y);
            y += height + 60;
            window->show();
            if (!QTest::qWaitForWindowExposed(window))
                qWarning("the test window was not shown");
        }
        Refocus();
    }
    QWidget stockWindow_;
    QWidget oursWindow_;
};

class FieldPair : public Pair {
public:
    FieldPair()
    {
        edit_->setMaxLength(std::numeric_limits<int>::max());
        view_->Model().SetMender([](qsizetype, qsizetype, const QString& added) { return Mended(added, false); });
        Place(edit_, view_, edit_->sizeHint().height());
    }
    void Reset(const QString& text) override
    {
        resynced_ = false;
        edit_->setText(text);
        view_->SetText(text);
        edit_->setCursorPosition(0);
        view_->Model().MoveCursor(0);
    }
    QWidget* Ours() override { return view_; }
    QWidget* Stock() override { return edit_; }
    // Both carets by way of another place, so that both end the step being typed alike.
    void Resync(const State& ours) override
    {
        resynced_ = true;
        const int away = ours.cursor == 0 ? int(ours.text.size()) : 0;
        edit_->setCursorPosition(away);
        view_->Model().MoveCursor(away);
        edit_->setSelection(ours.anchor, ours.cursor - ours.anchor);
        if (ours.cursor == ours.anchor)
            edit_->setCursorPosition(ours.cursor);
        view_->Model().SetSelection(ours.anchor, ours.cursor);
    }
    State OursState() override
    {
        const TextModel& m = view_->Model();
        return {m.Text(), int(m.Cursor()), int(m.Anchor()), m.CanUndo(), m.CanRedo(), -1};
    }
    QString Known(const QString& token, const State& before, const State& ours, const State& stock) override
    {
        Q_UNUSED(before);
        Q_UNUSED(ours);
        Q_UNUSED(stock);
        // The carets put together after a redo (see the rule) are moves no user made: the
        // line edit's history keeps the separators they leave its own way, and in an empty
        // text there is no other place to go by: a few sequences in 10,000 take back
        // differently after them.
        if (resynced_ && (token == u"Ctrl+Z"_s || token == u"Ctrl+Y"_s || token == u"Ctrl+Shift+Z"_s))
            return u"rule: an undo or redo after the carets were put together following a redo ends the sequence"_s;
        return QString();
    }
    State StockState() override
    {
        const int cursor = edit_->cursorPosition();
        int anchor = cursor;
        if (edit_->hasSelectedText())
            anchor = edit_->selectionStart() == cursor ? edit_->selectionEnd() : edit_->selectionStart();
        return {edit_->text(), cursor, anchor, edit_->isUndoAvailable(), edit_->isRedoAvailable(), -1};
    }

private:
    bool resynced_ = false;
    QLineEdit* edit_ = new QLineEdit(&stockWindow_);
    LineView* view_ = new LineView(&oursWindow_);
};

class MemoPair : public Pair {
public:
    MemoPair()
    {
        memo = true;
        // Rule "Tab moves the focus": in the program's memos Tab goes on to the next
        // control, as the keyboard section asks, where the stock editor types a tab.
        edit_->setTabChangesFocus(true);
        edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        edit_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit_->setTabStopDistance(80);
        view_->Model().SetMender([](qsizetype, qsizetype, const QString& added) { return Mended(added, true); });
        Place(edit_, view_, 120);
    }
    void ResetText(const QString& text)
    {
        edit_->setPlainText(text);
        view_->Model().SetText(text);
        QTextCursor start = edit_->textCursor();
        start.setPosition(0);
        edit_->setTextCursor(start);
        view_->Model().MoveCursor(0);
        // A new text starts at the top, as the stock editor's setPlainText() puts it.
        view_->verticalScrollBar()->setValue(0);
    }
    QWidget* Ours() override { return view_; }
    QWidget* Stock() override { return edit_; }
    void Resync(const State& ours) override
    {
        QTextCursor cursor = edit_->textCursor();
        cursor.setPosition(ours.anchor);
        cursor.setPosition(ours.cursor, QTextCursor::KeepAnchor);
        edit_->setTextCursor(cursor);
    }
    // Rule "no empty undo steps": Return in an empty line leaves the stock document a second
    // undo step that changes nothing a user can see (the new paragraph's format). A user
    // presses again; so does the test where our undo (redo) changed the text and the
    // stock's did not, and where the stock has steps left that we have not.
    void AfterBoth(const QString& token, const State& stockBefore, const State& oursBefore, const State& ours) override
    {
        if (selectionOverTop && ours.text != oursBefore.text)
            topRowTypedOver = true;
        ScrollRangeAfterEdit(stockBefore);
        const bool undo = token == u"Ctrl+Z"_s;
        if (!undo && token != u"Ctrl+Y"_s && token != u"Ctrl+Shift+Z"_s)
            return;
        QTextDocument* document = edit_->document();
        const auto can = [&] { return undo ? document->isUndoAvailable() : document->isRedoAvailable(); };
        if (ours.text != oursBefore.text) {
            while (StockText() == stockBefore.text && can()) {
                Send(edit_, token, true);
                ++rulesApplied[u"rule: an empty stock undo step skipped"_s];
            }
        }
        if (undo ? ours.undo : ours.redo)
            return;
        while (can()) {
            const QString text = StockText();
            const QTextCursor caret = edit_->textCursor();
            const int anchor = caret.anchor();
            const int position = caret.position();
            Send(edit_, token, true);
            if (StockText() != text) {
                Send(edit_, undo ? u"Ctrl+Y"_s : u"Ctrl+Z"_s, true);
                QTextCursor kept = edit_->textCursor();
                kept.setPosition(anchor);
                kept.setPosition(position, QTextCursor::KeepAnchor);
                edit_->setTextCursor(kept);
                break;
            }
            ++rulesApplied[u"rule: an empty stock undo step skipped"_s];
        }
    }
    // Rule "undoing a paste at the text's start": the stock document also takes back the
    // format the paste gave the first paragraph, and its caret lands after that paragraph;
    // ours stays where the text was taken out, as after any undo.
    bool Forgiven(const QString& token, const State& before, const State& ours, const State& stock) override
    {
        if (StaleTopFraction(token, ours, stock))
            return true;
        if (SplitRemovals(token, before, ours, stock)) {
            TopAfterEdit();
            return true;
        }
        // Rule "scrolling in an edit": while an edit runs, the stock editor scrolls over
        // paragraphs it has not laid out again yet, which it counts as one row each, so that
        // after an edit (an undo, a redo) its top row can be another than the one that shows
        // the caret as it shows it after a move. Ours is put where its top is, so that page
        // moves after it start from the same place; after a move the top rows must agree.
        State alike = ours;
        alike.topRow = stock.topRow;
        static const QStringList moves {u"Left"_s, u"Right"_s, u"Up"_s, u"Down"_s, u"Home"_s, u"End"_s,
                                        u"PgUp"_s, u"PgDown"_s, u"Ctrl+A"_s, u"Ctrl+C"_s, u"Ctrl+Ins"_s};
        const bool edit = ours.text != before.text
                || std::none_of(moves.begin(), moves.end(), [&](const QString& move) { return token.contains(move); });
        if (edit && alike == stock) {
            TopAfterEdit();
            return true;
        }
        if (!pastedAtStart || token != u"Ctrl+Z"_s || ours.text != stock.text || ours.undo != stock.undo
            || ours.redo != stock.redo || ours.cursor != 0 || ours.anchor != 0 || stock.cursor != stock.anchor)
            return false;
        const qsizetype lineEnd = ours.text.indexOf(u'\n');
        if (stock.cursor != (lineEnd < 0 ? ours.text.size() : lineEnd + 1))
            return false;
        Resync(ours);
        ++rulesApplied[u"rule: the caret after undoing a paste at the text's start"_s];
        TopAfterEdit();
        return true;
    }
    void TopAfterEdit()
    {
        const int top = edit_->verticalScrollBar()->value();
        if (top == view_->FirstVisibleRow())
            return;
        view_->verticalScrollBar()->setValue(top);
        ++rulesApplied[u"rule: the top row after an edit put where the stock editor's is"_s];
    }
    // Rule "the scroll range after an edit": an edit that leaves as many paragraphs as before
    // but fewer rows does not tell the stock editor its text is shorter, so its scroll range
    // stays as long as it was: its top row can stay where no row is left to fill the viewport
    // below, and a page move after it scrolls that far. Ours is as long as the rows; the
    // stock one is told.
    void ScrollRangeAfterEdit(const State& stockBefore)
    {
        if (StockText() == stockBefore.text)
            return;
        StockRows();
        if (edit_->verticalScrollBar()->maximum() == view_->verticalScrollBar()->maximum())
            return;
        QAbstractTextDocumentLayout* layout = edit_->document()->documentLayout();
        emit layout->documentSizeChanged(layout->documentSize());
        ++rulesApplied[u"rule: the stock editor's scroll range brought up to date after an edit"_s];
    }

    // Rule "the top's fraction after its row was typed over": an edit that takes out the
    // selected text the top row began in leaves the stock editor's top a fraction of a pixel
    // off a row that no longer stands where it was. It keeps the fraction it had, measured
    // from the bottom of the row of the old number in whatever paragraph now has the old
    // paragraph's number, and scrolls several times inside the one edit (by -1, 15 and
    // 100 px in one case: to keep its top, to bring its range up to date, to show the
    // caret) while the paragraphs the edit made are not laid out again yet and count one
    // row each. So the fraction it ends with (none, or one kept from elsewhere) depends on
    // what it happened to have laid out at each scroll, and a page move after it can stop
    // a row off ours. From then on, a page move that differs in the caret and the top rows
    // alone is put together: both carets where ours is, each by way of another place so
    // that both forget the column and the page height they kept (the stock caret set anew
    // does), and our top row where its is. The fraction lasts into the next texts for as
    // long as they keep it.
    bool StaleTopFraction(const QString& token, const State& ours, const State& stock)
    {
        if (!topRowTypedOver || !(token.endsWith(u"PgUp"_s) || token.endsWith(u"PgDown"_s)) || ours.text != stock.text
            || ours.undo != stock.undo || ours.redo != stock.redo)
            return false;
        const int away = ours.cursor == 0 && ours.anchor == 0 ? int(ours.text.size()) : 0;
        QTextCursor caret = edit_->textCursor();
        caret.setPosition(away);
        edit_->setTextCursor(caret);
        view_->Model().MoveCursor(away);
        Resync(ours);
        view_->Model().SetSelection(ours.anchor, ours.cursor);
        TopAfterEdit();
        ++rulesApplied[u"rule: a page move after the top row was typed over put together"_s];
        return true;
    }
    bool topRowTypedOver = false;

    // Marks the keys after which the stock document's undo steps follow rules of its own.
    void BeforeKey(const QString& token, const State& ours) override
    {
        const qsizetype top = view_->Rows().RowStart(view_->FirstVisibleRow());
        selectionOverTop = std::min(ours.cursor, ours.anchor) < top && top <= std::max(ours.cursor, ours.anchor);
        if ((token == u"Ctrl+V"_s || token == u"Shift+Ins"_s) && std::min(ours.cursor, ours.anchor) == 0)
            pastedAtStart = true;
        if (token == u"Return"_s || token == u"Enter"_s) {
            const qsizetype start = std::min(ours.cursor, ours.anchor);
            const QString text = ours.text.left(start) + ours.text.mid(std::max(ours.cursor, ours.anchor));
            const bool empty = (start == 0 || text.at(start - 1) == u'\n') && (start == text.size() || text.at(start) == u'\n');
            const bool joinsLines = ours.text.mid(start, std::abs(ours.cursor - ours.anchor)).contains(u'\n');
            if (empty || joinsLines)
                emptyParagraphBreak = true;
        }
    }
    void Reset(const QString& text) override
    {
        // A new text keeps the top's fraction where the top was in the first paragraph (see
        // newTextAfterAnother), so a fraction left by typing over the top row goes on with it.
        const QString& old = view_->Model().Text();
        const qsizetype top = view_->Rows().RowStart(view_->FirstVisibleRow());
        topRowTypedOver = topRowTypedOver && !QStringView(old).first(std::min(top, old.size())).contains(u'\n');
        emptyParagraphBreak = pastedAtStart = selectionOverTop = false;
        ResetText(text);
    }
    bool emptyParagraphBreak = false;
    bool pastedAtStart = false;
    bool selectionOverTop = false; // the selection before the key holds the top row's start

    // Rule "runs of deletes": Backspace and Delete that touch are one step however the text
    // they took out came to be there. The stock document keeps them apart where that text
    // lies apart in its own storage (typed at another time than the text beside it), which
    // nobody using it can see; there one of our undos (redos) is two of its own.
    bool SplitRemovals(const QString& token, const State& before, const State& ours, const State& stock)
    {
        const bool undo = token == u"Ctrl+Z"_s;
        if ((!undo && token != u"Ctrl+Y"_s && token != u"Ctrl+Shift+Z"_s) || ours.text == stock.text)
            return false;
        // An undo that only put text back, or a redo that only took it out, half done.
        const qsizetype was = before.text.size(), now = ours.text.size(), half = stock.text.size();
        if (!(undo ? was < half && half < now : now < half && half < was))
            return false;
        // As many of its steps as it takes, each one more part of the same run.
        for (qsizetype part = stock.text.size(); StockText() != ours.text;) {
            const State half_ = StockState();
            Send(edit_, token, true);
            AfterBoth(token, half_, before, ours);
            const qsizetype next = StockText().size();
            if (!(undo ? part < next && next <= now : now <= next && next < part))
                return false;
            part = next;
        }
        // Its caret after the half it took back last; ours after the whole step.
        Resync(ours);
        ++rulesApplied[u"rule: a run of deletes the stock document keeps in parts"_s];
        return true;
    }
    State OursState() override
    {
        const TextModel& m = view_->Model();
        return {m.Text(), int(m.Cursor()), int(m.Anchor()), m.CanUndo(), m.CanRedo(), int(view_->CaretRow()),
                int(view_->FirstVisibleRow())};
    }
    // Rule "the scroll range of what was never drawn": the stock editor counts a paragraph it
    // has not laid out yet as one row in its scroll range, until it is drawn or asked of.
    // Every paragraph is asked of after each key, as drawing would, so that its range is
    // that of the rows it shows.
    State StockState() override
    {
        StockRows();
        const QTextCursor cursor = edit_->textCursor();
        return {StockText(), cursor.position(), cursor.anchor(), edit_->document()->isUndoAvailable(),
                edit_->document()->isRedoAvailable(), StockCaretRow(), edit_->verticalScrollBar()->value()};
    }
    QString Known(const QString& token, const State& before, const State& ours, const State& stock) override
    {
        // Rows are the row wrap's own test; where they part, every vertical move may too.
        if (ours.text == stock.text && StockRows() != OursRows()) {
            if (qEnvironmentVariableIsSet("QUORVEX_LIKE_STOCK_TRACE")) {
                QStringList a, b;
                for (qsizetype r : StockRows()) a << QString::number(r);
                for (qsizetype r : OursRows()) b << QString::number(r);
                std::printf("rows stock %s\nrows ours  %s\ntext %s\n", qPrintable(a.join(u' ')), qPrintable(b.join(u' ')), qPrintable(Quoted(ours.text)));
            }
            return u"known: rows unlike QTextLayout's (the row wrap's own test compares them)"_s;
        }
        const bool vertical = token.endsWith(u"Up"_s) || token.endsWith(u"Down"_s);
        const bool movedAlike = ours.text == stock.text && ours.undo == stock.undo && ours.redo == stock.redo
                && (ours.anchor == stock.anchor || (ours.anchor == ours.cursor && stock.anchor == stock.cursor));
        // The fault is the toolkit's: placing a later row's tab stops, QTextLayout subtracts
        // the run before the row counting characters as glyphs, so after a ligature earlier in
        // the run every stop in the row sits right by the advance of the glyphs the ligature
        // swallowed (it draws them there too, and can ink past the edge). Our rows keep the
        // true stops, drawn and moved over alike. Kept as a known difference so that its case
        // shows when a later toolkit mends it.
        if (vertical && movedAlike
            && (TabInLaterRow(before.cursor) || TabInLaterRow(ours.cursor) || TabInLaterRow(stock.cursor)))
            return u"known: a tab in a wrapped paragraph's later row stands elsewhere in QTextLayout's paragraph after a ligature earlier in its run (the toolkit counts the swallowed characters as glyphs), so Up and Down over it stop elsewhere"_s;
        const bool undoing = token == u"Ctrl+Z"_s || token == u"Ctrl+Y"_s || token == u"Ctrl+Shift+Z"_s;
        if (undoing && emptyParagraphBreak)
            return u"rule: after Return in an empty line or over a selected line break, the stock document's undo and redo follow the paragraph formats it keeps (another caret, steps joined or split); not copied"_s;
        Q_UNUSED(before);
        return QString();
    }

private:
    bool TabInLaterRow(qsizetype position)
    {
        const RowWrap& rows = view_->Rows();
        const QString& text = view_->Model().Text();
        if (position > text.size())
            return false;
        const qsizetype row = rows.RowOf(position);
        const qsizetype start = rows.RowStart(row);
        return row > 0 && text.at(start - 1) != u'\n' && text.mid(start, rows.RowEnd(row) - start).contains(u'\t');
    }
    // Rule "line breaks": the stock document separates paragraphs with U+2029 where the
    // model holds "\n" (the control layer turns both into the program's CR LF). The raw
    // text, not toPlainText(), which would also turn no-break spaces into spaces.
    QString StockText() const
    {
        QString text = edit_->document()->toRawText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        return text;
    }
    // The stock editor lays out only what it shows, and forgets the layout of rows scrolled
    // away: asking a block's rectangle lays it out.
    QTextLayout* StockLayout(const QTextBlock& block) const
    {
        edit_->document()->documentLayout()->blockBoundingRect(block);
        return block.layout();
    }
    int StockCaretRow() const
    {
        const QTextCursor cursor = edit_->textCursor();
        int row = 0;
        for (QTextBlock block = edit_->document()->begin(); block.isValid(); block = block.next()) {
            if (block == cursor.block())
                return row + StockLayout(block)->lineForTextPosition(cursor.positionInBlock()).lineNumber();
            row += StockLayout(block)->lineCount();
        }
        return row;
    }
    std::vector<qsizetype> StockRows() const
    {
        std::vector<qsizetype> starts;
        for (QTextBlock block = edit_->document()->begin(); block.isValid(); block = block.next()) {
            for (int line = 0; line < StockLayout(block)->lineCount(); ++line)
                starts.push_back(block.position() + StockLayout(block)->lineAt(line).textStart());
        }
        return starts;
    }
    std::vector<qsizetype> OursRows()
    {
        const RowWrap& rows = view_->Rows();
        std::vector<qsizetype> starts;
        for (qsizetype row = 0; row < rows.RowCount(); ++row)
            starts.push_back(rows.RowStart(row));
        return starts;
    }

    QPlainTextEdit* edit_ = new QPlainTextEdit(&stockWindow_);
    TextView* view_ = new TextView(&oursWindow_);
};

enum class Side { Both, Ours, Stock };

// How one script ended.
struct Outcome {
    enum Kind { Same, Known, Differs } kind = Same;
    QString detail; // the known difference's name, or what differed
    int steps = 0;
    QMap<QString, int> knownMoves; // known differences of the caret alone, passed over
};

Outcome Run(Pair& pair, const KeyScript& script, Side side, bool trace = false)
{
    Outcome outcome;
    QGuiApplication::clipboard()->clear();
    pair.Reset(script.text);
    QStringList keys = script.keys;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString& token = keys.at(i);
        const State before = side == Side::Both ? pair.OursState() : State();
        if (side == Side::Both)
            pair.BeforeKey(token, before);
        QString stockClip, oursClip;
        State stockBefore;
        if (side != Side::Ours) {
            pair.Activate(pair.Stock());
            stockBefore = side == Side::Both ? pair.StockState() : State();
            Send(pair.Stock(), token, pair.memo);
            stockClip = QGuiApplication::clipboard()->text();
        }
        if (side != Side::Stock) {
            pair.Activate(pair.Ours());
            Send(pair.Ours(), token, pair.memo);
            oursClip = QGuiApplication::clipboard()->text();
        }
        if (token == u"Tab"_s)
            pair.Refocus();
        ++outcome.steps;
        if (side != Side::Both)
            continue;
        State ours = pair.OursState();
        pair.AfterBoth(token, stockBefore, before, ours);
        State stock = pair.StockState();
        if (trace)
            std::printf("%s\n  stock %s\n  ours  %s\n", qPrintable(token), qPrintable(Describe(stock)),
                        qPrintable(Describe(ours)));
        // Rule "no-break spaces copied": the stock editor puts a space on the clipboard for
        // a no-break space; the program's text is byte-exact data, so a copy keeps it.
        if (pair.memo)
            stockClip.replace(QChar::Nbsp, u' '), oursClip.replace(QChar::Nbsp, u' ');
        // Rule "redo in the field": after a redo the line edit puts its caret and selection
        // where the next step began when it was made, at times past the end of the text, and
        // keeps a stale selection that shows up at the next key; that is its fault, not
        // copied: after a redo only the text and what can be undone count, and both carets
        // are put where ours is (each by way of another place, so the next typing is a
        // step of its own in both).
        if (!pair.memo && (token == u"Ctrl+Y"_s || token == u"Ctrl+Shift+Z"_s)) {
            pair.Resync(ours);
            stock = pair.StockState();
        }
        if (!(ours == stock) && pair.Forgiven(token, before, ours, stock)) {
            stock = pair.StockState();
            ours = pair.OursState();
        }
        const bool copying = token.contains(u"Ctrl+C"_s) || token.contains(u"Ctrl+X"_s) || token.contains(u"Ins"_s)
                || token.contains(u"Shift+Del"_s);
        if (ours == stock && (!copying || stockClip == oursClip))
            continue;
        const QString known = pair.Known(token, before, ours, stock);
        // A known difference of the caret alone: counted, both carets put together again,
        // and the script goes on (a caret move takes no part in the memo's undo steps).
        if (!known.isEmpty() && pair.memo && ours.text == stock.text && ours.undo == stock.undo && ours.redo == stock.redo) {
            ++outcome.knownMoves[known];
            pair.Resync(ours);
            continue;
        }
        if (!known.isEmpty()) {
            outcome.kind = Outcome::Known;
            outcome.detail = known;
            return outcome;
        }
        outcome.kind = Outcome::Differs;
        outcome.detail = u"after %1 (key %2):\n  stock %3\n  ours  %4"_s.arg(token).arg(i + 1).arg(Describe(stock), Describe(ours));
        if (!(ours == stock) || stockClip == oursClip)
            return outcome;
        outcome.detail += u"\n  clipboard: stock %1, ours %2"_s.arg(Quoted(stockClip), Quoted(oursClip));
        return outcome;
    }
    return outcome;
}

// A script with its undo-all, redo-all tail: the random part's length bounds both runs.
KeyScript WithTail(KeyScript script, int steps)
{
    for (int i = 0; i < steps; ++i)
        script.keys << u"Ctrl+Z"_s;
    for (int i = 0; i < steps; ++i)
        script.keys << u"Ctrl+Y"_s;
    return script;
}

std::unique_ptr<Pair> MakePair(bool memo)
{
    if (memo)
        return std::make_unique<MemoPair>();
    return std::make_unique<FieldPair>();
}

QString ReplayLine(bool memo, const KeyScript& script)
{
    return u"QUORVEX_LIKE_STOCK_REPLAY='%1 %2'"_s.arg(memo ? u"memo"_s : u"field"_s, Format(script));
}

// The child's part: seeds from first on, each line of output one seed's end, flushed, so
// that the parent knows where a crash struck.
int RunChild(bool memo, quint32 first, int count, int steps, Side side)
{
    const std::unique_ptr<Pair> pair = MakePair(memo);
    for (quint32 seed = first; seed < first + quint32(count); ++seed) {
        std::printf("begin %u\n", seed);
        std::fflush(stdout);
        // The harness's own test: a crash of the stock control, or of ours, at a seed.
        if ((side == Side::Both && seed == quint32(EnvNumber("QUORVEX_LIKE_STOCK_TEST_STOCK_DIES", 0)))
            || (side != Side::Stock && seed == quint32(EnvNumber("QUORVEX_LIKE_STOCK_TEST_OURS_DIES", 0))))
            std::_Exit(139);
        const KeyScript script = WithTail(RandomScript(seed, steps, memo), steps);
        const Outcome outcome = Run(*pair, script, side);
        for (auto known = outcome.knownMoves.cbegin(); known != outcome.knownMoves.cend(); ++known)
            std::printf("passed %u %d %s\n", seed, known.value(), qPrintable(known.key()));
        for (auto rule = pair->rulesApplied.cbegin(); rule != pair->rulesApplied.cend(); ++rule)
            std::printf("passed %u %d %s\n", seed, rule.value(), qPrintable(rule.key()));
        pair->rulesApplied.clear();
        if (outcome.kind == Outcome::Same) {
            std::printf("same %u %d\n", seed, outcome.steps);
        } else if (outcome.kind == Outcome::Known) {
            std::printf("known %u %d %s\n", seed, outcome.steps, qPrintable(outcome.detail));
        } else {
            std::printf("unshrunk %u %s\n", seed, qPrintable(ReplayLine(memo, script)));
            std::fflush(stdout);
            // Each candidate on controls of its own: a control keeps some of what the script
            // before left (the top's fraction of a pixel across a new text), so a candidate
            // run after another could fail or pass by what the one before it did.
            const auto fails = [&](const KeyScript& candidate) {
                return Run(*MakePair(memo), candidate, Side::Both).kind == Outcome::Differs;
            };
            QString detail;
            KeyScript shrunk = script;
            if (fails(script)) {
                shrunk = Shrink(script, fails);
                detail = Run(*MakePair(memo), shrunk, Side::Both).detail;
            } else {
                detail = u"differs only after the seeds before it on the same controls: %1"_s.arg(outcome.detail);
            }
            detail.replace(u'\n', u"\\n"_s);
            std::printf("differs %u %s\t%s\n", seed, qPrintable(ReplayLine(memo, shrunk)), qPrintable(detail));
        }
        std::fflush(stdout);
    }
    return 0;
}

struct Figures {
    int sequences = 0;
    long long steps = 0;
    int known = 0;
    int stockCrashes = 0;
    QMap<QString, int> knownByName;
    QMap<QString, int> passedByName;
    QStringList differences;
};

// Runs one batch in a child process and reads its lines; returns the seed it stopped at
// when it died, or -1.
long long RunBatch(bool memo, quint32 first, int count, int steps, Side side, Figures& figures)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUORVEX_LIKE_STOCK_CHILD"_s,
               u"%1 %2 %3 %4 %5"_s.arg(memo ? u"memo"_s : u"field"_s).arg(first).arg(count).arg(steps).arg(int(side)));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(-1);
    long long begun = -1;
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList words = line.split(u' ');
        if (words.size() < 2)
            continue;
        const long long seed = words.at(1).toLongLong();
        if (words.at(0) == u"begin"_s) {
            begun = seed;
            continue;
        }
        begun = -1;
        if (words.at(0) == u"passed"_s) {
            begun = seed;
            figures.passedByName[line.section(u' ', 3)] += words.value(2).toInt();
            continue;
        }
        if (words.at(0) == u"unshrunk"_s) {
            begun = seed; // still running until its "differs" line
            figures.differences << u"seed %1 (not shrunk, the child died shrinking): %2"_s.arg(seed).arg(line.section(u' ', 2));
            continue;
        }
        ++figures.sequences;
        if (words.at(0) == u"same"_s) {
            figures.steps += words.value(2).toLongLong();
        } else if (words.at(0) == u"known"_s) {
            figures.steps += words.value(2).toLongLong();
            ++figures.known;
            ++figures.knownByName[line.section(u' ', 3)];
        } else if (words.at(0) == u"differs"_s) {
            if (!figures.differences.isEmpty() && figures.differences.last().startsWith(u"seed %1 "_s.arg(seed)))
                figures.differences.removeLast();
            // The replay on a line of its own, what differed below it, so that the replay can
            // be copied whole and nothing after it.
            const QString rest = line.section(u' ', 2);
            figures.differences << u"seed %1: %2\n  %3"_s.arg(seed).arg(rest.section(u'\t', 0, 0),
                                                                        rest.section(u'\t', 1).replace(u"\\n"_s, u"\n"_s));
        }
    }
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return -1;
    return begun < 0 ? first + count : begun;
}

// Every sequence from firstSeed on, a batch per child process. A child that dies is run
// again for the seed it died on with our view alone: if that dies too, ourCrash says so and
// the run stops; else the stock control's crash only skips the seed.
Figures RunAll(bool memo, quint32 firstSeed, int sequences, int steps, QString* ourCrash)
{
    const int batch = 50;
    Figures figures;
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer progress;
    progress.start();
    for (quint32 seed = firstSeed; seed < firstSeed + quint32(sequences);) {
        // A long run by hand says how far it is, once a minute.
        if (progress.elapsed() > 60000) {
            progress.restart();
            std::printf("%s: seed %u, %d sequences, %lld keys in %.0f s, %lld differences so far\n", memo ? "memo" : "field",
                        seed, figures.sequences, figures.steps, double(timer.elapsed()) / 1000,
                        static_cast<long long>(figures.differences.size()));
            std::fflush(stdout);
        }
        const int count = int(std::min<quint32>(batch, firstSeed + quint32(sequences) - seed));
        const qsizetype told = figures.differences.size();
        const long long died = RunBatch(memo, seed, count, steps, Side::Both, figures);
        // Each difference as soon as its batch ends, so that a long run stopped by hand has
        // said what it found.
        for (qsizetype i = told; i < figures.differences.size(); ++i)
            std::printf("%s\n", qPrintable(figures.differences.at(i)));
        std::fflush(stdout);
        if (died < 0) {
            seed += quint32(count);
            continue;
        }
        const QString replay = ReplayLine(memo, WithTail(RandomScript(quint32(died), steps, memo), steps));
        Figures alone;
        if (RunBatch(memo, quint32(died), 1, steps, Side::Ours, alone) >= 0) {
            *ourCrash = u"our view died on seed %1: %2"_s.arg(died).arg(replay);
            return figures;
        }
        ++figures.stockCrashes;
        std::printf("the stock control died on seed %lld, skipped: %s\n", died, qPrintable(replay));
        seed = quint32(died) + 1;
    }
    return figures;
}

void Differential(bool memo)
{
    if (const QString replay = qEnvironmentVariable("QUORVEX_LIKE_STOCK_REPLAY").trimmed(); !replay.isEmpty()) {
        if (!replay.startsWith(memo ? u"memo "_s : u"field "_s))
            QSKIP("the replay is the other control's");
        // A token that is no key would reach the test library's key simulation, which
        // asserts on a key it cannot name: said here instead, with the token.
        const KeyScript script = Parse(replay.section(u' ', 1));
        for (const QString& token : script.keys) {
            if (token.startsWith(u'"') || token.startsWith(u"clip\""_s))
                continue;
            const QKeySequence keys = QKeySequence::fromString(token, QKeySequence::PortableText);
            QVERIFY2(keys.count() == 1 && keys[0].key() != Qt::Key_unknown,
                     qPrintable(u"not a key in the replay: %1"_s.arg(Quoted(token))));
        }
        const std::unique_ptr<Pair> pair = MakePair(memo);
        const Outcome outcome = Run(*pair, script, Side::Both, true);
        QVERIFY2(outcome.kind != Outcome::Differs, qPrintable(outcome.detail));
        if (outcome.kind == Outcome::Known)
            qInfo("%s", qPrintable(outcome.detail));
        return;
    }
    const int sequences = int(EnvNumber("QUORVEX_LIKE_STOCK_SEQUENCES", 300));
    const int steps = int(EnvNumber("QUORVEX_LIKE_STOCK_STEPS", 40));
    const quint32 firstSeed = quint32(EnvNumber("QUORVEX_LIKE_STOCK_SEED", 1));
    QElapsedTimer timer;
    timer.start();
    QString ourCrash;
    const Figures figures = RunAll(memo, firstSeed, sequences, steps, &ourCrash);
    QVERIFY2(ourCrash.isEmpty(), qPrintable(ourCrash));
    const double seconds = double(timer.elapsed()) / 1000;
    std::printf("%s: %d sequences, %lld keys in %.1f s (%.0f sequences/s, %.0f keys/s); %d ended at a known "
                "difference, %d skipped where the stock control died, %lld differences\n",
                memo ? "memo" : "field", figures.sequences, figures.steps, seconds, figures.sequences / seconds,
                double(figures.steps) / seconds, figures.known, figures.stockCrashes,
                static_cast<long long>(figures.differences.size()));
    for (auto known = figures.knownByName.cbegin(); known != figures.knownByName.cend(); ++known)
        std::printf("  %d sequences ended at %s\n", known.value(), qPrintable(known.key()));
    for (auto known = figures.passedByName.cbegin(); known != figures.passedByName.cend(); ++known)
        std::printf("  %d times passed over %s\n", known.value(), qPrintable(known.key()));
    std::fflush(stdout);
    QVERIFY2(figures.differences.isEmpty(), qPrintable(u"%1 differences, the first: %2"_s.arg(figures.differences.size()).arg(figures.differences.value(0))));
}

} // namespace

class TestLikeStockControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { FailOnQtWarnings(); }
    void fieldLikeLineEdit() { Differential(false); }
    void memoLikePlainTextEdit() { Differential(true); }
    void knownDifferences_data();
    void knownDifferences();
    void pagesLikePlainTextEdit_data();
    void pagesLikePlainTextEdit();
    void pageAfterTheTopRowTypedOver_data();
    void pageAfterTheTopRowTypedOver();
    void newTextAfterAnother_data();
    void newTextAfterAnother();
    void aCrashIsTold();
};

// A child that dies where the stock control would (it has crashed on random keys) skips
// that seed and the run goes on; one that dies where ours does fails the run.
void TestLikeStockControls::aCrashIsTold()
{
    qputenv("QUORVEX_LIKE_STOCK_TEST_STOCK_DIES", "3");
    QString ourCrash;
    Figures figures = RunAll(false, 1, 5, 4, &ourCrash);
    qunsetenv("QUORVEX_LIKE_STOCK_TEST_STOCK_DIES");
    QCOMPARE(ourCrash, QString());
    QCOMPARE(figures.stockCrashes, 1);
    QCOMPARE(figures.sequences, 4);

    qputenv("QUORVEX_LIKE_STOCK_TEST_OURS_DIES", "2");
    figures = RunAll(false, 1, 5, 4, &ourCrash);
    qunsetenv("QUORVEX_LIKE_STOCK_TEST_OURS_DIES");
    QVERIFY2(ourCrash.startsWith(u"our view died on seed 2: QUORVEX_LIKE_STOCK_REPLAY='field "_s), qPrintable(ourCrash));
    QCOMPARE(figures.stockCrashes, 0);
}

// One short case per known difference, so that each is seen to be still there; once one is
// mended its case fails here, and its row, its rule in Known() and its keys in KnownKeys()
// go.
void TestLikeStockControls::knownDifferences_data()
{
    QTest::addColumn<QString>("replay");
    QTest::addColumn<QString>("known");
    QTest::newRow("memo Down to a later row with a tab")
        << u"memo \"\\u00e0r@\\u00d3 veN\\u0009\\u00acapi\\u00ce\" \"gxzg\" \" g\\u00d6\" \"fls\" \"lpa\" \"  q\\u00ab\" Down"_s
        << u"a tab in a wrapped paragraph's later row"_s;
}

// Page moves, the scrolling they do and the caret's height they keep, where each of the
// stock editor's ways shows; the top row is compared after every key.
void TestLikeStockControls::pagesLikePlainTextEdit_data()
{
    QTest::addColumn<QString>("replay");
    const QString words = u"abcdefghij klmnopqrst uvwxyz "_s.repeated(20).trimmed();
    QTest::newRow("down and up a long paragraph")
        << u"memo \"%1\" PgDown PgDown PgDown PgDown PgUp PgUp PgUp PgUp PgUp"_s.arg(words);
    QTest::newRow("selecting down and back") << u"memo \"%1\" Down Shift+PgDown Shift+PgDown Shift+PgUp"_s.arg(words);
    QTest::newRow("past the end and the start, selecting")
        << u"memo \"%1\" Ctrl+End Up Shift+PgDown Shift+PgDown Ctrl+Home Down Shift+PgUp"_s.arg(words);
    QTest::newRow("a short text stays") << u"memo \"t\" Shift+PgDown Shift+PgUp PgDown"_s;
    // Scrolled into a paragraph's later row, the viewport's top stands a pixel higher.
    QTest::newRow("from a paragraph's later row")
        << u"memo \"%1\\u000a\\u000a\\u000a%2\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\" PgDown Shift+Left PgDown"_s
               .arg(u"aaaa "_s.repeated(13).trimmed(), u"bbbb "_s.repeated(12).trimmed());
    // Select all is no caret move to the stock editor: the height the first page took stays.
    QTest::newRow("after select all")
        << u"memo \"\\u000a\\u000a\\u000a\\u000al aaaaaaaaaaaaaaaaa aaaaaaaaaaaaaaaaaaaaaaaaaaaa\\u000a\\u000a\" PgUp Ctrl+A PgUp"_s;
    // A row broken inside a word: up from below, the caret stops at its end, which shows at
    // the next row's start, and the page move ends there.
    QTest::newRow("stopped at a row's end")
        << u"memo \"\\u00a1 tp\\u0153jn\\u0005myoowoq\\u00e2c\\u0004b\\u00f0z~igr\\u00e1 xowb\\u0152inai h\\u00e7ru x\\u0090\" Ctrl+End \"s\" \" g\" Shift+PgUp"_s;
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << (i % 3 ? u"line %1"_s.arg(i) : u"a longer line %1 that wraps in two rows"_s.arg(i));
    QTest::newRow("over short and wrapped paragraphs")
        << u"memo \"%1\" PgDown PgDown PgDown Down PgDown PgDown PgUp PgUp Up PgUp PgUp PgUp"_s.arg(lines.join(u"\\u000a"_s));
    QTest::newRow("down from a scrolled top after Down")
        << u"memo \"%1\" PgDown Down Down Down Down Down Down Down Down PgDown PgUp"_s.arg(words);
    // A word deleted backwards leaves the stock cursor where its document put it: no move,
    // the height the page moves took stays.
    QTest::newRow("after a word deleted backwards")
        << u"memo \"\\u000a\\u00c7\\u0001\\u00feowm\\u00b7hoLym \\u00e7q\\u0153  Ynq\\u00ea bq\\u0006g]ugwp\\u201cJkuhqpsG\\u000a\\u000a\\u000aw\" PgDown \"e\" PgDown Ctrl+Backspace PgUp"_s;
    // An undo puts a new stock cursor where it ends: its column is taken anew, and what
    // the undo put back before it counts as a move, though the caret ends where it was.
    QTest::newRow("after an undo before the caret")
        << u"memo \"\\u0153\\u000ax\" End Shift+Backspace PgDown Ctrl+Z PgDown"_s;
    QTest::newRow("after an undo of a selection's removal")
        << u"memo \"\\u2018qp g\\u00b7w\\u001c\\u0019f\\u00bem\\u00f7nmu\\u00aeetL c\\u000a\\u000a\\u000a\\u000a\\u000a\" \"d\" Shift+End Ctrl+Right Shift+PgUp Ctrl+Z PgDown"_s;
    // A space hanging past the row's width: the caret after it stands at the edge, and a
    // column there finds the end of a paragraph's last row.
    QTest::newRow("to a row's hanging space") << u"memo \"\\u000abkuz\\u007f\\u00fa\\u2019z\\u001bYwk\\u00demfdm2tbmj \" Ctrl+A PgUp Shift+PgDown"_s;
    QTest::newRow("up from a row's hanging space")
        << u"memo \"n8 hgp\\u00cd\\u00e7d qljy q<ux \\u00d08k\\u0009\\u000a\\u00d7g vwKjap bwpyzrw\\u0001\" Ctrl+End \"a\\u00bc \" Up"_s;
    // A no-break space before the space a row broke at is the row's text, not what it hangs.
    QTest::newRow("up to a row ending in a no-break space and a space")
        << u"memo \"i c\u00af3w\u00af/kTf;G\u00d7r  R\u00fe\u00a0 \u201da\u00ae\u017d\u00e1\u000atG\u0006qxls\u00b4\u00bd\u00b9\u00df 1kn \u0161\u0008\" Ctrl+End Up Up"_s;
    QTest::newRow("up to a wrapped row with a tab")
        << u"memo \"u\\u0007    ~ ky\\u00a2vf\\u00e2asi \\u00e1d nX\\u00c1\\u0009h\" Shift+End Down Shift+Up"_s;
    // The stock editor keeps its top as a paragraph's number, a row in it and the fraction of
    // a pixel it stood off that row across an edit, however the edit changed the rows above:
    // the page moves after it start from there.
    QTest::newRow("down after an undo that moved the top paragraph")
        << u"memo \"\\u000a\\u000a\\u000a\\u000a\\u000a\\u00acwxgv\\u00d1vI w(vg r\\u201d`na\\u00baicDb \\u00df\\u0018\\u00c9@si\\u00e7\\u008fbmjg\\\\o\\u201ax{) \\u00d2eN k\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\" Down \"o\" Ctrl+End Ctrl+Z PgDown Enter Shift+PgDown"_s;
    QTest::newRow("down after undoing the typing in the top paragraph")
        << u"memo \"y>\\u0017cn \\u00fa\\u00dfdvod\\u000a\\u000a\\u000a\\u000ax d \\u2022k%\\u00edame\\u0006\\u00e1\\u00b6ex\\u201efaoa\\u00c0w \\u00e6gq\\u00aed vs \\u00c5im\\u00a2h\\u2039\\u00e1\\u00c0hj\\u2021aizf\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000am\\u00c4e okagvl\\u0017qydy^s\\u20ache\\u201e\\u2026i\\u0014sttz\" \"q g\" \"Rc\" \"  et\" \"z\\u02dc:\" \"q\" Shift+PgDown \"b\" PgDown \"o\" Ctrl+Z Ctrl+Z Shift+PgDown"_s;
    QTest::newRow("up after undoing a selection typed over")
        << u"memo \" ylk&oy\\u00e8ibm vol\\u00a6 \\u00fa\\u00d9mot yv\\u000a\\u000a k mn \\u203ab\\u00f8reipxie\\u00c9\\u00cas\\u00f7kmqa\\u000as\\u00e9 4yc \\u20ac[\\u001e o shlS \\u00f5j\\u000fxrc  z\\u00e8\\u000a\\u000a\\u000ave \\u2039w   rg\\u0011w\\u00a3 o+b\\u00a3jekwjya\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\" Ctrl+End Shift+PgUp PgUp \"@\" Ctrl+Right Ctrl+Shift+End \"Q\" Ctrl+Z Ctrl+Z PgUp"_s;
    // Fewer rows in as many paragraphs: the stock scroll range is brought up to date (a rule).
    QTest::newRow("down after Return over a selection made by page")
        << u"memo \"\\u000a\\u000a\\u0011\\u00d5\\u00bd\\u203ai\\u00bbvnhmvoea vyxk k\\u201eq\\u000a\\u000a \\u000a\\u00e3i e\\u00e8o\\u00f7e\\u00c7  2he \\u007ft\\u02c6\\u00a4zj \\u0161nnt\\u0192\" Ctrl+End Shift+PgUp Enter Shift+PgDown"_s;
    QTest::newRow("a selection made by page typed over")
        << u"memo \"\\u000ab mrvMoydj\\u000fnufsq\\u00afij\\u02c6kz\\u00dbm\\u00a9\\u000a\\u000a\\u000a\\u00b6\" \"a\" Shift+Down Shift+PgDown Return"_s;
}

// A memo replay that ends alike on both sides with no known move passed over, and the rules
// it needed to.
static void MemoReplayAlike(const QString& replay, QMap<QString, int>* rulesApplied = nullptr)
{
    const std::unique_ptr<Pair> pair = MakePair(true);
    const Outcome outcome = Run(*pair, Parse(replay.section(u' ', 1)), Side::Both);
    QVERIFY2(outcome.kind == Outcome::Same && outcome.knownMoves.isEmpty(), qPrintable(outcome.detail));
    if (rulesApplied)
        *rulesApplied = pair->rulesApplied;
}

void TestLikeStockControls::pagesLikePlainTextEdit()
{
    QFETCH(QString, replay);
    MemoReplayAlike(replay);
}

// A selection that held the top row's start, typed over: the stock editor's top ends a
// fraction of a pixel off by what it had laid out during the edit (a rule); the page moves
// after it are put together, and only those.
void TestLikeStockControls::pageAfterTheTopRowTypedOver_data()
{
    QTest::addColumn<QString>("replay");
    // Its top kept 0.125 px off at the text's top, where ours is at the edge.
    QTest::newRow("the top kept a fraction")
        << u"memo \"\\u000acety \\u2026jqau\\u00f3vzfl\\u00d4\\u00f5fjc nfb\\u00fca\\u000a\\u000a\\u000a\\u000a<d\\u0013\\u00a5j m= mnyn c\\u0152s 4&h\\u00ca\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\\u000adjojnt\\u00fdg g\\u201ae\\u2019\\u00e9\\u0014p\\u009d\\u008f\\u00e2 f\\u0008ops\\u00fa\\u000a\" Shift+PgDown Ctrl+C \"z\" Ctrl+V PgDown"_s;
    // Its top at a paragraph's start without the fraction ours kept.
    QTest::newRow("the top dropped its fraction")
        << u"memo \"\\u000a \\u001ca  kuz nvh\\u00fam nn\\u000a\\u000a\\u000a\\u00c5 h e\\u001a\\u00c5jp snl pz\\u007fr\\u00ec\\u00de\\u00b9btzgoq kt}gdz a b g\\u2020\\u000a\\u000a\\u000a\\u000aauhpt \\u00fbpikA\\u009dja%fca \\u00d9\\u00c5wk\\u0008\\u000a\\u000a\\u000atam c  pewfw#gmnh\\u0003\\u0013m\\u00be wsmin\\u000amlfFqxk gtgbskj\\u00bd2nb5\\u0008\\u00a1hnj \\u0004\\u0012\\u2018 \\u201dk=\\u000a\\u000a\\u000ao ka ag\\u00b9kyfdspolvy!ta\\u0153y  r\" Down \"|ws\" \"Sw\\u00fc8\" Shift+PgDown \"c\" Shift+PgDown PgDown PgUp"_s;
    QTest::newRow("over select all, then undone")
        << u"memo \"^ ohu\\u00d9e\\u00c8m\\u00bdih\\u017d1et\\u017e;\\u00ccxxyx ft\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a#\\u00a1r kq\\u001d\\u00dd^g y\\u0008g\\u00cdb ih n\\u000a\\u000a\\u000a\\u000a\\u000a\\u000a\" PgDown Shift+Backspace PgUp Ctrl+Z \"mvja\" Ctrl+A \"o\" Ctrl+Z Ctrl+Z Shift+PgUp"_s;
}

void TestLikeStockControls::pageAfterTheTopRowTypedOver()
{
    QFETCH(QString, replay);
    QMap<QString, int> rulesApplied;
    MemoReplayAlike(replay, &rulesApplied);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(rulesApplied.contains(u"rule: a page move after the top row was typed over put together"_s));
}

// A text written whole over another, as each random script starts: the stock editor empties
// its document first, so that its top keeps the fraction of a pixel it stood off where it
// was in the first paragraph and drops it elsewhere; the page moves of the next script
// start from there. Seeds whose scripts show each case one after the other.
void TestLikeStockControls::newTextAfterAnother_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<quint32>("scripts");
    QTest::newRow("the top in a later paragraph") << quint32(262) << quint32(2);
    QTest::newRow("the top in the first paragraph") << quint32(1137490) << quint32(2);
    // The first script leaves both tops a fraction of a pixel off, kept over seven new
    // texts; the ninth types over its top row, where the stock top drops the fraction and
    // ours keeps it, and the tenth's page move parts there (the rule for a top row typed
    // over, carried into the next text).
    QTest::newRow("after the top row was typed over") << quint32(8023175) << quint32(10);
}

void TestLikeStockControls::newTextAfterAnother()
{
    QFETCH(quint32, seed);
    QFETCH(quint32, scripts);
    const int steps = 40;
    const std::unique_ptr<Pair> pair = MakePair(true);
    for (quint32 each = seed; each < seed + scripts; ++each) {
        const Outcome outcome = Run(*pair, WithTail(RandomScript(each, steps, true), steps), Side::Both);
        QVERIFY2(outcome.kind == Outcome::Same, qPrintable(u"seed %1: %2"_s.arg(each).arg(outcome.detail)));
    }
}

void TestLikeStockControls::knownDifferences()
{
    QFETCH(QString, replay);
    QFETCH(QString, known);
    const bool memo = replay.startsWith(u"memo "_s);
    const std::unique_ptr<Pair> pair = MakePair(memo);
    const Outcome outcome = Run(*pair, Parse(replay.section(u' ', 1)), Side::Both);
    QString seen = outcome.kind == Outcome::Known ? outcome.detail : QString();
    for (auto passed = outcome.knownMoves.cbegin(); passed != outcome.knownMoves.cend(); ++passed)
        seen += passed.key();
    QVERIFY2(outcome.kind != Outcome::Differs, qPrintable(outcome.detail));
    QVERIFY2(seen.contains(known), qPrintable(u"no longer differs: \"%1\" is mended, remove it from the known "
                                              "differences"_s.arg(known)));
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    InitializeApplication();
    if (const QString child = qEnvironmentVariable("QUORVEX_LIKE_STOCK_CHILD"); !child.isEmpty()) {
        const QStringList words = child.split(u' ');
        return RunChild(words.value(0) == u"memo"_s, words.value(1).toUInt(), words.value(2).toInt(),
                        words.value(3).toInt(), Side(words.value(4).toInt()));
    }
    // A long run by hand outlasts the test library's watchdog of a few minutes per function.
    if (qEnvironmentVariableIsSet("QUORVEX_LIKE_STOCK_SEQUENCES") && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "86400000");
    TestLikeStockControls test;
    return RequireWatchedWarnings(QTest::qExec(&test, argc, argv), argc, argv);
}

#include "tst_like_stock_controls.moc"
