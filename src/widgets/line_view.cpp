/*
 * Turns Qt events and program calls into operations on a text model, and keeps a partly laid out
 * view of that text in step with it. An operation goes through Run, during which the model's
 * callbacks note what changed; Settle then emits the signals and accessibility events once. A
 * model edited directly settles from the callback itself. Settling does no layout: it marks the
 * scroll as pending, and Arrange brings the window of laid out text up to date when painting or
 * measuring needs it. So origin_, end_, phase_ and hscroll_ are to be read for geometry after
 * Arrange.
 */
#include "widgets/line_view.h"

#include "widgets/line_view_parts.h"
#include "widgets/text_input.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>

using namespace LineViewParts;

// ---------------------------------------------------------------------------------------

LineView::LineView(QWidget* parent)
    : QWidget(parent)
{
    // The cast stands inside a member function because AccessibleTextView is a private base: code
    // outside the class could not convert a LineView to it.
    TextAccessible::Install("LineView", TextInput::Kind::Line, [](QObject* object) -> AccessibleTextView* {
        return qobject_cast<LineView*>(object);
    });

    // The callbacks capture this, so they tie the model to this one object; the destructor takes
    // them off again.
    model_.textChanged = [this](const TextChange& change) { OnTextChanged(change); };
    model_.textRemoved = [this](qsizetype position, QStringView removed) { OnTextRemoved(position, removed); };
    model_.caretChanged = [this] { OnCaretOrPreedit(); };
    model_.preeditChanged = [this] { OnCaretOrPreedit(); };

    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression);
    setAttribute(Qt::WA_MacShowFocusRect);
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
}

LineView::~LineView()
{
    // model_ is declared before layout_, blink_ and most of the view's state, so it is destroyed
    // after them. With the callbacks cleared, nothing the model does on its way out can reach
    // members that are already gone.
    model_.textChanged = nullptr;
    model_.textRemoved = nullptr;
    model_.caretChanged = nullptr;
    model_.preeditChanged = nullptr;
}

void LineView::initStyleOption(QStyleOptionFrame* option) const
{
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    if (readOnly_)
        option->state |= QStyle::State_ReadOnly;
    option->features = QStyleOptionFrame::None;
}

QSize LineView::sizeHint() const
{
    // Polishing may give the widget the style's font, so it has to come before the font is
    // measured.
    ensurePolished();
    const QFontMetrics fm(font());
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    // The height fits the taller of a text line and a small icon less 2 pixels, with a floor of
    // 14. With a font height of 13 and an icon size of 16 that is max(13, max(14, 14)) = 14, plus
    // the margin above and below.
    const int h = qMax(fm.height(), qMax(14, iconSize - 2)) + 2 * kVerticalMargin;
    const int w = fm.horizontalAdvance(u'x') * 17 + 2 * kHorizontalMargin;
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, h), this);
}

QSize LineView::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics fm = fontMetrics();
    const int h = fm.height() + qMax(2 * kVerticalMargin, fm.leading());
    const int w = fm.maxWidth() + 2 * kHorizontalMargin;
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, h), this);
}

// ---------------------------------------------------------------------------------------
// Following the model

// Kept only for an assistive tool, which is told once the text holds the change: a program
// write of a long text needs no copy of what it replaced.
void LineView::OnTextRemoved(qsizetype position, QStringView removed)
{
    // The view does not own its characters, so they are copied to outlast this call; OnTextChanged
    // consumes the copy.
    if (QAccessible::isActive())
        removedForAccessible_ = {position, removed.toString()};
}

// The window keeps showing what it showed where the edit is elsewhere; an edit into it has
// it shaped again.
void LineView::OnTextChanged(const TextChange& change)
{
    // A replacement is told to the tool as a removal followed by an insertion. The stored removal
    // is taken out before the event is sent, so it cannot be announced twice.
    if (removedForAccessible_) {
        const auto [position, removed] = *std::exchange(removedForAccessible_, std::nullopt);
        QAccessibleTextRemoveEvent event(this, int(position), removed);
        event.setCursorPosition(int(model_.Cursor()));
        QAccessible::updateAccessibility(&event);
    }
    // The subclass is told while origin_ still belongs to the old text, and before any signal of
    // this operation goes out.
    FollowChange(change);
    const qsizetype removedEnd = change.position + change.removed;
    // With origin_ at 100, replacing 10 characters at 20 by 3 ends before the window, so origin_
    // becomes 93 and the same text stays in view. Removing 20 at 90 reaches into the window, so
    // the window now starts at 90. An edit at 100 or later leaves origin_ alone, which puts text
    // inserted exactly at 100 inside the window.
    if (removedEnd <= origin_ && change.position < origin_) {
        origin_ += change.added - change.removed;
    } else if (change.position < origin_) {
        origin_ = change.position;
    }
    // The edit may have shortened the text or changed the characters around the origin, so the
    // origin is clamped to the new size first and then fitted to a cutting place.
    origin_ = CutBefore(std::clamp<qsizetype>(origin_, 0, model_.Size()));
    // A window back at the start of the text stands at no fraction of a pixel.
    if (origin_ == 0)
        phase_ = 0;
    // end_ is not adjusted here. Clearing shaped_ marks the layout, and the window bounds that go
    // with it, as out of date.
    shaped_ = false;
    textDirty_ = true;
    // Sticky until Settle: if one operation makes several changes, a single one by the user is
    // enough for textEdited.
    userEdit_ = userEdit_ || byUser_;
    if (change.added && QAccessible::isActive()) {
        QAccessibleTextInsertEvent event(this, int(change.position), model_.Text().mid(change.position, change.added));
        event.setCursorPosition(int(model_.Cursor()));
        QAccessible::updateAccessibility(&event);
    }
    // A depth of zero means the model was edited directly, not through Run. Inside Run the
    // settling waits, so that several changes are reported as one.
    if (depth_ == 0)
        Settle();
}

void LineView::OnCaretOrPreedit()
{
    // The preedit stands at the caret: with one, a caret move changes what is shaped.
    if (preeditAt_ >= 0 || !model_.Preedit().isEmpty())
        shaped_ = false;
    if (depth_ == 0)
        Settle();
}

// After any operation: the signals and the tools told, once, and the caret to be brought
// into view when the view is next drawn or measured.
void LineView::Settle()
{
    // The scroll offset is not computed here, so a run of program writes costs no layout until
    // something draws or measures the view.
    scrollPending_ = true;
    RestartBlinking();
    update();
    const qsizetype cursor = model_.Cursor();
    // No selection is recorded as -1 to -1, wherever the caret stands, so moving a bare caret does
    // not count as a change of selection.
    const qsizetype selectionStart = model_.HasSelection() ? model_.SelectionStart() : -1;
    const qsizetype selectionEnd = model_.HasSelection() ? model_.SelectionEnd() : -1;
    // The flags are cleared and the last caret and selection stored before the first signal. A
    // slot may edit the view, which settles again from within the emit; that inner call then
    // compares with current values and does not report this change a second time.
    const bool text = std::exchange(textDirty_, false);
    const bool user = std::exchange(userEdit_, false);
    const bool selection = selectionStart != lastSelectionStart_ || selectionEnd != lastSelectionEnd_;
    const qsizetype before = std::exchange(lastCursor_, cursor);
    lastSelectionStart_ = selectionStart;
    lastSelectionEnd_ = selectionEnd;
    const bool accessible = QAccessible::isActive();
    if (text) {
        if (accessible) {
            QAccessibleValueChangeEvent value(this, model_.Text());
            QAccessible::updateAccessibility(&value);
        }
        if (user)
            emit textEdited();
        emit textChanged();
    }
    // The selection is reported ahead of the caret. For the tool, the -1 that stands for no
    // selection becomes 0, since its event takes text offsets.
    if (selection) {
        if (accessible) {
            QAccessibleTextSelectionEvent event(this, int(std::max<qsizetype>(0, selectionStart)),
                                                int(std::max<qsizetype>(0, selectionEnd)));
            event.setCursorPosition(int(cursor));
            QAccessible::updateAccessibility(&event);
        }
        emit selectionChanged();
    }
    if (before != cursor) {
        if (accessible && !model_.HasSelection()) {
            QAccessibleTextCursorEvent event(this, int(cursor));
            QAccessible::updateAccessibility(&event);
        }
        emit cursorPositionChanged(int(before), int(cursor));
    }
    // Asks the input method to query again, as the caret rectangle and the surrounding text may
    // have moved.
    updateMicroFocus();
}

// ---------------------------------------------------------------------------------------
// Program and user operations

void LineView::SetText(const QString& text)
{
    // Passing false keeps the write from counting as the user's, so textChanged comes without
    // textEdited. Run never lowers the flag, though: a write nested in a user's operation still
    // counts as the user's.
    Run([&] { model_.SetText(text); }, false);
}

void LineView::SetTextRange(qsizetype position, qsizetype removed, const QString& added)
{
    Run([&] { model_.SetTextRange(position, removed, added); }, false);
}

void LineView::SetTextRange(qsizetype position, qsizetype removed, qsizetype added,
                            const std::function<void(QChar* into)>& fill)
{
    Run([&] { model_.SetTextRange(position, removed, added, fill); }, false);
}

void LineView::SetReadOnly(bool readOnly)
{
    // Setting the same value again returns here, so neither the change event nor the accessibility
    // event is sent for it.
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    setAttribute(Qt::WA_MacShowFocusRect, !readOnly);
    setCursor(readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
    // Sent through event(), which on this type forgets the cached text rectangle, because a style
    // may lay out a read-only frame differently.
    QEvent event(QEvent::ReadOnlyChange);
    QCoreApplication::sendEvent(this, &event);
    RestartBlinking();
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // The state names which property changed, not its new value, so it is true when the view
        // becomes editable as well.
        changed.readOnly = true;
        QAccessibleStateChangeEvent stateEvent(this, changed);
        QAccessible::updateAccessibility(&stateEvent);
    }
}

void LineView::Insert(const QString& text)
{
    if (!readOnly_)
        Run([&] { model_.Insert(text, TextModel::Typing::Block); }, true);
}

// What an input method is composing is committed before the caret leaves it or the text
// goes back; the model drops what the input method did not commit.
void LineView::CommitPreedit()
{
    if (!model_.Preedit().isEmpty())
        QGuiApplication::inputMethod()->commit();
}

void LineView::Undo()
{
    if (readOnly_)
        return;
    // Comes before Run, so that text the input method commits is already in the model when the
    // step is taken back.
    CommitPreedit();
    Run([&] { model_.Undo(); }, true);
}

void LineView::Redo()
{
    if (readOnly_)
        return;
    CommitPreedit();
    Run([&] { model_.Redo(); }, true);
}

void LineView::Copy() const
{
    CopyTo(QClipboard::Clipboard);
}

// A cut is the removal of a selection, as the toolkit's field records it: the typing right
// after it joins its step, so that one undo takes back both.
void LineView::Cut()
{
    if (readOnly_ || !model_.HasSelection())
        return;
    // The copy must come first: once the removal has run there is no selection left to copy.
    Copy();
    Run([&] { model_.Insert(QString()); }, true);
}

void LineView::Paste()
{
    Paste(QClipboard::Clipboard);
}

void LineView::Paste(int mode)
{
    if (readOnly_)
        return;
    const QString clip = QGuiApplication::clipboard()->text(QClipboard::Mode(mode));
    // An empty clipboard goes on when something is selected: inserting empty text then removes the
    // selection, the same way Cut does.
    if (clip.isEmpty() && !model_.HasSelection())
        return;
    Run([&] { model_.Insert(clip, TextModel::Typing::Block); }, true);
}

void LineView::CopyTo(int mode) const
{
    if (mode == QClipboard::Selection && !SelectionSupported())
        return;
    // Without a selection the clipboard keeps what it holds, so a plain click does not wipe the
    // primary selection.
    if (model_.HasSelection())
        QGuiApplication::clipboard()->setText(model_.SelectedText(), QClipboard::Mode(mode));
}

void LineView::SelectAll()
{
    CommitPreedit();
    Run([&] { model_.SelectAll(); }, false);
}

void LineView::Deselect()
{
    // Moving the caret to where it already stands, without marking, is what drops the selection.
    // It goes straight to the model, so unlike MoveCursor it does not commit what is being
    // composed.
    Run([&] { model_.MoveCursor(model_.Cursor(), false); }, false);
}

void LineView::MoveCursor(qsizetype position, bool mark)
{
    CommitPreedit();
    Run([&] { model_.MoveCursor(position, mark); }, false);
}

QMenu* LineView::CreateStandardContextMenu()
{
    // The flags are a snapshot taken when the menu is built. Selecting everything is offered for a
    // text that is not empty and not yet wholly selected: with 5 characters, a selection of 0 to 5
    // disables it and 0 to 4 does not.
    TextInput::MenuItems items {"QLineEdit", !readOnly_, model_.CanUndo(), model_.CanRedo(), model_.HasSelection(),
                                !QGuiApplication::clipboard()->text().isEmpty(),
                                model_.Size() > 0 && !(model_.SelectionStart() == 0 && model_.SelectionEnd() == model_.Size()),
                                [this] { Undo(); }, [this] { Redo(); }, [this] { Cut(); }, [this] { Copy(); },
                                [this] { Paste(); },
                                [this] {
                                    // Tested again when the item is run, because the view may have
                                    // changed since the menu was built.
                                    if (!readOnly_ && model_.HasSelection())
                                        Run([&] { model_.Delete(); }, true);
                                },
                                [this] { SelectAll(); }};
    return TextInput::StandardMenu(this, items);
}

bool LineView::CaretShown() const
{
    // During a drag the caret marks the drop point, so it shows without focus and regardless of
    // blinking or selection.
    if (dropping_)
        return true;
    if (!hasFocus() || readOnly_ || !blink_.On() || !model_.PreeditCursorVisible())
        return false;
    if (!model_.HasSelection())
        return true;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &option, this);
}

void LineView::RestartBlinking()
{
    blink_.Restart(this, hasFocus() && !readOnly_);
}

// Positions are counted from the start of the surrounding text handed over, which for a
// long text is a window around the caret; an input method's positions come back in it.
qsizetype LineView::SurroundingStart() const
{
    // Near the start of the text the subtraction would go below zero, so the window then begins at
    // 0. The result depends on the caret: it has to be asked before an operation moves the caret
    // if positions are to match what was handed over.
    return CutBefore(std::max<qsizetype>(0, model_.Cursor() - kSurrounding));
}

qsizetype LineView::SurroundingEnd() const
{
    return CutAfter(std::min(model_.Size(), model_.Cursor() + kSurrounding));
}

QVariant LineView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return inputMethodQuery(query, QVariant());
}

QVariant LineView::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    const qsizetype from = SurroundingStart();
    const qsizetype to = SurroundingEnd();
    // Positions outside the surrounding text go to its nearer edge. With from 100 and to 300,
    // position 150 gives 50, 40 gives 0 and 400 gives 200.
    const auto relative = [from, to](qsizetype position) { return int(std::clamp(position, from, to) - from); };
    const qsizetype cursor = model_.Cursor();
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled() && !readOnly_;
    case Qt::ImCursorRectangle:
        return CursorRect();
    case Qt::ImAnchorRectangle: {
        if (!model_.HasSelection())
            return CursorRect();
        // Arrange has to run before origin_, end_, phase_ and hscroll_ are read. The anchor may
        // lie outside the laid out window, where it has no x, so it is clamped to the window's
        // edge; the rectangle is 10 pixels wide, centred on it.
        Arrange();
        const QRect rect = LineRect();
        const qreal x = XOf(std::clamp(model_.Anchor(), origin_, end_)) + phase_;
        return QRect(rect.left() - hscroll_ + qRound(x) - 5, rect.top(), 10, rect.height() + 1);
    }
    case Qt::ImFont:
        return font();
    case Qt::ImAbsolutePosition:
        return int(cursor);
    case Qt::ImCursorPosition: {
        // A query without an argument yields a null point and is answered with the caret. The
        // point (0, 0) is null too, and gets the same answer.
        const QPointF point = argument.toPointF();
        if (!point.isNull())
            return relative(PositionAt(point.toPoint()));
        return relative(cursor);
    }
    case Qt::ImSurroundingText:
        return model_.Text().mid(from, to - from);
    case Qt::ImCurrentSelection:
        return model_.SelectedText();
    case Qt::ImAnchorPosition:
        return relative(model_.Anchor());
    case Qt::ImTextBeforeCursor:
        return model_.Text().mid(from, cursor - from);
    case Qt::ImTextAfterCursor:
        return model_.Text().mid(cursor, to - cursor);
    case Qt::ImMaximumTextLength:
        return std::numeric_limits<int>::max();
    case Qt::ImReadOnly:
        return readOnly_;
    default:
        return QWidget::inputMethodQuery(query);
    }
}

// ---------------------------------------------------------------------------------------
// Events

bool LineView::event(QEvent* event)
{
    // Two switches, since a change of layout direction needs both the geometry reset here and the
    // reshaping below. Both run before QWidget::event passes the event to its handler, so handlers
    // already see the stale marks.
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ContentsRectChange:
    case QEvent::ReadOnlyChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange:
    case QEvent::ScreenChangeInternal:
    case QEvent::Resize:
        // What decides the text's rectangle changed: the caret is brought into view again
        // when next the view is drawn or measured.
        lineRectKnown_ = false;
        scrollPending_ = true;
        break;
    default:
        break;
    }
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepting the override makes Qt deliver the combination to this view as a key press and
        // not trigger a shortcut bound to it elsewhere.
        if (TextInput::OverridesShortcut(static_cast<QKeyEvent*>(event), TextInput::Kind::Line, readOnly_))
            event->accept();
        break;
    case QEvent::Show:
        if (hasFocus())
            RestartBlinking();
        break;
    case QEvent::LayoutDirectionChange:
        shaped_ = false;
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void LineView::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
        // Glyph widths come from the font, so the layout is dropped; the cached rectangle was
        // already forgotten in event().
        shaped_ = false;
        update();
        break;
    case QEvent::StyleChange:
        update();
        break;
    case QEvent::ActivationChange:
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void LineView::paintEvent(QPaintEvent* /*event*/)
{
    // Everything below reads the window and the scroll offset, so they are brought up to date
    // first.
    Arrange();
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    // The layout can be wider than the view; the clip keeps its glyphs off the frame.
    painter.setClipRect(contents);

    const QPalette& palette = this->palette();
    painter.setPen(palette.text().color());
    QList<QTextLayout::FormatRange> selections;
    // Only the part of the selection inside the window can be given as layout positions. With a
    // window of 100 to 200, a selection of 50 to 150 is drawn from 100 to 150, and one ending at
    // 100 is not drawn at all.
    if (model_.HasSelection() && model_.SelectionEnd() > origin_ && model_.SelectionStart() < end_) {
        const int start = ToLayout(std::max(model_.SelectionStart(), origin_));
        const int end = ToLayout(std::min(model_.SelectionEnd(), end_));
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = end - start;
        range.format.setBackground(palette.brush(QPalette::Highlight));
        range.format.setForeground(palette.brush(QPalette::HighlightedText));
        selections.append(range);
    }
    const QPointF origin = DrawOrigin();
    layout_->draw(&painter, origin, selections, contents);
    if (CaretShown()) {
        const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this);
        layout_->drawCursor(&painter, origin, CaretLayoutPosition(), width);
    }
}

void LineView::keyPressEvent(QKeyEvent* event)
{
    if (ProcessKey(event)) {
        event->accept();
        RestartBlinking();
        update();
    } else {
        // An ignored key goes on to the parent widget, which lets dialogs see the keys this view
        // has no use for.
        event->ignore();
    }
}

void LineView::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // Arriving by keyboard selects the whole text, so that typing replaces it; a selection that is
    // already there is kept.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        && !model_.HasSelection())
        SelectAll();
    RestartBlinking();
    update();
}

void LineView::focusOutEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // Losing focus to a popup or another window keeps the selection. The context menu is such a
    // popup, and its cut and copy need the selection to be there still.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        Deselect();
    blink_.Stop();
    update();
    QWidget::focusOutEvent(event);
}

void LineView::mousePressEvent(QMouseEvent* event)
{
    // A right press leaves caret and selection alone, so the context menu acts on what was
    // selected before it.
    if (event->button() == Qt::RightButton)
        return;
    const QPoint point = event->position().toPoint();
    // The third press is recognised by the place and time noted in mouseDoubleClickEvent, and must
    // be tested before the caret moves.
    if (event->button() == Qt::LeftButton && clicks_.TripleClick(point)) {
        SelectAll();
        return;
    }
    // The middle button too, as the toolkit's field: the primary selection goes in where the
    // user clicked.
    MoveCursor(PositionAt(point), event->modifiers() & Qt::ShiftModifier);
}

// Dragging beyond either edge selects on into the hidden text, and the view follows.
void LineView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        MoveCursor(PositionAt(event->position().toPoint()), true);
}

void LineView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!SelectionSupported())
        return;
    if (event->button() == Qt::LeftButton) {
        CopyTo(QClipboard::Selection);
    } else if (event->button() == Qt::MiddleButton && !readOnly_) {
        // The press has already put the caret at the click. With Shift held it extended a
        // selection instead, which is dropped here so that the paste inserts and replaces nothing.
        Deselect();
        Paste(QClipboard::Selection);
    }
}

void LineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    SelectWordAt(PositionAt(event->position().toPoint()));
    CopyTo(QClipboard::Selection);
    clicks_.DoubleClicked(this, event->position().toPoint());
}

void LineView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateStandardContextMenu();
    // popup() returns at once, so the menu cannot be deleted here; it deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LineView::inputMethodEvent(QInputMethodEvent* event)
{
    if (readOnly_) {
        event->ignore();
        return;
    }
    // The input method's positions are in the surrounding text it was last handed.
    const InputMethodEdit edit = TextInput::EditOf(event, SurroundingStart(), &preeditFormats_);
    // The preedit's formats are kept in the view and not in the model, so a change of formatting
    // has to drop the layout here.
    shaped_ = false;
    Run([&] { model_.InputMethod(edit); }, true);
    event->accept();
}

void LineView::timerEvent(QTimerEvent* event)
{
    if (blink_.Toggle(event->timerId())) {
        // Both timer helpers do their work inside the conditions. The empty branch keeps an id
        // that the click counter has dealt with from reaching the base class.
        update();
    } else if (clicks_.Expire(event->timerId())) {
    } else {
        QWidget::timerEvent(event);
    }
}

// Dropped text goes in where it is dropped, as in the toolkit's field: the caret follows the
// pointer while text is dragged over an editable view and stands after what went in.
void LineView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void LineView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!TextInput::TakesDrop(event->mimeData(), readOnly_)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // This moves the real caret and drops the selection. If the drag leaves without a drop, the
    // caret stays at the last place it was moved to.
    MoveCursor(PositionAt(event->position().toPoint()), false);
    dropping_ = true;
    update();
}

void LineView::dragLeaveEvent(QDragLeaveEvent*)
{
    dropping_ = false;
    update();
}

void LineView::dropEvent(QDropEvent* event)
{
    // Cleared ahead of the checks, so that a refused drop also stops showing the drop caret.
    dropping_ = false;
    if (!TextInput::TakesDrop(event->mimeData(), readOnly_)) {
        event->ignore();
        update();
        return;
    }
    const qsizetype position = PositionAt(event->position().toPoint());
    CommitPreedit();
    event->acceptProposedAction();
    const QString text = TextInput::Received(event->mimeData()->text(), TextInput::Kind::Line);
    Run([&] { TextInput::Drop(model_, position, text, false); }, true);
}
