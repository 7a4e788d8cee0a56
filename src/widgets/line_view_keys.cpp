// The one-line view's keys: the line edit's bindings over the model.

#include "widgets/line_view.h"
#include "widgets/line_view_parts.h"

#include "widgets/text_input.h"

#include <QKeyEvent>
#include <QTextLayout>

using namespace LineViewParts;

qsizetype LineView::Step(qsizetype position, QTextLayout::CursorMode mode, bool forward) const
{
    const QString& text = model_.Text();
    const qsizetype size = text.size();
    for (qsizetype reach = 64;; reach *= 4) {
        const qsizetype from = CutBefore(std::max<qsizetype>(0, position - reach));
        const qsizetype to = CutAfter(std::min(size, position + reach));
        QTextLayout layout(Displayed(QStringView(text).sliced(from, to - from)), font());
        const int at = int(position - from);
        const int next = forward ? layout.nextCursorPosition(at, mode) : layout.previousCursorPosition(at, mode);
        const bool edge = forward ? next >= to - from && to < size : next <= 0 && from > 0;
        if (!edge || (from == 0 && to == size))
            return from + next;
    }
}

// The word under a double click, without the spaces after it, as the toolkit's field picks it.
void LineView::SelectWordAt(qsizetype position)
{
    const qsizetype next = std::min(position + 1, model_.Size());
    const qsizetype start = Step(next, QTextLayout::SkipWords, false);
    qsizetype end = Step(start, QTextLayout::SkipWords, true);
    while (end > position && end > start && model_.Text().at(end - 1).isSpace())
        --end;
    CommitPreedit();
    Run([&] { model_.SetSelection(start, end); }, false);
}

// The toolkit's field's bindings, by the platform's standard keys. Returns false for a key
// the view does not use, which then goes on to the window.
bool LineView::ProcessKey(QKeyEvent* event)
{
    using Keys = QKeySequence;
    const qsizetype size = model_.Size();
    const qsizetype cursor = model_.Cursor();
    const auto edit = [this](auto operation) {
        if (!readOnly_)
            Run(operation, true);
    };
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return)
        return false;
    if (event->matches(Keys::Undo)) {
        Undo();
    } else if (event->matches(Keys::Redo)) {
        Redo();
    } else if (event->matches(Keys::SelectAll)) {
        SelectAll();
    } else if (event->matches(Keys::Deselect)) {
        Deselect();
    } else if (event->matches(Keys::Copy)) {
        Copy();
    } else if (event->matches(Keys::Paste)) {
        // On X11, Ctrl+Shift+Insert pastes the selection.
        const bool selection = event->key() == Qt::Key_Insert
            && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) && SelectionSupported();
        Paste(selection ? QClipboard::Selection : QClipboard::Clipboard);
    } else if (event->matches(Keys::Cut)) {
        Cut();
    } else if (event->matches(Keys::DeleteEndOfLine)) {
        if (!readOnly_ && cursor < size) {
            Run([&] { model_.SetSelection(cursor, size); }, false);
            Copy();
            edit([&] { model_.Delete(); });
        }
    } else if (event->matches(Keys::DeleteCompleteLine)) {
        if (!readOnly_ && size > 0) {
            Run([&] { model_.SetSelection(0, size); }, false);
            Copy();
            edit([&] { model_.Delete(); });
        }
    } else if (event->matches(Keys::MoveToStartOfLine) || event->matches(Keys::MoveToStartOfBlock)
               || event->matches(Keys::MoveToStartOfDocument)) {
        MoveCursor(0, false);
    } else if (event->matches(Keys::MoveToEndOfLine) || event->matches(Keys::MoveToEndOfBlock)
               || event->matches(Keys::MoveToEndOfDocument)) {
        MoveCursor(size, false);
    } else if (event->matches(Keys::SelectStartOfLine) || event->matches(Keys::SelectStartOfBlock)
               || event->matches(Keys::SelectStartOfDocument)) {
        MoveCursor(0, true);
    } else if (event->matches(Keys::SelectEndOfLine) || event->matches(Keys::SelectEndOfBlock)
               || event->matches(Keys::SelectEndOfDocument)) {
        MoveCursor(size, true);
    } else if (event->matches(Keys::MoveToNextChar)) {
        if (model_.HasSelection() && ArrowsLeaveSelectionAtEdge())
            MoveCursor(model_.SelectionEnd(), false);
        else
            MoveCursor(Step(cursor, QTextLayout::SkipCharacters, true), false);
    } else if (event->matches(Keys::SelectNextChar)) {
        MoveCursor(Step(cursor, QTextLayout::SkipCharacters, true), true);
    } else if (event->matches(Keys::MoveToPreviousChar)) {
        if (model_.HasSelection() && ArrowsLeaveSelectionAtEdge())
            MoveCursor(model_.SelectionStart(), false);
        else
            MoveCursor(Step(cursor, QTextLayout::SkipCharacters, false), false);
    } else if (event->matches(Keys::SelectPreviousChar)) {
        MoveCursor(Step(cursor, QTextLayout::SkipCharacters, false), true);
    } else if (event->matches(Keys::MoveToNextWord)) {
        MoveCursor(Step(cursor, QTextLayout::SkipWords, true), false);
    } else if (event->matches(Keys::MoveToPreviousWord)) {
        MoveCursor(Step(cursor, QTextLayout::SkipWords, false), false);
    } else if (event->matches(Keys::SelectNextWord)) {
        MoveCursor(Step(cursor, QTextLayout::SkipWords, true), true);
    } else if (event->matches(Keys::SelectPreviousWord)) {
        MoveCursor(Step(cursor, QTextLayout::SkipWords, false), true);
    } else if (event->matches(Keys::Delete)) {
        edit([&] { model_.Delete(); });
    } else if (event->matches(Keys::DeleteEndOfWord) || event->matches(Keys::DeleteStartOfWord)) {
        if (!readOnly_) {
            if (!model_.HasSelection())
                MoveCursor(Step(cursor, QTextLayout::SkipWords, event->matches(Keys::DeleteEndOfWord)), true);
            if (model_.HasSelection())
                edit([&] { model_.Delete(); });
        }
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & Qt::ControlModifier)) {
        // Shift+Backspace too, as in the toolkit's field.
        edit([&] { model_.Backspace(); });
    } else {
        if (readOnly_ || !TextInput::IsTypedText(event, TextInput::Kind::Line))
            return false;
        Run([&] { model_.Insert(event->text()); }, true);
        return true;
    }
    CopyTo(QClipboard::Selection);
    return true;
}

