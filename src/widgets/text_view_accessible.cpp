// The multi-line view's accessible: what an assistive tool reads and changes.

#include "widgets/text_view.h"

#include "widgets/text_view_parts.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBoundaryFinder>

using namespace TextViewParts;


// The view's accessible: the text and editable-text interfaces, every offset function
// answered from the text near the offset and the rows, never from a copy of the whole text.
class TextView::Accessible : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit Accessible(TextView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    static QAccessibleInterface* Factory(const QString& className, QObject* object)
    {
        if (className == QLatin1String("TextView") && object && object->isWidgetType())
            if (auto* view = qobject_cast<TextView*>(object))
                return new Accessible(view);
        return nullptr;
    }

    TextView* View() const { return static_cast<TextView*>(widget()); }
    const TextModel& Model() const { return View()->model_; }
    const QString& Text() const { return Model().Text(); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface && !View()->IsReadOnly())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.editable = !View()->IsReadOnly();
        s.readOnly = View()->IsReadOnly();
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        // As the toolkit's plain text editor: the value is the text.
        if (t == QAccessible::Value)
            return Text();
        return QAccessibleWidget::text(t);
    }

    // Text interface.
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && Model().HasSelection()) {
            *start = int(Model().SelectionStart());
            *end = int(Model().SelectionEnd());
        }
    }
    int selectionCount() const override { return Model().HasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            View()->MoveTo(Model().Cursor(), false);
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        View()->CommitPreedit();
        View()->model_.SetSelection(Clamp(start), Clamp(end));
    }
    int cursorPosition() const override { return int(Model().Cursor()); }
    void setCursorPosition(int position) override { View()->MoveTo(Clamp(position), false); }
    QString text(int start, int end) const override
    {
        // As the toolkit's text accessibles: an end of -1 is the text's end.
        if (end == -1)
            end = characterCount();
        const qsizetype s = Clamp(start);
        return Text().mid(s, std::max<qsizetype>(0, Clamp(end) - s));
    }
    int characterCount() const override { return int(Text().size()); }
    QRect characterRect(int offset) const override
    {
        TextView* view = View();
        // Through R(): rows a font change left to be made when first needed are made now.
        const RowWrap& rows = view->R();
        const qsizetype position = Clamp(offset);
        const qsizetype row = rows.RowOf(position);
        const auto layout = view->LayoutRow(row, false);
        const QTextLine line = layout->lineAt(0);
        const qsizetype at = position - rows.RowStart(row);
        const qreal x = line.cursorToX(int(at));
        const qreal next = at < rows.RowEnd(row) - rows.RowStart(row) ? line.cursorToX(int(layout->nextCursorPosition(int(at)))) : x;
        const QPoint origin = view->RowOrigin(row);
        const QRect local(origin.x() + qFloor(std::min(x, next)), origin.y(), std::max(1, qCeil(std::abs(next - x))),
                          view->rowHeight_);
        return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return int(View()->PositionAt(View()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int) override
    {
        TextView* view = View();
        const qsizetype row = view->R().RowOf(Clamp(start));
        const qsizetype first = view->FirstVisibleRow();
        if (row < first || row >= first + view->VisibleRows())
            view->verticalScrollBar()->setValue(int(row));
    }
    QString attributes(int offset, int* start, int* end) const override
    {
        // One run of plain text, no attributes.
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return QString();
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return Piece(Segment(Offset(offset), type, 0), start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return Piece(Segment(Offset(offset), type, -1), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return Piece(Segment(Offset(offset), type, 1), start, end);
    }

    // Editable text interface.
    void deleteText(int start, int end) override
    {
        const qsizetype s = Clamp(start);
        Edit(s, Clamp(end) - s, QString());
    }
    void insertText(int offset, const QString& text) override { Edit(Clamp(offset), 0, text); }
    void replaceText(int start, int end, const QString& text) override
    {
        const qsizetype s = Clamp(start);
        Edit(s, Clamp(end) - s, text);
    }

private:
    qsizetype Clamp(int offset) const { return std::clamp<qsizetype>(offset, 0, Text().size()); }
    // -2 is the caret, as assistive tools ask it.
    qsizetype Offset(int offset) const { return offset == -2 ? Model().Cursor() : qsizetype(offset); }

    void Edit(qsizetype position, qsizetype removed, const QString& added)
    {
        if (View()->IsReadOnly() || removed < 0)
            return;
        View()->CommitPreedit();
        View()->model_.Edit(position, removed, PlainLineBreaks(added));
    }

    QString Piece(std::pair<qsizetype, qsizetype> range, int* start, int* end) const
    {
        *start = int(range.first);
        *end = int(range.second);
        if (range.first < 0)
            return QString();
        return Text().mid(range.first, range.second - range.first);
    }

    std::pair<qsizetype, qsizetype> Paragraph(qsizetype offset) const
    {
        const QString& text = Text();
        const qsizetype start = offset > 0 ? text.lastIndexOf(u'\n', offset - 1) + 1 : 0;
        const qsizetype newline = text.indexOf(u'\n', offset);
        return {start, newline < 0 ? text.size() : newline + 1};
    }

    // The boundary segment holding offset, or (step -1, 1) the one before or after it.
    // Offsets past the text give (-1, -1).
    std::pair<qsizetype, qsizetype> Segment(qsizetype offset, QAccessible::TextBoundaryType type, int step) const
    {
        const qsizetype size = Text().size();
        if (offset < 0 || offset > size)
            return {-1, -1};
        if (type == QAccessible::NoBoundary)
            return step == 0 ? std::pair<qsizetype, qsizetype> {0, size} : std::pair<qsizetype, qsizetype> {-1, -1};
        std::pair<qsizetype, qsizetype> at = Around(offset, type);
        if (step < 0) {
            if (at.first <= 0)
                return {0, 0};
            return Around(at.first - 1, type);
        }
        if (step > 0) {
            if (at.second >= size)
                return {size, size};
            return Around(at.second, type);
        }
        return at;
    }

    std::pair<qsizetype, qsizetype> Around(qsizetype offset, QAccessible::TextBoundaryType type) const
    {
        const QString& text = Text();
        const qsizetype size = text.size();
        switch (type) {
        case QAccessible::LineBoundary: {
            const RowWrap& rows = View()->R();
            const qsizetype row = rows.RowOf(offset);
            return {rows.RowStart(row), rows.RowCountUpTo(row + 2) > row + 1 ? rows.RowStart(row + 1) : size};
        }
        case QAccessible::ParagraphBoundary:
            if (offset == size && offset > 0 && text.at(offset - 1) != u'\n')
                return Paragraph(offset - 1);
            return Paragraph(offset);
        case QAccessible::CharBoundary:
            if (offset == size)
                return {size, size};
            return Finder(offset, QTextBoundaryFinder::Grapheme, 8, false);
        case QAccessible::WordBoundary:
            return Finder(offset, QTextBoundaryFinder::Word, AccessibleReach, true);
        case QAccessible::SentenceBoundary:
            return Finder(offset, QTextBoundaryFinder::Sentence, AccessibleReach, false);
        default:
            return {0, size};
        }
    }

    // The segment around offset between boundaries of the finder's kind, looked for within
    // reach of it in its paragraph; with items, only the starts and ends of words count,
    // so that the spaces between two words are a segment of their own.
    std::pair<qsizetype, qsizetype> Finder(qsizetype offset, QTextBoundaryFinder::BoundaryType kind, qsizetype reach,
                                           bool items) const
    {
        const QString& text = Text();
        const qsizetype size = text.size();
        if (size == 0)
            return {0, 0};
        if (offset == size)
            --offset;
        // The paragraph's edges are looked for only within reach, never across a long paragraph.
        qsizetype from = std::max<qsizetype>(0, offset - reach);
        qsizetype to = std::min(size, offset + reach + 1);
        const QStringView all(text);
        const qsizetype newlineBefore = all.mid(from, offset - from).lastIndexOf(u'\n');
        if (newlineBefore >= 0)
            from += newlineBefore + 1;
        const qsizetype newlineAfter = all.mid(offset, to - offset).indexOf(u'\n');
        if (newlineAfter >= 0)
            to = offset + newlineAfter + 1;
        const QStringView window = all.mid(from, to - from);
        QTextBoundaryFinder finder(kind, window.data(), int(window.size()));
        const auto counts = [&] {
            return !items
                   || (finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem));
        };
        finder.setPosition(int(offset - from));
        if (!finder.isAtBoundary() || !counts()) {
            while (finder.toPreviousBoundary() > 0 && !counts()) {
            }
        }
        const qsizetype start = from + std::max<qsizetype>(0, finder.position());
        finder.setPosition(int(offset - from));
        qsizetype next;
        while ((next = finder.toNextBoundary()) >= 0 && next < window.size() && !counts()) {
        }
        const qsizetype end = next < 0 ? to : from + next;
        return {start, std::max(end, start + 1)};
    }
};

void TextView::InstallAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(&Accessible::Factory);
        return true;
    }();
    Q_UNUSED(installed);
}
