// What the multi-line view answers its accessible: the model, and where its rows stand.

#include "widgets/text_view.h"

#include <algorithm>
#include <cmath>

#include <QScrollBar>

TextModel& TextView::AccessibleModel() { return model_; }

const TextModel& TextView::AccessibleModel() const { return model_; }

bool TextView::AccessibleReadOnly() const { return readOnly_; }

// The model tells the view of the operation once it is whole.
void TextView::RunForTool(const std::function<void()>& operation, bool)
{
    CommitPreedit();
    operation();
}

QRect TextView::ScreenRectOf(qsizetype position) const
{
    // Through R(): rows a font change left to be made when first needed are made now.
    const RowWrap& rows = R();
    const qsizetype row = rows.RowOf(position);
    const auto layout = LayoutRow(row, false);
    const QTextLine line = layout->lineAt(0);
    const qsizetype at = position - rows.RowStart(row);
    const qreal x = line.cursorToX(int(at));
    const qreal next = at < rows.RowEnd(row) - rows.RowStart(row)
        ? line.cursorToX(int(layout->nextCursorPosition(int(at))))
        : x;
    const QPoint origin = RowOrigin(row);
    const QRect local(origin.x() + qFloor(std::min(x, next)), origin.y(), std::max(1, qCeil(std::abs(next - x))),
                      rowHeight_);
    return QRect(viewport()->mapToGlobal(local.topLeft()), local.size());
}

qsizetype TextView::PositionAtScreen(QPoint point) const { return PositionAt(viewport()->mapFromGlobal(point)); }

// The row of the start scrolled to the top when it is out of view, as the toolkit's editor.
void TextView::ScrollToShow(qsizetype start, qsizetype)
{
    const qsizetype row = R().RowOf(start);
    const qsizetype first = FirstVisibleRow();
    if (row < first || row >= first + WhollyVisibleRows())
        verticalScrollBar()->setValue(int(row));
}

// The rows as the view shows them.
std::optional<std::pair<qsizetype, qsizetype>> TextView::RowAround(qsizetype position) const
{
    const RowWrap& rows = R();
    const qsizetype row = rows.RowOf(position);
    return std::pair(rows.RowStart(row), rows.RowCountUpTo(row + 2) > row + 1 ? rows.RowStart(row + 1) : model_.Size());
}
