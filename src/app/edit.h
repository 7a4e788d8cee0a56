#pragma once

#include "app/control_text.h"
#include "app/line_field.h"

// One-line field.
class TEdit : public LineField {
    Q_OBJECT
    Q_PROPERTY(int userMaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(bool upperCase READ UpperCase WRITE SetUpperCase)

public:
    explicit TEdit(QWidget* parent = nullptr);

    const std::string& Text() const { return text_; }
    // Equal text: nothing happens. Otherwise the field takes the value up to its first NUL
    // and the change handling runs once, before the write returns; a value that differs
    // only from its NUL on leaves the shown text as it was but still runs it.
    void SetText(std::string_view value);

    // Whether the field is the control that takes the keyboard: its window's focus widget,
    // on screen, with no modal box of the program open. Right after a box closed the window
    // is not active yet, but the keyboard comes back to this control.
    bool Focused() const;
    // Makes the field the window's active control; its whole text is then selected.
    void SetFocus();

    // Limits only what the user types or pastes (0: no limit); program writes never are.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length) { maxLength_ = length; }
    // Letters the user types or pastes become capitals.
    bool UpperCase() const { return upperCase_; }
    void SetUpperCase(bool on) { upperCase_ = on; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    Handler OnChange;

protected:
    void focusInEvent(QFocusEvent* event) override;
    QString MendInsertion(const QString& inserted, qsizetype keptLength) override;
    void EditApplied(qsizetype position, qsizetype removed, const QString& inserted) override;
    void TextReplaced() override;

private:
    void ShowText(std::string_view bytes);
    void RunChange();

    std::string text_;
    bool writing_ = false;
    int maxLength_ = 0;
    bool upperCase_ = false;
};
