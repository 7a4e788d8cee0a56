#include "app/edit.h"

#include "rules/codepage.h"
#include "app/dialogs.h"

#include <QApplication>
#include <QFocusEvent>
#include <QScopedValueRollback>

namespace {

// Letters of the code page as capitals, where the capital is in the code page too.
std::string UpperCased(std::string_view bytes)
{
    std::string result(bytes);
    for (char& byte : result) {
        const QChar upper = QChar(static_cast<char16_t>(CodePageToUnicode(static_cast<unsigned char>(byte)))).toUpper();
        const unsigned char mapped = UnicodeToCodePage(upper.unicode());
        if (mapped != '?')
            byte = static_cast<char>(mapped);
    }
    return result;
}

} // namespace

TEdit::TEdit(QWidget* parent)
    : LineField(parent)
{
}

void TEdit::SetText(std::string_view value)
{
    if (value == text_)
        return;
    const std::string_view kept = value.substr(0, value.find('\0'));
    if (kept != text_) {
        text_.assign(kept);
        ShowText(text_);
    }
    RunChange();
}

bool TEdit::Focused() const
{
    if (!isVisible() || window()->focusWidget() != this)
        return false;
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == window();
}

void TEdit::SetFocus()
{
    if (window()->focusWidget() == this)
        return;
    // Qt would hand the keyboard to a field on a page that is not on screen.
    if (!isVisible())
        return;
    setFocus(Qt::OtherFocusReason);
    // An inactive window (a box has just closed) takes the field as its focus widget now
    // and gives it the focus only with the activation, for which a field keeps what it
    // had selected: the selection this focus change owes is made here.
    if (!hasFocus() && window()->focusWidget() == this)
        selectAll();
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    LineField::focusInEvent(event);
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break;
    default:
        selectAll();
    }
}

void TEdit::ShowText(std::string_view bytes)
{
    const QScopedValueRollback guard(writing_, true);
    setText(ToQString(bytes));
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImMaximumTextLength && maxLength_ > 0)
        return maxLength_;
    return LineField::inputMethodQuery(query);
}

// A user edit: only what was typed or pasted is mended (no NUL, capitals, the length
// limit, '?' for what the code page lacks), as the user would see it happen on a
// single-byte field.
QString TEdit::MendInsertion(const QString& inserted, qsizetype keptLength)
{
    std::string bytes = FromQString(inserted);
    std::erase(bytes, '\0');
    if (upperCase_)
        bytes = UpperCased(bytes);
    if (maxLength_ > 0) {
        const std::size_t kept = static_cast<std::size_t>(keptLength);
        const std::size_t limit = static_cast<std::size_t>(maxLength_);
        bytes.resize(std::min(bytes.size(), kept < limit ? limit - kept : 0));
    }
    return ToQString(bytes);
}

// The shown text holds one character per byte, so the edit applies to the bytes as it is.
void TEdit::EditApplied(qsizetype position, qsizetype removed, const QString& inserted)
{
    const std::string bytes = FromQString(inserted);
    const auto at = static_cast<std::size_t>(position);
    const auto count = static_cast<std::size_t>(removed);
    if (text_.compare(at, count, bytes) == 0)
        return;
    text_.replace(at, count, bytes);
    RunChange();
}

// A write that went around SetText, such as the designed text: the field takes what it
// shows, up to a NUL.
void TEdit::TextReplaced()
{
    if (writing_)
        return;
    std::string shown = FromQString(text());
    shown.resize(std::min(shown.size(), shown.find('\0')));
    if (ToQString(shown) != text())
        ShowText(shown);
    if (shown == text_)
        return;
    text_ = std::move(shown);
    RunChange();
}

void TEdit::RunChange()
{
    RunHandler(OnChange);
}
