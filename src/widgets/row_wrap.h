#pragma once

#include "widgets/row_starts.h"
#include "widgets/text_model.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <QStringView>

class TextMeasure;

// The rows of a word-wrapped text (paragraphs separated by "\n") at a width: a greedy word
// wrap, where a row ends after white space once the next word does not fit, white space at
// a row's end hangs past the edge, and a word wider than the row is broken anywhere. The
// rules are those of the toolkit's own layout, which draws the rows: a no-break space is
// part of a word, and a tab is a place to break of its own, taken into the row where it
// fits and hanging past the edge where it does not. Break
// opportunities inside a run of non-space characters follow the Unicode line-breaking
// rules over a few characters around each place (never between two ASCII letters or
// digits): from tables for the code page's characters (line_breaks.h), else asked of the
// toolkit.
//
// Rows are wrapped once in linear time, then kept up to date edit by edit: wrapping starts
// again one row before the first row the edit can change and stops where the new breaks
// meet the old ones (shifted by the edit's length), so an edit costs the rows it changes.
// The row starts live in a gap buffer, the gap at the last edit: the starts after it are
// kept as distances from the text's end, which an edit before them does not change.
//
// An edit can move every later row (one more character in a run broken anywhere, one more
// group in a dump of equal groups), and then the rows never meet the old ones again. So an
// update may stop once it is past the edit and past the rows its caller needs: the rows
// after that point are left for later, wrapped when they are asked for (any query past it
// wraps as far as it needs) or a slice at a time by Continue. The rows after such a point
// are old rows, each still the wrap of the one before it up to the next such point, so
// that wrapping on from it may stop where it meets any of them.
class RowWrap {
public:
    explicit RowWrap(const TextMeasure& measure, qreal width = 0);

    // The width the rows may fill; takes effect at the next Reset.
    void SetWidth(qreal width) { width_ = width; }
    qreal Width() const { return width_; }

    static constexpr qsizetype All = std::numeric_limits<qsizetype>::max();

    // Row starts take four bytes a row while the text is shorter than 2^31 characters,
    // eight from there on; this moves that bound to length characters, so that a short
    // text can show both storages read alike.
    void SetWideFrom(qsizetype length) { starts_.SetNarrowMost(MostStored(std::max<qsizetype>(length, 1) - 1)); }
    bool WideStarts() const { return starts_.Wide(); }

    // Wraps text from scratch. The text is read again until the next Reset or Update, for
    // what an update left: it must stay as it is until then.
    void Reset(QStringView text);
    // Brings the rows up to date after change, text being the text after it. The wrap may
    // leave the rest for later once it is past the edit, past row rowsWanted, and at least
    // lengthWanted characters on.
    void Update(QStringView text, const TextChange& change, qsizetype rowsWanted = All, qsizetype lengthWanted = 0);
    // Wraps about length more characters of what an update left; true when nothing is left.
    bool Continue(qsizetype length);
    bool Pending() const { return !marks_.empty(); }

    // An empty text has one empty row; so has the end of a text that ends with "\n".
    qsizetype RowCount() const
    {
        Finish();
        return StoredCount();
    }
    // The rows as far as they are known and the old ones after them: what RowCount() will
    // be, near enough to size a scroll bar by, with nothing wrapped to tell it.
    qsizetype RowCountEstimate() const { return StoredCount() + Hole(); }
    // The lesser of RowCount() and n, wrapping no farther than it must to tell.
    qsizetype RowCountUpTo(qsizetype n) const;
    qsizetype RowStart(qsizetype row) const;
    // The end of a row's text, its paragraph's line break not included.
    qsizetype RowEnd(qsizetype row) const;
    // Whether the row is the last of its paragraph.
    bool EndsParagraph(qsizetype row) const;
    // The row a position shows in: at a soft break, the row it starts.
    qsizetype RowOf(qsizetype position) const;

    // The memo's lines are its rows, less the empty row after a final line break: an empty
    // text has none.
    qsizetype LineCount() const;
    // Start and end of a line; an empty range at the text's end for a line that does not exist.
    std::pair<qsizetype, qsizetype> Line(qsizetype line) const;

    // Told when the rows from row on were renumbered by delta: the last rows of a paste at
    // the end are known before the rows above them, numbered from a guess of how many
    // those are, and the guess gives way to the count once they are wrapped.
    // Whether a paste at the end may have its last rows wrapped first, so: until the rows
    // above them are wrapped, the numbers of RowOf, RowStart, RowEnd, EndsParagraph and
    // RowCountUpTo are those of the estimate, while RowCount, LineCount and Line settle.
    void SetEndFirst(bool endFirst) { endFirst_ = endFirst; }
    std::function<void(qsizetype row, qsizetype delta)> renumbered;

private:
    class Pass;
    // Where a run of the wrap stopped: where the new rows met the old ones, or where the
    // rest was left for later; neither at the text's end.
    struct Stop {
        qsizetype met = -1;
        qsizetype left = -1;
    };
    // How far a run must go before it may leave the rest: past the row, past the position,
    // and length characters on.
    struct Limit {
        qsizetype row = All;
        qsizetype position = 0;
        qsizetype length = 0;
        // Whether the run may leave the rest before it is settled: where no old row lies
        // past the edit, the rest is wrapped fresh whenever it is wrapped.
        bool unsettled = false;
    };

    qsizetype StoredCount() const { return qsizetype(gapBegin_ + (starts_.size() - gapEnd_)); }
    qsizetype StoredStart(qsizetype row) const;
    // The last row starting at or before position, among the rows as stored.
    qsizetype StoredRowOf(qsizetype position) const;
    // Wraps from the row start from, the gap just before its old row: each new start
    // replaces the old ones before it, until one is an old start at or past settled.
    Stop Run(qsizetype from, bool paragraph, qsizetype settled, const Limit& limit) const;
    // Wraps what an update left until limit.
    void Settle(const Limit& limit) const;
    void Finish() const
    {
        if (!marks_.empty()) [[unlikely]]
            SettleAndNumber(Limit {});
    }
    // Makes rows up to row exact.
    void SettleRow(qsizetype row) const
    {
        if (row > pendingRow_) [[unlikely]]
            SettleTo(row);
    }
    void SettleTo(qsizetype row) const;
    // Settles what was left for later and then renumbers the tail, or joins it.
    void SettleAndNumber(const Limit& limit) const;

    // The tail: the rows of the last paragraphs of a paste at the end, wrapped before the
    // rows between the place left and them. They are stored after the gap as old rows
    // (the wrap meets them at the tail's first row, a paragraph's start) and numbered as if
    // a guessed number of rows stood before them: the hole.
    void MakeTail(qsizetype left) const;
    void DropTail() const;
    qsizetype Hole() const { return tailStart_ < 0 ? 0 : tailRow_ - tailFirst_; }
    // Where a row as numbered is stored; rows in the hole are settled first.
    qsizetype Place(qsizetype row) const { return tailStart_ >= 0 && row >= tailRow_ ? row - Hole() : row; }
    qsizetype Numbered(qsizetype stored) const { return tailStart_ >= 0 && stored >= tailFirst_ ? stored + Hole() : stored; }
    // A guess of the rows from the first mark up to the tail.
    qsizetype GuessHole() const;
    // Drops the marks from `from` up to before `to` (through it when through), and finds
    // the first row left for later.
    void DropMarks(qsizetype from, qsizetype to, bool through) const;
    void FindPendingRow() const;

    // What a query past the rows known wraps at least, so that a walk over the rows costs
    // no more than one wrap.
    static constexpr qsizetype kSettleLength = 16 * 1024;

    // Row starts are stored shifted left by one, the low bit telling a paragraph's first row.
    static quint64 MostStored(qsizetype size) { return (quint64(size) << 1) | 1; }
    quint64 Stored(qsizetype row) const
    {
        const std::size_t index = std::size_t(row);
        return index < gapBegin_ ? starts_[index] : starts_[index - gapBegin_ + gapEnd_];
    }
    void MoveGap(std::size_t row) const;
    void Push(qsizetype start, bool paragraph) const;

    const TextMeasure& measure_;
    qreal width_;
    qsizetype size_ = 0;
    // The text of the last Reset or Update.
    QStringView text_;
    // What is left for later is wrapped by queries that change nothing an observer sees:
    // the rows are state a const query may complete.
    // [0, gapBegin_): starts; [gapEnd_, size): distances from the end.
    mutable RowStarts starts_;
    mutable std::size_t gapBegin_ = 0;
    mutable std::size_t gapEnd_ = 0;
    // The starts of the rows whose next row need not be their wrap, rising: the rows are
    // right up to the first, whose row is pendingRow_ (All when there is none).
    mutable std::vector<qsizetype> marks_;
    mutable qsizetype pendingRow_ = All;
    // The tail's first row's start (-1: no tail), where it is stored and its number.
    bool endFirst_ = false;
    mutable qsizetype tailStart_ = -1;
    mutable qsizetype tailFirst_ = 0;
    mutable qsizetype tailRow_ = 0;
};
