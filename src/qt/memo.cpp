#include "qt/memo.h"

#include "qt/memo_breaks.h"
#include "rules/codepage.h"

#include <algorithm>
#include <utility>

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QStyleHints>
#include <QScopedValueRollback>

namespace {

// The view's paragraphs are separated by "\n"; the program's bytes and the clipboard may
// end lines with CR LF, a lone CR or the Unicode paragraph separator.
bool IsLineBreakToMend(char16_t unit) { return unit == u'\r' || unit == QChar::ParagraphSeparator; }

// What a user edit brings in, as the memo can hold it: a NUL goes, a character outside the
// code page becomes "?" (a surrogate pair one "?"), line breaks become "\n". Built in one
// pass, and only when something changes: a pasted MiB usually goes in as it came.
QString MendedForCodePage(const QString& added)
{
    const auto needsMending = [](char16_t unit) {
        return unit == 0 || IsLineBreakToMend(unit) || (unit != u'?' && UnicodeToCodePage(unit) == '?');
    };
    qsizetype first = 0;
    while (first < added.size() && !needsMending(added.at(first).unicode()))
        ++first;
    if (first == added.size())
        return added;
    QString kept;
    kept.reserve(added.size());
    kept.append(QStringView(added).first(first));
    for (qsizetype i = first; i < added.size(); ++i) {
        const char16_t unit = added.at(i).unicode();
        if (!needsMending(unit)) {
            kept += QChar(unit);
        } else if (unit == u'\r') {
            if (i + 1 == added.size() || added.at(i + 1) != u'\n')
                kept += u'\n';
        } else if (unit == QChar::ParagraphSeparator) {
            kept += u'\n';
        } else if (unit != 0) {
            if (QChar::isHighSurrogate(unit) && i + 1 < added.size() && QChar::isLowSurrogate(added.at(i + 1).unicode()))
                ++i;
            kept += u'?';
        }
    }
    return kept;
}

// The program's bytes as the view's text.
QString ViewText(std::string_view bytes)
{
    QString text = ToQString(bytes);
    if (text.contains(u'\r')) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(u'\r', u'\n');
    }
    return text;
}

} // namespace

TMemo::TMemo(QWidget* parent)
    : TextView(parent)
{
    Model().SetMender([](qsizetype, qsizetype, const QString& added) { return MendedForCodePage(Composed(added)); });
    // The revisions first: the change handling that follows an edit may ask for them.
    connect(this, &TextView::textChanged, this,
            [this](qsizetype position, qsizetype removed, qsizetype added) { telling_.append({position, removed, added}); });
    connect(this, &TextView::changed, this, &TMemo::FollowChanges);
    connect(this, &TextView::changed, this, &TMemo::UserEdited);
}

void TMemo::setPlainText(const QString& text)
{
    const QScopedValueRollback guard(writing_, true);
    Model().SetText(ViewText(FromQString(text)));
    // As the designed text of the toolkit's editors: the caret before it.
    Model().MoveCursor(0);
}

std::string TMemo::Text() const
{
    // Line by line into the one string: a dump of many MiB is not held twice.
    const std::u16string_view view(reinterpret_cast<const char16_t*>(Model().Text().utf16()),
                                   static_cast<std::size_t>(Model().Size()));
    std::string text(view.size() + static_cast<std::size_t>(std::count(view.begin(), view.end(), u'\n')), '\0');
    char* out = text.data();
    for (std::size_t from = 0; from <= view.size();) {
        const std::size_t end = std::min(view.find(u'\n', from), view.size());
        out += Utf16ToCodePageInto(view.substr(from, end - from), out);
        if (end == view.size())
            break;
        *out++ = '\r';
        *out++ = '\n';
        from = end + 1;
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
    return text;
}

std::string TMemo::JoinedLines() const
{
    std::string text = FromQString(Model().Text());
    std::erase(text, '\n');
    return text;
}

int TMemo::LineCount() { return static_cast<int>(Rows().LineCount()); }

std::string TMemo::Line(int index)
{
    const RowWrap& rows = Rows();
    if (index < 0 || index >= rows.LineCount())
        return {};
    const auto [start, end] = rows.Line(index);
    return FromQString(Model().Text().mid(start, end - start));
}

// Rows, not lines: the empty row after a final line break can be written too.
void TMemo::SetLine(int index, std::string_view value)
{
    const QString added = ViewText(value);
    {
        const QScopedValueRollback guard(writing_, true);
        if (Model().Size() == 0) {
            // The whole text, with nothing before it to go back to.
            Model().SetText(added);
        } else {
            const RowWrap& rows = Rows();
            if (index < 0 || index >= rows.RowCount())
                return;
            const qsizetype start = rows.RowStart(index);
            Model().Write(start, rows.RowEnd(index) - start, added);
        }
    }
    RunChange();
}

void TMemo::Add(std::string_view value)
{
    const QString line = ViewText(value);
    {
        const QScopedValueRollback guard(writing_, true);
        const QString& text = Model().Text();
        const bool lineStart = text.isEmpty() || text.endsWith(u'\n');
        Model().Write(text.size(), 0, lineStart ? line + u'\n' : u'\n' + line);
        EnsureCaretVisible();
    }
    RunChange();
}

void TMemo::Clear()
{
    const QScopedValueRollback guard(writing_, true);
    Model().SetText(QString());
}

// One user edit, made by one event, runs the change handling once after the event, however
// many changes to the text it took (a move by drag and drop, an input method's replacement
// and commit); an edit outside any event (a menu's item, an assistive tool) at once.
template <typename Event>
bool TMemo::Handling(Event&& handle)
{
    ++handling_;
    const bool handled = handle();
    if (--handling_ == 0 && std::exchange(edited_, false))
        RunChange();
    return handled;
}

bool TMemo::event(QEvent* event)
{
    return Handling([&] { return TextView::event(event); });
}

bool TMemo::viewportEvent(QEvent* event)
{
    return Handling([&] { return TextView::viewportEvent(event); });
}

void TMemo::UserEdited()
{
    if (writing_)
        return;
    if (handling_ > 0)
        edited_ = true;
    else
        RunChange();
}

void TMemo::RunChange()
{
    RunHandler(OnChange);
}

TMemo::~TMemo() = default;

// An operation of one change is followed in place; one of several (a move by drag and drop,
// an input method's replacement and commit) is told only as the text now is, since the
// text between its changes is gone.
void TMemo::FollowChanges()
{
    const QList<TextChange> changes = std::exchange(telling_, {});
    for (const TextChange& change : changes) {
        ++revision_;
        joinedSpans_[revision_ % joinedSpans_.size()].reset();
        if (breaks_ && changes.size() == 1)
            joinedSpans_[revision_ % joinedSpans_.size()] = breaks_->Follow(Model().Text(), change);
    }
    if (breaks_ && changes.size() > 1)
        breaks_->Reset(Model().Text());
}

const MemoBreaks& TMemo::Breaks() const
{
    if (!breaks_) {
        breaks_ = std::make_unique<MemoBreaks>();
        breaks_->Reset(Model().Text());
    }
    return *breaks_;
}

std::optional<TextSpan> TMemo::JoinedChangeSince(std::uint64_t since) const
{
    if (since > revision_ || revision_ - since > joinedSpans_.size())
        return std::nullopt;
    std::optional<TextSpan> span = TextSpan {};
    for (std::uint64_t r = since + 1; r <= revision_ && span; ++r) {
        const std::optional<TextSpan>& next = joinedSpans_[r % joinedSpans_.size()];
        span = !next ? std::nullopt : r == since + 1 ? next : std::optional(MergeSpans(*span, *next));
    }
    return span;
}

std::size_t TMemo::JoinedSize() const
{
    return static_cast<std::size_t>(Model().Size()) - Breaks().Count();
}

std::string TMemo::JoinedLines(std::size_t from, std::size_t count) const
{
    const MemoBreaks& breaks = Breaks();
    const std::size_t size = JoinedSize();
    from = std::min(from, size);
    count = std::min(count, size - from);
    const qsizetype start = breaks.ViewOfJoined(from);
    const qsizetype end = count ? breaks.ViewOfJoined(from + count - 1) + 1 : start;
    const QString& text = Model().Text();
    std::string bytes = Utf16ToCodePage(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()) + start, std::size_t(end - start)));
    if (breaks.CountIn(start, end))
        std::erase(bytes, '\n');
    return bytes;
}

void TMemo::ReplaceText(std::size_t position, std::size_t removed, std::string_view value)
{
    {
        const QScopedValueRollback guard(writing_, true);
        const MemoBreaks& breaks = Breaks();
        const std::size_t size = static_cast<std::size_t>(Model().Size()) + breaks.Count();
        position = std::min(position, size);
        const qsizetype start = breaks.ViewOfText(position);
        const qsizetype end = breaks.ViewOfText(position + std::min(removed, size - position));
        Model().SetTextRange(start, end - start, ViewText(value));
    }
    RunChange();
}
