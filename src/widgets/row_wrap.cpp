#include "widgets/row_wrap.h"

#include "widgets/row_wrap_pass.h"

#include <algorithm>

RowWrap::RowWrap(const TextMeasure& measure, qreal width)
    : measure_(measure), width_(width)
{
    starts_.push_back(1);
    gapBegin_ = gapEnd_ = 1;
}

qsizetype RowWrap::StoredStart(qsizetype row) const
{
    const std::size_t index = std::size_t(row);
    if (index < gapBegin_)
        return qsizetype(starts_[index] >> 1);
    return size_ - qsizetype(starts_[index - gapBegin_ + gapEnd_] >> 1);
}

qsizetype RowWrap::StoredRowOf(qsizetype position) const
{
    // The starts rise through the rows left for later too.
    qsizetype low = 0;
    qsizetype high = StoredCount();
    while (high - low > 1) {
        const qsizetype middle = low + (high - low) / 2;
        if (StoredStart(middle) <= position)
            low = middle;
        else
            high = middle;
    }
    return low;
}

qsizetype RowWrap::RowStart(qsizetype row) const
{
    SettleRow(row);
    return StoredStart(std::min(Place(row), StoredCount() - 1));
}

qsizetype RowWrap::RowEnd(qsizetype row) const
{
    SettleRow(row);
    SettleRow(row + 1);
    const qsizetype next = Place(row + 1);
    if (next >= StoredCount())
        return size_;
    return StoredStart(next) - ((Stored(next) & 1) ? 1 : 0);
}

bool RowWrap::EndsParagraph(qsizetype row) const
{
    SettleRow(row);
    SettleRow(row + 1);
    const qsizetype next = Place(row + 1);
    return next >= StoredCount() || (Stored(next) & 1);
}

qsizetype RowWrap::RowOf(qsizetype position) const
{
    // Known once a row known to be right starts past position; in the tail, up to the
    // first mark in it.
    if (!marks_.empty() && position >= marks_.front()) [[unlikely]] {
        const auto mark = std::lower_bound(marks_.begin(), marks_.end(), tailStart_);
        if (tailStart_ < 0 || position < tailStart_ || (mark != marks_.end() && position >= *mark))
            SettleAndNumber(Limit {0, position, kSettleLength});
    }
    return Numbered(StoredRowOf(position));
}

qsizetype RowWrap::RowCountUpTo(qsizetype n) const
{
    // Row n - 1 is there when a row at or past it is known to be right.
    if (n > 0)
        SettleRow(n - 1);
    return std::min(StoredCount() + Hole(), n);
}

void RowWrap::SettleTo(qsizetype row) const
{
    if (tailStart_ >= 0 && row >= tailRow_) {
        const auto mark = std::lower_bound(marks_.begin(), marks_.end(), tailStart_);
        if (mark == marks_.end() || Place(row) <= StoredRowOf(*mark))
            return;
        // Past a mark in the tail: the wrap goes through the hole, which joins the tail.
        SettleAndNumber(Limit {0, *mark, 0});
    }
    if (row > pendingRow_)
        SettleAndNumber(Limit {row, 0, kSettleLength});
}

void RowWrap::SettleAndNumber(const Limit& limit) const
{
    Settle(limit);
    if (tailStart_ < 0)
        return;
    const qsizetype first = StoredRowOf(tailStart_);
    const qsizetype numbered = tailRow_;
    if (marks_.empty() || marks_.front() >= tailStart_) {
        // The wrap met the tail: its rows are numbered as they stand.
        tailStart_ = -1;
        if (first != numbered && renumbered)
            renumbered(numbered, first - numbered);
        return;
    }
    tailFirst_ = first;
    if (tailRow_ <= first) {
        // More rows came before the tail than guessed.
        tailRow_ = first + GuessHole();
        if (renumbered)
            renumbered(numbered, tailRow_ - numbered);
    }
}

qsizetype RowWrap::GuessHole() const
{
    // As many rows a character as the rows before the first mark hold.
    const qsizetype mark = marks_.front();
    const qsizetype known = StoredRowOf(mark);
    const double perCharacter = mark > 0 ? double(known) / double(mark) : 0;
    return std::max<qsizetype>(1, qRound64(double(tailStart_ - mark) * perCharacter));
}

void RowWrap::MakeTail(qsizetype left) const
{
    // As much as a view could show many times over; it starts at a paragraph's start,
    // where a wrap from any place before it starts a row too.
    // A paragraph much longer than that has no tail: looking for its start would read it
    // all (a dump written whole is one paragraph).
    constexpr qsizetype kTailLength = 64 * 1024;
    constexpr qsizetype kLongestLook = 256 * 1024;
    qsizetype at = size_ - kTailLength;
    const qsizetype lowest = std::max(left, at - kLongestLook);
    while (at > lowest && text_[at - 1] != u'\n')
        --at;
    if (at <= lowest)
        return;
    const auto distance = [this](qsizetype start, bool paragraph) { return (quint64(size_ - start) << 1) | (paragraph ? 1 : 0); };
    starts_.push_back(distance(at, true));
    Pass(text_, measure_, width_).Run(at, [&](qsizetype start, bool paragraph) {
        starts_.push_back(distance(start, paragraph));
        return true;
    });
    tailStart_ = at;
    tailFirst_ = StoredRowOf(at);
    tailRow_ = tailFirst_ + GuessHole();
}

void RowWrap::DropTail() const
{
    MoveGap(std::size_t(tailFirst_));
    starts_.resize(gapEnd_);
    DropMarks(tailStart_, size_, true);
    tailStart_ = -1;
}

qsizetype RowWrap::LineCount() const
{
    const qsizetype rows = RowCount();
    return StoredStart(rows - 1) == size_ && RowEnd(rows - 1) == size_ ? rows - 1 : rows;
}

std::pair<qsizetype, qsizetype> RowWrap::Line(qsizetype line) const
{
    if (line < 0 || line >= LineCount())
        return {size_, size_};
    return {RowStart(line), RowEnd(line)};
}

void RowWrap::MoveGap(std::size_t row) const
{
    const auto distance = [this](quint64 stored) { return ((quint64(size_) - (stored >> 1)) << 1) | (stored & 1); };
    while (gapBegin_ > row) {
        --gapEnd_;
        starts_.Set(gapEnd_, distance(starts_[--gapBegin_]));
    }
    while (gapBegin_ < row)
        starts_.Set(gapBegin_++, distance(starts_[gapEnd_++]));
}

void RowWrap::Push(qsizetype start, bool paragraph) const
{
    if (gapBegin_ == gapEnd_) {
        // Grow the gap by as much again as the buffer holds, moving the far side up.
        const std::size_t after = starts_.size() - gapEnd_;
        const std::size_t grown = std::max<std::size_t>(64, starts_.size() * 2);
        starts_.GrowMovingEnd(grown, gapEnd_);
        gapEnd_ = grown - after;
    }
    starts_.Set(gapBegin_++, (quint64(start) << 1) | (paragraph ? 1 : 0));
}

void RowWrap::DropMarks(qsizetype from, qsizetype to, bool through) const
{
    const auto begin = std::lower_bound(marks_.begin(), marks_.end(), from);
    const auto end = through ? std::upper_bound(begin, marks_.end(), to) : std::lower_bound(begin, marks_.end(), to);
    marks_.erase(begin, end);
}

void RowWrap::FindPendingRow() const
{
    pendingRow_ = marks_.empty() ? All : StoredRowOf(marks_.front());
}

void RowWrap::Reset(QStringView text)
{
    text_ = text;
    tailStart_ = -1;
    marks_.clear();
    pendingRow_ = All;
    size_ = text.size();
    starts_.clear(MostStored(size_));
    gapBegin_ = gapEnd_ = 0;
    Push(0, true);
    Pass(text, measure_, width_).Run(0, [this](qsizetype start, bool paragraph) {
        Push(start, paragraph);
        return true;
    });
    gapEnd_ = starts_.size();
}

RowWrap::Stop RowWrap::Run(qsizetype from, bool paragraph, qsizetype settled, const Limit& limit) const
{
    const auto oldStart = [this] { return size_ - qsizetype(starts_[gapEnd_] >> 1); };
    Stop stop;
    // Where a new start is an old one past the reach of the edit, the rows after it are
    // the old rows.
    const auto sink = [&](qsizetype start, bool isParagraph) {
        while (gapEnd_ < starts_.size() && oldStart() < start)
            ++gapEnd_;
        if (gapEnd_ < starts_.size() && oldStart() == start) {
            if (start >= settled) {
                stop.met = start;
                return false;
            }
            ++gapEnd_;
        }
        Push(start, isParagraph);
        // The old starts left after it all lie past it, each the wrap of the one before.
        if ((start >= settled || limit.unsettled) && qsizetype(gapBegin_) > limit.row && start > limit.position
            && start - from >= limit.length) {
            stop.left = start;
            return false;
        }
        return true;
    };
    if (sink(from, paragraph))
        Pass(text_, measure_, width_).Run(from, sink);
    if (stop.met < 0 && stop.left < 0)
        gapEnd_ = starts_.size();
    return stop;
}

void RowWrap::Settle(const Limit& limit) const
{
    qsizetype done = 0;
    while (!marks_.empty()) {
        const qsizetype from = marks_.front();
        MoveGap(std::size_t(pendingRow_));
        const bool paragraph = (starts_[gapEnd_] & 1) != 0;
        // Every old start past the first mark is a place to meet: the rows after it are
        // each the wrap of the one before, up to the next mark.
        const Stop stop = Run(from, paragraph, from + 1, Limit {limit.row, limit.position, limit.length - done});
        if (stop.left >= 0) {
            DropMarks(from, stop.left, true);
            marks_.insert(marks_.begin(), stop.left);
            FindPendingRow();
            return;
        }
        if (stop.met < 0) {
            marks_.clear();
            FindPendingRow();
            return;
        }
        // Met: right up to the next mark, which may be the row met.
        DropMarks(from, stop.met, false);
        FindPendingRow();
        done += stop.met - from;
        if (pendingRow_ >= limit.row && (marks_.empty() || marks_.front() > limit.position) && done >= limit.length)
            return;
    }
}

bool RowWrap::Continue(qsizetype length)
{
    SettleAndNumber(Limit {0, 0, length});
    return !Pending();
}

void RowWrap::Update(QStringView text, const TextChange& change, qsizetype rowsWanted, qsizetype lengthWanted)
{
    const qsizetype oldSize = size_;
    const qsizetype newSize = text.size();
    if (change.position < 0 || change.position + change.removed > oldSize
        || newSize - change.added != oldSize - change.removed) {
        Reset(text);
        return;
    }
    // The first row whose layout can read the edit, and the one before it, which the edit
    // can let take a word back.
    const qsizetype probe = std::max<qsizetype>(0, change.position - RowWrapParts::kLookAhead - 2);
    const qsizetype first = std::max<qsizetype>(0, StoredRowOf(probe) - 1);
    // An edit before the tail's rows takes them back to what is left for later.
    if (tailStart_ >= 0 && first < tailFirst_)
        DropTail();
    // Rows as numbered are stored as many rows earlier as the hole holds.
    if (rowsWanted != All)
        rowsWanted = std::max<qsizetype>(0, rowsWanted - Hole());
    MoveGap(std::size_t(first));
    const qsizetype from = StoredStart(first);
    const bool paragraph = (starts_[gapEnd_] & 1) != 0;
    // The marks from here to the edit's end go with the rows wrapped again; the ones after
    // move with the text.
    const qsizetype delta = newSize - oldSize;
    DropMarks(from, change.position + change.removed, false);
    for (auto mark = std::lower_bound(marks_.begin(), marks_.end(), from); mark != marks_.end(); ++mark)
        *mark += delta;
    // The starts past the gap are distances from the end: from here on they are read
    // against the new size, which holds for every start after the edit.
    size_ = newSize;
    starts_.Fit(MostStored(size_));
    text_ = text;
    // A paste at the end, or into an empty text, need not be wrapped whole before it is
    // shown: past the rows wanted, the rest of it is left for later like rows that moved.
    const bool toEnd = change.position + change.added == newSize;
    const Stop stop = Run(from, paragraph, change.position + change.added + RowWrapParts::kLookBehind,
                          Limit {rowsWanted, change.position, lengthWanted, toEnd});
    if (stop.left >= 0 && toEnd) {
        // What follows the place left are old starts inside the edit, no rows of its text.
        gapEnd_ = starts_.size();
    }
    if (stop.left >= 0) {
        DropMarks(from, stop.left, true);
        marks_.insert(std::lower_bound(marks_.begin(), marks_.end(), stop.left), stop.left);
    } else if (stop.met >= 0) {
        DropMarks(from, stop.met, false);
    } else {
        DropMarks(from, size_, true);
    }
    FindPendingRow();
    if (stop.left >= 0 && toEnd && tailStart_ < 0 && endFirst_)
        MakeTail(stop.left);
}
