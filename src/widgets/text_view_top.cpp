#include "widgets/text_view.h"

#include "widgets/text_view_parts.h"

#include <algorithm>
#include <cmath>

#include <QScrollBar>

using namespace TextViewParts;

namespace {

// The start of the paragraph a position is in.
qsizetype ParagraphStart(QStringView text, qsizetype position)
{
    return position <= 0 ? 0 : text.first(position).lastIndexOf(u'\n') + 1;
}

} // namespace

// Where the toolkit's plain text editor puts the viewport's top when row is the top row: the
// text's top margin above the first row; a paragraph's first row at the edge; a later row
// just below the bottom of the row above it as far as its glyphs reach (the row's height is
// rounded up, the glyphs' is not).
qreal TextView::TopOffsetAt(qsizetype row) const
{
    if (row == 0)
        return -Margin;
    if (R().EndsParagraph(row - 1))
        return 0;
    return naturalHeight_ - rowHeight_;
}

// The viewport's top as the toolkit's editor moves it: by whole pixels, so that it keeps the
// fraction it had and stands just above (scrolling down) or below (up) where the new top
// row would put it; where that is less than a pixel away it goes there.
void TextView::scrollContentsBy(int, int dy)
{
    if (!placingTop_)
        MoveTopFrom(qreal(FirstVisibleRow() + dy) * rowHeight_ + topOffset_);
    viewport()->update();
}

void TextView::MoveTopFrom(qreal old)
{
    const qsizetype first = FirstVisibleRow();
    const qreal wanted = qreal(first) * rowHeight_ + TopOffsetAt(first);
    const qreal moved = std::trunc(wanted - old);
    topOffset_ = (moved == 0 ? wanted : old + moved) - qreal(first) * rowHeight_;
}

// The toolkit's editor knows its top as a paragraph's number, a row within the paragraph
// and how far the viewport stands off that row's usual place, and keeps all three across an
// edit, whatever the edit did to the rows above. Called with the text already changed and
// the rows not yet.
TextView::TopKept TextView::KeepTop(const TextChange& change) const
{
    const QString& text = model_.Text();
    const QStringView removed = removedAt_ == change.position ? QStringView(removed_) : QStringView();
    const qsizetype position = change.position;
    const qsizetype end = position + change.removed; // where the edit ended in the old text
    const qsizetype shift = change.added - change.removed;
    const qsizetype first = FirstVisibleRow();
    const qsizetype rowStart = R().RowStart(first);
    // The top paragraph's start in the old text: after the edit, in it, or before it.
    qsizetype start = -1;
    if (rowStart > end) {
        const qsizetype from = position + change.added;
        const qsizetype at = QStringView(text).sliced(from, rowStart + shift - from).lastIndexOf(u'\n');
        if (at >= 0)
            start = from + at + 1 - shift;
    }
    if (start < 0 && rowStart > position) {
        const qsizetype at = removed.first(std::min(std::min(rowStart, end) - position, removed.size())).lastIndexOf(u'\n');
        if (at >= 0)
            start = position + at + 1;
    }
    if (start < 0)
        start = ParagraphStart(text, std::min(rowStart, position));
    TopKept top;
    top.line = first - R().RowOf(start);
    top.fraction = topOffset_ - TopOffsetAt(first);
    top.start = start;
    if (start <= position)
        return top;
    // The paragraph as many line breaks on from the edit as there were.
    qsizetype breaks = removed.first(std::min(std::min(start, end) - position, removed.size())).count(u'\n');
    if (start > end)
        breaks += QStringView(text).sliced(position + change.added, start - end).count(u'\n');
    top.start = position;
    for (; breaks > 0; --breaks) {
        const qsizetype at = text.indexOf(u'\n', top.start);
        if (at < 0)
            break;
        top.start = at + 1;
    }
    // No paragraph of that number is left: the editor goes to its last page, where the top
    // row would be without any offset.
    if (breaks > 0)
        top.start = -1;
    return top;
}

// The top kept put back over the new rows, as the editor does when it brings its scroll bar
// up to date: the same row of the same paragraph with the same offset where that row is
// still there and within the range; else the row of that number from the paragraph's start
// on (or the last top the range allows), scrolled to from where the kept top now stands.
void TextView::PlaceTop(const TopKept& top)
{
    QScrollBar* bar = verticalScrollBar();
    placingTop_ = true;
    UpdateScrollRange();
    if (top.start < 0) {
        bar->setValue(bar->maximum());
        placingTop_ = false;
        topOffset_ = TopOffsetAt(FirstVisibleRow());
        viewport()->update();
        return;
    }
    const qsizetype start = R().RowOf(top.start);
    qsizetype above = 0; // the paragraph's rows before the kept one, as far as it has them
    while (above < top.line && !R().EndsParagraph(start + above))
        ++above;
    bar->setValue(int(start + top.line));
    placingTop_ = false;
    viewport()->update();
    const qsizetype row = FirstVisibleRow();
    if (above == top.line && row == start + top.line) {
        topOffset_ = TopOffsetAt(row) + top.fraction;
        return;
    }
    // The kept row's usual place: past the bottom of the glyphs of the row above it, where
    // the paragraph still reaches that far; else the paragraph's top.
    qreal old = qreal(start) * rowHeight_;
    if (top.line == 0 && start == 0)
        old -= Margin;
    else if (top.line > 0 && top.line <= above + 1)
        old += qreal(top.line - 1) * rowHeight_ + naturalHeight_;
    MoveTopFrom(old + top.fraction);
}

// The toolkit's editor takes a whole new text by emptying its document first: its top stays
// only where it was in the first paragraph, the one paragraph left, and the new text then
// keeps it. Called with the text already changed (the old one is what was removed) and the
// rows not yet.
TextView::TopKept TextView::KeepTopOverNewText() const
{
    const qsizetype first = FirstVisibleRow();
    TopKept top;
    top.start = QStringView(removed_).first(std::min(R().RowStart(first), removed_.size())).contains(u'\n') ? -1 : 0;
    top.line = first;
    top.fraction = topOffset_ - TopOffsetAt(first);
    return top;
}

void TextView::PlaceTopOverNewText(const TopKept& top)
{
    placingTop_ = true;
    UpdateScrollRange();
    verticalScrollBar()->setValue(0);
    placingTop_ = false;
    viewport()->update();
    if (top.start < 0) {
        topOffset_ = -Margin;
    } else if (top.line == 0) {
        topOffset_ = -Margin + top.fraction;
    } else {
        // The emptied text's one row: the kept row's usual place is below its glyphs, where
        // the kept row is the one after it, and its top otherwise.
        MoveTopFrom((top.line == 1 ? naturalHeight_ : 0) + top.fraction);
    }
}
