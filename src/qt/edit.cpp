#include "qt/edit.h"

#include "rules/codepage.h"
#include "widgets/freed_memory.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <QApplication>
#include <QFocusEvent>
#include <QScopedValueRollback>
#include <QTimerEvent>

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

// The lengths of the common start and (in what is left) the common end of two texts: a
// block at a time first, which memcmp runs through many times faster than a loop.
std::pair<std::size_t, std::size_t> CommonEnds(std::string_view a, std::string_view b)
{
    constexpr std::size_t kBlock = 4096;
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t prefix = 0;
    while (prefix + kBlock <= shorter && std::memcmp(a.data() + prefix, b.data() + prefix, kBlock) == 0)
        prefix += kBlock;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    const std::size_t most = shorter - prefix;
    std::size_t suffix = 0;
    while (suffix + kBlock <= most
           && std::memcmp(a.data() + a.size() - suffix - kBlock, b.data() + b.size() - suffix - kBlock, kBlock) == 0)
        suffix += kBlock;
    while (suffix < most && a[a.size() - suffix - 1] == b[b.size() - suffix - 1])
        ++suffix;
    return {prefix, suffix};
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

// A program write changes the model only where the old and new texts differ: a long text
// written again with a few bytes changed costs those bytes, and the field's view shapes
// again only the window it shows.
void TEdit::Write(std::string_view bytes)
{
    const QScopedValueRollback guard(writing_, true);
    const QScopedValueRollback own(ownWrite_, true);
    if (text_.empty() && !keptBytes_.empty() && !bytes.empty()) {
        WriteOverKept(bytes);
    } else if (bytes.empty() && !text_.empty()) {
        DropKept();
        keptView_ = LineView::Text();
        keptBytes_ = std::move(text_);
        text_.clear();
        LineView::SetTextRange(0, keptView_.size(), QString());
        Record(TextSpan {0, keptBytes_.size(), 0});
        dropKept_.start(0, this);
    } else {
        DropKept();
        const auto [prefix, suffix] = CommonEnds(text_, bytes);
        WriteRange(prefix, text_.size() - prefix - suffix, bytes.substr(prefix, bytes.size() - prefix - suffix));
    }
    changed_ = false;
}

// The program's write of a range: the model's history cleared and the caret at the end, as
// after a write of the whole text.
void TEdit::WriteRange(std::size_t start, std::size_t removed, std::string_view added)
{
    text_.replace(start, removed, added);
    // Converted straight into the view's text, in the room of what it replaces: a decode
    // written again takes neither a second copy of itself nor fresh memory.
    const std::string_view bytes = std::string_view(text_).substr(start, added.size());
    LineView::SetTextRange(qsizetype(start), qsizetype(removed), qsizetype(bytes.size()),
                           [bytes](QChar* into) { ToQStringInto(bytes, into); });
    if (removed || !added.empty())
        Record(TextSpan {start, removed, added.size()});
}

// The text emptied within this handling comes back (shared, not copied), and then only
// the range in which it differs from bytes is written.
void TEdit::WriteOverKept(std::string_view bytes)
{
    std::string old = std::move(keptBytes_);
    QString view = std::move(keptView_);
    DropKept();
    const auto [prefix, suffix] = CommonEnds(old, bytes);
    LineView::SetTextRange(0, 0, view);
    // The model's text alone holds the old text now, so the range below is written in place.
    view = QString();
    text_ = std::move(old);
    Record(TextSpan {0, 0, text_.size()});
    WriteRange(prefix, text_.size() - prefix - suffix, bytes.substr(prefix, bytes.size() - prefix - suffix));
}

void TEdit::DropKept()
{
    // Swapped out, not assigned: an empty string assigned keeps the room of what it held.
    const std::size_t freed = keptBytes_.capacity() + sizeof(QChar) * std::size_t(keptView_.size());
    std::string().swap(keptBytes_);
    keptView_ = QString();
    dropKept_.stop();
    ReturnFreedMemory(freed);
}

void TEdit::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == dropKept_.timerId())
        return DropKept();
    LineView::timerEvent(event);
}

void TEdit::Record(const TextSpan& span)
{
    ++revision_;
    spans_[revision_ % spans_.size()] = span;
}

std::optional<TextSpan> TEdit::ChangeSince(std::uint64_t since) const
{
    if (since > revision_ || revision_ - since > spans_.size())
        return std::nullopt;
    if (since == revision_)
        return TextSpan {};
    TextSpan span = spans_[(since + 1) % spans_.size()];
    for (std::uint64_t r = since + 2; r <= revision_; ++r)
        span = MergeSpans(span, spans_[r % spans_.size()]);
    return span;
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
    QString mended = ToQString(bytes);
    // Kept for FollowChange, which would otherwise convert a pasted text a second time.
    mendedBytes_ = std::move(bytes);
    mendedView_ = mended;
    return mended;
}

// Every text the model holds came from bytes or through the mender, so each of its
// characters is one byte of the code page: the bytes follow each change in place.
void TEdit::FollowChange(const TextChange& change)
{
    if (ownWrite_)
        return;
    DropKept();
    const auto at = static_cast<std::size_t>(change.position);
    const auto count = static_cast<std::size_t>(change.removed);
    const QStringView shown = QStringView(LineView::Model().Text()).sliced(change.position, change.added);
    std::string added;
    if (shown.size() == mendedView_.size() && (shown.constData() == mendedView_.constData() || shown == mendedView_))
        added = std::move(mendedBytes_);
    else
        added = Utf16ToCodePage(std::u16string_view(reinterpret_cast<const char16_t*>(shown.utf16()), std::size_t(shown.size())));
    std::string().swap(mendedBytes_);
    mendedView_ = QString();
    if (text_.compare(at, count, added) == 0)
        return;
    const std::size_t size = added.size();
    if (at == 0 && count == text_.size())
        text_ = std::move(added);
    else
        text_.replace(at, count, added);
    ShrinkBytes();
    Record(TextSpan {at, count, size});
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
