#pragma once

#include "app/control_text.h"
#include "form/control_operations.h"
#include "widgets/line_view.h"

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
    using LineView::Undo;
    void Paste() = delete; // the view's has a private overload the declaration would reach

    QString Mend(qsizetype removed, const QString& added) const;
    void Write(std::string_view bytes);
    void AfterEdit();
    void ShrinkBytes();

    std::string text_;
    bool writing_ = false;
    bool changed_ = false;
    int maxLength_ = 0;
    bool upperCase_ = false;
};
