#pragma once

#include "qt/control_text.h"
#include "form/control_operations.h"
#include "rules/text_span.h"
#include "widgets/line_view.h"

#include <array>
#include <cstdint>
#include <optional>

class Ui_TForm1;

// One-line field: the line view with the rules of a single-byte field. What the user types
// or pastes, an input method commits or an assistive tool writes is mended by the model's
// mender, so that an undo takes back the mended edit whole; the program writes through
// SetText. The text shown is
// always one character per byte of Text().
//
// Only the control operations below are offered: the view's own text and editing operations,
// which would write around these rules, are not reachable through a TEdit.
class TEdit : public LineView, public EditControl {
    Q_OBJECT
    Q_PROPERTY(int userMaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(bool upperCase READ UpperCase WRITE SetUpperCase)

public:
    explicit TEdit(QWidget* parent = nullptr);

    const std::string& Text() const override { return text_; }
    // Equal text: nothing happens. Otherwise the field takes the value up to its first NUL
    // and the change handling runs once, before the write returns; a value that differs
    // only from its NUL on leaves the shown text as it was but still runs it.
    void SetText(std::string_view value) override;

    // Counts the changes of Text(), by the user or the program: a handler that keeps what it
    // made of the text asks what changed since the revision it last saw.
    std::uint64_t Revision() const override { return revision_; }
    // How Text() changed since it was at revision since, as one replaced range (an empty
    // one when it did not change); nothing when the field no longer remembers that far.
    std::optional<TextSpan> ChangeSince(std::uint64_t since) const override;

    // Whether the field is the control that takes the keyboard: its window's focus widget,
    // on screen, with no modal box of the program open. Right after a box closed the window
    // is not active yet, but the keyboard comes back to this control.
    bool Focused() const override;
    // Makes the field the window's active control; its whole text is then selected.
    void SetFocus() override;

    // Limits only what the user types or pastes (0: no limit); program writes never are.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length) { maxLength_ = length; }
    // Letters the user types or pastes become capitals.
    bool UpperCase() const { return upperCase_; }
    void SetUpperCase(bool on) { upperCase_ = on; }
    // Read-only: the user selects and copies but changes nothing; SetText works as ever.
    using LineView::IsReadOnly;
    using LineView::SetReadOnly;

    // What is shown, the caret, the selection and the undo history, to look at only.
    const TextModel& Model() const { return LineView::Model(); }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    Handler OnChange;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void FollowChange(const TextChange& change) override;

private:
    // The designed values reach the field through the names uic writes them with, and only
    // from the form's generated builder: a public setText would be a write that skips the
    // change handling and the code page.
    friend class Ui_TForm1;
    void setText(const QString& designed);
    void setReadOnly(bool readOnly) { SetReadOnly(readOnly); }

    // The view's operations that write or select from outside are the user's alone here.
    using LineView::Copy;
    using LineView::CreateStandardContextMenu;
    using LineView::CharacterRect;
    using LineView::CursorRect;
    using LineView::Cut;
    using LineView::Deselect;
    using LineView::Insert;
    using LineView::PositionAt;
    using LineView::Redo;
    using LineView::SelectAll;
    using LineView::SetTextRange;
    using LineView::Undo;
    void Paste() = delete; // the view's has a private overload the declaration would reach

    QString Mend(qsizetype removed, const QString& added) const;
    void Write(std::string_view bytes);
    void WriteRange(std::size_t start, std::size_t removed, std::string_view added);
    void WriteOverKept(std::string_view bytes);
    void DropKept();
    void Record(const TextSpan& span);
    void AfterEdit();
    void ShrinkBytes();

    std::string text_;
    // The bytes of the text the mender last handed the model, and that text.
    mutable std::string mendedBytes_;
    mutable QString mendedView_;
    std::uint64_t revision_ = 0;
    // The changes that made the last revisions, revision r's at r % size.
    std::array<TextSpan, 8> spans_ {};
    // What a write of the empty text took out, kept until the event loop or the next
    // change: a handler that empties the field and then writes a text much like the old one
    // (a decode written again) costs the part that differs, not the whole text.
    std::string keptBytes_;
    QString keptView_;
    QBasicTimer dropKept_;
    // The bytes follow a program write by the write itself, not by the model's changes.
    bool ownWrite_ = false;
    bool writing_ = false;
    bool changed_ = false;
    int maxLength_ = 0;
    bool upperCase_ = false;
};
