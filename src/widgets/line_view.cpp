#include "widgets/line_view.h"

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

namespace {

// The toolkit's own field keeps these between its frame's contents and the text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// Input methods get this much text on either side of the caret: the whole text of a long
// field, handed over on every keystroke, would cost what it is long.
constexpr qsizetype kSurrounding = 1024;

// Up to this far into a text, the window is shaped from its very start: what is shown then
// stands at exactly the subpixel places the toolkit's field gives it.
constexpr qsizetype kShapedFromStart = 2048;

// A window is first shaped this long, and grows by at least this much at a time.
constexpr qsizetype kChunk = 128;

// Control characters and line breaks show as spaces, as in the toolkit's field, so that no
// font's box for a missing glyph appears.
QString Displayed(QStringView text)
{
    QString shown = text.toString();
    for (QChar& c : shown) {
        const char16_t unit = c.unicode();
        if ((unit < 0x20 && unit != u'\t') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
            || c == QChar::ObjectReplacementCharacter)
            c = QChar(u' ');
    }
    return shown;
}

// A cut between these would split what the shaper has to see whole.
bool Continues(QChar c)
{
    return c.isLowSurrogate() || c.isMark() || c.unicode() == 0x200D;
}

QString MenuText(const char* text, QKeySequence::StandardKey keys)
{
    QString shown = QCoreApplication::translate("QLineEdit", text);
    if (!QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
        shown += u'\t' + QKeySequence(keys).toString(QKeySequence::NativeText);
    return shown;
}

void SetThemeIcon(QAction* action, const QString& name)
{
    const QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        action->setIcon(icon);
}

// Left and Right leave a selection at its edge in the toolkit's field, except under the
// Windows keyboard scheme, where the caret steps on from where it stands. The scheme has no
// public accessor, but its key bindings show it: it alone binds no key to deleting to the
// end of the line (Ctrl+K elsewhere). The view's tests compare both schemes with the line
// edit, offscreen (Windows) and on an X desktop, and fail should Qt's table change.
bool ArrowsLeaveSelectionAtEdge()
{
    return !QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).isEmpty();
}

bool SelectionSupported()
{
    return QGuiApplication::clipboard()->supportsSelection();
}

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

QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("LineView"))
        if (auto* view = qobject_cast<LineView*>(object))
            return new LineViewAccessible(view);
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------

LineView::LineView(QWidget* parent)
    : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&AccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    model_.textChanged = [this](const TextChange& change) { OnTextChanged(change); };
    model_.textRemoved = [this](qsizetype position, const QString& removed) { OnTextRemoved(position, removed); };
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
    ensurePolished();
    const QFontMetrics fm(font());
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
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

template <typename Operation>
void LineView::Run(Operation operation, bool byUser)
{
    const bool outer = byUser_;
    byUser_ = byUser_ || byUser;
    ++depth_;
    operation();
    --depth_;
    byUser_ = outer;
    if (depth_ == 0)
        Settle();
}

void LineView::OnTextRemoved(qsizetype position, const QString& removed)
{
    if (QAccessible::isActive()) {
        QAccessibleTextRemoveEvent event(this, int(position), removed);
        event.setCursorPosition(int(model_.Cursor()));
        QAccessible::updateAccessibility(&event);
    }
}

// The window keeps showing what it showed where the edit is elsewhere; an edit into it has
// it shaped again.
void LineView::OnTextChanged(const TextChange& change)
{
    FollowChange(change);
    const qsizetype removedEnd = change.position + change.removed;
    if (removedEnd <= origin_ && change.position < origin_) {
        origin_ += change.added - change.removed;
    } else if (change.position < origin_) {
        origin_ = change.position;
    }
    origin_ = CutBefore(std::clamp<qsizetype>(origin_, 0, model_.Size()));
    // A window back at the start of the text stands at no fraction of a pixel.
    if (origin_ == 0)
        phase_ = 0;
    shaped_ = false;
    textDirty_ = true;
    userEdit_ = userEdit_ || byUser_;
    if (change.added && QAccessible::isActive()) {
        QAccessibleTextInsertEvent event(this, int(change.position), model_.Text().mid(change.position, change.added));
        event.setCursorPosition(int(model_.Cursor()));
        QAccessible::updateAccessibility(&event);
    }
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
    scrollPending_ = true;
    RestartBlinking();
    update();
    const qsizetype cursor = model_.Cursor();
    const qsizetype selectionStart = model_.HasSelection() ? model_.SelectionStart() : -1;
    const qsizetype selectionEnd = model_.HasSelection() ? model_.SelectionEnd() : -1;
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
    updateMicroFocus();
}

// ---------------------------------------------------------------------------------------
// Program and user operations

void LineView::SetText(const QString& text)
{
    Run([&] { model_.SetText(text); }, false);
}

void LineView::SetReadOnly(bool readOnly)
{
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    setAttribute(Qt::WA_MacShowFocusRect, !readOnly);
    setCursor(readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
    QEvent event(QEvent::ReadOnlyChange);
    QCoreApplication::sendEvent(this, &event);
    RestartBlinking();
    update();
    if (QAccessible::isActive()) {
        QAccessible::State changed;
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
    if (clip.isEmpty() && !model_.HasSelection())
        return;
    Run([&] { model_.Insert(clip, TextModel::Typing::Block); }, true);
}

void LineView::CopyTo(int mode) const
{
    if (mode == QClipboard::Selection && !SelectionSupported())
        return;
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
    Run([&] { model_.MoveCursor(model_.Cursor(), false); }, false);
}

void LineView::MoveCursor(qsizetype position, bool mark)
{
    CommitPreedit();
    Run([&] { model_.MoveCursor(position, mark); }, false);
}

QMenu* LineView::CreateStandardContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const auto add = [this, menu](const QString& text, bool enabled, const char* icon, auto run) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        SetThemeIcon(action, QString::fromLatin1(icon));
        connect(action, &QAction::triggered, this, run);
    };
    const bool selected = model_.HasSelection();
    if (!readOnly_) {
        add(MenuText("&Undo", QKeySequence::Undo), model_.CanUndo(), "edit-undo", &LineView::Undo);
        add(MenuText("&Redo", QKeySequence::Redo), model_.CanRedo(), "edit-redo", &LineView::Redo);
        menu->addSeparator();
        add(MenuText("Cu&t", QKeySequence::Cut), selected, "edit-cut", &LineView::Cut);
    }
    add(MenuText("&Copy", QKeySequence::Copy), selected, "edit-copy", &LineView::Copy);
    if (!readOnly_) {
        add(MenuText("&Paste", QKeySequence::Paste), !QGuiApplication::clipboard()->text().isEmpty(), "edit-paste",
            qOverload<>(&LineView::Paste));
        add(QCoreApplication::translate("QLineEdit", "Delete"), selected, "edit-delete", [this] {
            if (!readOnly_ && model_.HasSelection())
                Run([&] { model_.Delete(); }, true);
        });
    }
    menu->addSeparator();
    add(MenuText("Select All", QKeySequence::SelectAll),
        model_.Size() > 0 && !(model_.SelectionStart() == 0 && model_.SelectionEnd() == model_.Size()),
        "edit-select-all", &LineView::SelectAll);
    return menu;
}

// ---------------------------------------------------------------------------------------
// Keys

qsizetype LineView::Step(qsizetype position, QTextLayout::CursorMode mode, bool forward) const
{
    const QString& text = model_.Text();
    const qsizetype size = text.size();
    for (qsizetype reach = 64;; reach *= 4) {
        const qsizetype from = CutBefore(std::max<qsizetype>(0, position - reach));
        const qsizetype to = CutAfter(std::min(size, position + reach));
        QTextLayout layout(Displayed(QStringView(text).sliced(from, to - from)), font());
        const int at = int(position - from);
        const int next = forward ? layout.nextCursorPosition(at, mode) : layout.previousCursorPosition(at, mode);
        const bool edge = forward ? next >= to - from && to < size : next <= 0 && from > 0;
        if (!edge || (from == 0 && to == size))
            return from + next;
    }
}

// The word under a double click, without the spaces after it, as the toolkit's field picks it.
void LineView::SelectWordAt(qsizetype position)
{
    const qsizetype next = std::min(position + 1, model_.Size());
    const qsizetype start = Step(next, QTextLayout::SkipWords, false);
    qsizetype end = Step(start, QTextLayout::SkipWords, true);
    while (end > position && end > start && model_.Text().at(end - 1).isSpace())
        --end;
    CommitPreedit();
    Run([&] { model_.SetSelection(start, end); }, false);
}

// The toolkit's field's bindings, by the platform's standard keys. Returns false for a key
// the view does not use, which then goes on to the window.
bool LineView::ProcessKey(QKeyEvent* event)
{
    using Keys = QKeySequence;
    const qsizetype size = model_.Size();
    const qsizetype cursor = model_.Cursor();
    const auto edit = [this](auto operation) {
        if (!readOnly_)
            Run(operation, true);
    };
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return)
        return false;
    if (event->matches(Keys::Undo)) {
        Undo();
    } else if (event->matches(Keys::Redo)) {
        Redo();
    } else if (event->matches(Keys::SelectAll)) {
        SelectAll();
    } else if (event->matches(Keys::Deselect)) {
        Deselect();
    } else if (event->matches(Keys::Copy)) {
        Copy();
    } else if (event->matches(Keys::Paste)) {
        // On X11, Ctrl+Shift+Insert pastes the selection.
        const bool selection = event->key() == Qt::Key_Insert
            && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) && SelectionSupported();
        Paste(selection ? QClipboard::Selection : QClipboard::Clipboard);
    } else if (event->matches(Keys::Cut)) {
        Cut();
    } else if (event->matches(Keys::DeleteEndOfLine)) {
        if (!readOnly_ && cursor < size) {
            Run([&] { model_.SetSelection(cursor, size); }, false);
            Copy();
            edit([&] { model_.Delete(); });
        }
    } else if (event->matches(Keys::DeleteCompleteLine)) {
        if (!readOnly_ && size > 0) {
            Run([&] { model_.SetSelection(0, size); }, false);
            Copy();
            edit([&] { model_.Delete(); });
        }
    } else if (event->matches(Keys::MoveToStartOfLine) || event->matches(Keys::MoveToStartOfBlock)
               || event->matches(Keys::MoveToStartOfDocument)) {
        MoveCursor(0, false);
    } else if (event->matches(Keys::MoveToEndOfLine) || event->matches(Keys::MoveToEndOfBlock)
               || event->matches(Keys::MoveToEndOfDocument)) {
        MoveCursor(size, false);
    } else if (event->matches(Keys::SelectStartOfLine) || event->matches(Keys::SelectStartOfBlock)
               || event->matches(Keys::SelectStartOfDocument)) {
        MoveCursor(0, true);
    } else if (event->matches(Keys::SelectEndOfLine) || event->matches(Keys::SelectEndOfBlock)
               || event->matches(Keys::SelectEndOfDocument)) {
        MoveCursor(size, true);
    } else if (event->matches(Keys::MoveToNextChar)) {
        if (model_.HasSelection() && ArrowsLeaveSelectionAtEdge())
            MoveCursor(model_.SelectionEnd(), false);
        else
            MoveCursor(Step(cursor, QTextLayout::SkipCharacters, true), false);
    } else if (event->matches(Keys::SelectNextChar)) {
        MoveCursor(Step(cursor, QTextLayout::SkipCharacters, true), true);
    } else if (event->matches(Keys::MoveToPreviousChar)) {
        if (model_.HasSelection() && ArrowsLeaveSelectionAtEdge())
            MoveCursor(model_.SelectionStart(), false);
        else
            MoveCursor(Step(cursor, QTextLayout::SkipCharacters, false), false);
    } else if (event->matches(Keys::SelectPreviousChar)) {
        MoveCursor(Step(cursor, QTextLayout::SkipCharacters, false), true);
    } else if (event->matches(Keys::MoveToNextWord)) {
        MoveCursor(Step(cursor, QTextLayout::SkipWords, true), false);
    } else if (event->matches(Keys::MoveToPreviousWord)) {
        MoveCursor(Step(cursor, QTextLayout::SkipWords, false), false);
    } else if (event->matches(Keys::SelectNextWord)) {
        MoveCursor(Step(cursor, QTextLayout::SkipWords, true), true);
    } else if (event->matches(Keys::SelectPreviousWord)) {
        MoveCursor(Step(cursor, QTextLayout::SkipWords, false), true);
    } else if (event->matches(Keys::Delete)) {
        edit([&] { model_.Delete(); });
    } else if (event->matches(Keys::DeleteEndOfWord) || event->matches(Keys::DeleteStartOfWord)) {
        if (!readOnly_) {
            if (!model_.HasSelection())
                MoveCursor(Step(cursor, QTextLayout::SkipWords, event->matches(Keys::DeleteEndOfWord)), true);
            if (model_.HasSelection())
                edit([&] { model_.Delete(); });
        }
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & Qt::ControlModifier)) {
        // Shift+Backspace too, as in the toolkit's field.
        edit([&] { model_.Backspace(); });
    } else {
        if (readOnly_ || !TextInput::IsTypedText(event, TextInput::Kind::Line))
            return false;
        Run([&] { model_.Insert(event->text()); }, true);
        return true;
    }
    CopyTo(QClipboard::Selection);
    return true;
}

bool LineView::CaretShown() const
{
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

// ---------------------------------------------------------------------------------------
// Geometry

QRect LineView::LineRect() const
{
    if (lineRectKnown_ && lineRectSize_ == size())
        return lineRect_;
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    const int height = fontMetrics().height();
    const int top = contents.y() + (contents.height() - height + 1) / 2;
    lineRect_ = QRect(contents.x() + kHorizontalMargin, top, contents.width() - 2 * kHorizontalMargin, height);
    // A size set on a hidden widget arrives as a resize event only when it is shown.
    lineRectSize_ = size();
    lineRectKnown_ = true;
    return lineRect_;
}

qsizetype LineView::CutBefore(qsizetype position) const
{
    const QString& text = model_.Text();
    while (position > 0 && position < text.size() && Continues(text.at(position)))
        --position;
    return position;
}

qsizetype LineView::CutAfter(qsizetype position) const
{
    const QString& text = model_.Text();
    while (position < text.size() && position > 0 && Continues(text.at(position)))
        ++position;
    return position;
}

void LineView::Shape(qsizetype origin, qsizetype end) const
{
    origin_ = origin;
    end_ = std::max(origin, end);
    layout_ = std::make_unique<QTextLayout>(Displayed(QStringView(model_.Text()).sliced(origin_, end_ - origin_)),
                                            font());
    layout_->setCacheEnabled(true);
    QTextOption option = layout_->textOption();
    option.setTextDirection(layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout_->setTextOption(option);
    const qsizetype caret = model_.Cursor();
    preeditAt_ = -1;
    if (!model_.Preedit().isEmpty() && caret >= origin_ && caret <= end_) {
        preeditAt_ = int(caret - origin_);
        layout_->setPreeditArea(preeditAt_, model_.Preedit());
        QList<QTextLayout::FormatRange> formats;
        for (const QInputMethodEvent::Attribute& attribute : preeditFormats_) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            if (format.isValid())
                formats.append({preeditAt_ + attribute.start, attribute.length, format});
        }
        layout_->setFormats(formats);
    }
    layout_->beginLayout();
    layout_->createLine();
    layout_->endLayout();
    shaped_ = true;
}

int LineView::ToLayout(qsizetype position) const
{
    const int at = int(std::clamp(position, origin_, end_) - origin_);
    return preeditAt_ >= 0 && at > preeditAt_ ? at + int(model_.Preedit().size()) : at;
}

qsizetype LineView::FromLayout(int position) const
{
    if (preeditAt_ >= 0 && position > preeditAt_)
        position = std::max(preeditAt_, position - int(model_.Preedit().size()));
    return origin_ + position;
}

qreal LineView::XOf(qsizetype position) const
{
    return layout_->lineAt(0).cursorToX(ToLayout(position));
}

int LineView::CaretLayoutPosition() const
{
    const int at = ToLayout(model_.Cursor());
    return preeditAt_ >= 0 ? preeditAt_ + int(model_.PreeditCursor()) : at;
}

QPointF LineView::DrawOrigin() const
{
    const QRect line = LineRect();
    // Whole pixels down, as the toolkit's field puts its line: the baseline stays where the
    // font's is whatever fallback font the text brings in.
    const int ascent = qRound(layout_->lineAt(0).ascent());
    return QPointF(line.left() - hscroll_ + phase_, line.top() - (ascent - fontMetrics().ascent()));
}

// Shapes the text before the window too: the left edge stays where it was on screen.
void LineView::ExtendLeft() const
{
    const qsizetype old = origin_;
    const qsizetype origin = CutBefore(std::max<qsizetype>(0, old - std::max(kChunk, end_ - old)));
    Shape(origin, end_);
    const qreal x = XOf(old);
    if (origin == 0) {
        hscroll_ = qRound(hscroll_ - phase_ + x);
        phase_ = 0;
        return;
    }
    const qreal shift = std::floor(phase_ - x);
    phase_ = phase_ - x - shift;
    hscroll_ -= int(shift);
}

void LineView::ExtendRight() const
{
    Shape(origin_, CutAfter(std::min(model_.Size(), end_ + std::max(kChunk, end_ - origin_))));
}

// Shapes the text up to a little beyond the right edge.
void LineView::Cover() const
{
    const qreal right = hscroll_ - phase_ + LineRect().width() + fontMetrics().maxWidth();
    while (end_ < model_.Size() && layout_->lineAt(0).naturalTextWidth() < right)
        ExtendRight();
}

void LineView::Arrange() const
{
    if (std::exchange(scrollPending_, false))
        UpdateScroll();
    else
        EnsureShaped();
}

void LineView::EnsureShaped() const
{
    if (shaped_)
        return;
    origin_ = CutBefore(std::min(origin_, model_.Size()));
    Shape(origin_, CutAfter(std::min(model_.Size(), origin_ + kChunk)));
    Cover();
}

// Drops the text well left of the view from the window, so that it stays about the size
// of what is in view; the glyphs keep their subpixel places.
void LineView::Rebase() const
{
    const int width = LineRect().width();
    const qreal left = hscroll_ - phase_;
    if (width <= 0 || left < 3 * width)
        return;
    const int hit = layout_->lineAt(0).xToCursor(left - width, QTextLine::CursorBetweenCharacters);
    // The caret (and the preedit at it) stays in the window.
    const qsizetype origin = CutBefore(std::min(FromLayout(hit), model_.Cursor()));
    if (origin <= origin_)
        return;
    const qreal x = XOf(origin);
    const qreal shift = std::floor(phase_ + x);
    phase_ = phase_ + x - shift;
    hscroll_ -= int(shift);
    Shape(origin, end_);
}

// The toolkit's field's scrolling, by whole pixels and with the caret's place rounded as it
// rounds it: a text that fits starts at the left edge; otherwise the caret is kept in view
// (at the right edge when it went beyond it, at the left edge when it went before it), and
// no gap is left after the end while text is hidden on the left. A caret far from the
// window gets a window of its own.
void LineView::UpdateScroll() const
{
    const qsizetype size = model_.Size();
    const qsizetype cursor = model_.Cursor();
    const int width = LineRect().width();
    EnsureShaped();
    if (cursor < origin_ && origin_ - cursor > 4 * kChunk) {
        const qsizetype origin = cursor < kShapedFromStart ? 0 : CutBefore(cursor - kChunk);
        Shape(origin, CutAfter(std::min(size, cursor + kChunk)));
        phase_ = 0;
        hscroll_ = qRound(XOf(cursor));
    }
    while (cursor < origin_)
        ExtendLeft();
    if (cursor > end_ && cursor - end_ > 4 * kChunk) {
        const qsizetype origin = cursor < kShapedFromStart ? 0 : CutBefore(cursor - kChunk);
        Shape(origin, CutAfter(std::min(size, cursor + kChunk)));
        phase_ = 0;
        while (origin_ > 0 && XOf(cursor) < width)
            ExtendLeft();
        hscroll_ = qRound(XOf(cursor) + phase_) - width + 1;
    }
    while (cursor > end_)
        ExtendRight();

    const QTextLine line = layout_->lineAt(0);
    const int cix = qRound(line.cursorToX(CaretLayoutPosition()) + phase_);
    const bool whole = origin_ == 0 && end_ == size;
    const int widthUsed = qRound(line.naturalTextWidth() + phase_) + 1;
    if (whole && widthUsed <= width) {
        hscroll_ = 0;
    } else if (cix - hscroll_ >= width) {
        hscroll_ = cix - width + 1;
    } else if (cix - hscroll_ < 0 && (end_ < size || hscroll_ < widthUsed)) {
        hscroll_ = cix;
    } else if (end_ == size && widthUsed - hscroll_ < width) {
        hscroll_ = widthUsed - width + 1;
    }
    while (origin_ > 0 && hscroll_ - phase_ < 0)
        ExtendLeft();
    if (origin_ == 0 && !(whole && widthUsed <= width))
        hscroll_ = std::max(0, hscroll_);
    Rebase();
    Cover();
}

QRect LineView::CursorRect() const
{
    Arrange();
    const QTextLine line = layout_->lineAt(0);
    const QRect rect = LineRect();
    const int cix = qRound(line.cursorToX(CaretLayoutPosition()) + phase_);
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    const int top = rect.top() - qRound(line.ascent()) + fontMetrics().ascent();
    return QRect(rect.left() - hscroll_ + cix - 5, top, width + 9, qRound(line.height()) + 1);
}

qsizetype LineView::PositionAt(const QPoint& point) const
{
    Arrange();
    const QRect rect = LineRect();
    const auto windowX = [&] { return point.x() - rect.left() + hscroll_ - phase_; };
    while (origin_ > 0 && windowX() < 0)
        ExtendLeft();
    while (end_ < model_.Size() && windowX() > layout_->lineAt(0).naturalTextWidth())
        ExtendRight();
    return FromLayout(layout_->lineAt(0).xToCursor(windowX(), QTextLine::CursorBetweenCharacters));
}

QRect LineView::CharacterRect(qsizetype position) const
{
    Arrange();
    if (position < origin_ || position >= end_)
        return {};
    const QTextLine line = layout_->lineAt(0);
    const QRect rect = LineRect();
    const qreal left = line.cursorToX(ToLayout(position)) - hscroll_ + phase_;
    const qreal right = line.cursorToX(ToLayout(position + 1)) - hscroll_ + phase_;
    const qreal from = std::min(left, right);
    const qreal to = std::max(left, right);
    if (to <= 0 || from >= rect.width())
        return {};
    return QRect(rect.left() + qRound(from), rect.top(), std::max(1, qRound(to - from)), rect.height());
}

// Positions are counted from the start of the surrounding text handed over, which for a
// long text is a window around the caret; an input method's positions come back in it.
qsizetype LineView::SurroundingStart() const
{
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
    Arrange();
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    painter.setClipRect(contents);

    const QPalette& palette = this->palette();
    painter.setPen(palette.text().color());
    QList<QTextLayout::FormatRange> selections;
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
        event->ignore();
    }
}

void LineView::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        && !model_.HasSelection())
        SelectAll();
    RestartBlinking();
    update();
}

void LineView::focusOutEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        Deselect();
    blink_.Stop();
    update();
    QWidget::focusOutEvent(event);
}

void LineView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    const QPoint point = event->position().toPoint();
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
    shaped_ = false;
    Run([&] { model_.InputMethod(edit); }, true);
    event->accept();
}

void LineView::timerEvent(QTimerEvent* event)
{
    if (blink_.Toggle(event->timerId())) {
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
    if (readOnly_ || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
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
    dropping_ = false;
    const QString text = event->mimeData()->text();
    if (readOnly_ || text.isNull()) {
        event->ignore();
        update();
        return;
    }
    const qsizetype position = PositionAt(event->position().toPoint());
    MoveCursor(position, false);
    event->acceptProposedAction();
    Run([&] { model_.Insert(text, TextModel::Typing::Block); }, true);
}
