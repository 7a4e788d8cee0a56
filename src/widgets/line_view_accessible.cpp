// What the one-line view answers its accessible: the model, and where its text stands.

#include "widgets/line_view.h"

#include <QAccessible>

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

QAccessibleInterface* LineView::AccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("LineView"))
        if (auto* view = qobject_cast<LineView*>(object))
            return TextAccessible::Create(view, view, TextInput::Kind::Line);
    return nullptr;
}

void LineView::InstallAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(&AccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
