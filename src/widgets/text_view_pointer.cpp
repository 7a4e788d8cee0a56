// The multi-line view's mouse: clicks, selecting by word and paragraph, the primary
// selection, drag and drop, and the context menu.

#include "widgets/text_view.h"

#include "widgets/text_view_parts.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

using namespace TextViewParts;

// The range is half-open. A paragraph takes its closing newline with it, a word does not, and a
// plain character gives an empty range at the position. In "ab\ncd", position 1 as a paragraph
// gives 0 to 3, and position 4 gives 3 to 5, the text's end standing in for the missing newline.
std::pair<qsizetype, qsizetype> TextView::UnitAround(qsizetype position, Unit unit) const
{
    const QString& text = model_.Text();
    if (unit == Unit::Paragraph) {
        // The search starts one before the position, so a newline at the position itself closes
        // this paragraph instead of opening it. Position 0 is handled apart because a start index
        // of -1 makes lastIndexOf search from the end of the text.
        const qsizetype start = position > 0 ? text.lastIndexOf(u'\n', position - 1) + 1 : 0;
        const qsizetype newline = text.indexOf(u'\n', position);
        return {start, newline < 0 ? text.size() : newline + 1};
    }
    if (unit == Unit::Word) {
        // The word as the toolkit's plain text editor selects it, across soft breaks, by its
        // own word rules, asked of a document holding the paragraph near the position: a
        // word reaching further than that is cut at the window's edge.
        const qsizetype paragraph = position > 0 ? text.lastIndexOf(u'\n', position - 1) + 1 : 0;
        const qsizetype newline = text.indexOf(u'\n', position);
        const qsizetype from = std::max(paragraph, position - WordReach);
        const qsizetype to = std::min(newline < 0 ? text.size() : newline, position + WordReach);
        // An empty paragraph has no word to ask for: the caller gets an empty range at the
        // position.
        if (to == from)
            return {position, position};
        QTextDocument document(text.mid(from, to - from));
        QTextCursor cursor(&document);
        cursor.setPosition(int(position - from));
        cursor.select(QTextCursor::WordUnderCursor);
        return {from + cursor.selectionStart(), from + cursor.selectionEnd()};
    }
    return {position, position};
}

// The unit first clicked stays selected whichever way the pointer goes, because the anchor
// switches to its far side. With the word 10 to 15 clicked first, a pointer in the word 2 to 6
// selects from 15 back to 2, and one in the word 20 to 25 selects from 10 on to 25.
void TextView::ExtendSelectionTo(qsizetype position)
{
    if (unit_ == Unit::Character) {
        MoveTo(position, true);
    } else {
        const auto around = UnitAround(position, unit_);
        if (position < unitAnchor_.first)
            model_.SetSelection(unitAnchor_.second, around.first);
        else
            model_.SetSelection(unitAnchor_.first, std::max(around.second, unitAnchor_.second));
    }
    EnsureCaretVisible();
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    EnsureWidth();
    const QPoint point = event->position().toPoint();
    lastMouse_ = point;
    if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!readOnly_ && clipboard->supportsSelection()) {
            QString text = clipboard->text(QClipboard::Selection);
            // Moving without the mark drops any selection, so the insert adds at the click and
            // replaces nothing. The caret moves even when there is no text to insert.
            MoveTo(PositionAt(point), false);
            if (!text.isEmpty())
                InsertFromUser(std::move(text), TextModel::Typing::Block);
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Before the hit test: committing the preedit can change the text, and a position found
    // earlier could then be off.
    CommitPreedit();
    bool atRowEnd = false;
    const qsizetype position = HitTest(point, &atRowEnd);
    // mouseDoubleClickEvent reports its point to clicks_, and this press asks there whether it is
    // the third of the run. From here on a drag extends by whole paragraphs.
    if (clicks_.TripleClick(point)) {
        unit_ = Unit::Paragraph;
        unitAnchor_ = UnitAround(position, unit_);
        model_.SetSelection(unitAnchor_.first, unitAnchor_.second);
        selecting_ = true;
        SetPrimarySelection();
        return;
    }
    unit_ = Unit::Character;
    // Tested ahead of the press inside the selection, so that a Shift click there moves the
    // selection's end and does not begin a drag.
    if (event->modifiers() & Qt::ShiftModifier) {
        MoveTo(position, true, atRowEnd);
    } else if (model_.HasSelection() && position >= model_.SelectionStart() && position < model_.SelectionEnd()) {
        // The selection stays as it is until a move or the release decides between a drag and a
        // click. With 5 to 9 selected, positions 5 to 8 come here, while 9 just places the caret.
        dragCandidate_ = true;
        dragStart_ = point;
        return;
    } else {
        MoveTo(position, false, atRowEnd);
    }
    // A click into the row cut by the bottom edge brings it wholly in, as the toolkit's editor does.
    EnsureCaretVisible();
    selecting_ = true;
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    CommitPreedit();
    const QPoint point = event->position().toPoint();
    // A candidate left set would make the coming release place the caret and lose the word
    // selected here.
    dragCandidate_ = false;
    unit_ = Unit::Word;
    unitAnchor_ = UnitAround(PositionAt(point), unit_);
    model_.SetSelection(unitAnchor_.first, unitAnchor_.second);
    selecting_ = true;
    clicks_.DoubleClicked(this, point);
    SetPrimarySelection();
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    lastMouse_ = point;
    if (dragCandidate_) {
        if ((point - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
            dragCandidate_ = false;
            StartDrag();
        }
        return;
    }
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    // A pointer held still outside the viewport sends no move events, so a 50 ms timer runs until
    // it is back inside or the button is released.
    if (point.y() < 0 || point.y() >= viewport()->height())
        autoScroll_.start(50, this);
    else
        autoScroll_.stop();
    bool atRowEnd = false;
    const qsizetype position = HitTest(point, &atRowEnd);
    // Only a selection by characters can end at a soft break, so only this path hands on which of
    // the two rows the caret shows in.
    if (unit_ == Unit::Character)
        MoveTo(position, true, atRowEnd);
    else
        ExtendSelectionTo(position);
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    autoScroll_.stop();
    if (event->button() != Qt::LeftButton)
        return;
    if (dragCandidate_) {
        // A click inside the selection that never became a drag places the caret.
        dragCandidate_ = false;
        bool atRowEnd = false;
        const qsizetype position = HitTest(event->position().toPoint(), &atRowEnd);
        MoveTo(position, false, atRowEnd);
    }
    selecting_ = false;
    // With nothing selected this does nothing, so a plain click leaves the primary selection as it
    // was.
    SetPrimarySelection();
}

void TextView::contextMenuEvent(QContextMenuEvent* event)
{
    if (contextMenu_) {
        contextMenu_(event);
        return;
    }
    QMenu* menu = CreateStandardContextMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* TextView::CreateStandardContextMenu(QWidget* parent)
{
    // The enabled states are taken once, as the menu is built. The actions hold this view and must
    // not run after it is gone.
    TextInput::MenuItems items {"QWidgetTextControl", !readOnly_, model_.CanUndo(), model_.CanRedo(),
                                model_.HasSelection(), !QGuiApplication::clipboard()->text().isEmpty(),
                                model_.Size() > 0,
                                [this] {
                                    CommitPreedit();
                                    model_.Undo();
                                },
                                [this] {
                                    CommitPreedit();
                                    model_.Redo();
                                },
                                [this] { Cut(); }, [this] { Copy(); }, [this] { Paste(); },
                                [this] {
                                    CommitPreedit();
                                    model_.Delete();
                                },
                                [this] {
                                    CommitPreedit();
                                    model_.SelectAll();
                                    SetPrimarySelection();
                                }};
    return TextInput::StandardMenu(parent, items);
}

void TextView::StartDrag()
{
    const QString text = model_.SelectedText();
    // Cleared before the drag because dropEvent sets it while DragOut runs, and it is read once
    // that returns.
    movedBySelf_ = false;
    const Qt::DropAction action = TextInput::DragOut(this, text, readOnly_);
    // Moved elsewhere: the text leaves here too; a move within this view did both itself.
    if (action == Qt::MoveAction && !movedBySelf_ && !readOnly_ && model_.SelectedText() == text)
        model_.Insert(QString(), TextModel::Typing::Block);
    movedBySelf_ = false;
}

void TextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (TextInput::TakesDrop(event->mimeData(), readOnly_))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!TextInput::TakesDrop(event->mimeData(), readOnly_)) {
        event->ignore();
        return;
    }
    dropCaret_ = PositionAt(event->position().toPoint());
    const bool self = event->source() == this;
    // Both ends count as inside, unlike for a press: text dropped at either edge of itself would
    // not move.
    if (self && dropCaret_ >= model_.SelectionStart() && dropCaret_ <= model_.SelectionEnd())
        event->ignore();
    else
        event->acceptProposedAction();
    viewport()->update();
}

void TextView::dragLeaveEvent(QDragLeaveEvent*)
{
    dropCaret_ = -1;
    viewport()->update();
}

void TextView::dropEvent(QDropEvent* event)
{
    dropCaret_ = -1;
    if (!TextInput::TakesDrop(event->mimeData(), readOnly_)) {
        event->ignore();
        return;
    }
    CommitPreedit();
    const qsizetype position = PositionAt(event->position().toPoint());
    const bool move = event->source() == this && event->dropAction() == Qt::MoveAction && model_.HasSelection();
    if (move && position >= model_.SelectionStart() && position <= model_.SelectionEnd()) {
        event->ignore();
        return;
    }
    // The drop leaves the moved text selected, so StartDrag finds its selection equal to the text
    // it dragged. This flag alone keeps it from deleting what has just landed.
    movedBySelf_ = move;
    const auto [start, end]
        = TextInput::Drop(model_, position, TextInput::Received(event->mimeData()->text(), TextInput::Kind::Multi), move);
    // What went in, as the mender let it.
    model_.SetSelection(start, end);
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
    EnsureCaretVisible();
}
