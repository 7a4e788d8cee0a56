#include "app/memo.h"

#include "rules/codepage.h"

#include <algorithm>
#include <limits>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>

namespace {

bool IsAsciiLetterOrDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// How a paragraph may break into rows, as far as choosing the memo's wrap mode goes.
enum class RowBreaks {
    None,    // no break opportunity before its end: breaking anywhere gives word wrap's rows
    Some,    // word wrap breaks it at opportunities
    LongRun, // a run so long without white space that word wrap would freeze on it
};

// Qt's word wrap measures the whole rest of an unbreakable run for every row it makes of
// it; beyond this many characters that takes longer than a keystroke may.
constexpr qsizetype kLongRun = 4096;

// Qt's word wrap may end a row inside the paragraph at a break opportunity of the Unicode
// line-breaking rules, and at a white space other than a no-break space.
RowBreaks ClassifyParagraph(const QString& paragraph)
{
    // Dumps without the general rules, which cost more than the rest: between ASCII
    // letters and digits there is never a break. A long dense dump is still a long run:
    // beside a paragraph that breaks, word wrap would freeze on it.
    const qsizetype size = paragraph.size();
    qsizetype plain = 0;
    while (plain < size && IsAsciiLetterOrDigit(paragraph.at(plain)))
        ++plain;
    if (plain == size)
        return size >= kLongRun ? RowBreaks::LongRun : RowBreaks::None;
    bool space = false;
    qsizetype run = plain;
    qsizetype longest = plain;
    for (qsizetype i = plain; i < size; ++i) {
        const QChar c = paragraph.at(i);
        if (c.isSpace() && c.decompositionTag() != QChar::NoBreak) {
            space = true;
            run = 0;
        } else {
            longest = std::max(longest, ++run);
        }
    }
    if (longest >= kLongRun)
        return RowBreaks::LongRun;
    if (space)
        return RowBreaks::Some;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
    const qsizetype first = finder.toNextBoundary();
    return first >= 0 && first < size ? RowBreaks::Some : RowBreaks::None;
}

} // namespace

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // A scroll bar that comes and goes would change the wrap width, and so the rows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // Before the document's layout hears of the change, so that it never lays the new text
    // out in a mode that does not fit it (for a dense dump, the quadratic one).
    connect(document(), &QTextDocument::contentsChange, this, &TMemo::FitWrapMode);
    connect(document(), &QTextDocument::contentsChange, this, &TMemo::ContentsChange);
    connect(this, &QPlainTextEdit::textChanged, this, &TMemo::WidgetTextChanged);
}

std::string TMemo::Text() const
{
    if (const View* view = Viewing())
        return ViewText(*view, true);
    std::string text;
    text.reserve(static_cast<std::size_t>(document()->characterCount()) + 16);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text += "\r\n";
        text += FromQString(block.text());
    }
    return text;
}

std::string TMemo::JoinedLines() const
{
    if (const View* view = Viewing())
        return ViewText(*view, false);
    std::string text;
    text.reserve(static_cast<std::size_t>(document()->characterCount()));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        text += FromQString(block.text());
    return text;
}

// A memo that was never shown has had no resize, so its viewport does not have its real
// width yet, and blocks outside the visible area are laid out only on demand.
void TMemo::LayOutRows()
{
    if (!isVisible()) {
        ensurePolished();
        QResizeEvent outer(size(), QSize());
        QCoreApplication::sendEvent(this, &outer);
        QResizeEvent inner(viewport()->size(), QSize());
        QCoreApplication::sendEvent(viewport(), &inner);
    }
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() == 0)
            layout->blockBoundingRect(block);
    }
}

// Qt's word wrap lays out a paragraph with a long run that has no break opportunity in
// quadratic time: for every row it measures the whole rest of the run before breaking it
// anywhere (a dense MiB of dump: minutes). Breaking anywhere is linear, and where no
// paragraph has a break before its end, it gives exactly the rows of word wrap. A very
// long run inside a paragraph that has breaks elsewhere would freeze the window just the
// same, so there too the memo breaks anywhere: its rows then differ from word wrap's only
// where such a run begins (it goes on in the row it starts in). An empty memo keeps its
// mode, so that a clear before a write does not switch twice.
void TMemo::FitWrapMode()
{
    if (document()->isEmpty())
        return;
    bool breaks = false;
    bool longRun = false;
    for (QTextBlock block = document()->begin(); block.isValid() && !longRun; block = block.next()) {
        const RowBreaks kind = ClassifyParagraph(block.text());
        breaks = breaks || kind == RowBreaks::Some;
        longRun = kind == RowBreaks::LongRun;
    }
    const QTextOption::WrapMode mode =
        breaks && !longRun ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WrapAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
}

int TMemo::LineCount()
{
    if (View* view = Viewing())
        return ViewLineCount(*view);
    LayOutRows();
    int rows = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        rows += std::max(1, block.layout()->lineCount());
    if (document()->lastBlock().length() <= 1)
        --rows;
    return rows;
}

std::string TMemo::Line(int index)
{
    if (index < 0)
        return {};
    if (View* view = Viewing())
        return ViewLine(*view, index);
    LayOutRows();
    int row = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const int lines = std::max(1, layout->lineCount());
        if (index < row + lines) {
            if (layout->lineCount() == 0)
                return FromQString(block.text());
            const QTextLine line = layout->lineAt(index - row);
            return FromQString(block.text().mid(line.textStart(), line.textLength()));
        }
        row += lines;
    }
    return {};
}

void TMemo::SetLine(int index, std::string_view value)
{
    if (View* view = Viewing()) {
        if (ViewSetLine(*view, index, value))
            RunChange();
        return;
    }
    {
        const QScopedValueRollback guard(writing_, true);
        QTextCursor cursor(document());
        if (document()->isEmpty()) {
            cursor.insertText(ToQString(value));
        } else {
            LayOutRows();
            int row = 0;
            bool found = false;
            for (QTextBlock block = document()->begin(); block.isValid() && !found; block = block.next()) {
                const QTextLayout* layout = block.layout();
                for (int i = 0; i < std::max(1, layout->lineCount()); ++i, ++row) {
                    if (row != index)
                        continue;
                    int start = 0;
                    int length = block.length() - 1;
                    if (layout->lineCount() > 0) {
                        start = layout->lineAt(i).textStart();
                        length = layout->lineAt(i).textLength();
                    }
                    cursor.setPosition(block.position() + start);
                    cursor.setPosition(block.position() + start + length, QTextCursor::KeepAnchor);
                    cursor.insertText(ToQString(value));
                    found = true;
                    break;
                }
            }
            if (!found)
                return;
        }
    }
    RunChange();
}

void TMemo::Add(std::string_view value)
{
    if (View* view = Viewing()) {
        ViewAdd(*view, value);
        RunChange();
        return;
    }
    {
        const QScopedValueRollback guard(writing_, true);
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        if (document()->lastBlock().length() <= 1) {
            cursor.insertText(ToQString(value));
            cursor.insertBlock();
        } else {
            cursor.insertBlock();
            cursor.insertText(ToQString(value));
        }
        setTextCursor(cursor);
    }
    RunChange();
}

void TMemo::Clear()
{
    if (View* view = Viewing())
        return ViewClear(*view);
    const QScopedValueRollback guard(writing_, true);
    clear();
}

void TMemo::ContentsChange(int position, int /*removed*/, int added)
{
    if (writing_)
        return;
    pendingStart_ = pendingStart_ < 0 ? position : std::min(pendingStart_, position);
    pendingEnd_ = std::max(pendingEnd_, position + added);
}

namespace {

// Characters the code page cannot hold become '?' (a surrogate pair one '?'), as typed
// into a single-byte control; a NUL goes. Built in one pass: replacing in place moves the
// rest of a pasted MiB each time. mended tells whether anything changed.
QString MendedForCodePage(const QString& added, bool& mended)
{
    QString kept;
    kept.reserve(added.size());
    mended = false;
    for (qsizetype i = 0; i < added.size(); ++i) {
        const char16_t unit = added.at(i).unicode();
        if (unit != QChar::ParagraphSeparator && (unit == 0 || (unit != u'?' && UnicodeToCodePage(unit) == '?'))) {
            const bool pair = QChar::isHighSurrogate(unit) && i + 1 < added.size()
                && QChar::isLowSurrogate(added.at(i + 1).unicode());
            if (pair)
                ++i;
            if (unit != 0)
                kept += u'?';
            mended = true;
        } else {
            kept += QChar(unit);
        }
    }
    return kept;
}

} // namespace

// A typed character is mended before the editor takes it, so that typing stays the
// editor's own undo step; mended afterwards, undo would bring the character back and the
// mending inside the undo would leave the editor's cursor beyond the text.
void TMemo::KeyPressMended(QKeyEvent* event)
{
    bool mended = false;
    const QString text = MendedForCodePage(event->text(), mended);
    if (!mended)
        return QPlainTextEdit::keyPressEvent(event);
    QKeyEvent typed(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                    event->nativeVirtualKey(), event->nativeModifiers(), text, event->isAutoRepeat(),
                    static_cast<quint16>(event->count()), event->device());
    QPlainTextEdit::keyPressEvent(&typed);
    event->setAccepted(typed.isAccepted());
}

// A user edit that went in unmended (a paste, a drop, an input method's text): the
// mending joins the editor's step for that edit, so that undo takes both back at once.
void TMemo::WidgetTextChanged()
{
    if (writing_)
        return;
    const int start = pendingStart_;
    const int end = std::min(pendingEnd_, document()->characterCount() - 1);
    pendingStart_ = pendingEnd_ = -1;
    if (start >= 0 && end > start) {
        QTextCursor cursor(document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        bool mended = false;
        const QString kept = MendedForCodePage(cursor.selectedText(), mended);
        if (mended) {
            const QScopedValueRollback guard(writing_, true);
            cursor.joinPreviousEditBlock();
            cursor.insertText(kept);
            cursor.endEditBlock();
        }
    }
    RunChange();
}

void TMemo::RunChange()
{
    RunHandler(OnChange);
}
