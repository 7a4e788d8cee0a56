// The views' accessible: what an assistive tool reads and changes, answered over the model.

#include "widgets/text_accessible.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

// A stretch of text as the toolkit's accessible text functions see a whole text: they run on
// it unchanged, and the answer is good where it stays clear of the stretch's edges.
class TextWindow : public QAccessibleTextInterface {
public:
    TextWindow(QString text, int cursor) : text_(std::move(text)), cursor_(cursor) {}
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

using Function = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;

// A range of the text and what it holds. Where there is none, the answer is the empty text
// at (-1, -1), as the toolkit's.
QString Piece(QStringView text, qsizetype from, qsizetype to, int* start, int* end)
{
    *start = int(from);
    *end = int(to);
    return text.sliced(from, to - from).toString();
}

// What an assistive tool reads and changes. Changes are the user's own edits, so they are
// mended, undone and refused on a read-only view like typing.
class Accessible : public QAccessibleWidget,
                   public QAccessibleTextInterface,
                   public QAccessibleEditableTextInterface {
public:
    Accessible(QWidget* widget, AccessibleTextView* view, TextInput::Kind kind)
        : QAccessibleWidget(widget, QAccessible::EditableText), view_(view), kind_(kind)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface && !view_->AccessibleReadOnly())
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // One or the other, as the toolkit's plain text editor reports them (its line edit
        // calls a read-only field editable too, which a screen reader then announces so).
        s.multiLine = kind_ == TextInput::Kind::Multi;
        s.editable = !view_->AccessibleReadOnly();
        s.readOnly = view_->AccessibleReadOnly();
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        // As the toolkit's editors: the value is the text.
        if (t == QAccessible::Value)
            return Text().toString();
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
            view_->RunForTool([this] { view_->AccessibleModel().MoveCursor(Model().Cursor(), false); }, false);
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            view_->RunForTool([&] { view_->AccessibleModel().SetSelection(Clamp(start), Clamp(end)); }, false);
    }
    int cursorPosition() const override { return int(Model().Cursor()); }
    void setCursorPosition(int position) override
    {
        view_->RunForTool([&] { view_->AccessibleModel().MoveCursor(Clamp(position), false); }, false);
    }
    QString text(int start, int end) const override
    {
        // As the toolkit's text accessibles: an end of -1 is the text's end.
        const qsizetype size = Text().size();
        const qsizetype to = end < 0 || end > size ? size : end;
        const qsizetype from = Clamp(start);
        return from < to ? Text().sliced(from, to - from).toString() : QString();
    }
    int characterCount() const override { return int(Text().size()); }
    QRect characterRect(int offset) const override { return view_->ScreenRectOf(Clamp(offset)); }
    int offsetAtPoint(const QPoint& point) const override { return int(view_->PositionAtScreen(point)); }
    void scrollToSubstring(int start, int end) override { view_->ScrollToShow(Clamp(start), Clamp(end)); }
    QString attributes(int offset, int* start, int* end) const override
    {
        // One run of plain text, no attributes.
        Q_UNUSED(offset);
        *start = 0;
        *end = characterCount();
        return QString();
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return Boundary(offset, type, -1, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return Boundary(offset, type, 0, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        return Boundary(offset, type, 1, start, end);
    }

    // Editable text interface.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override
    {
        if (view_->AccessibleReadOnly())
            return;
        const qsizetype from = Clamp(std::min(start, end));
        const qsizetype to = Clamp(std::max(start, end));
        const QString received = TextInput::Received(text, kind_);
        view_->RunForTool([&] { view_->AccessibleModel().Edit(from, to - from, received); }, true);
    }

private:
    const TextModel& Model() const { return std::as_const(*view_).AccessibleModel(); }
    QStringView Text() const { return Model().Text(); }
    qsizetype Clamp(int offset) const { return std::clamp<qsizetype>(offset, 0, Text().size()); }

    QString Boundary(int offset, QAccessible::TextBoundaryType type, int step, int* start, int* end) const
    {
        *start = *end = -1;
        const qsizetype size = Text().size();
        // -1 is the end and -2 the caret, as assistive tools ask them.
        const qsizetype at = offset == -1 ? size : offset == -2 ? Model().Cursor() : offset;
        if (at < 0 || at > size)
            return {};
        switch (type) {
        case QAccessible::LineBoundary:
            if (view_->RowAround(at))
                return Row(at, step, start, end);
            return Near(at, type, step, start, end);
        case QAccessible::CharBoundary:
        case QAccessible::WordBoundary:
        case QAccessible::SentenceBoundary:
        case QAccessible::ParagraphBoundary:
            return Near(at, type, step, start, end);
        case QAccessible::NoBoundary:
        default:
            return step == 0 ? Piece(Text(), 0, size, start, end) : QString();
        }
    }

    // The view's rows: the one holding offset, the one before it or the one after it.
    QString Row(qsizetype offset, int step, int* start, int* end) const
    {
        const qsizetype size = Text().size();
        auto row = *view_->RowAround(offset);
        if (step < 0) {
            if (row.first <= 0)
                return {};
            row = *view_->RowAround(row.first - 1);
        } else if (step > 0) {
            if (row.second >= size)
                return {};
            row = *view_->RowAround(row.second);
        }
        return Piece(Text(), row.first, row.second, start, end);
    }

    // The toolkit's own answer, asked of a window of the text around offset that grows until
    // the answer stays clear of its edges: a character, word, sentence or paragraph costs
    // what is near it, never a copy of the whole text.
    QString Near(qsizetype offset, QAccessible::TextBoundaryType type, int step, int* start, int* end) const
    {
        const Function function = step < 0   ? &QAccessibleTextInterface::textBeforeOffset
                                  : step > 0 ? &QAccessibleTextInterface::textAfterOffset
                                             : &QAccessibleTextInterface::textAtOffset;
        const qsizetype size = Text().size();
        // The toolkit's own search for the word or sentence at the very end never ends (Qt
        // 6.4, a text ending in a letter for a word): the last one is the one there.
        if (step == 0 && (type == QAccessible::WordBoundary || type == QAccessible::SentenceBoundary)
            && offset == size && size > 0)
            --offset;
        for (qsizetype reach = 256;; reach *= 4) {
            const qsizetype from = std::clamp<qsizetype>(offset - reach, 0, size);
            const qsizetype to = std::clamp<qsizetype>(offset + reach, 0, size);
            const TextWindow window(Text().sliced(from, to - from).toString(), int(Model().Cursor() - from));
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

    AccessibleTextView* view_;
    TextInput::Kind kind_;
};

} // namespace

QAccessibleInterface* TextAccessible::Create(QWidget* widget, AccessibleTextView* view, TextInput::Kind kind)
{
    return new Accessible(widget, view, kind);
}

namespace {

struct ViewClass {
    const char* name;
    TextInput::Kind kind;
    AccessibleTextView* (*viewOf)(QObject*);
};

// The view classes the one factory answers for; written only from the GUI thread, as the
// views are built there.
std::vector<ViewClass>& ViewClasses()
{
    static std::vector<ViewClass> classes;
    return classes;
}

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    for (const ViewClass& known : ViewClasses())
        if (className == QLatin1String(known.name))
            if (AccessibleTextView* view = known.viewOf(object))
                return TextAccessible::Create(static_cast<QWidget*>(object), view, known.kind);
    return nullptr;
}

} // namespace

void TextAccessible::Install(const char* className, TextInput::Kind kind, AccessibleTextView* (*viewOf)(QObject*))
{
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    Q_UNUSED(installed);
    std::vector<ViewClass>& classes = ViewClasses();
    if (std::none_of(classes.begin(), classes.end(), [&](const ViewClass& known) { return std::strcmp(known.name, className) == 0; }))
        classes.push_back({className, kind, viewOf});
}
