// The one-line view's accessible: what an assistive tool reads and changes.

#include "widgets/line_view.h"
#include "widgets/line_view_parts.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>

using namespace LineViewParts;

namespace {

// A few characters of text as the toolkit's accessible text functions see a whole text:
// they run on it unchanged, and the answer is good where it stays clear of the edges.
class TextWindow : public QAccessibleTextInterface {
public:
    TextWindow(QString text, int cursor)
        : text_(std::move(text))
        , cursor_(cursor)
    {
    }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return cursor_; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override { return text_.mid(start, end - start); }
    int characterCount() const override { return int(text_.size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    QString text_;
    int cursor_;
};

} // namespace

// ---------------------------------------------------------------------------------------
// What an assistive tool reads and changes. Changes are the user's own edits, so they are
// mended and refused on a read-only view like typing.

class LineViewAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
public:
    explicit LineViewAccessible(LineView* view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {
    }

    LineView* View() const { return static_cast<LineView*>(widget()); }
    const TextModel& Model() const { return View()->Model(); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Model().Text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // One or the other, as the toolkit's plain text editor reports them (its line edit
        // calls a read-only field editable too, which a screen reader then announces so).
        s.editable = !View()->IsReadOnly();
        s.readOnly = View()->IsReadOnly();
        s.selectableText = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !Model().HasSelection())
            return;
        *startOffset = int(Model().SelectionStart());
        *endOffset = int(Model().SelectionEnd());
    }
    int selectionCount() const override { return Model().HasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            View()->Deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        const int size = characterCount();
        View()->Run([&] { View()->model_.SetSelection(std::clamp(startOffset, 0, size), std::clamp(endOffset, 0, size)); },
                    false);
    }
    int cursorPosition() const override { return int(Model().Cursor()); }
    void setCursorPosition(int position) override { View()->MoveCursor(position, false); }
    QString text(int startOffset, int endOffset) const override
    {
        const int size = characterCount();
        if (endOffset < 0 || endOffset > size)
            endOffset = size;
        startOffset = std::clamp(startOffset, 0, size);
        if (startOffset >= endOffset)
            return {};
        return Model().Text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Model().Size()); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return Near(offset, type, start, end, &QAccessibleTextInterface::textBeforeOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return Near(offset, type, start, end, &QAccessibleTextInterface::textAfterOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return Near(offset, type, start, end, &QAccessibleTextInterface::textAtOffset);
    }

    QRect characterRect(int offset) const override
    {
        const QRect local = View()->CharacterRect(offset);
        return local.isEmpty() ? QRect() : QRect(View()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return int(View()->PositionAt(View()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        View()->MoveCursor(endIndex, false);
        View()->MoveCursor(startIndex, false);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        LineView* view = View();
        if (view->IsReadOnly())
            return;
        const qsizetype size = Model().Size();
        const qsizetype start = std::clamp<qsizetype>(std::min(startOffset, endOffset), 0, size);
        const qsizetype end = std::clamp<qsizetype>(std::max(startOffset, endOffset), 0, size);
        view->Run([&] { view->model_.Edit(start, end - start, text); }, true);
    }

private:
    using Function = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;

    // The toolkit's own answer, asked of a window of the text around offset that grows
    // until the answer stays clear of its edges: a character, word or sentence costs what
    // is near it. A line or paragraph of a one-line text is all of it.
    QString Near(int offset, QAccessible::TextBoundaryType type, int* start, int* end, Function function) const
    {
        const qsizetype size = Model().Size();
        if (offset == -1)
            offset = int(size);
        else if (offset == -2)
            offset = int(Model().Cursor());
        // The toolkit's own search never ends for the sentence at the very end (Qt 6.4); the
        // last sentence is the one there, as the last word is for a word.
        if (function == &QAccessibleTextInterface::textAtOffset && type == QAccessible::SentenceBoundary
            && offset == size && size > 0)
            offset = int(size - 1);
        if (type != QAccessible::CharBoundary && type != QAccessible::WordBoundary
            && type != QAccessible::SentenceBoundary) {
            TextWindow whole(Model().Text(), int(Model().Cursor()));
            return (whole.*function)(offset, type, start, end);
        }
        for (qsizetype reach = 256;; reach *= 4) {
            const qsizetype from = std::clamp<qsizetype>(offset - reach, 0, size);
            const qsizetype to = std::clamp<qsizetype>(qsizetype(offset) + reach, 0, size);
            const TextWindow window(Model().Text().mid(from, to - from), int(Model().Cursor() - from));
            const QString found = (window.*function)(int(offset - from), type, start, end);
            const bool clear = (from == 0 || *start > 0) && (to == size || *end < to - from);
            if (clear || (from == 0 && to == size)) {
                if (*start >= 0) {
                    *start += int(from);
                    *end += int(from);
                }
                return found;
            }
        }
    }
};

namespace {

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("LineView"))
        if (auto* view = qobject_cast<LineView*>(object))
            return new LineViewAccessible(view);
    return nullptr;
}

} // namespace

void LineViewParts::InstallLineViewAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    Q_UNUSED(installed);
}
