#include "widgets/text_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

namespace {

// How much text around the caret an input method is shown, each side.
constexpr qsizetype InputWindowReach = 1024;
// How far a double click looks for the word around the place, each side.
constexpr qsizetype WordReach = 4096;
// How far an accessible looks for the word or sentence around an offset, each side.
constexpr qsizetype AccessibleReach = 512;
// The tab stops of the toolkit's plain text editor.
constexpr qreal TabStopDistance = 80;

bool IsTypedText(const QKeyEvent* event)
{
    const QString text = event->text();
    // The Tab key moves the focus; a tab character that comes as text (from an input tool,
    // a key mapped to it) is typed.
    if (text.isEmpty() || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        return false;
    // Ctrl with or without Shift is a command; AltGr (Ctrl+Alt) still types.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    for (const QChar c : text) {
        if (!c.isPrint() && !c.isSurrogate() && c.category() != QChar::Other_Format && c != u'\t')
            return false;
    }
    return true;
}

QString PlainLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c.isSpace(); }

} // namespace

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
        const RowWrap& rows = *view->rows_;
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

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent)
{
    static const bool factory = [] {
        QAccessible::installFactory(&Accessible::Factory);
        return true;
    }();
    Q_UNUSED(factory);
    model_.SetUndoGrouping(TextModel::UndoGrouping::Document);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);

    model_.textRemoved = [this](qsizetype position, const QString& removed) {
        removedAt_ = position;
        removed_ = removed;
    };
    model_.textChanged = [this](const TextChange& change) { OnTextChanged(change); };
    model_.caretChanged = [this] { OnCaretChanged(); };
    model_.preeditChanged = [this] { viewport()->update(); };
    UseFont();
}

TextView::~TextView()
{
    model_.textRemoved = nullptr;
    model_.textChanged = nullptr;
    model_.caretChanged = nullptr;
    model_.preeditChanged = nullptr;
}

// The viewport's size from the view's own, so that a view never shown (whose viewport
// the toolkit lays out only when it is) has its rows too: the frame's contents less the
// scroll bar, always shown. A test holds this against the viewport of a shown view.
int TextView::ViewportWidth() const { return std::max(0, contentsRect().width() - verticalScrollBar()->sizeHint().width()); }

int TextView::ViewportHeight() const { return std::max(0, contentsRect().height()); }

qreal TextView::WrapWidth() const { return std::max(1, ViewportWidth() - 2 * Margin); }

void TextView::UseFont()
{
    const QFontMetricsF metrics(font());
    rowHeight_ = std::max(1, qCeil(metrics.height()));
    DropKeptRows();
    measure_ = std::make_unique<FontMeasure>(font(), TabStopDistance);
    rows_ = std::make_unique<RowWrap>(*measure_, WrapWidth());
    if (isVisible()) {
        rows_->Reset(model_.Text());
        UpdateScrollRange();
    } else {
        rowsStale_ = scrollStale_ = true;
    }
    viewport()->update();
}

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

int TextView::VisibleRows() const { return std::max(1, (ViewportHeight() - 2 * Margin) / rowHeight_); }

qsizetype TextView::FirstVisibleRow() const { return verticalScrollBar()->value(); }

QPoint TextView::RowOrigin(qsizetype row) const
{
    return QPoint(Margin, Margin + int(row - FirstVisibleRow()) * rowHeight_);
}

void TextView::UpdateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    const int visible = VisibleRows();
    // Rows left for later are sized by the old rows after them until they are wrapped.
    const qsizetype rows = R().RowCountEstimate();
    scrollStale_ = false;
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
        QAccessible::State changed;
        changed.readOnly = true;
        changed.editable = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    viewport()->update();
}

bool TextView::SoftBreakAt(qsizetype position) const
{
    const qsizetype row = R().RowOf(position);
    return row > 0 && R().RowStart(row) == position && !R().EndsParagraph(row - 1);
}

qsizetype TextView::CaretRow() const
{
    const qsizetype cursor = model_.Cursor();
    const qsizetype row = R().RowOf(cursor);
    return caretAtRowEnd_ && SoftBreakAt(cursor) ? row - 1 : row;
}

bool TextView::HasPreeditIn(qsizetype row) const { return !model_.Preedit().isEmpty() && row == CaretRow(); }

qsizetype TextView::ToLayout(qsizetype row, qsizetype position) const
{
    const qsizetype at = position - R().RowStart(row);
    if (HasPreeditIn(row) && position > model_.Cursor())
        return at + model_.Preedit().size();
    return at;
}

qsizetype TextView::FromLayout(qsizetype row, qsizetype position) const
{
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
    auto layout = std::make_unique<QTextLayout>(model_.Text().mid(start, end - start), font());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(measure_->TabStop());
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    if (preedit && HasPreeditIn(row)) {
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
    return layout;
}

QRect TextView::CaretRect() const
{
    const qsizetype row = CaretRow();
    const auto layout = LayoutRow(row);
    qsizetype at = model_.Cursor() - R().RowStart(row);
    if (HasPreeditIn(row))
        at += model_.PreeditCursor();
    const QPoint origin = RowOrigin(row);
    const qreal x = layout->lineAt(0).cursorToX(int(at));
    return QRect(origin.x() + qFloor(x), origin.y(), 1, rowHeight_);
}

qsizetype TextView::HitTest(QPoint point, bool* atRowEnd) const
{
    const qsizetype offset = point.y() < Margin ? -1 : (point.y() - Margin) / rowHeight_;
    const qsizetype wanted = std::max<qsizetype>(0, FirstVisibleRow() + offset);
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
    const qsizetype last = R().RowCountUpTo(first + VisibleRows() + 1) - 1;
    // The caret's row only where the caret can show: asked of a caret far below the rows
    // shown, it would wrap every row left for later up to it.
    const bool caretShows = hasFocus() && caretShown_ && !readOnly_;
    const qsizetype caretRow = caretShows && model_.Cursor() <= R().RowEnd(last) ? CaretRow() : -1;
    const bool selection = model_.HasSelection();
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
    }
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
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
        EnsureWidth();
        break;
    default:
        viewport()->update();
        break;
    }
}

void TextView::scrollContentsBy(int, int) { viewport()->update(); }

void TextView::OnTextChanged(const TextChange& change)
{
    const QString& text = model_.Text();
    // What the change took out, when it took out the whole text before it.
    const bool wholeRemoved = change.position == 0 && change.removed > 0 && removedAt_ == 0
            && removed_.size() == change.removed && text.size() == change.added;
    std::unique_ptr<RowWrap> kept = std::move(keptRows_);
    QString keptText = std::exchange(keptText_, QString());
    dropKept_.stop();
    if (rowsStale_) {
        // Made whole when first needed.
    } else if (rows_->Width() != WrapWidth()) {
        rows_->SetWidth(WrapWidth());
        rows_->Reset(text);
    } else if (wholeRemoved && text.isEmpty()) {
        keptRows_ = std::move(rows_);
        keptText_ = removed_;
        rows_ = std::make_unique<RowWrap>(*measure_, WrapWidth());
        rows_->Reset(text);
        dropKept_.start(0, this);
    } else if (wholeRemoved) {
        RewrapBetween(removed_);
    } else if (kept && kept->Width() == rows_->Width() && change.removed == 0 && change.added == text.size()) {
        // The emptied text written again whole.
        rows_ = std::move(kept);
        RewrapBetween(keptText);
    } else {
        UpdateRows(change);
    }
    if (rowsStale_) {
        scrollStale_ = true;
    } else {
        UpdateScrollRange();
        // Rows restored from before a clear may have been left for later too.
        if (rows_->Pending())
            finishRows_.start(0, this);
    }
    viewport()->update();
    AccessibleTextChanged(change);
    removed_.clear();
    removedAt_ = -1;
    emit textChanged(change.position, change.removed, change.added);
}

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
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    const qsizetype most = shorter - prefix;
    qsizetype suffix = 0;
    while (suffix + kBlock <= most
           && std::memcmp(a + old.size() - suffix - kBlock, b + text.size() - suffix - kBlock, kBlock * sizeof(QChar)) == 0)
        suffix += kBlock;
    while (suffix < most && a[old.size() - suffix - 1] == b[text.size() - suffix - 1])
        ++suffix;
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
    keptRows_.reset();
    keptText_.clear();
    dropKept_.stop();
}

void TextView::AccessibleTextChanged(const TextChange& change)
{
    if (!QAccessible::isActive())
        return;
    const QString added = model_.Text().mid(change.position, change.added);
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

void TextView::OnCaretChanged()
{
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
    caretShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash >= 2)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
}

void TextView::CommitPreedit()
{
    if (!model_.Preedit().isEmpty()) {
        QGuiApplication::inputMethod()->commit();
        // An input method that did not commit leaves its preedit behind: the model drops it.
        model_.ClearPreedit();
    }
}

void TextView::MoveTo(qsizetype position, bool mark, bool atRowEnd, bool keepGoal)
{
    CommitPreedit();
    position = std::clamp<qsizetype>(position, 0, model_.Size());
    pendingRowEnd_ = atRowEnd && SoftBreakAt(position);
    keepGoal_ = keepGoal;
    const bool switchesRow = caretAtRowEnd_ != pendingRowEnd_;
    if (position == model_.Cursor() && (mark || !model_.HasSelection())) {
        // The model reports nothing: the caret may still change rows at a soft break.
        pendingRowEnd_ = false;
        if (switchesRow && SoftBreakAt(position)) {
            caretAtRowEnd_ = atRowEnd;
            viewport()->update();
        }
    } else {
        model_.MoveCursor(position, mark);
    }
    keepGoal_ = false;
    pendingRowEnd_ = false;
}

// The next caret stop in the row's shaped text (a character or a word); the end of a row
// steps into the next one.
qsizetype TextView::NextStop(qsizetype position, QTextLayout::CursorMode mode)
{
    const qsizetype row = R().RowOf(position);
    const qsizetype start = R().RowStart(row);
    if (position >= R().RowEnd(row))
        return std::min(position + 1, model_.Size());
    return start + LayoutRow(row, false)->nextCursorPosition(int(position - start), mode);
}

// The stop before position; from the start of a row after a soft break, the stop before
// it in the row above.
qsizetype TextView::PreviousStop(qsizetype position, QTextLayout::CursorMode mode)
{
    if (position <= 0)
        return 0;
    qsizetype row = R().RowOf(position);
    if (R().RowStart(row) == position) {
        if (!SoftBreakAt(position))
            return position - 1;
        --row;
    }
    const qsizetype start = R().RowStart(row);
    return start + LayoutRow(row, false)->previousCursorPosition(int(position - start), mode);
}

void TextView::VerticalMove(qsizetype rows, bool mark)
{
    const qsizetype row = CaretRow();
    if (goalX_ < 0)
        goalX_ = CaretRect().x() - Margin;
    const qsizetype target = row + rows;
    if (target < 0) {
        MoveTo(0, mark);
        return;
    }
    if (R().RowCountUpTo(target + 1) <= target) {
        MoveTo(model_.Size(), mark);
        return;
    }
    const qsizetype start = R().RowStart(target);
    const qsizetype end = R().RowEnd(target);
    qsizetype position = start + LayoutRow(target, false)->lineAt(0).xToCursor(goalX_);
    bool atRowEnd = false;
    if (position >= end && !R().EndsParagraph(target)) {
        // Before the space that ends a wrapped row, as End puts it; else at the row's end.
        if (end > start && IsSpace(model_.Text().at(end - 1)))
            position = end - 1;
        else
            atRowEnd = true;
    }
    MoveTo(position, mark, atRowEnd, true);
}

bool TextView::Navigate(QKeyEvent* event)
{
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    const qsizetype cursor = model_.Cursor();
    if (is(QKeySequence::MoveToNextChar))
        MoveTo(model_.HasSelection() ? model_.SelectionEnd() : NextStop(cursor), false);
    else if (is(QKeySequence::MoveToPreviousChar))
        MoveTo(model_.HasSelection() ? model_.SelectionStart() : PreviousStop(cursor), false);
    else if (is(QKeySequence::SelectNextChar))
        MoveTo(NextStop(cursor), true);
    else if (is(QKeySequence::SelectPreviousChar))
        MoveTo(PreviousStop(cursor), true);
    else if (is(QKeySequence::MoveToNextWord) || is(QKeySequence::SelectNextWord))
        MoveTo(NextStop(cursor, QTextLayout::SkipWords), is(QKeySequence::SelectNextWord));
    else if (is(QKeySequence::MoveToPreviousWord) || is(QKeySequence::SelectPreviousWord))
        MoveTo(PreviousStop(cursor, QTextLayout::SkipWords), is(QKeySequence::SelectPreviousWord));
    else if (is(QKeySequence::MoveToNextLine) || is(QKeySequence::SelectNextLine))
        VerticalMove(1, is(QKeySequence::SelectNextLine));
    else if (is(QKeySequence::MoveToPreviousLine) || is(QKeySequence::SelectPreviousLine))
        VerticalMove(-1, is(QKeySequence::SelectPreviousLine));
    else if (is(QKeySequence::MoveToNextPage) || is(QKeySequence::SelectNextPage)) {
        const int page = VisibleRows();
        verticalScrollBar()->setValue(verticalScrollBar()->value() + page);
        VerticalMove(page, is(QKeySequence::SelectNextPage));
    } else if (is(QKeySequence::MoveToPreviousPage) || is(QKeySequence::SelectPreviousPage)) {
        const int page = VisibleRows();
        verticalScrollBar()->setValue(verticalScrollBar()->value() - page);
        VerticalMove(-page, is(QKeySequence::SelectPreviousPage));
    } else if (is(QKeySequence::MoveToStartOfLine) || is(QKeySequence::SelectStartOfLine))
        MoveTo(R().RowStart(CaretRow()), is(QKeySequence::SelectStartOfLine));
    else if (is(QKeySequence::MoveToEndOfLine) || is(QKeySequence::SelectEndOfLine)) {
        const qsizetype row = CaretRow();
        const qsizetype start = R().RowStart(row);
        const qsizetype end = R().RowEnd(row);
        const bool mark = is(QKeySequence::SelectEndOfLine);
        if (R().EndsParagraph(row))
            MoveTo(end, mark);
        else if (end > start && IsSpace(model_.Text().at(end - 1)))
            MoveTo(end - 1, mark);
        else
            MoveTo(end, mark, true);
    } else if (is(QKeySequence::MoveToStartOfBlock) || is(QKeySequence::SelectStartOfBlock)) {
        const qsizetype start = cursor > 0 ? model_.Text().lastIndexOf(u'\n', cursor - 1) + 1 : 0;
        MoveTo(start, is(QKeySequence::SelectStartOfBlock));
    } else if (is(QKeySequence::MoveToEndOfBlock) || is(QKeySequence::SelectEndOfBlock)) {
        const qsizetype end = model_.Text().indexOf(u'\n', cursor);
        MoveTo(end < 0 ? model_.Size() : end, is(QKeySequence::SelectEndOfBlock));
    } else if (is(QKeySequence::MoveToStartOfDocument) || is(QKeySequence::SelectStartOfDocument))
        MoveTo(0, is(QKeySequence::SelectStartOfDocument));
    else if (is(QKeySequence::MoveToEndOfDocument) || is(QKeySequence::SelectEndOfDocument))
        MoveTo(model_.Size(), is(QKeySequence::SelectEndOfDocument));
    else if (is(QKeySequence::SelectAll)) {
        CommitPreedit();
        model_.SelectAll();
        SetPrimarySelection();
        return true;
    } else if (is(QKeySequence::Copy)) {
        Copy();
        return true;
    } else
        return false;
    if (event->modifiers() & Qt::ShiftModifier)
        SetPrimarySelection();
    EnsureCaretVisible();
    return true;
}

bool TextView::EditKey(QKeyEvent* event)
{
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    if (is(QKeySequence::Undo)) {
        CommitPreedit();
        model_.Undo();
    } else if (is(QKeySequence::Redo)
               || (event->key() == Qt::Key_Z && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
               || (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)) {
        CommitPreedit();
        model_.Redo();
    } else if (is(QKeySequence::Cut)) {
        Cut();
    } else if (is(QKeySequence::Paste)) {
        Paste();
    } else if (is(QKeySequence::DeleteStartOfWord)) {
        CommitPreedit();
        if (!model_.HasSelection())
            model_.SetSelection(model_.Cursor(), PreviousStop(model_.Cursor(), QTextLayout::SkipWords));
        model_.Backspace();
    } else if (is(QKeySequence::DeleteEndOfWord)) {
        CommitPreedit();
        if (!model_.HasSelection())
            model_.SetSelection(model_.Cursor(), NextStop(model_.Cursor(), QTextLayout::SkipWords));
        model_.Delete();
    } else if (is(QKeySequence::Delete)) {
        CommitPreedit();
        model_.Delete();
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        CommitPreedit();
        model_.Backspace();
    } else if (is(QKeySequence::InsertParagraphSeparator) || is(QKeySequence::InsertLineSeparator)) {
        CommitPreedit();
        model_.Insert(QStringLiteral("\n"));
    } else {
        return false;
    }
    EnsureCaretVisible();
    return true;
}

bool TextView::Handles(QKeyEvent* event) const
{
    static const QKeySequence::StandardKey always[] = {
        QKeySequence::MoveToNextChar, QKeySequence::MoveToPreviousChar, QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar, QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord, QKeySequence::MoveToNextLine,
        QKeySequence::MoveToPreviousLine, QKeySequence::SelectNextLine, QKeySequence::SelectPreviousLine,
        QKeySequence::MoveToNextPage, QKeySequence::MoveToPreviousPage, QKeySequence::SelectNextPage,
        QKeySequence::SelectPreviousPage, QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine,
        QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine, QKeySequence::MoveToStartOfBlock,
        QKeySequence::MoveToEndOfBlock, QKeySequence::SelectStartOfBlock, QKeySequence::SelectEndOfBlock,
        QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
        QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument, QKeySequence::SelectAll,
        QKeySequence::Copy};
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Paste,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord, QKeySequence::Delete,
        QKeySequence::InsertParagraphSeparator, QKeySequence::InsertLineSeparator};
    for (const auto key : always)
        if (event->matches(key))
            return true;
    if (readOnly_)
        return false;
    for (const auto key : editing)
        if (event->matches(key))
            return true;
    if (event->key() == Qt::Key_Backspace || (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)
        || (event->key() == Qt::Key_Z && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)))
        return true;
    return IsTypedText(event);
}

bool TextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (Handles(key)) {
            key->accept();
            return true;
        }
    }
    if (event->type() == QEvent::Show)
        EnsureWidth();
    return QAbstractScrollArea::event(event);
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    EnsureWidth();
    if (Navigate(event) || (!readOnly_ && EditKey(event))) {
        event->accept();
        return;
    }
    if (!readOnly_ && IsTypedText(event)) {
        CommitPreedit();
        InsertFromUser(event->text(), TextModel::Typing::Insert);
        event->accept();
        return;
    }
    event->ignore();
}

void TextView::InsertFromUser(const QString& text, TextModel::Typing typing)
{
    if (readOnly_)
        return;
    model_.Insert(PlainLineBreaks(text), typing);
    EnsureCaretVisible();
}

void TextView::Cut()
{
    if (readOnly_ || !model_.HasSelection())
        return;
    Copy();
    CommitPreedit();
    // A cut is a step of its own: typing after it does not join it.
    model_.Separate();
    model_.Backspace();
    model_.Separate();
    EnsureCaretVisible();
}

void TextView::Copy()
{
    if (model_.HasSelection())
        QGuiApplication::clipboard()->setText(model_.SelectedText());
}

void TextView::Paste()
{
    if (readOnly_)
        return;
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    CommitPreedit();
    InsertFromUser(text, TextModel::Typing::Block);
}

void TextView::SetPrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->supportsSelection() && model_.HasSelection())
        clipboard->setText(model_.SelectedText(), QClipboard::Selection);
}

void TextView::EnsureCaretVisible()
{
    EnsureWidth();
    const qsizetype row = CaretRow();
    // Finding the caret's row may have wrapped rows left for later: the range holds it.
    UpdateScrollRange();
    const qsizetype first = FirstVisibleRow();
    const int visible = VisibleRows();
    if (row < first)
        verticalScrollBar()->setValue(int(row));
    else if (row >= first + visible)
        verticalScrollBar()->setValue(int(row - visible + 1));
}

std::pair<qsizetype, qsizetype> TextView::UnitAround(qsizetype position, Unit unit) const
{
    const QString& text = model_.Text();
    if (unit == Unit::Paragraph) {
        const qsizetype start = position > 0 ? text.lastIndexOf(u'\n', position - 1) + 1 : 0;
        const qsizetype newline = text.indexOf(u'\n', position);
        return {start, newline < 0 ? text.size() : newline + 1};
    }
    if (unit == Unit::Word) {
        // The word as the toolkit's plain text editor selects it, across soft breaks, by its
        // own word rules, asked of a document holding the paragraph near the position: a
        // word reaching further than that is cut at the window's edge.
        const qsizetype paragraph = position > 0 ? text.lastIndexOf(u'\n', position - 1) + 1 : 0;
        const qsizetype newline = text.indexOf(u'\n', position);
        const qsizetype from = std::max(paragraph, position - WordReach);
        const qsizetype to = std::min(newline < 0 ? text.size() : newline, position + WordReach);
        if (to == from)
            return {position, position};
        QTextDocument document(text.mid(from, to - from));
        QTextCursor cursor(&document);
        cursor.setPosition(int(position - from));
        cursor.select(QTextCursor::WordUnderCursor);
        return {from + cursor.selectionStart(), from + cursor.selectionEnd()};
    }
    return {position, position};
}

void TextView::ExtendSelectionTo(qsizetype position)
{
    if (unit_ == Unit::Character) {
        MoveTo(position, true);
    } else {
        const auto around = UnitAround(position, unit_);
        if (position < unitAnchor_.first)
            model_.SetSelection(unitAnchor_.second, around.first);
        else
            model_.SetSelection(unitAnchor_.first, std::max(around.second, unitAnchor_.second));
    }
    EnsureCaretVisible();
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    EnsureWidth();
    const QPoint point = event->position().toPoint();
    lastMouse_ = point;
    if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!readOnly_ && clipboard->supportsSelection()) {
            const QString text = clipboard->text(QClipboard::Selection);
            MoveTo(PositionAt(point), false);
            if (!text.isEmpty())
                InsertFromUser(text, TextModel::Typing::Block);
        }
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    CommitPreedit();
    bool atRowEnd = false;
    const qsizetype position = HitTest(point, &atRowEnd);
    if (tripleClick_.isActive()
        && (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        tripleClick_.stop();
        unit_ = Unit::Paragraph;
        unitAnchor_ = UnitAround(position, unit_);
        model_.SetSelection(unitAnchor_.first, unitAnchor_.second);
        selecting_ = true;
        SetPrimarySelection();
        return;
    }
    unit_ = Unit::Character;
    if (event->modifiers() & Qt::ShiftModifier) {
        MoveTo(position, true, atRowEnd);
    } else if (model_.HasSelection() && position >= model_.SelectionStart() && position < model_.SelectionEnd()) {
        dragCandidate_ = true;
        dragStart_ = point;
        return;
    } else {
        MoveTo(position, false, atRowEnd);
    }
    // A click into the row cut by the bottom edge brings it wholly in, as the toolkit's editor does.
    EnsureCaretVisible();
    selecting_ = true;
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    CommitPreedit();
    const QPoint point = event->position().toPoint();
    dragCandidate_ = false;
    unit_ = Unit::Word;
    unitAnchor_ = UnitAround(PositionAt(point), unit_);
    model_.SetSelection(unitAnchor_.first, unitAnchor_.second);
    selecting_ = true;
    tripleClickPoint_ = point;
    tripleClick_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    SetPrimarySelection();
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    lastMouse_ = point;
    if (dragCandidate_) {
        if ((point - dragStart_).manhattanLength() >= QApplication::startDragDistance()) {
            dragCandidate_ = false;
            StartDrag();
        }
        return;
    }
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    if (point.y() < 0 || point.y() >= viewport()->height())
        autoScroll_.start(50, this);
    else
        autoScroll_.stop();
    bool atRowEnd = false;
    const qsizetype position = HitTest(point, &atRowEnd);
    if (unit_ == Unit::Character)
        MoveTo(position, true, atRowEnd);
    else
        ExtendSelectionTo(position);
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    autoScroll_.stop();
    if (event->button() != Qt::LeftButton)
        return;
    if (dragCandidate_) {
        // A click inside the selection that never became a drag places the caret.
        dragCandidate_ = false;
        bool atRowEnd = false;
        const qsizetype position = HitTest(event->position().toPoint(), &atRowEnd);
        MoveTo(position, false, atRowEnd);
    }
    selecting_ = false;
    SetPrimarySelection();
}

void TextView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blink_.timerId()) {
        caretShown_ = !caretShown_;
        viewport()->update(CaretRect().adjusted(-1, 0, 1, 0));
    } else if (event->timerId() == autoScroll_.timerId()) {
        QScrollBar* bar = verticalScrollBar();
        if (lastMouse_.y() < 0)
            bar->setValue(bar->value() - 1);
        else if (lastMouse_.y() >= viewport()->height())
            bar->setValue(bar->value() + 1);
        // The selection follows into the last row wholly shown, as the scrolling brings rows in.
        const int bottom = Margin + VisibleRows() * rowHeight_ - 1;
        const QPoint inside(lastMouse_.x(), std::clamp(lastMouse_.y(), 0, bottom));
        bool atRowEnd = false;
        const qsizetype position = HitTest(inside, &atRowEnd);
        if (unit_ == Unit::Character)
            MoveTo(position, true, atRowEnd);
        else
            ExtendSelectionTo(position);
    } else if (event->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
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
    blink_.stop();
    viewport()->update();
}

void TextView::contextMenuEvent(QContextMenuEvent* event)
{
    if (contextMenu_) {
        contextMenu_(event);
        return;
    }
    QMenu* menu = CreateStandardContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* TextView::CreateStandardContextMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const bool selection = model_.HasSelection();
    const auto add = [menu](const QString& text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QAction* action = menu->addAction(text, slot);
        action->setShortcut(QKeySequence(key));
        action->setEnabled(enabled);
        return action;
    };
    if (!readOnly_) {
        add(tr("&Undo"), QKeySequence::Undo, model_.CanUndo(), [this] {
            CommitPreedit();
            model_.Undo();
        });
        add(tr("&Redo"), QKeySequence::Redo, model_.CanRedo(), [this] {
            CommitPreedit();
            model_.Redo();
        });
        menu->addSeparator();
        add(tr("Cu&t"), QKeySequence::Cut, selection, [this] { Cut(); });
    }
    add(tr("&Copy"), QKeySequence::Copy, selection, [this] { Copy(); });
    if (!readOnly_) {
        add(tr("&Paste"), QKeySequence::Paste, !QGuiApplication::clipboard()->text().isEmpty(), [this] { Paste(); });
        add(tr("Delete"), QKeySequence::Delete, selection, [this] {
            CommitPreedit();
            model_.Delete();
        });
    }
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, model_.Size() > 0, [this] {
        CommitPreedit();
        model_.SelectAll();
        SetPrimarySelection();
    });
    return menu;
}

void TextView::StartDrag()
{
    const QString text = model_.SelectedText();
    auto* mime = new QMimeData;
    mime->setText(text);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    movedBySelf_ = false;
    const Qt::DropActions actions = readOnly_ ? Qt::CopyAction : (Qt::CopyAction | Qt::MoveAction);
    const Qt::DropAction action = drag->exec(actions, readOnly_ ? Qt::CopyAction : Qt::MoveAction);
    // Moved elsewhere: the text leaves here too; a move within this view did both itself.
    if (action == Qt::MoveAction && !movedBySelf_ && !readOnly_ && model_.SelectedText() == text)
        model_.Insert(QString(), TextModel::Typing::Block);
    movedBySelf_ = false;
}

void TextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!readOnly_ && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (readOnly_ || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    dropCaret_ = PositionAt(event->position().toPoint());
    const bool self = event->source() == this;
    if (self && dropCaret_ >= model_.SelectionStart() && dropCaret_ <= model_.SelectionEnd())
        event->ignore();
    else
        event->acceptProposedAction();
    viewport()->update();
}

void TextView::dragLeaveEvent(QDragLeaveEvent*)
{
    dropCaret_ = -1;
    viewport()->update();
}

void TextView::dropEvent(QDropEvent* event)
{
    dropCaret_ = -1;
    if (readOnly_ || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    CommitPreedit();
    qsizetype position = PositionAt(event->position().toPoint());
    const QString text = PlainLineBreaks(event->mimeData()->text());
    if (event->source() == this && event->dropAction() == Qt::MoveAction && model_.HasSelection()) {
        if (position >= model_.SelectionStart() && position <= model_.SelectionEnd()) {
            event->ignore();
            return;
        }
        const qsizetype length = model_.SelectionEnd() - model_.SelectionStart();
        if (position > model_.SelectionEnd())
            position -= length;
        model_.Insert(QString(), TextModel::Typing::Block);
        movedBySelf_ = true;
    }
    model_.MoveCursor(position);
    model_.Insert(text, TextModel::Typing::Block);
    model_.SetSelection(position, position + text.size());
    event->acceptProposedAction();
    setFocus(Qt::MouseFocusReason);
    EnsureCaretVisible();
}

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
    InputMethodEdit edit;
    edit.commit = PlainLineBreaks(event->commitString());
    edit.replacementStart = event->replacementStart();
    edit.replacementLength = event->replacementLength();
    edit.preedit = event->preeditString();
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            edit.preeditCursor = attribute.start;
            edit.preeditCursorVisible = attribute.length != 0;
        } else if (attribute.type == QInputMethodEvent::Selection) {
            edit.selection = InputMethodEdit::Range {windowStart + attribute.start, attribute.length};
        }
    }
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
    case Qt::ImCurrentSelection: {
        const qsizetype from = std::max(model_.SelectionStart(), window.first);
        const qsizetype to = std::min(model_.SelectionEnd(), window.second);
        return to > from ? text.mid(from, to - from) : QString();
    }
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
