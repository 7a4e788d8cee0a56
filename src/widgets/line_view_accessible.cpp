// What the one-line view answers its accessible: the model, and where its text stands.

#include "widgets/line_view.h"


TextModel& LineView::AccessibleModel() { return model_; }

const TextModel& LineView::AccessibleModel() const { return model_; }

bool LineView::AccessibleReadOnly() const { return readOnly_; }

void LineView::RunForTool(const std::function<void()>& operation, bool edits)
{
    CommitPreedit();
    Run(operation, edits);
}

QRect LineView::ScreenRectOf(qsizetype position) const
{
    const QRect local = CharacterRect(position);
    return local.isEmpty() ? QRect() : QRect(mapToGlobal(local.topLeft()), local.size());
}

qsizetype LineView::PositionAtScreen(QPoint point) const { return PositionAt(mapFromGlobal(point)); }

// As the toolkit's field: the caret put at the end, then at the start, each brought into view.
void LineView::ScrollToShow(qsizetype start, qsizetype end)
{
    MoveCursor(end, false);
    MoveCursor(start, false);
}

// One line, whose lines are the text's paragraphs as the line edit's accessible counts them.
std::optional<std::pair<qsizetype, qsizetype>> LineView::RowAround(qsizetype) const { return std::nullopt; }
