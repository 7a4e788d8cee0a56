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

// The toolkit's field's answers to the commands its keys bind. Returns false for a key the
// view does not use, which then goes on to the window.
bool LineView::ProcessKey(QKeyEvent* event)
{
    using TextInput::Command;
    const TextInput::KeyCommand key = TextInput::CommandOf(event, TextInput::Kind::Line);
    const qsizetype size = model_.Size();
    const qsizetype cursor = model_.Cursor();
    const bool mark = key.mark;
    if (key.command == Command::None) {
        if (readOnly_ || !TextInput::IsTypedText(event, TextInput::Kind::Line))
            return false;
        Run([&] { model_.Insert(event->text()); }, true);
        return true;
    }
    // A read-only field takes the keys that edit, as the toolkit's does, and changes nothing.
    switch (readOnly_ && TextInput::Edits(key.command) ? Command::None : key.command) {
    case Command::None:
        break;
    case Command::Undo:
        Undo();
        break;
    case Command::Redo:
        Redo();
        break;
    case Command::SelectAll:
        SelectAll();
        break;
    case Command::Deselect:
        Deselect();
        break;
    case Command::Copy:
        Copy();
        break;
    case Command::Paste:
        Paste(QClipboard::Clipboard);
        break;
    case Command::PasteSelection:
        Paste(SelectionSupported() ? QClipboard::Selection : QClipboard::Clipboard);
        break;
    case Command::Cut:
        Cut();
        break;
    case Command::DeleteEndOfLine:
    case Command::DeleteCompleteLine: {
        // What goes is copied first, as the toolkit's field does.
        const qsizetype from = key.command == Command::DeleteEndOfLine ? cursor : 0;
        if (from < size) {
            Run([&] { model_.SetSelection(from, size); }, false);
            Copy();
            Run([&] { model_.Delete(); }, true);
        }
        break;
    }
    case Command::StartOfLine:
    case Command::StartOfBlock:
        MoveCursor(0, mark);
        break;
    case Command::EndOfLine:
    case Command::EndOfBlock:
        MoveCursor(size, mark);
        break;
    case Command::StartOfDocument:
    case Command::EndOfDocument:
        // The toolkit's field keeps these keys from the window's shortcuts but does not use
        // them (offscreen and on an X desktop alike): they go on to the window, caret kept.
        return false;
    case Command::NextChar:
    case Command::PreviousChar: {
        const bool forward = key.command == Command::NextChar;
        if (!mark && model_.HasSelection() && ArrowsLeaveSelectionAtEdge())
            MoveCursor(forward ? model_.SelectionEnd() : model_.SelectionStart(), false);
        else
            MoveCursor(Step(cursor, QTextLayout::SkipCharacters, forward), mark);
        break;
    }
    case Command::NextWord:
    case Command::PreviousWord:
        MoveCursor(Step(cursor, QTextLayout::SkipWords, key.command == Command::NextWord), mark);
        break;
    case Command::Delete:
        Run([&] { model_.Delete(); }, true);
        break;
    case Command::DeleteStartOfWord:
    case Command::DeleteEndOfWord: {
        // The toolkit's field moves the caret by a word first, a selection's end too, and
        // deletes what is then selected. Forward, a move back onto the anchor leaves nothing
        // selected and the field deletes the next character instead; backward it deletes none.
        const bool forward = key.command == Command::DeleteEndOfWord;
        MoveCursor(Step(cursor, QTextLayout::SkipWords, forward), true);
        if (model_.HasSelection() || (forward && model_.Cursor() < size))
            Run([&] { model_.Delete(); }, true);
        break;
    }
    case Command::Backspace:
        Run([&] { model_.Backspace(); }, true);
        break;
    default:
        return false;
    }
    CopyTo(QClipboard::Selection);
    return true;
}
