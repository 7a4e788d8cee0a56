#pragma once

#include "widgets/text_input.h"
#include "widgets/text_model.h"

#include <functional>
#include <optional>
#include <utility>

#include <QRect>

class QAccessibleInterface;
class QObject;
class QWidget;

// What a view answers its accessible: the model it shows, whether the user may edit it, a
// way to run a tool's operation as the user's own, and where the text stands on screen.
// Everything else an assistive tool asks (text, caret, selection, boundaries, edits) is
// answered once, over the model, by the accessible below.
class AccessibleTextView {
public:
    virtual TextModel& AccessibleModel() = 0;
    virtual const TextModel& AccessibleModel() const = 0;
    virtual bool AccessibleReadOnly() const = 0;
    // Runs an operation on the model as the user's: what an input method composes committed
    // first, the view brought up to date and its signals sent once after; edits marks one
    // that changes the text.
    virtual void RunForTool(const std::function<void()>& operation, bool edits) = 0;

    // The character's rectangle in screen coordinates, empty when it is out of view.
    virtual QRect ScreenRectOf(qsizetype position) const = 0;
    // The text position under a point in screen coordinates.
    virtual qsizetype PositionAtScreen(QPoint point) const = 0;
    // Scrolls the text so that [start, end) comes into view, as the toolkit's editor the
    // view stands for does it.
    virtual void ScrollToShow(qsizetype start, qsizetype end) = 0;
    // The shown line around a position, [start, end) with its line break, where lines are
    // rows of the view's own; none where a line is a paragraph of the text.
    virtual std::optional<std::pair<qsizetype, qsizetype>> RowAround(qsizetype position) const = 0;

protected:
    ~AccessibleTextView() = default;
};

namespace TextAccessible {

// The accessible of a view: the toolkit's editable-text role with the text, caret,
// selection and editable-text interfaces. Character, word and sentence boundaries are the
// toolkit's own accessible text functions' (as its line edit answers them), paragraphs too;
// lines are the view's rows where it has them.
QAccessibleInterface* Create(QWidget* widget, AccessibleTextView* view, TextInput::Kind kind);

// Has the toolkit make that accessible for every widget of the class named className, as
// viewOf finds the view behind it (null for an object that is none). A view calls it as it
// is built; a class named again is not added twice.
void Install(const char* className, TextInput::Kind kind, AccessibleTextView* (*viewOf)(QObject*));

} // namespace TextAccessible
