#include "qt/memo_breaks.h"

#include <algorithm>

namespace {

void FindBreaks(QStringView text, qsizetype offset, std::vector<qsizetype>& into)
{
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', at + 1))
        into.push_back(offset + at);
}

// The number of breaks k for which place(k) is at most limit, place rising with k.
template <typename Place>
std::size_t CountUpTo(std::size_t size, Place place, qsizetype limit)
{
    std::size_t low = 0;
    std::size_t high = size;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (place(middle) <= limit)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

void MemoBreaks::Reset(QStringView text)
{
    // Counted first, so that a long text's breaks take their room once, not twice over.
    breaks_ = {};
    breaks_.reserve(std::size_t(text.count(u'\n')));
    FindBreaks(text, 0, breaks_);
}

TextSpan MemoBreaks::Follow(QStringView text, const TextChange& change)
{
    const QStringView added = text.sliced(change.position, change.added);
    const auto first = std::lower_bound(breaks_.begin(), breaks_.end(), change.position);
    const auto last = std::lower_bound(first, breaks_.end(), change.position + change.removed);
    const auto before = static_cast<std::size_t>(first - breaks_.begin());
    const auto gone = static_cast<std::size_t>(last - first);
    const qsizetype shift = change.added - change.removed;
    for (auto at = last; at != breaks_.end(); ++at)
        *at += shift;
    // A paste's breaks counted first and written in place: the list grows once, to what it
    // holds and some room for edits, with no list of the new breaks beside it.
    const auto fresh = static_cast<std::size_t>(added.count(u'\n'));
    const std::size_t size = breaks_.size() - gone + fresh;
    if (size > breaks_.capacity())
        breaks_.reserve(std::max(size, breaks_.size() + breaks_.size() / 2));
    const auto place = breaks_.erase(breaks_.begin() + std::ptrdiff_t(before), breaks_.begin() + std::ptrdiff_t(before + gone));
    breaks_.insert(place, fresh, 0);
    std::size_t k = before;
    for (qsizetype at = added.indexOf(u'\n'); at >= 0; at = added.indexOf(u'\n', at + 1))
        breaks_[k++] = change.position + at;
    // Most of them gone (the text cleared): their room goes too.
    constexpr std::size_t kSlack = 4096;
    if (breaks_.capacity() > 2 * breaks_.size() + kSlack)
        breaks_.shrink_to_fit();
    return TextSpan {static_cast<std::size_t>(change.position) - before, static_cast<std::size_t>(change.removed) - gone,
                     static_cast<std::size_t>(change.added) - fresh};
}

qsizetype MemoBreaks::ViewOfJoined(std::size_t joined) const
{
    // Break k stands before joined position breaks_[k] - k.
    const std::size_t count = CountUpTo(
            breaks_.size(), [this](std::size_t k) { return breaks_[k] - qsizetype(k); }, qsizetype(joined));
    return qsizetype(joined + count);
}

qsizetype MemoBreaks::ViewOfText(std::size_t position) const
{
    // Break k is the CR LF at breaks_[k] + k of Text(); the breaks wholly before position:
    const std::size_t count = CountUpTo(
            breaks_.size(), [this](std::size_t k) { return breaks_[k] + qsizetype(k) + 2; }, qsizetype(position));
    if (count < breaks_.size() && breaks_[count] + qsizetype(count) + 1 == qsizetype(position))
        return breaks_[count];
    return qsizetype(position - count);
}

std::size_t MemoBreaks::CountIn(qsizetype from, qsizetype to) const
{
    return static_cast<std::size_t>(std::lower_bound(breaks_.begin(), breaks_.end(), to)
                                    - std::lower_bound(breaks_.begin(), breaks_.end(), from));
}
