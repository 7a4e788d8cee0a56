#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

// One edit of a text, as observers are told of it: at position, removed code units were
// taken out and added ones put in their place. Positions are those of the text right after
// the edit.
struct TextChange {
    qsizetype position = 0;
    qsizetype removed = 0;
    qsizetype added = 0;
    bool operator==(const TextChange&) const = default;
};

// What an input method sends in one event, as the toolkit's QInputMethodEvent carries it.
// The selection is in absolute positions of the model's text: a view that shows the input
// method a window of surrounding text adds the window's start before handing it on.
struct InputMethodEdit {
    QString commit;
    qsizetype replacementStart = 0; // relative to the caret
    qsizetype replacementLength = 0;
    QString preedit;
    qsizetype preeditCursor = -1; // within the preedit; -1: at its end
    bool preeditCursorVisible = true;
    struct Range {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    std::optional<Range> selection;
};

// The text of one field or memo, no widget: paragraphs separated by "\n" (the control
// layer maps CR LF), the caret and the selection's anchor, undo and redo, and the text an
// input method is composing. Views draw it and turn events into its operations.
//
// Undo steps merge as the toolkit's line edit merges them. Every edit is made of parts of
// four kinds: typed (or committed) text, a backspace, a forward delete, and the removal of
// a selection. A part joins the step before it unless a separator lies between them or
// both are typed/backspace/delete parts of different kinds; the removal of a selection
// always starts a step, and whatever follows joins it. A caret move to another place, a
// paste, a program edit and Separate() put a separator down; after an undo, the next edit
// joins the step before only where the undone step had not been separated from it. So
// "abc" typed is one step, a backspace after it another, typing over a selection one step
// with the removal.
//
// A multi-line view groups its steps as the toolkit's text document does instead
// (UndoGrouping::Document): what counts there is where an edit lies, not how the caret got
// there. Typed text joins the step before when it goes in right after the text that step
// put in last (the caret may have gone away and come back), and nothing was put in anywhere
// since; that step may be typing, a paste, or typing over a selection, but not one that
// ended with a line break, so Return ends a step. A backspace or a forward delete joins the
// step before when that step was such removals too and the two touch, unless either took
// out a line break. Everything else (a paste, Return, a selection removed or typed over, a
// program edit, Separate()) starts a step; after an undo or a redo, only where the next
// edit lies counts. An undo puts the caret after what it put back at the step's first
// change, a redo after what the step's last change put in, nothing selected.
//
// History is bounded: once the steps hold more than HistoryLimit() bytes, the oldest are
// dropped, never the newest step nor the text itself.
//
// Notification: every operation first reports each change to the text, in the order it
// was applied, through textChanged (the text already holds it); then, once, caretChanged
// if the caret or the anchor moved; then preeditChanged if the preedit text or its cursor
// changed; then finished. Nothing but finished is reported for an operation that changes
// nothing.
class TextModel {
public:
    enum class UndoGrouping {
        LineEdit, // as the toolkit's line edit
        Document, // as the toolkit's text document
    };

    enum class Typing {
        Insert, // typed text: merges with the typing before it
        Block, // a paste, a drop, a cut: a step of its own
    };

    // Mends what a user edit puts into the text before it is applied (upper-casing, a
    // length limit, characters the control cannot hold): given the edit's place and the
    // text it adds, returns the text to add. The mended text is what the step records.
    using Mender = std::function<QString(qsizetype position, qsizetype removed, const QString& added)>;

    std::function<void(const TextChange&)> textChanged;
    // Told just before an edit that removes something is applied, with a view of what it
    // takes out (Text() is still the text before it), for observers that must say what went
    // (an accessible's events). The view lasts for the call only: an observer keeps what it
    // needs, and a program write that needs no undo copies nothing of a long removed range.
    std::function<void(qsizetype position, QStringView removed)> textRemoved;
    std::function<void()> caretChanged;
    std::function<void()> preeditChanged;
    // Last, once the operation is whole, whatever it changed: observers that run anything of
    // their own on an edit (a handler that may open a box) wait for this.
    std::function<void()> finished;

    const QString& Text() const { return text_; }
    qsizetype Size() const { return text_.size(); }
    qsizetype Cursor() const { return cursor_; }
    qsizetype Anchor() const { return anchor_; }
    bool HasSelection() const { return cursor_ != anchor_; }
    qsizetype SelectionStart() const { return std::min(cursor_, anchor_); }
    qsizetype SelectionEnd() const { return std::max(cursor_, anchor_); }
    QString SelectedText() const { return text_.mid(SelectionStart(), SelectionEnd() - SelectionStart()); }

    void SetMender(Mender mender) { mender_ = std::move(mender); }
    void SetUndoGrouping(UndoGrouping grouping) { grouping_ = grouping; }

    // The program's write of the whole text: no mending, no undo (the history is
    // cleared), the caret at the end, nothing selected, any preedit dropped.
    void SetText(const QString& text);
    // The same write told as the change of one range, for a text written again that differs
    // from the old one only there: the rest is neither copied nor reported.
    void SetTextRange(qsizetype position, qsizetype removed, const QString& added);
    // The same with the added units written by fill straight into the text, in the room of
    // what they replace: a long text converted from another form needs no copy of its own.
    void SetTextRange(qsizetype position, qsizetype removed, qsizetype added, const std::function<void(QChar* into)>& fill);
    // The program's own edit of a range, kept as an undo step of its own, never mended;
    // the caret then stands after the added text.
    void Write(qsizetype position, qsizetype removed, const QString& added);

    // Moves the caret; with mark the anchor stays, so that the selection grows or shrinks.
    // In a line edit, a move to another place ends the undo step being typed. This, a
    // selection set, an undo and a redo drop a preedit: the view asks the input method to
    // commit first.
    void MoveCursor(qsizetype position, bool mark = false);
    // Selects from anchor to cursor (the caret at cursor).
    void SetSelection(qsizetype anchor, qsizetype cursor);
    // Selects the whole text; in a line edit this ends the step being typed, as the caret
    // goes to the start and back.
    void SelectAll();

    // The user's edits. Insert replaces the selection (or adds at the caret).
    void Insert(const QString& text, Typing typing = Typing::Insert);
    // The selection, or the character before the caret (a surrogate pair whole).
    void Backspace();
    // The selection, or the character after the caret (a whole grapheme cluster).
    void Delete();
    // A user's edit of any range (an assistive tool's, a drop's), mended, a step of its own.
    void Edit(qsizetype position, qsizetype removed, const QString& added);

    bool CanUndo() const { return undoState_ > 0; }
    bool CanRedo() const { return undoState_ < history_.size(); }
    void Undo();
    void Redo();
    // The next edit starts a step of its own.
    void Separate() { separator_ = true; }

    // One input method event: the selection goes when text comes in (committed, or a new
    // preedit), the replacement range is removed, the commit mended and inserted, the
    // selection attribute applied, and the preedit shown at the caret.
    void InputMethod(const InputMethodEdit& edit);
    // Text being composed, shown at the caret but no part of the text.
    const QString& Preedit() const { return preedit_; }
    qsizetype PreeditCursor() const { return preeditCursor_; }
    bool PreeditCursorVisible() const { return preeditCursorVisible_; }
    // Forgets the preedit, as when the view has asked the input method to commit and it
    // did not.
    void ClearPreedit();

    // Bytes the undo and redo steps hold; past the limit the oldest are dropped.
    std::size_t HistoryBytes() const { return historyBytes_; }
    std::size_t HistoryLimit() const { return historyLimit_; }
    void SetHistoryLimit(std::size_t bytes);
    std::size_t UndoSteps() const { return undoState_; }

private:
    enum class Part { Insert, Backspace, Delete, Selection };
    struct Change {
        qsizetype position;
        QString removed;
        QString added;
    };
    struct Step {
        std::vector<Change> changes;
        Part last;
        qsizetype cursorBefore, anchorBefore, cursorAfter, anchorAfter;
        std::size_t bytes = 0;
        // A separator came before it: the edit after this step is undone starts a step too.
        bool separated = false;
        // How much text every edit so far had put in when this step last did: typing joins
        // it only while nothing went in elsewhere since.
        std::size_t insertedUpTo = 0;
    };

    // What an operation started from, to tell observers what it moved.
    struct Before {
        qsizetype cursor, anchor;
        QString preedit;
        qsizetype preeditCursor;
        bool preeditCursorVisible;
    };

    // Replaces a range as one part of the step being made, the caret after the added text.
    void Apply(qsizetype position, qsizetype removed, const QString& added, Part first, Part last);
    // Replaces a range and tells the observers, nothing else; what was removed comes back
    // when keepRemoved (for an undo step), otherwise nothing.
    QString Replace(qsizetype position, qsizetype removed, const QString& added, bool keepRemoved = false);
    QString Mend(qsizetype position, qsizetype removed, const QString& added) const;
    void ApplyStep(qsizetype position, qsizetype removed, const QString& added, bool mend);
    void Record(qsizetype position, QString removedText, const QString& added, Part last);
    bool JoinsAsDocument(qsizetype position, qsizetype removed, qsizetype added, Part first) const;
    void DropPreedit();
    void Trim();
    void ClearHistory();
    Before Start() const;
    void Finish(const Before& before);
    static std::size_t Bytes(const Change& change);

    QString text_;
    qsizetype cursor_ = 0;
    qsizetype anchor_ = 0;
    QString preedit_;
    qsizetype preeditCursor_ = 0;
    bool preeditCursorVisible_ = true;
    Mender mender_;

    std::deque<Step> history_;
    std::size_t undoState_ = 0;
    bool separator_ = false;
    UndoGrouping grouping_ = UndoGrouping::LineEdit;
    std::size_t inserted_ = 0; // code units every edit has put in, for Step::insertedUpTo
    std::size_t historyBytes_ = 0;
    std::size_t historyLimit_ = 4u << 20;
};
