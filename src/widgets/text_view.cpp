#include "widgets/text_view.h"

#include "widgets/text_view_parts.h"

#include "widgets/freed_memory.h"
#include "widgets/text_input.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

using namespace TextViewParts;

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent)
{
    TextAccessible::Install("TextView", TextInput::Kind::Multi, [](QObject* object) -> AccessibleTextView* {
        return qobject_cast<TextView*>(object);
    });
    model_.SetUndoGrouping(TextModel::UndoGrouping::Document);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);

    model_.textRemoved = [this](qsizetype position, QStringView removed) {
        removedAt_ = position;
        // The whole text shared, not copied.
        removed_ = position == 0 && removed.size() == model_.Size() ? model_.Text() : removed.toString();
    };
    model_.textChanged = [this](const TextChange& change) { OnTextChanged(change); };
    model_.caretChanged = [this] { OnCaretChanged(); };
    model_.preeditChanged = [this] { viewport()->update(); };
    model_.finished = [this] { ReportChanges(); };
    UseFont();
}

TextView::~TextView()
{
    model_.textRemoved = nullptr;
    model_.textChanged = nullptr;
    model_.caretChanged = nullptr;
    model_.preeditChanged = nullptr;
    model_.finished = nullptr;
}

// The viewport's size from the view's own, so that a view never shown (whose viewport
// the toolkit lays out only when it is) has its rows too: the frame's contents less the
// scroll bar, always shown. A test holds this against the viewport of a shown view.
int TextView::ViewportWidth() const { return std::max(0, contentsRect().width() - verticalScrollBar()->sizeHint().width()); }

// Nothing is taken off for a horizontal bar, as it never shows.
int TextView::ViewportHeight() const { return std::max(0, contentsRect().height()); }

// At least one pixel, so a view narrower than its margins still gives the rows a positive width.
qreal TextView::WrapWidth() const { return std::max(1, ViewportWidth() - 2 * Margin); }

void TextView::UseFont()
{
    const QFontMetricsF metrics(font());
    rowHeight_ = std::max(1, qCeil(metrics.height()));
    naturalHeight_ = metrics.height();
    DropKeptRows();
    measure_ = std::make_unique<FontMeasure>(font(), TabStopDistance);
    rows_ = MakeRows();
    if (isVisible()) {
        rows_->Reset(model_.Text());
        UpdateScrollRange();
    } else {
        rowsStale_ = scrollStale_ = true;
    }
    viewport()->update();
}

std::unique_ptr<RowWrap> TextView::MakeRows()
{
    auto rows = std::make_unique<RowWrap>(*measure_, WrapWidth());
    rows->SetEndFirst(true);
    rows->renumbered = [this](qsizetype row, qsizetype delta) { RowsRenumbered(row, delta); };
    return rows;
}

// The rows at the end of a long paste are shown before the rows above them are counted:
// where the count moves them, the view keeps showing the same rows.
void TextView::RowsRenumbered(qsizetype row, qsizetype delta)
{
    const qsizetype first = FirstVisibleRow();
    UpdateScrollRange();
    if (first >= row)
        verticalScrollBar()->setValue(int(first + delta));
    viewport()->update();
}

// Const, so that queries which are const themselves can bring stale rows up to date. The width is
// set before the reset, which then breaks the whole text at it.
void TextView::Rewrap() const
{
    rows_->SetWidth(WrapWidth());
    rows_->Reset(model_.Text());
    rowsStale_ = false;
}

void TextView::EnsureScrollRange()
{
    if (rowsStale_ || scrollStale_)
        UpdateScrollRange();
}

void TextView::EnsureWidth()
{
    // Stale rows are passed over: they take the current width when Rewrap makes them, and breaking
    // them here as well would do the work twice.
    if (!rowsStale_ && rows_->Width() != WrapWidth()) {
        rows_->SetWidth(WrapWidth());
        rows_->Reset(model_.Text());
        scrollStale_ = true;
        viewport()->update();
    }
    EnsureScrollRange();
}

const RowWrap& TextView::Rows()
{
    EnsureWidth();
    return R();
}

// As the toolkit's plain text editor counts the last page: the rows above the margin that
// ends the text, a pixel to spare.
int TextView::VisibleRows() const { return std::max(1, (ViewportHeight() - 2 * Margin - 1) / rowHeight_); }

// The scroll bar counts rows, not pixels.
qsizetype TextView::FirstVisibleRow() const { return verticalScrollBar()->value(); }

int TextView::TopInset() const { return qRound(-topOffset_); }

int TextView::WhollyVisibleRows() const { return std::max(1, (ViewportHeight() - TopInset()) / rowHeight_); }

QPoint TextView::RowOrigin(qsizetype row) const
{
    return QPoint(Margin, TopInset() + int(row - FirstVisibleRow()) * rowHeight_);
}

void TextView::UpdateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    const int visible = VisibleRows();
    // Rows left for later are sized by the old rows after them until they are wrapped.
    const qsizetype rows = R().RowCountEstimate();
    // Cleared before the bar is touched, since a new range may move the bar's value and so call
    // back into the view.
    scrollStale_ = false;
    // The largest value puts the last row at the bottom: 100 rows with 20 visible give 0 to 80,
    // and fewer rows than fit give 0 to 0.
    bar->setRange(0, int(std::max<qsizetype>(0, rows - visible)));
    // As the toolkit's plain text editor: the page is the rows shown with the last at the
    // bottom, no more than there are.
    bar->setPageStep(int(std::min<qsizetype>(visible, rows)));
}

void TextView::SetReadOnly(bool readOnly)
{
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    CommitPreedit();
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImReadOnly);
    if (QAccessible::isActive()) {
        // The flags set here name which states changed, not their new values; tools read those
        // from state().
        QAccessible::State changed;
        changed.readOnly = true;
        changed.editable = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    viewport()->update();
}

// True where the text wraps without a newline. Such a position has two places on screen, the end
// of one row and the start of the next, and caretAtRowEnd_ says which of them the caret takes.
bool TextView::SoftBreakAt(qsizetype position) const
{
    const qsizetype row = R().RowOf(position);
    return row > 0 && R().RowStart(row) == position && !R().EndsParagraph(row - 1);
}

qsizetype TextView::CaretRow() const
{
    const qsizetype cursor = model_.Cursor();
    const qsizetype row = R().RowOf(cursor);
    // If a row breaks at 6, a caret at 6 belongs to the lower row unless it was sent to the row's
    // end, as by End or a click to the right of the text. The flag is ignored once the caret is
    // not at such a break.
    return caretAtRowEnd_ && SoftBreakAt(cursor) ? row - 1 : row;
}

bool TextView::HasPreeditIn(qsizetype row) const { return !model_.Preedit().isEmpty() && row == CaretRow(); }

qsizetype TextView::ToLayout(qsizetype row, qsizetype position) const
{
    const qsizetype at = position - R().RowStart(row);
    // With a row starting at 100, the caret at 105 and a preedit of 3, position 105 stays at 5 and
    // 107 becomes 10. The caret's own position maps to the preedit's start.
    if (HasPreeditIn(row) && position > model_.Cursor())
        return at + model_.Preedit().size();
    return at;
}

qsizetype TextView::FromLayout(qsizetype row, qsizetype position) const
{
    // The reverse of ToLayout. With the caret 5 into the row and a preedit of 3, layout positions
    // 6 to 8 all fall back to the caret, as the preedit is no part of the text, and 10 becomes 7.
    if (HasPreeditIn(row)) {
        const qsizetype caret = model_.Cursor() - R().RowStart(row);
        if (position > caret + model_.Preedit().size())
            position -= model_.Preedit().size();
        else if (position > caret)
            position = caret;
    }
    return R().RowStart(row) + position;
}

std::unique_ptr<QTextLayout> TextView::LayoutRow(qsizetype row, bool preedit) const
{
    const qsizetype start = R().RowStart(row);
    const qsizetype end = R().RowEnd(row);
    const bool withPreedit = preedit && HasPreeditIn(row);
    // Wrapped as the toolkit's editor wraps its paragraphs, so that white space hanging past
    // the row's width is measured as there: the caret at its end stands at the edge, and a
    // column past the row's text finds its end. A row that does not fit its width alone (a
    // preedit in it) is one line all the same, and so is a wrapped row with a tab, which
    // the editor's paragraph measures otherwise than a row laid out alone.
    const bool tab = !R().EndsParagraph(row) && QStringView(model_.Text()).sliced(start, end - start).contains(u'\t');
    for (const QTextOption::WrapMode wrap : {QTextOption::WrapAtWordBoundaryOrAnywhere, QTextOption::NoWrap}) {
        if ((withPreedit || tab) && wrap != QTextOption::NoWrap)
            continue;
        auto layout = std::make_unique<QTextLayout>(model_.Text().mid(start, end - start), font());
        QTextOption option;
        option.setWrapMode(wrap);
        option.setTabStopDistance(measure_->TabStop());
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        if (withPreedit) {
            const int at = int(model_.Cursor() - start);
            layout->setPreeditArea(at, model_.Preedit());
            QTextLayout::FormatRange underline;
            underline.start = at;
            underline.length = int(model_.Preedit().size());
            underline.format.setFontUnderline(true);
            layout->setFormats({underline});
        }
        layout->beginLayout();
        QTextLine line = layout->createLine();
        line.setLineWidth(WrapWidth());
        line.setPosition(QPointF(0, 0));
        layout->endLayout();
        if (wrap == QTextOption::NoWrap || line.textStart() + line.textLength() >= end - start)
            return layout;
    }
    Q_UNREACHABLE();
}

QRect TextView::CaretRect() const
{
    const qsizetype row = CaretRow();
    const auto layout = LayoutRow(row);
    qsizetype at = model_.Cursor() - R().RowStart(row);
    // The preedit starts at the caret, so the input method's cursor is that many units further on.
    if (HasPreeditIn(row))
        at += model_.PreeditCursor();
    const QPoint origin = RowOrigin(row);
    const qreal x = layout->lineAt(0).cursorToX(int(at));
    return QRect(origin.x() + qFloor(x), origin.y(), 1, rowHeight_);
}

qsizetype TextView::HitTest(QPoint point, bool* atRowEnd) const
{
    const qreal y = ViewTop() + point.y();
    const qsizetype wanted = y < 0 ? 0 : qsizetype(y / rowHeight_);
    const qsizetype row = std::min(wanted, R().RowCountUpTo(wanted + 1) - 1);
    const auto layout = LayoutRow(row);
    const qsizetype position = FromLayout(row, layout->lineAt(0).xToCursor(point.x() - Margin));
    if (atRowEnd)
        *atRowEnd = position == R().RowEnd(row) && !R().EndsParagraph(row);
    return position;
}

void TextView::paintEvent(QPaintEvent* event)
{
    EnsureWidth();
    QPainter painter(viewport());
    // Row breaks are measured, not shaped: a row that shapes wider is cut at the view's edge.
    painter.setClipRect(event->rect().intersected(viewport()->rect()));
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    painter.setPen(palette().color(group, QPalette::Text));
    const qsizetype first = FirstVisibleRow();
    const qsizetype last = R().RowCountUpTo(first + ViewportHeight() / rowHeight_ + 2) - 1;
    // The caret's row only where the caret can show: asked of a caret far below the rows
    // shown, it would wrap every row left for later up to it.
    const bool caretShows = hasFocus() && blink_.On() && !readOnly_;
    const qsizetype caretRow = caretShows && model_.Cursor() <= R().RowEnd(last) ? CaretRow() : -1;
    const bool selection = model_.HasSelection();
    // Where dragged text would go in, drawn as a caret while it is over the view.
    const qsizetype dropRow = dropCaret_ >= 0 && dropCaret_ <= R().RowEnd(last) ? R().RowOf(dropCaret_) : -1;
    for (qsizetype row = first; row <= last; ++row) {
        const QPoint origin = RowOrigin(row);
        if (!event->rect().intersects(QRect(0, origin.y(), viewport()->width(), rowHeight_)))
            continue;
        const auto layout = LayoutRow(row);
        QList<QTextLayout::FormatRange> selections;
        const qsizetype start = R().RowStart(row);
        const qsizetype end = R().RowEnd(row);
        if (selection && model_.SelectionStart() <= end && model_.SelectionEnd() > start) {
            const qsizetype from = ToLayout(row, std::max(start, model_.SelectionStart()));
            const qsizetype to = ToLayout(row, std::min(end, model_.SelectionEnd()));
            if (to > from) {
                QTextLayout::FormatRange range;
                range.start = int(from);
                range.length = int(to - from);
                range.format.setBackground(palette().brush(group, QPalette::Highlight));
                range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
                selections.append(range);
            }
        }
        layout->draw(&painter, origin, selections);
        if (row == caretRow && (!HasPreeditIn(row) || model_.PreeditCursorVisible())) {
            qsizetype at = model_.Cursor() - start;
            if (HasPreeditIn(row))
                at += model_.PreeditCursor();
            layout->drawCursor(&painter, origin, int(at), 1);
        }
        if (row == dropRow)
            layout->drawCursor(&painter, origin, int(ToLayout(row, dropCaret_)), 1);
    }
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Breaks the rows again only when the width changed. A new height alone changes how many rows
    // fit, so the scroll range is worked out again in either case.
    EnsureWidth();
    UpdateScrollRange();
}

void TextView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
        UseFont();
        break;
    case QEvent::StyleChange:
        // Another style may have a scroll bar of another width, and with it another wrap width.
        EnsureWidth();
        break;
    default:
        viewport()->update();
        break;
    }
}

void TextView::OnTextChanged(const TextChange& change)
{
    // Told before the caret moves with the edit: the model's caret is still where it was.
    if (pageYKept_ && CarriesCaret(change))
        pageYKept_ = false;
    const QString& text = model_.Text();
    // What the change took out, when it took out the whole text before it.
    const bool wholeRemoved = change.position == 0 && change.removed > 0 && removedAt_ == 0
            && removed_.size() == change.removed && text.size() == change.added;
    std::unique_ptr<RowWrap> kept = std::move(keptRows_);
    QString keptText = std::exchange(keptText_, QString());
    dropKept_.stop();
    std::optional<TopKept> top;
    std::optional<TopKept> newText;
    // The program's write of a whole new text: no history before or after it.
    if (wholeRemoved && !rowsStale_ && !model_.CanUndo() && !model_.CanRedo())
        newText = KeepTopOverNewText();
    if (rowsStale_) {
        // Made whole when first needed.
    } else if (rows_->Width() != WrapWidth()) {
        rows_->SetWidth(WrapWidth());
        rows_->Reset(text);
    } else if (wholeRemoved && text.isEmpty()) {
        keptRows_ = std::move(rows_);
        keptText_ = removed_;
        rows_ = MakeRows();
        rows_->Reset(text);
        dropKept_.start(0, this);
    } else if (wholeRemoved) {
        RewrapBetween(removed_);
    } else if (kept && kept->Width() == rows_->Width() && change.removed == 0 && change.added == text.size()) {
        // The emptied text written again whole.
        rows_ = std::move(kept);
        RewrapBetween(keptText);
    } else {
        // An edit below the top row's end leaves the rows up to the top where they were: the
        // top is where it was, with no need to find it again.
        const qsizetype first = FirstVisibleRow();
        if (R().RowCountUpTo(first + 2) <= first + 1 || change.position <= R().RowEnd(first))
            top = KeepTop(change);
        UpdateRows(change);
    }
    if (rowsStale_) {
        scrollStale_ = true;
    } else {
        if (top)
            PlaceTop(*top);
        else if (newText)
            PlaceTopOverNewText(*newText);
        else
            UpdateScrollRange();
        // Rows restored from before a clear may have been left for later too.
        if (rows_->Pending())
            finishRows_.start(0, this);
    }
    viewport()->update();
    AccessibleTextChanged(change);
    removed_.clear();
    removedAt_ = -1;
    pendingChanges_.append(change);
}

void TextView::ReportChanges()
{
    if (pendingChanges_.isEmpty())
        return;
    const QList<TextChange> changes = std::exchange(pendingChanges_, {});
    for (const TextChange& change : changes)
        emit textChanged(change.position, change.removed, change.added);
    emit changed();
}

// Finds the one stretch in which the two texts differ, from what they share at the start and at
// the end. The rows must describe old when this is called, as the result is handed to them as a
// change of it.
void TextView::RewrapBetween(const QString& old)
{
    const QString& text = model_.Text();
    const qsizetype shorter = std::min(old.size(), text.size());
    // Block by block first: memcmp runs through megabytes many times faster than a loop
    // over characters.
    constexpr qsizetype kBlock = 1024;
    const QChar* a = old.constData();
    const QChar* b = text.constData();
    qsizetype prefix = 0;
    while (prefix + kBlock <= shorter && std::memcmp(a + prefix, b + prefix, kBlock * sizeof(QChar)) == 0)
        prefix += kBlock;
    // Finishes inside the block that differed, or the last part shorter than a block.
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    // The shared end may not reach into the shared start: from "aa" to "aaa" the start takes both
    // characters, leaving 0 for the end, and the change is one character added at 2.
    const qsizetype most = shorter - prefix;
    qsizetype suffix = 0;
    while (suffix + kBlock <= most
           && std::memcmp(a + old.size() - suffix - kBlock, b + text.size() - suffix - kBlock, kBlock * sizeof(QChar)) == 0)
        suffix += kBlock;
    while (suffix < most && a[old.size() - suffix - 1] == b[text.size() - suffix - 1])
        ++suffix;
    // From "one two three" to "one 2 three" the start shares 4 and the end 6, so 13 - 4 - 6 = 3
    // are removed and 11 - 4 - 6 = 1 added at 4.
    const qsizetype removed = old.size() - prefix - suffix;
    const qsizetype added = text.size() - prefix - suffix;
    if (removed || added)
        UpdateRows(TextChange {prefix, removed, added});
}

void TextView::UpdateRows(const TextChange& change)
{
    // The rows the view can show without scrolling far, and then as much again below them:
    // the rest of a long text can wait for the event loop when the edit moved them all.
    rows_->Update(model_.Text(), change, FirstVisibleRow() + 2 * VisibleRows(), EagerLength);
}

void TextView::DropKeptRows()
{
    const std::size_t kept = std::size_t(keptText_.size()) * sizeof(QChar);
    keptRows_.reset();
    keptText_.clear();
    dropKept_.stop();
    ReturnFreedMemory(kept);
}

void TextView::AccessibleTextChanged(const TextChange& change)
{
    // Returns before the added text is copied, which could be large, when no assistive tool is
    // listening.
    if (!QAccessible::isActive())
        return;
    const QString added = model_.Text().mid(change.position, change.added);
    // The kept text is used only when it was taken out at this change's position.
    const QString removed = removedAt_ == change.position ? removed_ : QString();
    if (change.removed && change.added) {
        QAccessibleTextUpdateEvent event(this, int(change.position), removed, added);
        QAccessible::updateAccessibility(&event);
    } else if (change.removed) {
        QAccessibleTextRemoveEvent event(this, int(change.position), removed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextInsertEvent event(this, int(change.position), added);
        QAccessible::updateAccessibility(&event);
    }
}

// Whether the toolkit's document carries its cursor along with an edit, which its editor
// then reports as a move: an edit before the cursor does; one at the cursor does unless the
// anchor lies before it or the edit only takes out what follows (a forward delete, a
// selection with the cursor at its start), and an undo carries it by taking out there what
// was typed. What an undo puts back there is taken to have gone by a forward delete.
bool TextView::CarriesCaret(const TextChange& change) const
{
    const qsizetype cursor = model_.Cursor();
    if (cursor != change.position)
        return cursor > change.position;
    if (model_.Anchor() < cursor)
        return false;
    return running_ == Running::Undo ? change.removed > 0 : change.added > 0;
}

void TextView::OnCaretChanged()
{
    if (model_.Cursor() != caretSeen_) {
        caretSeen_ = model_.Cursor();
        if (running_ != Running::KeyEdit)
            pageYKept_ = false;
    }
    caretAtRowEnd_ = pendingRowEnd_;
    pendingRowEnd_ = false;
    if (!keepGoal_)
        goalX_ = -1;
    inputWindowStart_ = -1;
    RestartBlink();
    viewport()->update();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput | Qt::ImCursorRectangle);
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent cursor(this, int(model_.Cursor()));
        QAccessible::updateAccessibility(&cursor);
        QAccessibleTextSelectionEvent selection(this, int(model_.SelectionStart()), int(model_.SelectionEnd()));
        selection.setCursorPosition(int(model_.Cursor()));
        QAccessible::updateAccessibility(&selection);
    }
    emit caretChanged();
}

void TextView::RestartBlink()
{
    blink_.Restart(this, hasFocus());
}

void TextView::CommitPreedit()
{
    if (!model_.Preedit().isEmpty()) {
        QGuiApplication::inputMethod()->commit();
        // An input method that did not commit leaves its preedit behind: the model drops it.
        model_.ClearPreedit();
    }
}

void TextView::timerEvent(QTimerEvent* event)
{
    if (blink_.Toggle(event->timerId())) {
        viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
    } else if (event->timerId() == autoScroll_.timerId()) {
        QScrollBar* bar = verticalScrollBar();
        if (lastMouse_.y() < 0)
            bar->setValue(bar->value() - 1);
        else if (lastMouse_.y() >= viewport()->height())
            bar->setValue(bar->value() + 1);
        // The selection follows into the last row wholly shown, as the scrolling brings rows in.
        const int bottom = TopInset() + WhollyVisibleRows() * rowHeight_ - 1;
        const QPoint inside(lastMouse_.x(), std::clamp(lastMouse_.y(), 0, bottom));
        bool atRowEnd = false;
        const qsizetype position = HitTest(inside, &atRowEnd);
        if (unit_ == Unit::Character)
            MoveTo(position, true, atRowEnd);
        else
            ExtendSelectionTo(position);
    } else if (clicks_.Expire(event->timerId())) {
    } else if (event->timerId() == dropKept_.timerId()) {
        DropKeptRows();
    } else if (event->timerId() == finishRows_.timerId()) {
        // A slice at a time, so that a key pressed meanwhile waits no longer than one.
        if (rowsStale_ || rows_->Continue(SliceLength))
            finishRows_.stop();
        if (!rowsStale_)
            UpdateScrollRange();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void TextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    RestartBlink();
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    CommitPreedit();
    blink_.Stop();
    viewport()->update();
}

// Bounds what an input method is given, so that a query does not copy a long text: a caret at 5000
// gives 3976 to 6024.
std::pair<qsizetype, qsizetype> TextView::InputWindow() const
{
    const QString& text = model_.Text();
    const qsizetype cursor = model_.Cursor();
    qsizetype start = std::max<qsizetype>(0, cursor - InputWindowReach);
    qsizetype end = std::min(text.size(), cursor + InputWindowReach);
    // Never half a surrogate pair at either edge.
    if (start > 0 && text.at(start).isLowSurrogate())
        --start;
    if (end < text.size() && text.at(end).isLowSurrogate())
        ++end;
    return {start, end};
}

void TextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (readOnly_) {
        event->ignore();
        return;
    }
    EnsureWidth();
    // The input method's positions are within the window it was last shown.
    const qsizetype windowStart = inputWindowStart_ >= 0 ? inputWindowStart_ : InputWindow().first;
    InputMethodEdit edit = TextInput::EditOf(event, windowStart);
    edit.commit = PlainLineBreaks(edit.commit);
    // What the input method commits is an undo step of its own, apart from the typing before
    // it, as the toolkit's editor records it.
    if (!edit.commit.isEmpty())
        model_.Separate();
    model_.InputMethod(edit);
    EnsureCaretVisible();
    viewport()->update();
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const auto window = InputWindow();
    const QString& text = model_.Text();
    const qsizetype cursor = model_.Cursor();
    switch (query) {
    case Qt::ImEnabled:
        return !readOnly_;
    case Qt::ImReadOnly:
        return readOnly_;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return QRectF(CaretRect().translated(viewport()->pos()));
    case Qt::ImInputItemClipRectangle:
        return QRectF(viewport()->geometry());
    case Qt::ImAbsolutePosition:
        return qlonglong(cursor);
    case Qt::ImCursorPosition:
        inputWindowStart_ = window.first;
        return int(cursor - window.first);
    case Qt::ImAnchorPosition:
        inputWindowStart_ = window.first;
        return int(std::clamp(model_.Anchor(), window.first, window.second) - window.first);
    case Qt::ImSurroundingText:
        inputWindowStart_ = window.first;
        return text.mid(window.first, window.second - window.first);
    case Qt::ImTextBeforeCursor:
        return text.mid(window.first, cursor - window.first);
    case Qt::ImTextAfterCursor:
        return text.mid(cursor, window.second - cursor);
    case Qt::ImCurrentSelection:
        // Whole, as the toolkit's editors answer it, however far it reaches past the window.
        return model_.SelectedText();
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
