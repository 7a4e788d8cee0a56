// The read-only memo. The toolkit re-lays out a whole paragraph on every write, and the dump
// memo is rewritten as one paragraph of up to a MiB at every keystroke; so a read-only memo
// keeps its text and its row starts itself, breaks rows by word wrap from cached character
// widths (one pass, a table lookup per character) and paints only the rows on screen. Its
// rows, scroll range and painting follow the toolkit's plain text editor in read-only mode,
// so that it looks and answers as the editable memos do.

#include "app/controls.h"

#include "app/text_metrics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QBasicTimer>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace {

// The characters at which the toolkit's word-wise cursor moves stop.
bool IsWordSeparator(QChar c)
{
    // Underscore and white space are not in the list. WordAt therefore takes foo_bar as one word
    // and splits foo-bar into foo, the hyphen and bar; it tests for white space itself.
    switch (c.unicode()) {
    case u'.': case u',': case u'?': case u'!': case u'@': case u'#': case u'$': case u':': case u';':
    case u'-': case u'<': case u'>': case u'[': case u']': case u'(': case u')': case u'{': case u'}':
    case u'=': case u'/': case u'+': case u'%': case u'&': case u'^': case u'*': case u'\'': case u'"':
    case u'`': case u'~': case u'|': case u'\\':
        return true;
    default:
        return false;
    }
}

// The test that lets LayOutParagraph do without a boundary finder. A single other character, even
// a tab, a hyphen or an accented letter, makes the whole paragraph use the finder.
bool IsPlainUnit(QChar c)
{
    return c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Line breaks as the editor's document stores them: CR LF, a lone CR and LF each end a
// paragraph.
QString Paragraphs(QString text)
{
    // CR LF has to go first: replacing lone CRs before it would turn "a\r\nb" into "a\n\nb", one
    // paragraph too many. The outer test spares the two passes for text that has no CR.
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    // The Unicode paragraph separator also becomes "\n", since the view looks for "\n" alone when
    // it splits its text into paragraphs.
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QString ClipboardText(QString text)
{
    // The editor's copy turns no-break spaces into spaces; the memos copy alike.
    text.replace(QChar::Nbsp, u' ');
    return text;
}

// Fills the clipboard that a middle click pastes from, on platforms that have one. An empty
// selection leaves its former content in place.
void SetSelectionClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (text.isEmpty() || !clipboard->supportsSelection())
        return;
    // The clipboard takes ownership of the data object, so it is not deleted here.
    auto* data = new QMimeData;
    data->setText(text);
    clipboard->setMimeData(data, QClipboard::Selection);
}

// A menu shows what follows a tab in an action's text in its shortcut column, so the key is
// visible without the action claiming it as a shortcut.
QString ShortcutSuffix(QKeySequence::StandardKey key)
{
    if (!QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return {};
    return QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
}

} // namespace

// ---------------------------------------------------------------------------------------

class TMemo::View {
public:
    // While the view exists this is the memo's text and the document is kept empty. Changes go
    // through ViewWrite, which also moves the selection and marks the rows stale.
    QString text; // paragraphs separated by '\n'
    // Ascending, as the binary search in RowOf needs. After LayOut there is at least one row, also
    // for empty text, and the last start equals the text's size when the text ends with a line
    // break.
    std::vector<qsizetype> rows; // start of every row
    // The rows may be used only while this is set and rowsWidth is the viewport's current width.
    // EnsureRows checks both, so it is called before rows are counted or read.
    bool rowsValid = false;
    int rowsWidth = -1;
    // Set while SizeUnshown sends its resize events. Their handlers come back to EnsureRows, which
    // without this flag would send them again without end.
    bool sizing = false;

    // Empty until EnsureRows first needs widths, and emptied again by changeEvent when the font or
    // style changes, so that UseFont refills the tables from the new font.
    std::optional<CharAdvances> advances;
    std::array<float, 256> latin {}; // advances below 256, format characters none
    std::array<float, 256> overhang {};
    // Overhangs of characters from 256 up, looked up once per font and then kept.
    QHash<char16_t, float> otherOverhang;
    qreal rowHeight = 0;
    qreal ascent = 0;
    qreal tabStop = 80;

    // Both are offsets into text, from 0 to its size. The anchor stays where a selection began and
    // the cursor is its moving end, so either may be the greater.
    qsizetype anchor = 0;
    qsizetype cursor = 0;
    enum class Unit { Character, Word, Paragraph } unit = Unit::Character;
    // The word or paragraph first clicked, which Extended keeps selected while a drag goes on.
    // Meaningful only when unit is not Character.
    qsizetype unitStart = 0;
    qsizetype unitEnd = 0;
    bool selecting = false;
    QBasicTimer autoScroll;
    QBasicTimer tripleClick;
    QPointF tripleClickPoint;
    // The last pointer position of a drag, in viewport coordinates. The autoscroll timer reads it,
    // because a pointer held still outside the memo sends no moves.
    QPoint dragPoint;
    // Index of the first row shown. It mirrors the scroll bar's value, but is stored apart because
    // the editor's own handlers change the bar according to the empty document.
    int top = 0;

    void UseFont(const QFont& font, qreal tabDistance)
    {
        advances.emplace(font);
        const QFontMetricsF& metrics = advances->Metrics();
        // Format characters get width 0 here, and Width does the same for those from 256 up, so
        // both paths agree.
        for (char16_t unit = 0; unit < 256; ++unit)
            latin[unit] = QChar(unit).category() == QChar::Other_Format ? 0.0f : static_cast<float>(advances->Of(QChar(unit)));
        for (char16_t unit = 0; unit < 256; ++unit)
            overhang[unit] = static_cast<float>(-std::min<qreal>(0, metrics.rightBearing(QChar(unit))));
        // The cached overhangs belong to the former font.
        otherOverhang.clear();
        // A row is as high as the toolkit's text line: ascent, descent and leading, rounded up.
        ascent = metrics.ascent();
        rowHeight = std::ceil(metrics.ascent() + metrics.descent() + std::max<qreal>(0, metrics.leading()));
        // TabWidth divides by the tab stop, so it must not be zero.
        tabStop = tabDistance > 0 ? tabDistance : 1;
        // Row breaks follow from the widths just replaced.
        rowsValid = false;
    }

    // How far a glyph reaches past its advance (as a positive width): word wrap keeps that
    // inside the row too.
    qreal Overhang(QChar c)
    {
        const char16_t unit = c.unicode();
        if (unit < 256)
            return overhang[unit];
        const auto found = otherOverhang.constFind(unit);
        if (found != otherOverhang.constEnd())
            return *found;
        const float reach = static_cast<float>(-std::min<qreal>(0, advances->Metrics().rightBearing(c)));
        otherOverhang.insert(unit, reach);
        return reach;
    }

    // The advance of character i, as shaped beside the next one of its paragraph.
    qreal Width(qsizetype i)
    {
        const char16_t unit = text.at(i).unicode();
        // The last character of the text is treated as if a line break followed, so it gets its
        // bare advance with no kerning.
        const char16_t next = i + 1 < text.size() ? text.at(i + 1).unicode() : u'\n';
        if (unit < 256 && next < 256) {
            // The common case, a code-page character before another, from two tables.
            if (next == u'\n')
                return latin[unit];
            // NaN means that this pair has no stored value yet; FindKern then supplies it. A
            // stored kerning of 0 is an ordinary value and is used directly.
            const float kern = advances->KnownKern(unit, next);
            return latin[unit] + (std::isnan(kern) ? advances->FindKern(QChar(unit), QChar(next)) : kern);
        }
        const QChar c = text.at(i);
        if (c.category() == QChar::Other_Format)
            return 0;
        qreal width = advances->Of(c);
        if (i + 1 < text.size() && text.at(i + 1) != u'\n')
            width += advances->Kern(c, text.at(i + 1));
        return width;
    }

    // Distance from x to the next tab stop, never zero for x on a stop: with stops every 80, x =
    // 30 gives 50 and x = 80 gives another 80.
    qreal TabWidth(qreal x) const { return (std::floor(x / tabStop) + 1) * tabStop - x; }

    // Rebuilds the rows paragraph by paragraph. A line break at the very end still starts a last,
    // empty paragraph: "a\n" gives the starts 0 and 2, and empty text gives the single start 0.
    void LayOut(qreal available)
    {
        rows.clear();
        const qsizetype size = text.size();
        for (qsizetype start = 0;;) {
            qsizetype end = text.indexOf(u'\n', start);
            if (end < 0)
                end = size;
            LayOutParagraph(start, end, available);
            if (end == size)
                break;
            start = end + 1;
        }
        rowsValid = true;
    }

    // Word wrap: a row ends after white space where the next word does not fit, and white
    // space at its end hangs past the edge; a row whose only word does not fit is laid out
    // again breaking anywhere, and the next row goes on by words.
    void LayOutParagraph(qsizetype start, qsizetype end, qreal available)
    {
        // The first row is entered before any measuring, so an empty paragraph has a row too.
        // Later starts are added only where the paragraph wraps.
        rows.push_back(start);
        bool plain = true;
        for (qsizetype i = start; i < end && plain; ++i)
            plain = IsPlainUnit(text.at(i));
        // Between ASCII letters and digits the line-breaking rules never break; anything
        // else asks them.
        std::optional<QTextBoundaryFinder> finder;
        // The finder sees this paragraph alone, so its positions count from start.
        if (!plain)
            finder.emplace(QTextBoundaryFinder::Line, text.constData() + start, end - start);
        // Says whether a word ends before character j. The standard line-breaking rules put the
        // break after white space, not before it; ending the word there as well lets the main loop
        // measure the white space separately, since it may hang past the edge.
        const auto breakBefore = [&](qsizetype j) {
            if (plain)
                return text.at(j) == u' ';
            const QChar c = text.at(j);
            if (c.isSpace() && c.decompositionTag() != QChar::NoBreak)
                return true;
            finder->setPosition(j - start);
            return finder->isAtBoundary();
        };

        qsizetype rowStart = start;
        qsizetype i = start;
        // Width of the words accepted so far with the white space between them. White space after
        // the last word waits in spaceWidth and is added only when another word joins the row, so
        // it cannot make the row too wide.
        qreal lineWidth = 0;
        qreal spaceWidth = 0;
        // The overhang of the last accepted word's final character, which must fit in the row as
        // well.
        qreal lastOverhang = 0;
        bool accepted = false;
        // Set while a row is laid out a second time. Each character then counts as a word of its
        // own, and the overflow test is left to the check that includes the overhang.
        bool anywhere = false;
        // Starts a row afresh at from, either the next row or the same one again.
        const auto reset = [&](qsizetype from) {
            rowStart = i = from;
            lineWidth = spaceWidth = lastOverhang = 0;
            accepted = false;
        };
        // Ends the row before next; false when it has to be laid out again breaking anywhere.
        const auto endRow = [&](qsizetype next) {
            // This catches a first word that fits by its advances but not with its overhang. With
            // 100 available, a word 99 wide that reaches 2 further is accepted as the row's first;
            // here 101 exceeds 100, so the row is done again by characters and its last one moves
            // to the next row.
            if (!anywhere && lineWidth + lastOverhang > available) {
                anywhere = true;
                reset(rowStart);
                return false;
            }
            anywhere = false;
            rows.push_back(next);
            reset(next);
            return true;
        };

        // An example with 100 available, characters 10 wide and no overhang: in "hello big world",
        // hello and big with the space between take 90, the next space hangs, and the w of world
        // overflows. The row ends before it, so the starts are 0 and 10.
        for (;;) {
            if (i >= end) {
                // The paragraph's last row gets the same check as in endRow, which is not called
                // for it because no row follows.
                if (!anywhere && lineWidth + lastOverhang > available) {
                    anywhere = true;
                    reset(rowStart);
                    continue;
                }
                return;
            }
            const QChar c = text.at(i);
            if (c.isSpace()) {
                do {
                    // A tab's width depends on where it begins, so it is measured from the row's
                    // current x including the white space already passed.
                    spaceWidth += text.at(i) == u'\t' ? TabWidth(lineWidth + spaceWidth) : Width(i);
                    ++i;
                } while (i < end && text.at(i).isSpace());
                // A run of white space wider than the whole row ends the row by itself, and the
                // text after it starts the next one. At the paragraph's end it stays in the row
                // and hangs.
                if (spaceWidth > available && i < end)
                    endRow(i);
                continue;
            }
            // A word is measured only as far as the row could hold it: the rest of a dense
            // MiB would otherwise be measured again for every row it makes.
            qsizetype j = i;
            qreal word = 0;
            bool overflow = false;
            do {
                word += Width(j);
                ++j;
                // Stops measuring at the first character past the edge. When characters are laid
                // out singly this stays false, and the loop runs just once.
                overflow = !anywhere && lineWidth + spaceWidth + word > available;
            } while (!anywhere && !overflow && j < end && !breakBefore(j));
            // The row already holds a word, so this one moves to the next row whole and is
            // measured again there from the left edge.
            if (overflow && accepted) {
                endRow(i);
                continue;
            }
            if (overflow) {
                // The word alone is wider than the row: the row breaks it anywhere, and
                // ends inside it, since the word goes on past the edge.
                qreal x = spaceWidth + Width(i);
                // The word's first character is taken without a test. This makes the loop advance
                // even in a memo narrower than one character. With 50 available and characters 8
                // wide without overhang, the row takes six of them, 48 in all.
                qsizetype k = i + 1;
                for (; k < end; ++k) {
                    const qreal width = Width(k);
                    if (x + width + Overhang(text.at(k)) > available)
                        break;
                    x += width;
                }
                rows.push_back(k);
                reset(k);
                continue;
            }
            const qreal reach = Overhang(text.at(j - 1));
            // The word's advances fit but its last glyph would reach past the edge, so it moves to
            // the next row. A row's first word is let through here and checked when the row ends.
            if (accepted && lineWidth + spaceWidth + word + reach > available) {
                endRow(i);
                continue;
            }
            lineWidth += spaceWidth + word;
            spaceWidth = 0;
            lastOverhang = reach;
            accepted = true;
            i = j;
        }
    }

    int RowCount() const { return static_cast<int>(rows.size()); }
    qsizetype RowStart(int row) const { return rows[static_cast<std::size_t>(row)]; }
    // The end of a row's text, its paragraph's line break not included.
    qsizetype RowEnd(int row) const
    {
        if (row + 1 >= RowCount())
            return text.size();
        const qsizetype next = RowStart(row + 1);
        // Before a line break the row ends ahead of the "\n"; at a soft break it ends exactly
        // where the next row starts. For "a\nb", row 0 ends at 1 and row 1 starts at 2.
        return text.at(next - 1) == u'\n' ? next - 1 : next;
    }
    bool EndsParagraph(int row) const { return RowEnd(row) == text.size() || text.at(RowEnd(row)) == u'\n'; }
    // The row a position shows in: at a soft break, the row it starts.
    int RowOf(qsizetype position) const
    {
        // Finds the first row that starts after the position and goes back one. With the starts 0
        // and 10, position 9 is in row 0 and position 10 in row 1. The lower limit gives row 0
        // when no rows have been laid out.
        const auto after = std::upper_bound(rows.begin(), rows.end(), position);
        return std::max(0, static_cast<int>(after - rows.begin()) - 1);
    }
    qsizetype ParagraphStart(qsizetype position) const
    {
        // Position 0 needs its own case, because a search from -1 would begin at the end of the
        // text. If no line break is found, -1 + 1 gives the text's start.
        return position == 0 ? 0 : text.lastIndexOf(u'\n', position - 1) + 1;
    }
    qsizetype ParagraphEnd(qsizetype position) const
    {
        const qsizetype end = text.indexOf(u'\n', position);
        return end < 0 ? text.size() : end;
    }

    // x of a position within its row, from the row's left edge.
    qreal X(int row, qsizetype position)
    {
        // Adds up the widths from the row's start because a tab's width depends on what stands
        // before it. The cost grows with the distance into the row.
        qreal x = 0;
        for (qsizetype i = RowStart(row); i < position; ++i)
            x += text.at(i) == u'\t' ? TabWidth(x) : Width(i);
        return x;
    }
    // Width of the row without the white space it ends with.
    qreal NaturalWidth(int row)
    {
        qsizetype last = RowEnd(row);
        while (last > RowStart(row) && text.at(last - 1).isSpace())
            --last;
        return X(row, last);
    }
    // The position between characters nearest to x.
    qsizetype PositionAt(int row, qreal x)
    {
        const qsizetype rowEnd = RowEnd(row);
        qreal left = 0;
        for (qsizetype i = RowStart(row); i < rowEnd; ++i) {
            const qreal width = text.at(i) == u'\t' ? TabWidth(left) : Width(i);
            // Each character is split at its middle. With characters 10 wide, x = 4 gives the
            // position before the first and x = 5 the one after it; an x past the last gives the
            // row's end.
            if (x < left + width / 2)
                return i;
            left += width;
        }
        return rowEnd;
    }

    // The return type holds values, not the references that minmax yields, so a caller's pair
    // stays as it was when the selection changes later.
    std::pair<qsizetype, qsizetype> Selection() const { return std::minmax(anchor, cursor); }
    bool HasSelection() const { return anchor != cursor; }
    QString SelectedText() const
    {
        const auto [from, to] = Selection();
        return text.mid(from, to - from);
    }

    // The word the editor's double click selects at a position.
    std::pair<qsizetype, qsizetype> WordAt(qsizetype position) const
    {
        const qsizetype start = ParagraphStart(position);
        const qsizetype end = ParagraphEnd(position);
        qsizetype from = position;
        const auto blank = [this](qsizetype i) { return text.at(i).isSpace(); };
        // The position is kept at the paragraph's start, and at its end after white space or a
        // separator. Elsewhere the start of the word is searched for backwards.
        const bool stay = from == start || (from == end && (blank(from - 1) || IsWordSeparator(text.at(from - 1))));
        if (!stay) {
            if (from < end)
                ++from;
            while (from > start && blank(from - 1))
                --from;
            if (from > start && IsWordSeparator(text.at(from - 1))) {
                while (from > start && IsWordSeparator(text.at(from - 1)))
                    --from;
            } else {
                while (from > start && !blank(from - 1) && !IsWordSeparator(text.at(from - 1)))
                    --from;
            }
        }
        qsizetype to = from;
        // From the start found, the selection runs over characters of one kind, separators or word
        // characters, and white space ends it. On white space at a paragraph's start it is empty.
        if (to < end) {
            if (IsWordSeparator(text.at(to))) {
                while (to < end && IsWordSeparator(text.at(to)))
                    ++to;
            } else {
                while (to < end && !blank(to) && !IsWordSeparator(text.at(to)))
                    ++to;
            }
        }
        return {from, to};
    }

    // A paragraph with the line break after it, as a triple click selects it.
    std::pair<qsizetype, qsizetype> ParagraphAt(qsizetype position) const
    {
        // In "ab\ncd", position 1 gives 0 to 3 with the line break included, and position 4 gives
        // 3 to 5, since no break follows.
        const qsizetype end = ParagraphEnd(position);
        return {ParagraphStart(position), end < text.size() ? end + 1 : end};
    }

    // The selection (anchor, cursor) extended to a position; after a double or triple click
    // it grows by whole words or paragraphs.
    std::pair<qsizetype, qsizetype> Extended(qsizetype position) const
    {
        if (unit == Unit::Character)
            return {anchor, position};
        // While the pointer is inside the unit first clicked, exactly that unit is selected.
        if (position >= unitStart && position <= unitEnd)
            return {unitStart, unitEnd};
        const auto [from, to] = unit == Unit::Word ? WordAt(position) : ParagraphAt(position);
        // Going backwards, the anchor changes to the far end of the first unit, so the unit stays
        // selected in both directions. In "foo bar baz" with bar clicked (4 to 7), a drag to 1
        // gives anchor 7 and cursor 0, and a drag to 9 gives anchor 4 and cursor 11.
        if (position < unitStart)
            return {unitEnd, from};
        return {unitStart, to};
    }
};

// ---------------------------------------------------------------------------------------

// What a screen reader reads: the toolkit's accessible for the editor would read its empty
// document.
class MemoViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit MemoViewAccessible(TMemo* memo)
        : QAccessibleWidget(memo, QAccessible::EditableText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The class has two bases and the caller receives an untyped pointer, so it must be
        // converted to the text interface first; the address of this may differ.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        state.editable = false;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        // Screen readers get the content as the widget's value; its name, description and so on
        // come from the base class.
        if (kind == QAccessible::Value)
            return View() ? View()->text : QString();
        return QAccessibleWidget::text(kind);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        const TMemo::View* view = View();
        if (!view || selectionIndex != 0 || !view->HasSelection())
            return;
        const auto [from, to] = view->Selection();
        *startOffset = static_cast<int>(from);
        *endOffset = static_cast<int>(to);
    }
    int selectionCount() const override { return View() && View()->HasSelection() ? 1 : 0; }
    // The memo has one selection, so adding one replaces it.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        // Removing the selection leaves the caret where it was.
        if (TMemo::View* view = View(); view && selectionIndex == 0)
            Select(view->cursor, view->cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            Select(startOffset, endOffset);
    }
    int cursorPosition() const override { return View() ? static_cast<int>(View()->cursor) : 0; }
    void setCursorPosition(int position) override { Select(position, position); }
    QString text(int startOffset, int endOffset) const override
    {
        const TMemo::View* view = View();
        if (!view)
            return {};
        const qsizetype size = view->text.size();
        const qsizetype from = std::clamp<qsizetype>(startOffset, 0, size);
        // A negative end means the end of the text. The lower limit is the start already clamped,
        // so an end before the start gives empty text, not a negative length.
        const qsizetype to = endOffset < 0 ? size : std::clamp<qsizetype>(endOffset, from, size);
        return view->text.mid(from, to - from);
    }
    int characterCount() const override { return View() ? static_cast<int>(View()->text.size()) : 0; }
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    TMemo* Memo() const { return static_cast<TMemo*>(widget()); }
    // Asked anew in each call and checked for null, because the view is destroyed when the memo
    // becomes editable while this object may still be in use.
    TMemo::View* View() const { return Memo()->Viewing(); }
    void Select(qsizetype anchor, qsizetype cursor);
};

namespace {

// The toolkit calls a factory with the class name of the object and then of its base classes.
// Answering for one name, and only for read-only memos, leaves the others to the toolkit's own
// accessible.
QAccessibleInterface* MemoViewFactory(const QString& className, QObject* object)
{
    auto* memo = qobject_cast<TMemo*>(object);
    if (memo && className == QLatin1String("TMemo") && memo->isReadOnly())
        return new MemoViewAccessible(memo);
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------

TMemo::~TMemo() = default;

void TMemo::ViewDeleter::operator()(View* view) const
{
    // The deletion stands here because it needs the complete View type, which this file defines.
    delete view;
}

QString TMemo::toPlainText() const
{
    if (const View* view = Viewing())
        return view->text;
    return QPlainTextEdit::toPlainText();
}

// The common way in for the memo's handlers: null means the memo is an ordinary editor and the
// base class must do the work. Otherwise text waiting in the document is moved into the view
// first, so callers see the current text.
TMemo::View* TMemo::Viewing() const
{
    if (!view_)
        return nullptr;
    // The designed text arrives in the document after the memo became read-only.
    if (!document()->isEmpty())
        const_cast<TMemo*>(this)->AdoptDocument();
    return view_.get();
}

// In this program a memo is made read-only once, by the designed form, and never becomes
// editable again; should it, its text goes back into the document and it is an editor again.
void TMemo::EnterView()
{
    static const bool installed = [] {
        QAccessible::installFactory(MemoViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The view must exist before AdoptDocument below, which writes into it.
    view_.reset(new View);
    // The editor turns page steps of its scroll bar into caret moves through its document,
    // which is empty here; the memo scrolls by the bar's page instead.
    disconnect(verticalScrollBar(), SIGNAL(actionTriggered(int)), this, SLOT(_q_verticalScrollbarActionTriggered(int)));
    // An accessible made while the memo was editable would read the empty document.
    if (QAccessible::isActive()) {
        // The existing accessible is dropped, not changed. The next query goes through the
        // factory, which now finds the memo read-only and makes the right kind.
        QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(this);
        if (existing && !dynamic_cast<MemoViewAccessible*>(existing))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
    AdoptDocument();
}

void TMemo::LeaveView()
{
    // The text is taken out before the view is destroyed, and the view is gone before the text is
    // written to the document. With the view still there, the next Viewing call would move the
    // text straight back into it.
    const QString text = std::move(view_->text);
    view_.reset();
    // Restores the connection that EnterView removed, so that page steps of the bar act on the
    // document again.
    connect(verticalScrollBar(), SIGNAL(actionTriggered(int)), this, SLOT(_q_verticalScrollbarActionTriggered(int)));
    const QScopedValueRollback guard(writing_, true);
    setPlainText(text);
}

void TMemo::AdoptDocument()
{
    View& view = *view_;
    QString text;
    // Joins the paragraphs with "\n" between them and none after the last, the form the view
    // stores: the blocks a and b become "a\nb".
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text += u'\n';
        text += block.text();
    }
    {
        const QScopedValueRollback guard(writing_, true);
        // The text was copied out above, so the document can be emptied. An empty document is also
        // what tells Viewing that nothing waits to be adopted.
        QPlainTextEdit::clear();
    }
    ViewWrite(view, 0, view.text.size(), text);
}

void TMemo::changeEvent(QEvent* event)
{
    View* view = Viewing();
    // The base handler may move the scroll bar, and scrollContentsBy then writes the bar's value
    // into the view, so the position is saved first.
    const int top = view ? view->top : 0;
    QPlainTextEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::ReadOnlyChange:
        if (isReadOnly() && !view_)
            EnterView();
        else if (!isReadOnly() && view_)
            LeaveView();
        // Must return here: after LeaveView the view pointer read above is no longer valid, and
        // the code below uses it.
        return;
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::StyleChange:
        if (view) {
            // Only dropped here. The next EnsureRows reads the new font and lays out again, so
            // several changes in a row cost one layout.
            view->advances.reset();
            view->rowsValid = false;
        }
        break;
    default:
        break;
    }
    if (view) {
        view->top = top;
        viewport()->update();
    }
}

namespace {

// Rows are needed before the memo was ever shown: it has had no resize, so its viewport
// does not have its real width yet.
void SizeUnshown(TMemo& memo, bool& sizing)
{
    // A visible memo already has its real viewport width. The second test ends the recursion
    // through the resize handlers.
    if (memo.isVisible() || sizing)
        return;
    const QScopedValueRollback guard(sizing, true);
    // Polishing applies the style's font and margins, which the measurements depend on.
    memo.ensurePolished();
    // The order matters: the memo's own event lets the scroll area place its viewport, and the
    // viewport's event is built afterwards from the size it was given.
    QResizeEvent outer(memo.size(), QSize());
    QCoreApplication::sendEvent(&memo, &outer);
    QResizeEvent inner(memo.viewport()->size(), QSize());
    QCoreApplication::sendEvent(memo.viewport(), &inner);
}

// Brings sizes, font tables and rows up to date, in that order, since each step uses the one
// before. With nothing changed it costs a few comparisons, so callers use it freely before they
// touch rows.
void EnsureRows(TMemo& memo, TMemo::View& view)
{
    SizeUnshown(memo, view.sizing);
    if (!view.advances)
        view.UseFont(memo.font(), memo.document()->defaultTextOption().tabStopDistance());
    const int width = memo.viewport()->width();
    if (view.rowsValid && view.rowsWidth == width)
        return;
    const qreal margin = memo.document()->documentMargin();
    // The margin is taken off on both sides: a viewport 200 wide with margin 4 leaves 192. With no
    // width at all the limit is practically endless, and each paragraph is one row.
    const qreal available = (width > 0 ? width : std::numeric_limits<int>::max()) - 2 * margin;
    view.LayOut(available);
    view.rowsWidth = width;
}

// The editor's scroll range: its unit is a row, and the page is the rows that fit wholly
// when the last row is at the bottom.
void AdjustScrollBar(TMemo& memo, TMemo::View& view)
{
    EnsureRows(memo, view);
    const int rows = view.RowCount();
    int maximum = 0;
    int page = 0;
    if (memo.isVisible()) {
        const qreal margin = memo.document()->documentMargin();
        // With a viewport 100 high, margin 4 and rows 15 high, 95 is usable. From the bottom the
        // heights add up to 19, 34, 49, 64, 79 and 94, and a seventh row passes 95. So six rows
        // are the page, and of 20 rows the highest scroll value is 14.
        const qreal visible = memo.viewport()->rect().height() - margin - 1;
        qreal y = 0;
        int fromBottom = 0;
        for (int last = rows; last > 0;) {
            // Steps back to the paragraph's first row: row 0, or one with a line break just before
            // it. Heights are added by paragraph.
            int first = last - 1;
            while (first > 0 && view.text.at(view.RowStart(first) - 1) != u'\n')
                --first;
            const int lines = last - first;
            y += static_cast<int>(lines * view.rowHeight + (last == rows ? margin : 0));
            if (y > visible) {
                // Of the paragraph that does not fit wholly, skips as many rows from its top as
                // are needed to cover the excess; the remaining rows still count for the page.
                int line = 0;
                while (line < lines && line * view.rowHeight < y - visible)
                    ++line;
                fromBottom += lines - line;
                break;
            }
            fromBottom += lines;
            last = first;
        }
        maximum = std::max(0, rows - fromBottom);
        page = fromBottom;
    } else {
        // A memo that is not visible may be scrolled until its last row is on top. The range is
        // worked out properly once it is shown.
        maximum = std::max(0, rows - 1);
        const int spacing = memo.fontMetrics().lineSpacing();
        page = spacing != 0 ? memo.viewport()->height() / spacing : 0;
    }
    QScrollBar* bar = memo.verticalScrollBar();
    // The value is held in a local because setRange can move the bar, and scrollContentsBy then
    // overwrites view.top. It is clamped since the text may have become shorter.
    const int top = std::clamp(view.top, 0, maximum);
    bar->setRange(0, maximum);
    bar->setPageStep(page);
    bar->setValue(top);
    view.top = top;
}

qreal FirstRowY(const TMemo& memo, const TMemo::View& view)
{
    // The margin above the text belongs to the first row and scrolls away with it; further down,
    // the top row touches the viewport's edge.
    return view.top == 0 ? memo.document()->documentMargin() : 0;
}

qsizetype HitTest(TMemo& memo, TMemo::View& view, QPointF point)
{
    EnsureRows(memo, view);
    const qreal offset = (point.y() - FirstRowY(memo, view)) / view.rowHeight;
    // Rounding down, not towards zero, makes points above the viewport reach hidden rows: with row
    // 10 on top, rows 15 high and y = -20, the result is row 8. A drag beyond the edge relies on
    // this.
    const qreal row = view.top + std::floor(offset);
    // Clamped before the conversion, so a far-off point cannot overflow the int. Points above or
    // below the text take the first or last row.
    const int clamped = static_cast<int>(std::clamp<qreal>(row, 0, view.RowCount() - 1));
    return view.PositionAt(clamped, point.x() - memo.document()->documentMargin());
}

void RowIntoView(TMemo& memo, TMemo::View& view, int row)
{
    // Must come first: after a write the bar still has its former range and would cut off the new
    // value.
    AdjustScrollBar(memo, view);
    QScrollBar* bar = memo.verticalScrollBar();
    const qreal height = memo.viewport()->height() - FirstRowY(memo, view);
    // Only rows that fit wholly count, and at least one. With 96 usable and rows 15 high that is
    // six, so from value 0 a request for row 6 scrolls to 1. A row already in sight moves nothing.
    const int whole = std::max(1, static_cast<int>(height / view.rowHeight));
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + whole)
        bar->setValue(row - whole + 1);
}

} // namespace

// ---------------------------------------------------------------------------------------
// The operations of the control layer on a read-only memo.

std::string TMemo::ViewText(const View& view, bool lineBreaks) const
{
    // Converts the text in one go and then rewrites the line breaks in the bytes: "a\nb" becomes
    // "a", CR LF, "b", or "ab" when breaks are not wanted. The reserve adds one byte per break for
    // the extra CR.
    const std::string bytes = FromQString(view.text);
    std::string text;
    text.reserve(bytes.size() + (lineBreaks ? static_cast<std::size_t>(view.text.count(u'\n')) : 0));
    for (const char byte : bytes) {
        if (byte != '\n')
            text += byte;
        else if (lineBreaks)
            text += "\r\n";
    }
    return text;
}

int TMemo::ViewLineCount(View& view)
{
    EnsureRows(*this, view);
    // "a\nb\n" has three rows, the last one empty, and counts 2. Empty text has one row and counts
    // 0.
    const bool lastEmpty = view.text.isEmpty() || view.text.endsWith(u'\n');
    return view.RowCount() - (lastEmpty ? 1 : 0);
}

std::string TMemo::ViewLine(View& view, int index)
{
    EnsureRows(*this, view);
    if (index >= view.RowCount())
        return {};
    return FromQString(view.text.mid(view.RowStart(index), view.RowEnd(index) - view.RowStart(index)));
}

bool TMemo::ViewSetLine(View& view, int index, std::string_view value)
{
    // Empty text is handled before the index is looked at, so any index will do there.
    if (view.text.isEmpty()) {
        ViewWrite(view, 0, 0, Paragraphs(ToQString(value)));
        return true;
    }
    EnsureRows(*this, view);
    if (index < 0 || index >= view.RowCount())
        return false;
    const qsizetype start = view.RowStart(index);
    // The replaced part excludes the paragraph's line break, which stays. At a soft break there is
    // none: if "hello big " and "world" are two rows of one paragraph, setting row 0 to "x" gives
    // "xworld", which is wrapped anew. Line breaks within value make further paragraphs.
    ViewWrite(view, start, view.RowEnd(index) - start, Paragraphs(ToQString(value)));
    return true;
}

void TMemo::ViewAdd(View& view, std::string_view value)
{
    const QString line = Paragraphs(ToQString(value));
    const qsizetype size = view.text.size();
    // Adding "a" to an empty memo gives "a\n", and then "b" gives "a\nb\n". Adding "b" to "a",
    // which has no break at its end, gives "a\nb".
    if (view.text.isEmpty() || view.text.endsWith(u'\n'))
        ViewWrite(view, size, 0, line + u'\n');
    else
        ViewWrite(view, size, 0, u'\n' + line);
    // Set explicitly, because ViewWrite leaves positions before the added text where they are, and
    // a former selection would remain.
    view.anchor = view.cursor = view.text.size();
    view.unit = View::Unit::Character;
    // The write made the rows stale, and RowOf in the next line searches them.
    EnsureRows(*this, view);
    RowIntoView(*this, view, view.RowOf(view.cursor));
}

void TMemo::ViewClear(View& view)
{
    // The rows stay stale until they are next needed; only the scroll position is reset at once.
    ViewWrite(view, 0, view.text.size(), {});
    view.top = 0;
    verticalScrollBar()->setValue(0);
}

// Positions move with the text as the editor's cursor does: one at the start of a
// replaced part ends up after what was put there.
void TMemo::ViewWrite(View& view, qsizetype start, qsizetype removed, const QString& added)
{
    const bool accessible = QAccessible::isActive();
    // Copied before the text changes, because the accessibility events below report what was
    // removed. Without a screen reader the copy is spared.
    const QString old = accessible ? view.text.mid(start, removed) : QString();
    if (start == 0 && removed == view.text.size())
        view.text = added;
    else
        view.text.replace(start, removed, added);
    // Replacing positions 2 to 4 of "abcdef" with "XYZ" leaves position 1 alone, sends 2, 3 and 4
    // to 5, and moves 5 to 6. When the whole text is replaced, both ends land after the new text.
    const auto moved = [&](qsizetype position) {
        if (position < start)
            return position;
        if (position <= start + removed)
            return start + added.size();
        return position - removed + added.size();
    };
    const bool hadSelection = view.HasSelection();
    view.anchor = moved(view.anchor);
    view.cursor = moved(view.cursor);
    // The bounds of a clicked word or paragraph are not moved with the text, so they must no
    // longer be used.
    view.unit = View::Unit::Character;
    view.rowsValid = false;
    viewport()->update();
    // A write can collapse a selection but cannot create one, so only the loss is announced.
    if (hadSelection && !view.HasSelection())
        emit copyAvailable(false);
    if (!accessible)
        return;
    // The kind of event depends on which side is empty: insertion, removal or, with both present,
    // an update. A write that changes nothing from empty to empty sends none.
    if (old.isEmpty() && !added.isEmpty()) {
        QAccessibleTextInsertEvent event(this, static_cast<int>(start), added);
        QAccessible::updateAccessibility(&event);
    } else if (added.isEmpty() && !old.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, static_cast<int>(start), old);
        QAccessible::updateAccessibility(&event);
    } else if (!old.isEmpty()) {
        QAccessibleTextUpdateEvent event(this, static_cast<int>(start), old, added);
        QAccessible::updateAccessibility(&event);
    }
}

// ---------------------------------------------------------------------------------------
// Looks and interaction.

namespace {

void Select(TMemo& memo, TMemo::View& view, qsizetype anchor, qsizetype cursor)
{
    // An unchanged selection sends no signals. Mouse moves within one character rely on this, as
    // they come here each time.
    if (anchor == view.anchor && cursor == view.cursor)
        return;
    const bool had = view.HasSelection();
    view.anchor = anchor;
    view.cursor = cursor;
    memo.viewport()->update();
    // Sent only when a selection appears or disappears, while selectionChanged below follows each
    // change, including a bare caret move.
    if (had != view.HasSelection())
        emit memo.copyAvailable(view.HasSelection());
    emit memo.selectionChanged();
    if (QAccessible::isActive()) {
        const auto [from, to] = view.Selection();
        QAccessibleTextSelectionEvent event(&memo, static_cast<int>(from), static_cast<int>(to));
        event.setCursorPosition(static_cast<int>(cursor));
        QAccessible::updateAccessibility(&event);
    }
}

void CopySelection(const TMemo::View& view)
{
    if (view.HasSelection())
        QGuiApplication::clipboard()->setText(ClipboardText(view.SelectedText()));
}

void SelectAll(TMemo& memo, TMemo::View& view)
{
    // A later Shift click then extends by characters, not by the word or paragraph clicked before.
    view.unit = TMemo::View::Unit::Character;
    Select(memo, view, 0, view.text.size());
    SetSelectionClipboard(ClipboardText(view.SelectedText()));
}

} // namespace

void MemoViewAccessible::Select(qsizetype anchor, qsizetype cursor)
{
    TMemo::View* view = View();
    if (!view)
        return;
    // A screen reader's offsets may be out of date or beyond the text, so both ends are brought
    // into range before they are stored.
    const qsizetype size = view->text.size();
    ::Select(*Memo(), *view, std::clamp<qsizetype>(anchor, 0, size), std::clamp<qsizetype>(cursor, 0, size));
}

QRect MemoViewAccessible::characterRect(int offset) const
{
    TMemo* memo = Memo();
    TMemo::View* view = View();
    if (!view || offset < 0 || offset > view->text.size())
        return {};
    EnsureRows(*memo, *view);
    const int row = view->RowOf(offset);
    const qreal margin = memo->document()->documentMargin();
    const qreal y = FirstRowY(*memo, *view) + (row - view->top) * view->rowHeight;
    const qreal x = margin + view->X(row, offset);
    // At a line break and at the end of the text there is no glyph, so the rectangle has no width
    // and marks the caret's place. Elsewhere the width is the difference of two x positions, which
    // also covers tabs.
    const qreal width = offset < view->RowEnd(row) ? view->X(row, offset + 1) + margin - x : 0;
    const QRect local = QRectF(x, y, width, view->rowHeight).toAlignedRect();
    return QRect(memo->viewport()->mapToGlobal(local.topLeft()), local.size());
}

int MemoViewAccessible::offsetAtPoint(const QPoint& point) const
{
    TMemo* memo = Memo();
    TMemo::View* view = View();
    if (!view)
        return -1;
    const QPoint local = memo->viewport()->mapFromGlobal(point);
    // Outside the viewport the answer is -1. HitTest alone would return the nearest position, as a
    // mouse drag needs.
    if (!memo->viewport()->rect().contains(local))
        return -1;
    return static_cast<int>(HitTest(*memo, *view, local));
}

void MemoViewAccessible::scrollToSubstring(int startIndex, int /*endIndex*/)
{
    TMemo* memo = Memo();
    if (TMemo::View* view = View()) {
        EnsureRows(*memo, *view);
        // Only the start of the range is brought into view.
        RowIntoView(*memo, *view, view->RowOf(std::clamp<qsizetype>(startIndex, 0, view->text.size())));
    }
}

void TMemo::paintEvent(QPaintEvent* event)
{
    View* view = Viewing();
    if (!view)
        return QPlainTextEdit::paintEvent(event);
    // Brings the rows and the first visible row up to date before anything is drawn. After
    // ViewWrite, which only marks the rows stale, the new layout often happens here.
    AdjustScrollBar(*this, *view);

    QPainter painter(viewport());
    const qreal margin = document()->documentMargin();
    QRect clip = event->rect();
    // Keeps the right margin free of text, such as white space that hangs past the row's edge.
    clip.setRight(std::min(clip.right(), static_cast<int>(viewport()->width() - margin)));
    painter.setClipRect(clip);
    painter.setFont(font());
    const QPalette colours = palette();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QColor text = colours.color(QPalette::Text);
    const auto [from, to] = view->Selection();

    // Draws the row's text from x, tab by tab.
    const auto drawRow = [&](int row, qreal y) {
        const qsizetype start = view->RowStart(row);
        const qsizetype end = view->RowEnd(row);
        const qreal baseline = y + view->ascent;
        // Text is drawn in pieces between tabs, each placed by X. In "a\tb" the a goes to the
        // row's start and the b to the tab stop. The loop runs up to and including end so that the
        // last piece is drawn as well.
        qsizetype segment = start;
        for (qsizetype i = start; i <= end; ++i) {
            if (i < end && view->text.at(i) != u'\t')
                continue;
            if (i > segment)
                painter.drawText(QPointF(margin + view->X(row, segment), baseline),
                                 view->text.mid(segment, i - segment));
            segment = i + 1;
        }
    };

    qreal y = FirstRowY(*this, *view);
    for (int row = view->top; row < view->RowCount() && y <= viewport()->height(); ++row, y += view->rowHeight) {
        // Rows outside the area to repaint are skipped, but y still advances by a row.
        if (y + view->rowHeight < clip.top() || y > clip.bottom())
            continue;
        painter.setPen(text);
        drawRow(row, y);
        // As the editor marks it: a row the selection runs through is marked up to its last
        // character; one the selection starts or ends in, over the selected characters, the
        // white space at its end only in a paragraph's last row.
        const qsizetype start = view->RowStart(row);
        const qsizetype end = view->RowEnd(row);
        // Counts the paragraph's line break as one more position of its last row, so a selection
        // that ends just before the break does not count as running through it.
        const qsizetype reach = end + (view->EndsParagraph(row) ? 1 : 0);
        if (from == to || to <= start || from >= reach)
            continue;
        const bool through = from < start && to >= reach;
        const qreal left = through ? 0 : view->X(row, std::max(from, start));
        const qreal natural = view->NaturalWidth(row);
        const qreal marks = view->X(row, std::min(to, end));
        // If "hello big " is a wrapped row with characters 10 wide and the selection goes from 6
        // to 10, marks is 100 but the natural width is 90, so the highlight covers 60 to 90 and
        // leaves out the space.
        const qreal right = through ? natural : view->EndsParagraph(row) ? marks : std::min(marks, natural);
        if (right <= left)
            continue;
        QRectF marked(margin + left, y, right - left, std::ceil(y + view->rowHeight) - y);
        if (!through)
            marked = marked.toAlignedRect();
        QPainterPath area;
        area.addRect(marked);
        painter.save();
        // The row is drawn again whole, in the highlight's text colour, but clipped to the marked
        // area. The glyphs thus keep their exact places, and one only partly marked changes colour
        // only there.
        painter.setClipPath(area, Qt::IntersectClip);
        painter.fillPath(area, colours.brush(group, QPalette::Highlight));
        painter.setPen(colours.color(group, QPalette::HighlightedText));
        drawRow(row, y);
        painter.restore();
    }
}

// The editor sets its scroll bar from its empty document on these events; the view's own
// scroll position and range are put back after it.
void TMemo::KeepViewScroll(const std::function<void()>& editorHandler)
{
    View* view = Viewing();
    // During the handler the bar's changes reach scrollContentsBy, which overwrites the view's
    // position. The saved one is put back first and then clamped by AdjustScrollBar.
    const int top = view ? view->top : 0;
    editorHandler();
    if (!view)
        return;
    view->top = top;
    AdjustScrollBar(*this, *view);
}

void TMemo::resizeEvent(QResizeEvent* event)
{
    KeepViewScroll([this, event] { QPlainTextEdit::resizeEvent(event); });
}

void TMemo::showEvent(QShowEvent* event)
{
    KeepViewScroll([this, event] { QPlainTextEdit::showEvent(event); });
}

void TMemo::scrollContentsBy(int dx, int dy)
{
    View* view = Viewing();
    if (!view)
        return QPlainTextEdit::scrollContentsBy(dx, dy);
    // The bar decides the position, so the distances passed in are not used and the viewport is
    // repainted whole.
    view->top = verticalScrollBar()->value();
    viewport()->update();
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    View* view = Viewing();
    if (!view)
        return KeyPressMended(event);
    // The actions below use the bar's range and page step, which may still belong to the text
    // before the last write.
    AdjustScrollBar(*this, *view);
    QScrollBar* bar = verticalScrollBar();
    if (event == QKeySequence::SelectAll) {
        SelectAll(*this, *view);
    } else if (event == QKeySequence::Copy) {
        CopySelection(*view);
    } else if (event->key() == Qt::Key_Space && !(event->modifiers() & ~Qt::ShiftModifier)) {
        // Space pages down and Shift+Space up. With another modifier held the key goes on to the
        // last branch.
        bar->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                  : QAbstractSlider::SliderPageStepAdd);
    } else if (event->key() == Qt::Key_Home && (event->modifiers() & ~Qt::ControlModifier) == Qt::NoModifier) {
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    } else if (event->key() == Qt::Key_End && (event->modifiers() & ~Qt::ControlModifier) == Qt::NoModifier) {
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    } else {
        // Goes past the editor's own handler, which would act on its empty document. The scroll
        // area handles arrow and page keys and leaves the rest to the parent widget.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TMemo::mousePressEvent(QMouseEvent* event)
{
    View* view = Viewing();
    if (!view)
        return QPlainTextEdit::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype position = HitTest(*this, *view, event->position());
    // A third click arrives as an ordinary press after the double click. It counts as a triple
    // click if the timer still runs and the pointer has hardly moved.
    const bool triple = view->tripleClick.isActive()
        && (event->position() - view->tripleClickPoint).manhattanLength() < QApplication::startDragDistance();
    if (triple) {
        // Stopped so that a fourth press is an ordinary click again.
        view->tripleClick.stop();
        const auto [from, to] = view->ParagraphAt(position);
        view->unit = View::Unit::Paragraph;
        view->unitStart = from;
        view->unitEnd = to;
        Select(*this, *view, from, to);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        const auto [anchor, cursor] = view->Extended(position);
        Select(*this, *view, anchor, cursor);
    } else {
        view->unit = View::Unit::Character;
        Select(*this, *view, position, position);
    }
    // Set in all three cases, so a drag after a triple click goes on by whole paragraphs.
    view->selecting = true;
}

void TMemo::mouseMoveEvent(QMouseEvent* event)
{
    View* view = Viewing();
    if (!view)
        return QPlainTextEdit::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton) || !view->selecting)
        return;
    view->dragPoint = event->position().toPoint();
    const auto [anchor, cursor] = view->Extended(HitTest(*this, *view, event->position()));
    Select(*this, *view, anchor, cursor);
    // Inside the viewport no autoscroll is needed. Outside, the timer is started only if it is not
    // running, since restarting it at each move would keep it from firing.
    if (viewport()->rect().contains(view->dragPoint))
        view->autoScroll.stop();
    else if (!view->autoScroll.isActive())
        view->autoScroll.start(100, this);
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    View* view = Viewing();
    if (!view)
        return QPlainTextEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !view->selecting)
        return;
    view->selecting = false;
    view->autoScroll.stop();
    // The selection clipboard is filled once when the drag ends, not at each move.
    SetSelectionClipboard(ClipboardText(view->SelectedText()));
}

void TMemo::mouseDoubleClickEvent(QMouseEvent* event)
{
    View* view = Viewing();
    if (!view)
        return QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype position = HitTest(*this, *view, event->position());
    const int row = view->RowOf(position);
    // An empty row has no word to select, but the lines after this block still run, so a third
    // click there selects the paragraph with its line break.
    if (view->RowEnd(row) > view->RowStart(row)) {
        const auto [from, to] = view->WordAt(position);
        view->unit = View::Unit::Word;
        view->unitStart = from;
        view->unitEnd = to;
        Select(*this, *view, from, to);
        SetSelectionClipboard(ClipboardText(view->SelectedText()));
    }
    view->selecting = true;
    view->tripleClickPoint = event->position();
    view->tripleClick.start(QApplication::doubleClickInterval(), this);
}

void TMemo::timerEvent(QTimerEvent* event)
{
    // Read directly, without the adoption that Viewing may do; a timer tick needs only the view's
    // own state.
    View* view = view_.get();
    if (!view)
        return QPlainTextEdit::timerEvent(event);
    if (event->timerId() == view->tripleClick.timerId()) {
        view->tripleClick.stop();
    } else if (event->timerId() == view->autoScroll.timerId()) {
        // As the editor does: the farther the pointer is outside, the faster the rows go by.
        const QRect visible = viewport()->rect();
        const QPoint pointer = view->dragPoint;
        // The distance by which the pointer is outside, negative when it is inside. With a
        // viewport 100 high, y = 120 gives 20, y = -10 gives 9 and y = 50 gives -50.
        const int deltaY = std::max(pointer.y() - visible.top(), visible.bottom() - pointer.y()) - visible.height();
        const int deltaX = std::max(pointer.x() - visible.left(), visible.right() - pointer.x()) - visible.width();
        int delta = std::max(deltaX, deltaY);
        if (delta >= 0) {
            // The interval falls with the square of the distance: 7 or less gives 100 ms, 20 gives
            // 12 ms. The lower limit also prevents a division by zero.
            delta = std::max(delta, 7);
            view->autoScroll.start(4900 / (delta * delta), this);
            // A pointer outside only to the left or right sets the pace but scrolls nothing.
            if (deltaY > 0)
                verticalScrollBar()->triggerAction(pointer.y() < visible.center().y()
                                                       ? QAbstractSlider::SliderSingleStepSub
                                                       : QAbstractSlider::SliderSingleStepAdd);
        }
        // After the scroll other text lies under the resting pointer, so the selection is extended
        // to it here.
        const auto [anchor, cursor] = view->Extended(HitTest(*this, *view, pointer));
        Select(*this, *view, anchor, cursor);
    } else {
        QPlainTextEdit::timerEvent(event);
    }
}

// The read-only editor's own menu; the toolkit's would act on the empty document.
void TMemo::contextMenuEvent(QContextMenuEvent* event)
{
    View* view = Viewing();
    if (!view)
        return QPlainTextEdit::contextMenuEvent(event);
    auto* menu = new QMenu(this);
    // The menu is shown without waiting and deletes itself when closed, so no pointer to it is
    // kept.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The label comes from the toolkit's own translations. The action asks for the view again when
    // chosen, because the one read above may be gone by then.
    QAction* copy = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy")
                                        + ShortcutSuffix(QKeySequence::Copy),
                                    this, [this] {
                                        if (const View* shown = Viewing())
                                            CopySelection(*shown);
                                    });
    copy->setObjectName(QStringLiteral("edit-copy"));
    copy->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    copy->setEnabled(view->HasSelection());
    menu->addSeparator();
    QAction* all = menu->addAction(QCoreApplication::translate("QWidgetTextControl", "Select All")
                                       + ShortcutSuffix(QKeySequence::SelectAll),
                                   this, [this] {
                                       if (View* shown = Viewing())
                                           SelectAll(*this, *shown);
                                   });
    all->setObjectName(QStringLiteral("select-all"));
    all->setIcon(QIcon::fromTheme(QStringLiteral("edit-select-all")));
    all->setEnabled(!view->text.isEmpty());
    menu->popup(event->globalPos());
}

void TMemo::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    // The highlight's colours depend on the focus, so a change of focus has to repaint.
    if (Viewing())
        viewport()->update();
}

void TMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (Viewing())
        viewport()->update();
}

QVariant TMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    View* view = Viewing();
    if (!view)
        return QPlainTextEdit::inputMethodQuery(query);
    // Asking for a rectangle may lay out the rows, which needs a memo that is not const.
    TMemo& self = const_cast<TMemo&>(*this);
    // Positions are reported relative to the cursor's paragraph, the same stretch that is given as
    // surrounding text. In "ab\ncde" with the cursor at 5, the text is "cde" and the position 2.
    const qsizetype start = view->ParagraphStart(view->cursor);
    switch (query) {
    case Qt::ImEnabled:
        return false;
    case Qt::ImReadOnly:
        return true;
    case Qt::ImHints:
        return int(inputMethodHints());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
        EnsureRows(self, *view);
        const qsizetype at = query == Qt::ImCursorRectangle ? view->cursor : view->anchor;
        const int row = view->RowOf(at);
        const qreal x = document()->documentMargin() + view->X(row, at);
        const qreal y = FirstRowY(*this, *view) + (row - view->top) * view->rowHeight;
        // Moves the rectangle from viewport to widget coordinates.
        return QRectF(x, y, 1, view->rowHeight).toRect().translated(viewport()->pos());
    }
    case Qt::ImCursorPosition:
        return int(view->cursor - start);
    case Qt::ImAnchorPosition:
        // An anchor in another paragraph is reported at the nearer end of this one, since the
        // surrounding text does not reach that far.
        return int(std::clamp(view->anchor - start, qsizetype(0), view->ParagraphEnd(view->cursor) - start));
    case Qt::ImSurroundingText:
        return view->text.mid(start, view->ParagraphEnd(view->cursor) - start);
    case Qt::ImCurrentSelection:
        return view->SelectedText();
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QWidget::inputMethodQuery(query);
    }
}
