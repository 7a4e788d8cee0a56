// The multi-line view's keys and editing operations: the plain text editor's bindings over
// the model and the rows.

#include "widgets/text_view.h"

#include "widgets/text_view_parts.h"

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>

using namespace TextViewParts;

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

// The next caret stop in the row's shaped text (a character or a word); the end of a row
// steps into the next one.
qsizetype TextView::NextStop(qsizetype position, QTextLayout::CursorMode mode)
{
    const qsizetype row = R().RowOf(position);
    const qsizetype start = R().RowStart(row);
    if (position >= R().RowEnd(row))
        return std::min(position + 1, model_.Size());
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
    const qsizetype start = R().RowStart(row);
    return start + LayoutRow(row, false)->previousCursorPosition(int(position - start), mode);
}

void TextView::VerticalMove(qsizetype rows, bool mark)
{
    const qsizetype row = CaretRow();
    if (goalX_ < 0)
        goalX_ = CaretRect().x() - Margin;
    const qsizetype target = row + rows;
    if (target < 0) {
        MoveTo(0, mark);
        return;
    }
    if (R().RowCountUpTo(target + 1) <= target) {
        MoveTo(model_.Size(), mark);
        return;
    }
    const qsizetype start = R().RowStart(target);
    const qsizetype end = R().RowEnd(target);
    qsizetype position = start + LayoutRow(target, false)->lineAt(0).xToCursor(goalX_);
    bool atRowEnd = false;
    if (position >= end && !R().EndsParagraph(target)) {
        // Before the space that ends a wrapped row, as End puts it; else at the row's end.
        if (end > start && IsSpace(model_.Text().at(end - 1)))
            position = end - 1;
        else
            atRowEnd = true;
    }
    MoveTo(position, mark, atRowEnd, true);
}

// A page as the toolkit's plain text editor moves it: row by row while the rows passed are
// less than the viewport high, then one back, the page scrolled with it; a text that ends
// (or starts) within the page leaves the caret in its last (first) row, in its column.
void TextView::PageMove(bool down, bool mark)
{
    const qsizetype row = CaretRow();
    const qsizetype reach = (ViewportHeight() + rowHeight_ - 1) / rowHeight_;
    const qsizetype last = R().RowCountUpTo(row + reach + 2) - 1;
    const qsizetype target = down ? std::min(row + reach, last) : std::max<qsizetype>(0, row - reach);
    // The editor tries one row more than the page: only when that one is there does it step
    // back and scroll a page.
    const bool whole = down ? row + reach < last : row - reach > 0;
    if (whole)
        verticalScrollBar()->triggerAction(down ? QScrollBar::SliderPageStepAdd : QScrollBar::SliderPageStepSub);
    if (target != row)
        VerticalMove(target - row, mark);
}

bool TextView::Navigate(QKeyEvent* event)
{
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    const qsizetype cursor = model_.Cursor();
    if (is(QKeySequence::MoveToNextChar))
        MoveTo(model_.HasSelection() ? model_.SelectionEnd() : NextStop(cursor), false);
    else if (is(QKeySequence::MoveToPreviousChar))
        MoveTo(model_.HasSelection() ? model_.SelectionStart() : PreviousStop(cursor), false);
    else if (is(QKeySequence::SelectNextChar))
        MoveTo(NextStop(cursor), true);
    else if (is(QKeySequence::SelectPreviousChar))
        MoveTo(PreviousStop(cursor), true);
    else if (is(QKeySequence::MoveToNextWord) || is(QKeySequence::SelectNextWord))
        MoveTo(NextStop(cursor, QTextLayout::SkipWords), is(QKeySequence::SelectNextWord));
    else if (is(QKeySequence::MoveToPreviousWord) || is(QKeySequence::SelectPreviousWord))
        MoveTo(PreviousStop(cursor, QTextLayout::SkipWords), is(QKeySequence::SelectPreviousWord));
    else if (is(QKeySequence::MoveToNextLine) || is(QKeySequence::SelectNextLine))
        VerticalMove(1, is(QKeySequence::SelectNextLine));
    else if (is(QKeySequence::MoveToPreviousLine) || is(QKeySequence::SelectPreviousLine))
        VerticalMove(-1, is(QKeySequence::SelectPreviousLine));
    else if (is(QKeySequence::MoveToNextPage) || is(QKeySequence::SelectNextPage))
        PageMove(true, is(QKeySequence::SelectNextPage));
    else if (is(QKeySequence::MoveToPreviousPage) || is(QKeySequence::SelectPreviousPage))
        PageMove(false, is(QKeySequence::SelectPreviousPage)); else if (is(QKeySequence::MoveToStartOfLine) || is(QKeySequence::SelectStartOfLine))
        MoveTo(R().RowStart(CaretRow()), is(QKeySequence::SelectStartOfLine));
    else if (is(QKeySequence::MoveToEndOfLine) || is(QKeySequence::SelectEndOfLine)) {
        const qsizetype row = CaretRow();
        const qsizetype start = R().RowStart(row);
        const qsizetype end = R().RowEnd(row);
        const bool mark = is(QKeySequence::SelectEndOfLine);
        if (R().EndsParagraph(row))
            MoveTo(end, mark);
        else if (end > start && IsSpace(model_.Text().at(end - 1)))
            MoveTo(end - 1, mark);
        else
            MoveTo(end, mark, true);
    } else if (is(QKeySequence::MoveToStartOfBlock) || is(QKeySequence::SelectStartOfBlock)) {
        const qsizetype start = cursor > 0 ? model_.Text().lastIndexOf(u'\n', cursor - 1) + 1 : 0;
        MoveTo(start, is(QKeySequence::SelectStartOfBlock));
    } else if (is(QKeySequence::MoveToEndOfBlock) || is(QKeySequence::SelectEndOfBlock)) {
        const qsizetype end = model_.Text().indexOf(u'\n', cursor);
        MoveTo(end < 0 ? model_.Size() : end, is(QKeySequence::SelectEndOfBlock));
    } else if (is(QKeySequence::MoveToStartOfDocument) || is(QKeySequence::SelectStartOfDocument))
        MoveTo(0, is(QKeySequence::SelectStartOfDocument));
    else if (is(QKeySequence::MoveToEndOfDocument) || is(QKeySequence::SelectEndOfDocument))
        MoveTo(model_.Size(), is(QKeySequence::SelectEndOfDocument));
    else if (is(QKeySequence::SelectAll)) {
        CommitPreedit();
        model_.SelectAll();
        SetPrimarySelection();
        return true;
    } else if (is(QKeySequence::Copy)) {
        Copy();
        return true;
    } else
        return false;
    if (event->modifiers() & Qt::ShiftModifier)
        SetPrimarySelection();
    EnsureCaretVisible();
    return true;
}

bool TextView::EditKey(QKeyEvent* event)
{
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    if (is(QKeySequence::Undo)) {
        CommitPreedit();
        model_.Undo();
    } else if (is(QKeySequence::Redo)
               || (event->key() == Qt::Key_Z && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
               || (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)) {
        CommitPreedit();
        model_.Redo();
    } else if (is(QKeySequence::Cut)) {
        Cut();
    } else if (is(QKeySequence::Paste)) {
        Paste();
    } else if (is(QKeySequence::DeleteStartOfWord)) {
        CommitPreedit();
        if (!model_.HasSelection())
            model_.SetSelection(model_.Cursor(), PreviousStop(model_.Cursor(), QTextLayout::SkipWords));
        model_.Backspace();
    } else if (is(QKeySequence::DeleteEndOfWord)) {
        CommitPreedit();
        if (!model_.HasSelection())
            model_.SetSelection(model_.Cursor(), NextStop(model_.Cursor(), QTextLayout::SkipWords));
        model_.Delete();
    } else if (is(QKeySequence::DeleteEndOfLine)) {
        // To the end of the paragraph from the selection's anchor, as the toolkit's editor.
        CommitPreedit();
        const qsizetype newline = model_.Text().indexOf(u'\n', model_.Cursor());
        const qsizetype end = newline < 0 ? model_.Size() : newline;
        if (end != model_.Cursor() || model_.HasSelection()) {
            model_.SetSelection(model_.Anchor(), end);
            model_.Delete();
        }
    } else if (is(QKeySequence::Delete)) {
        CommitPreedit();
        model_.Delete();
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        CommitPreedit();
        model_.Backspace();
    } else if (is(QKeySequence::InsertParagraphSeparator) || is(QKeySequence::InsertLineSeparator)) {
        CommitPreedit();
        model_.Insert(QStringLiteral("\n"));
    } else {
        return false;
    }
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
    } else if (event->matches(QKeySequence::SelectAll)) {
        CommitPreedit();
        model_.SelectAll();
        SetPrimarySelection();
        event->accept();
    } else if (event->matches(QKeySequence::Copy)) {
        Copy();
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
    if (Navigate(event) || (!readOnly_ && EditKey(event))) {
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

void TextView::InsertFromUser(const QString& text, TextModel::Typing typing)
{
    if (readOnly_)
        return;
    model_.Insert(PlainLineBreaks(text), typing);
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
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    CommitPreedit();
    InsertFromUser(text, TextModel::Typing::Block);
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
    const qsizetype first = FirstVisibleRow();
    const int visible = VisibleRows();
    if (row < first)
        verticalScrollBar()->setValue(int(row));
    else if (row >= first + visible)
        verticalScrollBar()->setValue(int(row - visible + 1));
}

