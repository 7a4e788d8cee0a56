#include "app/edit.h"

#include "rules/codepage.h"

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
    : LineView(parent)
{
    LineView::Model().SetMender(
        [this](qsizetype, qsizetype removed, const QString& added) { return Mend(removed, added); });
    // Once per operation, after the view has settled: one change handling per keystroke,
    // paste, undo or input method event, however many parts it had.
    connect(this, &LineView::textChanged, this, &TEdit::AfterEdit);
}

void TEdit::SetText(std::string_view value)
{
    if (value == text_)
        return;
    const std::string_view kept = value.substr(0, value.find('\0'));
    if (kept != text_)
        Write(kept);
    RunHandler(OnChange);
}

// The designed text, set while the form is built and before any handler is bound: the
// field takes it as the code page has it, up to a NUL.
void TEdit::setText(const QString& designed)
{
    std::string bytes = FromQString(designed);
    bytes.resize(std::min(bytes.size(), bytes.find('\0')));
    Write(bytes);
}

void TEdit::Write(std::string_view bytes)
{
    const QScopedValueRollback guard(writing_, true);
    LineView::SetText(ToQString(bytes));
    changed_ = false;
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
        SelectAll();
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    LineView::focusInEvent(event);
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break;
    default:
        SelectAll();
    }
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImMaximumTextLength && maxLength_ > 0)
        return maxLength_;
    return LineView::inputMethodQuery(query);
}

// A user edit: only what comes in is mended (no NUL, capitals, the length limit against
// what stays, '?' for what the code page lacks), as the user would see it happen on a
// single-byte field. The model records the mended text, so an undo takes back exactly it.
QString TEdit::Mend(qsizetype removed, const QString& added) const
{
    std::string bytes = FromQString(Composed(added));
    std::erase(bytes, '\0');
    if (upperCase_)
        bytes = UpperCased(bytes);
    if (maxLength_ > 0) {
        const auto kept = static_cast<std::size_t>(LineView::Model().Size() - removed);
        const auto limit = static_cast<std::size_t>(maxLength_);
        bytes.resize(std::min(bytes.size(), kept < limit ? limit - kept : 0));
    }
    return ToQString(bytes);
}

// Every text the model holds came from bytes or through the mender, so each of its
// characters is one byte of the code page: the bytes follow each change in place.
void TEdit::FollowChange(const TextChange& change)
{
    const auto at = static_cast<std::size_t>(change.position);
    const auto count = static_cast<std::size_t>(change.removed);
    const std::string added = FromQString(LineView::Model().Text().mid(change.position, change.added));
    if (text_.compare(at, count, added) == 0)
        return;
    text_.replace(at, count, added);
    ShrinkBytes();
    changed_ = true;
}

// A string keeps its room when it shrinks: after a long text is taken out, the field
// would hold its size for good.
void TEdit::ShrinkBytes()
{
    constexpr std::size_t kSlack = 1u << 20;
    if (text_.capacity() - text_.size() > kSlack && text_.capacity() > 2 * text_.size())
        text_.shrink_to_fit();
}

void TEdit::AfterEdit()
{
    if (writing_ || !std::exchange(changed_, false))
        return;
    RunHandler(OnChange);
}
