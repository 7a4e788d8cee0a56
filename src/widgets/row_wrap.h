#pragma once

#include "widgets/text_model.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <QStringView>

class TextMeasure;

// The rows of a word-wrapped text (paragraphs separated by "\n") at a width: a greedy word
// wrap, where a row ends after white space once the next word does not fit, white space at
// a row's end hangs past the edge, and a word wider than the row is broken anywhere. Break
// opportunities inside a run of non-space characters follow the Unicode line-breaking
// rules, asked of the toolkit over a few characters around each place (never between two
// ASCII letters or digits).
//
// Rows are wrapped once in linear time, then kept up to date edit by edit: wrapping starts
// again one row before the first row the edit can change and stops where the new breaks
// meet the old ones (shifted by the edit's length), so an edit costs the rows it changes.
// The row starts live in a gap buffer, the gap at the last edit: the starts after it are
// kept as distances from the text's end, which an edit before them does not change.
class RowWrap {
public:
    explicit RowWrap(const TextMeasure& measure, qreal width = 0);

    // The width the rows may fill; takes effect at the next Reset.
    void SetWidth(qreal width) { width_ = width; }
    qreal Width() const { return width_; }

    // Wraps text from scratch.
    void Reset(QStringView text);
    // Brings the rows up to date after change, text being the text after it.
    void Update(QStringView text, const TextChange& change);

    // An empty text has one empty row; so has the end of a text that ends with "\n".
    qsizetype RowCount() const { return qsizetype(gapBegin_ + (starts_.size() - gapEnd_)); }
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

private:
    class Pass;

    // Row starts are stored shifted left by one, the low bit telling a paragraph's first row.
    quint64 Stored(qsizetype row) const
    {
        const std::size_t index = std::size_t(row);
        return index < gapBegin_ ? starts_[index] : starts_[index - gapBegin_ + gapEnd_];
    }
    void MoveGap(std::size_t row);
    void Push(qsizetype start, bool paragraph);

    const TextMeasure& measure_;
    qreal width_;
    qsizetype size_ = 0;
    // [0, gapBegin_): starts; [gapEnd_, size): distances from the end.
    std::vector<quint64> starts_;
    std::size_t gapBegin_ = 0;
    std::size_t gapEnd_ = 0;
};
