// The multi-line view's keys and editing operations: the plain text editor's bindings over
// the model and the rows.

#include "widgets/text_view.h"

#include "widgets/text_view_parts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>

using namespace TextViewParts;

namespace {

// The word stop after (before) position as the toolkit's layout finds it over the whole
// paragraph, rows apart, as its text cursor does. A word stop depends only on the
// characters passed over, so a window of the paragraph around the position answers, widened
// while the stop falls on an edge of the window that is not the paragraph's.
qsizetype WordStop(const QString& text, qsizetype position, bool forward, const QFont& font)
{
    const qsizetype size = text.size();
    for (qsizetype reach = 64;; reach *= 4) {
        qsizetype from = std::max<qsizetype>(0, position - reach);
        qsizetype to = std::min(size, position + reach);
        const QStringView before = QStringView(text).sliced(from, position - from);
        const QStringView after = QStringView(text).sliced(position, to - position);
        bool start = from == 0, end = to == size;
        if (const qsizetype newline = before.lastIndexOf(u'\n'); newline >= 0) {
            from += newline + 1;
            start = true;
        }
        if (const qsizetype newline = after.indexOf(u'\n'); newline >= 0) {
            to = position + newline;
            end = true;
        }
        if (!start && text.at(from).isLowSurrogate())
            --from;
        if (!end && text.at(to - 1).isHighSurrogate())
            ++to;
        QTextLayout layout(text.mid(from, to - from), font);
        const int at = int(position - from);
        const qsizetype stop = from + (forward ? layout.nextCursorPosition(at, QTextLayout::SkipWords)
                                               : layout.previousCursorPosition(at, QTextLayout::SkipWords));
        if ((forward && (stop < to || end)) || (!forward && (stop > from || start)))
            return stop;
    }
}

} // namespace

void TextView::MoveTo(qsizetype position, bool mark, bool atRowEnd, bool keepGoal)
{
    CommitPreedit();
    position = std::clamp<qsizetype>(position, 0, model_.Size());
    pendingRowEnd_ = atRowEnd && SoftBreakAt(position);
    keepGoal_ = keepGoal;
    const bool switchesRow = caretAtRowEnd_ != pendingRowEnd_;
    if (position == model_.Cursor() && (mark || !model_.HasSelection())) {
        // The model reports nothing: the caret may still change rows at a soft break.
        pendingRowEnd_ = false;
        if (switchesRow && SoftBreakAt(position)) {
            caretAtRowEnd_ = atRowEnd;
            viewport()->update();
        }
    } else {
        model_.MoveCursor(position, mark);
    }
    keepGoal_ = false;
    pendingRowEnd_ = false;
}

// The next caret stop: a character in the row's shaped text, a word in its paragraph; the
// end of a row steps into the next one.
qsizetype TextView::NextStop(qsizetype position, QTextLayout::CursorMode mode)
{
    const qsizetype row = R().RowOf(position);
    const qsizetype start = R().RowStart(row);
    if (position >= R().RowEnd(row))
        return std::min(position + 1, model_.Size());
    if (mode == QTextLayout::SkipWords)
        return WordStop(model_.Text(), position, true, font());
    return start + LayoutRow(row, false)->nextCursorPosition(int(position - start), mode);
}

// The stop before position; from the start of a row after a soft break, the stop before
// it in the row above.
qsizetype TextView::PreviousStop(qsizetype position, QTextLayout::CursorMode mode)
{
    if (position <= 0)
        return 0;
    qsizetype row = R().RowOf(position);
    if (R().RowStart(row) == position) {
        if (!SoftBreakAt(position))
            return position - 1;
        --row;
    }
    if (mode == QTextLayout::SkipWords)
        return WordStop(model_.Text(), position, false, font());
    const qsizetype start = R().RowStart(row);
    return start + LayoutRow(row, false)->previousCursorPosition(int(position - start), mode);
}

void TextView::VerticalMove(qsizetype rows, bool mark)
{
    const qsizetype row = CaretRow();
    // The column as the toolkit's cursor keeps it: where the caret stands to a fraction of a
    // pixel (the drawn caret is rounded), no further right than the row's width where spaces
    // hang past it.
    if (goalX_ < 0) {
        const auto layout = LayoutRow(row, false);
        const qreal x = layout->lineAt(0).cursorToX(int(model_.Cursor() - R().RowStart(row)));
        goalX_ = std::min(x, WrapWidth());
    }
    const qsizetype target = row + rows;
    // Past the first or the last row the toolkit's editor leaves the caret, the selection
    // and the column as they were; selecting, it goes on to the text's start or end.
    if (target < 0 || R().RowCountUpTo(target + 1) <= target) {
        if (mark) {
            // A move to the start or end like any other: the column is taken there anew, even
            // where the caret is there already.
            goalX_ = -1;
            MoveTo(target < 0 ? 0 : model_.Size(), true);
        }
        return;
    }
    const qsizetype start = R().RowStart(target);
    const qsizetype end = R().RowEnd(target);
    const auto layout = LayoutRow(target, false);
    const QTextLine line = layout->lineAt(0);
    qsizetype position = start + line.xToCursor(goalX_);
    // Right of a wrapped row's text (the white space it hangs is not text there, a tab is,
    // and so is a no-break space, which the row does not break after) the toolkit's layout
    // stops before the row's last character, which it takes for the space the row broke at.
    // A position nearer a wrapped row's end than its last character is the next row's
    // start, where the caret then shows.
    if (!R().EndsParagraph(target) && end > start && goalX_ > 0) {
        const auto hangs = [](QChar c) { return c != u'\t' && c != QChar::Nbsp && IsSpace(c); };
        qsizetype text = end;
        while (text > start && hangs(model_.Text().at(text - 1)))
            --text;
        if (goalX_ >= line.cursorToX(int(text - start)))
            position = end - 1;
    }
    MoveTo(position, mark, false, true);
}

// A page as the toolkit's plain text editor moves it: the row the viewport's bottom edge cuts
// comes to the top (down), or the row a viewport's height above the top (up), and the caret
// goes row by row, in its column, until it stands as high in the viewport as it stood before
// the first page of a run. Where the text ends within the viewport the caret goes to the last
// row (the first); selecting, on to the text's end (start).
void TextView::PageMove(bool down, bool mark)
{
    EnsureCaretVisible();
    QScrollBar* bar = verticalScrollBar();
    const qreal h = rowHeight_;
    const qreal height = ViewportHeight();
    const qsizetype row = CaretRow();
    const qsizetype first = FirstVisibleRow();
    const qreal top = ViewTop();
    if (!pageYKept_)
        pageY_ = qreal(row) * h - top;
    // How high the caret's row is to stand, from the first row's top: past it downwards
    // (upwards) the caret stops.
    qreal goal = 0;
    if (down) {
        // The first row whose glyphs reach below the viewport's bottom edge comes to the top.
        const qreal bottom = top + height;
        const qsizetype cut = qsizetype(std::floor((bottom - naturalHeight_) / h)) + 1;
        const qsizetype rows = R().RowCountUpTo(cut + 1);
        if (qreal(rows) * h + Margin <= bottom) {
            goal = std::numeric_limits<qreal>::infinity();
        } else {
            bar->setValue(int(std::min<qsizetype>({cut, rows - 1, bar->maximum()})));
            goal = pageY_ + ViewTop();
        }
    } else {
        qsizetype newFirst = 0;
        if (first > 0) {
            // The first row whose top is within a viewport's height above the top; where that
            // is the first row of the top row's paragraph, the editor stops in the paragraph
            // before it, on its last row.
            const qreal above = top - height;
            newFirst = above <= 0 ? 0 : qsizetype(std::ceil(above / h));
            qsizetype start = first;
            while (start > newFirst && !R().EndsParagraph(start - 1))
                --start;
            if (newFirst > 0 && start == newFirst && R().EndsParagraph(newFirst - 1))
                --newFirst;
        }
        bar->setValue(int(newFirst));
        goal = first == 0 ? ViewTop() : pageY_ + ViewTop();
    }
    // Row by row, as the editor's cursor goes: it stops where a move leaves it in place (a
    // row's end that shows at the next row's start) and at the first and last row, selecting
    // or not.
    for (;;) {
        const qsizetype at = CaretRow();
        if (down ? R().RowCountUpTo(at + 2) <= at + 1 : at == 0)
            break;
        const qsizetype was = model_.Cursor();
        VerticalMove(down ? 1 : -1, mark);
        const qreal rowTop = qreal(CaretRow()) * h;
        if (model_.Cursor() == was || (down ? rowTop >= goal : rowTop <= goal))
            break;
    }
    EnsureCaretVisible();
    caretSeen_ = model_.Cursor();
    pageYKept_ = true;
}

// The plain text editor's answers to the commands its keys bind; false for a key the view
// does not use.
bool TextView::RunCommand(const TextInput::KeyCommand& key)
{
    using TextInput::Command;
    const qsizetype cursor = model_.Cursor();
    const bool mark = key.mark;
    // The toolkit's cursor takes its column anew at every move but a vertical one and at the
    // deletes and select all, even where they change nothing (a word delete at the text's
    // end); an undo, a redo, a cut or a paste with nothing to do keeps it.
    switch (key.command) {
    case Command::None:
    case Command::NextLine:
    case Command::PreviousLine:
    case Command::NextPage:
    case Command::PreviousPage:
    case Command::Copy:
    case Command::Cut:
    case Command::Paste:
    case Command::Undo:
    case Command::Redo:
        break;
    default:
        goalX_ = -1;
    }
    // What the toolkit's editor reports of the command as a caret move, while it runs.
    Running running = Running::Move;
    switch (key.command) {
    case Command::Undo:
        running = Running::Undo;
        break;
    case Command::Redo:
        running = Running::Redo;
        break;
    case Command::SelectAll:
    case Command::Cut:
    case Command::Paste:
    case Command::DeleteStartOfWord:
    case Command::DeleteEndOfWord:
    case Command::DeleteEndOfLine:
    case Command::Delete:
    case Command::Backspace:
    case Command::NewLine:
        running = Running::KeyEdit;
        break;
    default:
        break;
    }
    const struct Restore {
        Running& running;
        const Running was;
        ~Restore() { running = was; }
    } restore {running_, std::exchange(running_, running)};
    switch (key.command) {
    case Command::NextChar:
        MoveTo(model_.HasSelection() && !mark ? model_.SelectionEnd() : NextStop(cursor), mark);
        break;
    case Command::PreviousChar:
        MoveTo(model_.HasSelection() && !mark ? model_.SelectionStart() : PreviousStop(cursor), mark);
        break;
    case Command::NextWord:
        MoveTo(NextStop(cursor, QTextLayout::SkipWords), mark);
        break;
    case Command::PreviousWord:
        MoveTo(PreviousStop(cursor, QTextLayout::SkipWords), mark);
        break;
    case Command::NextLine:
    case Command::PreviousLine:
        VerticalMove(key.command == Command::NextLine ? 1 : -1, mark);
        break;
    case Command::NextPage:
    case Command::PreviousPage:
        PageMove(key.command == Command::NextPage, mark);
        break;
    case Command::StartOfLine:
        MoveTo(R().RowStart(CaretRow()), mark);
        break;
    case Command::EndOfLine: {
        const qsizetype row = CaretRow();
        const qsizetype start = R().RowStart(row);
        const qsizetype end = R().RowEnd(row);
        // Before the space a wrapped row broke at; a row broken inside a word ends where the
        // next row starts, and the caret shows there, as in the toolkit's editor.
        if (!R().EndsParagraph(row) && end > start && IsSpace(model_.Text().at(end - 1)))
            MoveTo(end - 1, mark);
        else
            MoveTo(end, mark);
        break;
    }
    case Command::StartOfBlock:
        MoveTo(cursor > 0 ? model_.Text().lastIndexOf(u'\n', cursor - 1) + 1 : 0, mark);
        break;
    case Command::EndOfBlock: {
        const qsizetype end = model_.Text().indexOf(u'\n', cursor);
        MoveTo(end < 0 ? model_.Size() : end, mark);
        break;
    }
    case Command::StartOfDocument:
        MoveTo(0, mark);
        break;
    case Command::EndOfDocument:
        MoveTo(model_.Size(), mark);
        break;
    case Command::SelectAll:
        // Not a caret move to the toolkit's editor: a page move after it keeps the height
        // the page moves before it took.
        CommitPreedit();
        model_.SelectAll();
        SetPrimarySelection();
        return true;
    case Command::Copy:
        Copy();
        return true;
    case Command::Undo:
    case Command::Redo:
        CommitPreedit();
        // The toolkit's document puts a new cursor where an undo or a redo ends, whose
        // column is taken anew, even where the caret ends where it was.
        if (key.command == Command::Undo ? model_.CanUndo() : model_.CanRedo())
            goalX_ = -1;
        if (key.command == Command::Undo)
            model_.Undo();
        else
            model_.Redo();
        break;
    case Command::Cut:
        Cut();
        break;
    case Command::Paste:
        Paste();
        break;
    case Command::DeleteStartOfWord:
        CommitPreedit();
        if (!model_.HasSelection())
            model_.SetSelection(cursor, PreviousStop(cursor, QTextLayout::SkipWords));
        model_.Backspace();
        break;
    case Command::DeleteEndOfWord:
        CommitPreedit();
        if (!model_.HasSelection())
            model_.SetSelection(cursor, NextStop(cursor, QTextLayout::SkipWords));
        model_.Delete();
        break;
    case Command::DeleteEndOfLine: {
        // To the end of the paragraph from the selection's anchor, as the toolkit's editor.
        CommitPreedit();
        const qsizetype newline = model_.Text().indexOf(u'\n', cursor);
        const qsizetype end = newline < 0 ? model_.Size() : newline;
        if (end != cursor || model_.HasSelection()) {
            model_.SetSelection(model_.Anchor(), end);
            model_.Delete();
        }
        break;
    }
    case Command::Delete:
        CommitPreedit();
        model_.Delete();
        break;
    case Command::Backspace:
        CommitPreedit();
        model_.Backspace();
        break;
    case Command::NewLine:
        CommitPreedit();
        model_.Insert(QStringLiteral("\n"));
        break;
    default:
        return false;
    }
    if (mark)
        SetPrimarySelection();
    EnsureCaretVisible();
    return true;
}

bool TextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (TextInput::OverridesShortcut(key, TextInput::Kind::Multi, readOnly_)) {
            key->accept();
            return true;
        }
    }
    if (event->type() == QEvent::Show)
        EnsureWidth();
    return QAbstractScrollArea::event(event);
}

// A read-only view has no caret the keys move, as the toolkit's read-only editor: Space and
// the page keys (alone) turn pages, Home and End (alone) go to the ends, the arrows step,
// select all and copy work, and every other key goes on to the window, Ctrl+Home and
// Ctrl+End too. A page down and a page up are not the same distance there: the editor
// measures both by the viewport's height in pixels, from the top row's top.
void TextView::ReadOnlyKey(QKeyEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    const bool space = event->key() == Qt::Key_Space;
    if ((space && !(event->modifiers() & Qt::ShiftModifier)) || event->matches(QKeySequence::MoveToNextPage)) {
        // The row the bottom edge cuts, or the one below it, comes to the top.
        bar->setValue(bar->value() + std::max(1, (ViewportHeight() - Margin) / rowHeight_));
        event->accept();
    } else if (space || event->matches(QKeySequence::MoveToPreviousPage)) {
        // The topmost row that was within a viewport's height above comes to the top.
        bar->setValue(bar->value() - std::max(1, ViewportHeight() / rowHeight_));
        event->accept();
    } else if (const TextInput::Command command = TextInput::CommandOf(event, TextInput::Kind::Multi).command;
               command == TextInput::Command::SelectAll || command == TextInput::Command::Copy) {
        RunCommand({command, false});
        event->accept();
    } else if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        bar->triggerAction(event->key() == Qt::Key_Home ? QScrollBar::SliderToMinimum : QScrollBar::SliderToMaximum);
        event->accept();
    } else {
        // The arrows, whatever the modifiers, as the toolkit's scroll area.
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    EnsureWidth();
    if (readOnly_) {
        ReadOnlyKey(event);
        return;
    }
    if (RunCommand(TextInput::CommandOf(event, TextInput::Kind::Multi))) {
        event->accept();
        return;
    }
    if (!readOnly_ && TextInput::IsTypedText(event, TextInput::Kind::Multi)) {
        CommitPreedit();
        InsertFromUser(event->text(), TextModel::Typing::Insert);
        event->accept();
        return;
    }
    event->ignore();
}

void TextView::InsertFromUser(QString text, TextModel::Typing typing)
{
    if (readOnly_)
        return;
    const Running was = std::exchange(running_, Running::KeyEdit);
    model_.Insert(PlainLineBreaks(std::move(text)), typing);
    running_ = was;
    EnsureCaretVisible();
}

void TextView::Cut()
{
    if (readOnly_ || !model_.HasSelection())
        return;
    Copy();
    CommitPreedit();
    // A cut is a step of its own: typing after it does not join it.
    model_.Separate();
    model_.Backspace();
    model_.Separate();
    EnsureCaretVisible();
}

void TextView::Copy()
{
    if (model_.HasSelection())
        QGuiApplication::clipboard()->setText(model_.SelectedText());
}

void TextView::Paste()
{
    if (readOnly_)
        return;
    // Handed on, not kept: a text the clipboard no longer holds has its breaks mended in place.
    QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    CommitPreedit();
    InsertFromUser(std::move(text), TextModel::Typing::Block);
}

void TextView::SetPrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && model_.HasSelection())
        clipboard->setText(model_.SelectedText(), QClipboard::Selection);
}

void TextView::EnsureCaretVisible()
{
    EnsureWidth();
    const qsizetype row = CaretRow();
    // Finding the caret's row may have wrapped rows left for later: the range holds it.
    UpdateScrollRange();
    // As the toolkit's plain text editor: a row whose bottom reaches the viewport's bottom
    // edge comes up until it is within it, with the text's top margin where the first
    // paragraph is at the top; a row above the viewport comes to the top.
    // Its rows' heights are rounded up, their glyphs' bottoms are not.
    QScrollBar* bar = verticalScrollBar();
    const qreal h = rowHeight_;
    const qreal height = ViewportHeight();
    const qreal bottom = qreal(row) * h + naturalHeight_;
    if (bottom >= ViewTop() + height) {
        qsizetype top = std::max<qsizetype>(0, qsizetype(std::ceil((bottom - height) / h)));
        if (bottom - qreal(top) * h + Margin > height && top < row
            && (top == 0 || model_.Text().lastIndexOf(u'\n', R().RowStart(top) - 1) < 0))
            ++top;
        bar->setValue(int(top));
    } else if (qreal(row) * h < ViewTop()) {
        bar->setValue(int(row));
    }
}

