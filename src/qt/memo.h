#pragma once

#include "qt/control_text.h"
#include "form/control_operations.h"
#include "rules/text_span.h"
#include "widgets/text_view.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class MemoBreaks;

class Ui_TForm1;

// Multi-line field on the text engine's view. Its lines, as the program counts, reads and
// writes them, are the view's rows (the same for a memo never shown); line breaks are CR LF
// in the program's bytes and "\n" in the view's text.
//
// What the user types, pastes, drops or composes is mended as part of the same edit (and so
// of its undo step): a NUL goes, a character the code page cannot hold becomes "?".
// Program writes go through the operations below only: the view's text model and its
// read-only switch are not reachable from outside.
class TMemo : public TextView, public MemoControl {
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    std::string Text() const override;
    // The text with its line breaks removed (the rows joined with nothing between them).
    std::string JoinedLines() const override;

    // Rows, less one when the last row is empty: an empty memo has 0 lines.
    int LineCount() override;
    // The empty text for a row that does not exist.
    std::string Line(int index) override;
    // Replaces row index (of an empty memo: the memo's text becomes exactly value).
    void SetLine(int index, std::string_view value) override;
    // value and CR LF at the end if the text is empty or ends with a line break,
    // otherwise CR LF and value; the caret then stands after it.
    void Add(std::string_view value) override;
    // Empties the memo without running the change handling.
    void Clear() override;

    // Counts the changes of the text, by the user or the program.
    std::uint64_t Revision() const override { return revision_; }
    // How the joined lines changed since the text was at revision since, as one replaced
    // range of them (an empty one when the text did not change); nothing when the memo no
    // longer remembers that far. The memo follows its joined lines from the first time they
    // are read by JoinedSize or by range.
    std::optional<TextSpan> JoinedChangeSince(std::uint64_t since) const override;
    std::size_t JoinedSize() const override;
    // count bytes of the joined lines from position from on (fewer at their end).
    std::string JoinedLines(std::size_t from, std::size_t count) const override;
    // Replaces removed bytes of Text() at position with value, as a write of the whole text
    // that differs from the old one only there: nothing to undo, the caret at the end; the
    // change handling runs as for a line write. An end between a CR and its LF stands
    // before them.
    void ReplaceText(std::size_t position, std::size_t removed, std::string_view value) override;

    // Runs for each edit by the user and for each add or line write, never for a clear.
    Handler OnChange;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // The designed text and read-only flag come from the form the generated code builds,
    // through setters of the names it calls; nothing else may write around the operations
    // above, so they are private and the generated form is the one friend.
    friend class Ui_TForm1;
    void setPlainText(const QString& text);
    void setReadOnly(bool readOnly) { SetReadOnly(readOnly); }

    using TextView::Model;
    using TextView::SetReadOnly;

    void UserEdited();
    void RunChange();
    void FollowChanges();
    const MemoBreaks& Breaks() const;
    template <typename Event>
    bool Handling(Event&& handle);

    bool writing_ = false;
    // Events being handled; a user edit inside them runs the change handling once, after.
    int handling_ = 0;
    bool edited_ = false;

    std::uint64_t revision_ = 0;
    // The changes of the operation being told, and what the last revisions did to the
    // joined lines (revision r's at r % size; nothing where it is not known).
    QList<TextChange> telling_;
    std::array<std::optional<TextSpan>, 8> joinedSpans_ {};
    mutable std::unique_ptr<MemoBreaks> breaks_;
};
