#include "widgets/text_model.h"

#include "widgets/freed_memory.h"

#include <QTextBoundaryFinder>

namespace {

// The size itself is a valid result, since a caret may stand after the last code unit.
qsizetype Clamp(qsizetype value, qsizetype size) { return std::clamp<qsizetype>(value, 0, size); }

// Room a text may keep past its end after an edit took much of it out.
constexpr qsizetype kSlack = 1 << 20;

} // namespace

TextModel::Before TextModel::Start() const
{
    return {cursor_, anchor_, preedit_, preeditCursor_, preeditCursorVisible_};
}

void TextModel::Finish(const Before& before)
{
    if ((cursor_ != before.cursor || anchor_ != before.anchor) && caretChanged)
        caretChanged();
    if ((preedit_ != before.preedit || preeditCursor_ != before.preeditCursor
         || preeditCursorVisible_ != before.preeditCursorVisible)
        && preeditChanged)
        preeditChanged();
    if (finished)
        finished();
}

QString TextModel::Replace(qsizetype position, qsizetype removed, const QString& added, bool keepRemoved)
{
    if (textRemoved && removed > 0)
        textRemoved(position, QStringView(text_).sliced(position, removed));
    // A whole text removed is shared, not copied.
    QString removedText = keepRemoved ? text_.mid(position, removed) : QString();
    // The whole text replaced shares the new one rather than copying megabytes.
    if (position == 0 && removed == text_.size())
        text_ = added;
    else
        text_.replace(position, removed, added);
    // Most of a long text taken out: its room goes with it.
    if (text_.capacity() - text_.size() > kSlack && text_.capacity() > 2 * text_.size())
        text_.squeeze();
    if (textChanged)
        textChanged(TextChange {position, removed, added.size()});
    return removedText;
}

// The mender is not asked about a pure removal, as there is nothing to mend; its answer may be
// empty, which turns the edit into one.
QString TextModel::Mend(qsizetype position, qsizetype removed, const QString& added) const
{
    return mender_ && !added.isEmpty() ? mender_(position, removed, added) : added;
}

void TextModel::Apply(qsizetype position, qsizetype removed, const QString& added, Part first, Part last)
{
    if (removed == 0 && added.isEmpty())
        return;
    const qsizetype cursorBefore = cursor_;
    const qsizetype anchorBefore = anchor_;
    const bool joins = grouping_ == UndoGrouping::Document && JoinsAsDocument(position, removed, added.size(), first);
    QString removedText = Replace(position, removed, added, true);
    cursor_ = anchor_ = position + added.size();
    inserted_ += std::size_t(added.size());
    // Separated from the step before: by a separator put down since, by the one that began
    // the step just undone (or the step after the one just redone), or as the removal of a
    // selection, which always starts a step. A step starts with the caret as it was before
    // its first part.
    const bool separated = separator_ || first == Part::Selection
            || (undoState_ < history_.size() && history_[undoState_].separated);
    const bool merge = grouping_ == UndoGrouping::Document
            ? joins
            : undoState_ > 0 && !separated
                    && (history_[undoState_ - 1].last == first || history_[undoState_ - 1].last == Part::Selection);
    while (history_.size() > undoState_) {
        historyBytes_ -= history_.back().bytes;
        history_.pop_back();
    }
    if (!merge) {
        history_.push_back(Step {{}, last, cursorBefore, anchorBefore, 0, 0, sizeof(Step), separated});
        historyBytes_ += sizeof(Step);
        ++undoState_;
    }
    separator_ = false;
    Record(position, std::move(removedText), added, last);
}

// Whether an edit joins the step before as the toolkit's text document joins it (see the
// class comment); position and the lengths are those of the edit about to be applied.
bool TextModel::JoinsAsDocument(qsizetype position, qsizetype removed, qsizetype added, Part first) const
{
    if (undoState_ == 0 || separator_)
        return false;
    const Step& step = history_[undoState_ - 1];
    if (step.changes.empty())
        return false;
    const Change& last = step.changes.back();
    if (first == Part::Insert && removed == 0 && added > 0)
        return step.last == Part::Insert && !last.added.isEmpty() && !last.added.endsWith(u'\n')
            && last.position + last.added.size() == position && step.insertedUpTo == inserted_;
    // A line break taken out is a step of its own, as the document's paragraphs are: a run
    // never holds one, so the run's ends tell (a run held down may be long).
    if ((first == Part::Backspace || first == Part::Delete) && added == 0)
        return (step.last == Part::Backspace || step.last == Part::Delete) && last.added.isEmpty()
            && (position == last.position || position + removed == last.position)
            && !last.removed.startsWith(u'\n') && !last.removed.endsWith(u'\n')
            && !QStringView(text_).sliced(position, removed).contains(u'\n');
    return false;
}

void TextModel::Record(qsizetype position, QString removedText, const QString& added, Part last)
{
    Step& step = history_.back();
    step.last = last;
    step.insertedUpTo = inserted_;
    step.cursorAfter = cursor_;
    step.anchorAfter = anchor_;
    // Typing and deleting run by run: one change grows instead of one per keystroke.
    if (!step.changes.empty()) {
        Change& previous = step.changes.back();
        const std::size_t old = Bytes(previous);
        bool joined = false;
        if (removedText.isEmpty() && position == previous.position + previous.added.size()) {
            previous.added += added;
            joined = true;
        } else if (added.isEmpty() && previous.added.isEmpty()) {
            if (position + removedText.size() == previous.position) {
                previous.position = position;
                previous.removed.prepend(removedText);
                joined = true;
            } else if (position == previous.position) {
                previous.removed += removedText;
                joined = true;
            }
        }
        if (joined) {
            step.bytes += Bytes(previous) - old;
            historyBytes_ += Bytes(previous) - old;
            Trim();
            return;
        }
    }
    step.changes.push_back(Change {position, std::move(removedText), added});
    step.bytes += Bytes(step.changes.back());
    historyBytes_ += Bytes(step.changes.back());
    Trim();
}

std::size_t TextModel::Bytes(const Change& change)
{
    // Counts two bytes for each code unit: three removed and two added make 10 on top of the
    // Change itself.
    return sizeof(Change) + sizeof(char16_t) * std::size_t(change.removed.size() + change.added.size());
}

// The newest step stays whatever its size, so that the last edit can always be undone.
void TextModel::Trim()
{
    // Drops from the front, where the steps to undo lie, and lowers undoState_ along with each so
    // that it keeps pointing at the same step. At least one undoable step stays, and steps waiting
    // to be redone are not touched.
    while (historyBytes_ > historyLimit_ && history_.size() > 1 && undoState_ > 1) {
        historyBytes_ -= history_.front().bytes;
        history_.pop_front();
        --undoState_;
    }
}

void TextModel::SetHistoryLimit(std::size_t bytes)
{
    historyLimit_ = bytes;
    Trim();
}

void TextModel::ClearHistory()
{
    history_.clear();
    undoState_ = 0;
    historyBytes_ = 0;
    separator_ = false;
}

void TextModel::SetText(const QString& text)
{
    const Before before = Start();
    const std::size_t freed = historyBytes_ + std::size_t(text_.size()) * sizeof(QChar);
    ClearHistory();
    DropPreedit();
    if (text != text_)
        Replace(0, text_.size(), text);
    cursor_ = anchor_ = text_.size();
    Finish(before);
    ReturnFreedMemory(freed);
}

void TextModel::SetTextRange(qsizetype position, qsizetype removed, const QString& added)
{
    const Before before = Start();
    ClearHistory();
    DropPreedit();
    position = Clamp(position, text_.size());
    removed = Clamp(removed, text_.size() - position);
    if (removed > 0 || !added.isEmpty())
        Replace(position, removed, added);
    cursor_ = anchor_ = text_.size();
    Finish(before);
}

void TextModel::SetTextRange(qsizetype position, qsizetype removed, qsizetype added,
                             const std::function<void(QChar* into)>& fill)
{
    const Before before = Start();
    ClearHistory();
    DropPreedit();
    position = Clamp(position, text_.size());
    removed = Clamp(removed, text_.size() - position);
    added = std::max<qsizetype>(added, 0);
    if (removed > 0 || added > 0) {
        if (textRemoved && removed > 0)
            textRemoved(position, QStringView(text_).sliced(position, removed));
        const qsizetype size = text_.size();
        const qsizetype tail = size - position - removed;
        if (added > removed) {
            text_.resize(size + added - removed);
            std::copy_backward(text_.cbegin() + position + removed, text_.cbegin() + size, text_.begin() + size + added - removed);
        } else if (added < removed) {
            text_.remove(position + added, removed - added);
        }
        fill(text_.data() + position);
        if (text_.capacity() - text_.size() > kSlack && text_.capacity() > 2 * text_.size())
            text_.squeeze();
        Q_ASSERT(text_.size() == position + added + tail);
        if (textChanged)
            textChanged(TextChange {position, removed, added});
    }
    cursor_ = anchor_ = text_.size();
    Finish(before);
}

void TextModel::Write(qsizetype position, qsizetype removed, const QString& added)
{
    ApplyStep(position, removed, added, false);
}

void TextModel::MoveCursor(qsizetype position, bool mark)
{
    const Before before = Start();
    position = Clamp(position, text_.size());
    if (position != cursor_ && grouping_ == UndoGrouping::LineEdit)
        separator_ = true;
    DropPreedit();
    cursor_ = position;
    if (!mark)
        anchor_ = position;
    Finish(before);
}

void TextModel::SetSelection(qsizetype anchor, qsizetype cursor)
{
    const Before before = Start();
    DropPreedit();
    anchor_ = Clamp(anchor, text_.size());
    cursor_ = Clamp(cursor, text_.size());
    Finish(before);
}

void TextModel::SelectAll()
{
    if (grouping_ == UndoGrouping::LineEdit && !text_.isEmpty())
        separator_ = true;
    SetSelection(0, text_.size());
}

void TextModel::Insert(const QString& text, Typing typing)
{
    const Before before = Start();
    const qsizetype start = SelectionStart();
    const qsizetype length = SelectionEnd() - start;
    const QString mended = Mend(start, length, text);
    // Text that breaks a line, typed (Return) or not, is a step of its own in a document.
    const bool block = typing == Typing::Block || (grouping_ == UndoGrouping::Document && mended.contains(u'\n'));
    if (block)
        separator_ = true;
    Apply(start, length, mended, length ? Part::Selection : Part::Insert, mended.isEmpty() ? Part::Selection : Part::Insert);
    // A document lets typing join a paste; the line edit does not.
    if (typing == Typing::Block && grouping_ == UndoGrouping::LineEdit)
        separator_ = true;
    Finish(before);
}

void TextModel::Backspace()
{
    const Before before = Start();
    if (HasSelection()) {
        Apply(SelectionStart(), SelectionEnd() - SelectionStart(), QString(), Part::Selection, Part::Selection);
    } else if (cursor_ > 0) {
        // A character outside the basic plane takes two code units: with the caret at 2 after one
        // such character, both units go and the caret lands at 0.
        const qsizetype count = cursor_ > 1 && text_.at(cursor_ - 1).isLowSurrogate() && text_.at(cursor_ - 2).isHighSurrogate() ? 2 : 1;
        Apply(cursor_ - count, count, QString(), Part::Backspace, Part::Backspace);
    }
    Finish(before);
}

void TextModel::Delete()
{
    const Before before = Start();
    if (HasSelection()) {
        Apply(SelectionStart(), SelectionEnd() - SelectionStart(), QString(), Part::Selection, Part::Selection);
    } else if (cursor_ < text_.size()) {
        // A grapheme cluster ends within a few code units; a window keeps this cheap.
        const qsizetype window = std::min<qsizetype>(text_.size() - cursor_, 64);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_.constData() + cursor_, window);
        qsizetype next = finder.toNextBoundary();
        if (next <= 0)
            next = window;
        // Only a field holds a carriage return, and it shows one as a space: to its keys a
        // carriage return and a line feed are two characters, as to the toolkit's field.
        if (text_.at(cursor_) == u'\r')
            next = 1;
        Apply(cursor_, next, QString(), Part::Delete, Part::Delete);
    }
    Finish(before);
}

void TextModel::Edit(qsizetype position, qsizetype removed, const QString& added)
{
    ApplyStep(position, removed, added, true);
}

// A range edit as an undo step of its own, separated from what comes before and after.
void TextModel::ApplyStep(qsizetype position, qsizetype removed, const QString& added, bool mend)
{
    const Before before = Start();
    position = Clamp(position, text_.size());
    // Measured from the clamped position: in a text of 10, removing 5 at 8 removes 2.
    removed = Clamp(removed, text_.size() - position);
    separator_ = true;
    Apply(position, removed, mend ? Mend(position, removed, added) : added, Part::Insert, Part::Insert);
    separator_ = true;
    Finish(before);
}

void TextModel::Undo()
{
    if (!CanUndo())
        return;
    const Before before = Start();
    DropPreedit();
    const Step& step = history_[--undoState_];
    for (auto change = step.changes.rbegin(); change != step.changes.rend(); ++change)
        Replace(change->position, change->added.size(), change->removed);
    // A document asks only where the next edit lies: what ended the step undone (a cut, a
    // paste) does not keep typing from joining the step before it.
    if (grouping_ == UndoGrouping::Document)
        separator_ = false;
    if (grouping_ == UndoGrouping::Document && !step.changes.empty()) {
        const Change& first = step.changes.front();
        cursor_ = anchor_ = first.position + first.removed.size();
    } else {
        cursor_ = step.cursorBefore;
        anchor_ = step.anchorBefore;
    }
    Finish(before);
}

void TextModel::Redo()
{
    if (!CanRedo())
        return;
    const Before before = Start();
    DropPreedit();
    const Step& step = history_[undoState_++];
    for (const Change& change : step.changes)
        Replace(change.position, change.removed.size(), change.added);
    if (grouping_ == UndoGrouping::Document)
        separator_ = false;
    if (grouping_ == UndoGrouping::Document && !step.changes.empty()) {
        const Change& last = step.changes.back();
        cursor_ = anchor_ = last.position + last.added.size();
    } else {
        cursor_ = step.cursorAfter;
        anchor_ = step.anchorAfter;
    }
    Finish(before);
}

void TextModel::InputMethod(const InputMethodEdit& edit)
{
    const Before before = Start();
    const bool input = !edit.commit.isEmpty() || edit.preedit != preedit_ || edit.replacementLength > 0;
    // Text coming in replaces the selection, a preedit as much as a commit.
    if (input && HasSelection())
        Apply(SelectionStart(), SelectionEnd() - SelectionStart(), QString(), Part::Selection, Part::Selection);
    // Kept apart from cursor_, which each Apply moves. With the caret at 5, a replacement of 2
    // starting at -2 and a commit of "xyz", the text goes in at 3 and the caret becomes 5 + 3 - 2
    // = 6.
    qsizetype caret = cursor_;
    const qsizetype at = Clamp(cursor_ + edit.replacementStart, text_.size());
    const qsizetype replaced = Clamp(edit.replacementLength, text_.size() - at);
    if (replaced)
        Apply(at, replaced, QString(), Part::Selection, Part::Selection);
    const QString commit = Mend(at, 0, edit.commit);
    if (!commit.isEmpty())
        Apply(at, 0, commit, Part::Insert, Part::Insert);
    // The caret after the commit when the replacement began at or before it, else where it was.
    if (edit.replacementStart <= 0)
        caret += commit.size() - std::min(-edit.replacementStart, edit.replacementLength);
    // An event that brings nothing in (a preedit's cursor moved) keeps the selection.
    if (input)
        cursor_ = anchor_ = Clamp(caret, text_.size());
    // Applied last, so its positions are clamped to the text with the commit already in it. A
    // length of zero places the caret with nothing selected.
    if (edit.selection) {
        cursor_ = Clamp(edit.selection->start + edit.selection->length, text_.size());
        anchor_ = edit.selection->length ? Clamp(edit.selection->start, text_.size()) : cursor_;
    }
    // The step recorded the caret where Apply left it; a redo should return to where this whole
    // event left it, so the step is corrected.
    if (history_.size() == undoState_ && undoState_ > 0 && (!commit.isEmpty() || replaced)) {
        history_.back().cursorAfter = cursor_;
        history_.back().anchorAfter = anchor_;
    }
    preedit_ = edit.preedit;
    preeditCursor_ = edit.preeditCursor < 0 ? preedit_.size() : std::min(edit.preeditCursor, preedit_.size());
    preeditCursorVisible_ = edit.preeditCursorVisible;
    Finish(before);
}

// Tells nobody: the caller's Finish notices the difference from its snapshot.
void TextModel::DropPreedit()
{
    preedit_.clear();
    preeditCursor_ = 0;
    preeditCursorVisible_ = true;
}

void TextModel::ClearPreedit()
{
    const Before before = Start();
    DropPreedit();
    Finish(before);
}
