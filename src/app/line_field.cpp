/*
 * Lays out, scrolls, draws and edits one line of text while measuring little more than the part in
 * view, so that a very long text stays quick to type in. User edits from keys, paste, input
 * methods and assistive tools go through Edit(), which mends and records them, and on to
 * Replace(), which undo and redo call directly; setText() bypasses both and clears the history.
 * Every change ends in Settle(), which scrolls the caret into view before the signals go out. The
 * view is held as scrollChar_, the first character shown, and scrollOffset_, the pixels of it
 * hidden on the left. phase_ and endPhase_ keep the fraction of a pixel at which that character
 * and the text's end stand, and must follow each change of text, font or scroll.
 */
#include "app/line_field.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>

namespace {

// The toolkit's own field keeps these between its frame's contents and the text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

// Input methods and assistive tools get this much text on either side of the caret: the
// whole text of a long field, handed over on every keystroke, would cost what it is long.
constexpr qsizetype kSurrounding = 1024;

// The floor makes this work for negative places too: 3.25 gives 0.25 and -0.25 gives 0.75, so
// widths can be subtracted from a phase without a sign check.
qreal Fraction(qreal x)
{
    return x - std::floor(x);
}

// The toolkit's qRound of a place in its text, which is never before the start; a place
// seen from the left edge differs from it by whole pixels, so it rounds alike this way.
qreal Rounded(qreal x)
{
    // Halves go up on both sides of zero, 2.5 to 3 and -1.5 to -1. Rounding halves away from zero
    // would treat places left of the view differently from those right of it.
    return std::floor(x + 0.5);
}

// Control characters and line breaks show as spaces, as in the toolkit's field, so that
// no font's box for a missing glyph appears; a tab has no stops in a field this simple.
QChar Displayed(QChar c)
{
    // One unit is replaced by exactly one, so an index into the shown text is the same index in
    // text_.
    const char16_t unit = c.unicode();
    return unit < 0x20 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ? QChar(u' ') : c;
}

// Punctuation that ends a word for Ctrl+Left/Right, as in the toolkit's text layout.
bool IsWordSeparator(QChar c)
{
    switch (c.unicode()) {
    case u'.': case u',': case u'?': case u'!': case u'@': case u'#': case u'$': case u':':
    case u';': case u'-': case u'<': case u'>': case u'[': case u']': case u'(': case u')':
    case u'{': case u'}': case u'=': case u'/': case u'+': case u'%': case u'&': case u'^':
    case u'*': case u'\'': case u'"': case u'`': case u'~': case u'|': case u'\\':
        return true;
    default:
        return false;
    }
}

// The keys that type: what the toolkit's input controls accept as text.
bool IsTypedText(const QKeyEvent* event)
{
    // Key compression can put several characters into one event; apart from a surrogate pair, the
    // first one decides for all of them.
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    // Format characters, such as joiners, are not printable and may be typed with Ctrl held, so
    // they are accepted ahead of both tests below.
    if (c.category() == QChar::Other_Format)
        return true;
    // Ctrl and Ctrl+Shift are commands; AltGr (Ctrl+Alt) types on some layouts.
    if (event->modifiers() == Qt::ControlModifier
        || event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    // isPrint() refuses private-use characters, which some fonts and layouts do use, so they are
    // let in by category. Control characters, such as the one Escape carries, fail both tests.
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return true;
    // Half of a surrogate pair is not printable by itself, so a character beyond the 16-bit range
    // is recognised by its first two units together.
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

// Looks the text up in the "QLineEdit" context, so the translations shipped for the toolkit's own
// field apply. The part after the tab is what a menu shows in its shortcut column; it is a label
// only and binds no key.
QString MenuText(const char* text, QKeySequence::StandardKey keys)
{
    QString shown = QCoreApplication::translate("QLineEdit", text);
    if (!QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
        shown += u'\t' + QKeySequence(keys).toString(QKeySequence::NativeText);
    return shown;
}

// A theme without the icon yields a null one, and the action is then left as it was.
void SetThemeIcon(QAction* action, const QString& name)
{
    const QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        action->setIcon(icon);
}

// The separate selection clipboard, filled by selecting and pasted with the middle button, exists
// on X11 but not on Windows, for example.
bool SelectionSupported()
{
    return QGuiApplication::clipboard()->supportsSelection();
}

} // namespace

// ---------------------------------------------------------------------------------------
// What an assistive tool reads and changes. Changes are the user's own edits, so they are
// mended and refused on a read-only field like typing.

class LineFieldAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
    explicit LineFieldAccessible(LineField* field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    {
        // The signal is named by its text, so this string must be kept in step with the
        // declaration of textChanged.
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
    }

    // The cast holds because the constructor takes nothing but a LineField.
    LineField* Field() const { return static_cast<LineField*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // Only the value is the field's text; the name, description and the rest come from the
        // widget as usual.
        if (t == QAccessible::Value)
            return Field()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        // Read afresh on each query, so setReadOnly() has only to announce that the flag changed.
        s.readOnly = Field()->isReadOnly();
        s.selectableText = true;
        return s;
    }

    // Each interface is a separate base with its own address inside the object. The result is a
    // bare void*, so the cast to the right base must be made here; returning this unconverted
    // would hand out the wrong address.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Text
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // There is at most one selection, with index 0. For another index, or with nothing
        // selected, both offsets stay 0.
        if (selectionIndex != 0 || !Field()->hasSelectedText())
            return;
        *startOffset = Field()->selectionStart();
        *endOffset = Field()->selectionEnd();
    }
    int selectionCount() const override { return Field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            Field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        // Clamped first because LineField::setSelection() refuses a start beyond the end instead
        // of shortening it.
        const int size = characterCount();
        startOffset = std::clamp(startOffset, 0, size);
        endOffset = std::clamp(endOffset, 0, size);
        // The caret ends up at endOffset, also when the offsets come reversed: 5 and 2 become
        // start 5 with length -3, which puts the anchor at 5 and the caret at 2.
        Field()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return Field()->cursorPosition(); }
    void setCursorPosition(int position) override { Field()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        const int size = characterCount();
        // An end that is negative or too large means the end of the text, so (2, -1) on "abcdef"
        // gives "cdef".
        if (endOffset < 0 || endOffset > size)
            endOffset = size;
        startOffset = std::clamp(startOffset, 0, size);
        if (startOffset >= endOffset)
            return {};
        return Field()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(Field()->text().size()); }

    // Only characters in view have a place on screen.
    QRect characterRect(int offset) const override
    {
        const LineField* f = Field();
        if (offset < 0 || offset >= characterCount())
            return {};
        const QRect line = f->LineRect();
        // ViewX() stops measuring once it is past the limit, so a result outside the view is good
        // only for the rejection below, not as a place.
        const qreal left = f->ViewX(offset, line.width());
        const qreal width = f->Advance(offset);
        // A character with no width of its own, as a combining mark may be, gets no rectangle
        // either.
        if (left < 0 || left >= line.width() || width <= 0)
            return {};
        // At least one pixel wide, so that a very narrow character does not round to an empty
        // rectangle.
        const QRect local(int(line.left() + left), line.top(), qMax(1, qRound(width)), line.height());
        return QRect(f->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // Assistive tools speak in screen coordinates. The answer is the nearest caret position,
        // so the right half of a character gives the offset after it.
        return Field()->cursorPositionAt(Field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The end goes first and the start last: when both fit they are both in view, and when
        // they don't, the start is what stays visible. The caret is left at startIndex and a
        // selection is dropped.
        Field()->setCursorPosition(endIndex);
        Field()->setCursorPosition(startIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        // The text has no formatting to report, so the run of attributes is empty too.
        return {};
    }

    // Editable text
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        LineField* f = Field();
        if (f->isReadOnly())
            return;
        const qsizetype size = f->text().size();
        // The offsets may come in either order and out of range, while Edit() needs 0 <= start <=
        // end <= size.
        const qsizetype start = std::clamp<qsizetype>(std::min(startOffset, endOffset), 0, size);
        const qsizetype end = std::clamp<qsizetype>(std::max(startOffset, endOffset), 0, size);
        // Separated on both sides, so a tool's change is an undo step of its own and joins neither
        // the typing before it nor that after it.
        f->Separate();
        f->Edit(start, end, text, LineField::EditKind::Other);
        f->Separate();
    }
};

namespace {

// The toolkit asks with the name of each class from the object's own up through its bases, so a
// subclass of LineField is served when the search reaches this name. Null lets the search go on.
// The interface returned is the toolkit's to delete.
QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("LineField"))
        if (auto* field = qobject_cast<LineField*>(object))
            return new LineFieldAccessible(field);
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------

LineField::LineField(QWidget* parent)
    : QWidget(parent)
    , advances_(std::make_unique<CharAdvances>(font()))
{
    // A static initialiser runs once per program, so the first field built installs the factory
    // and later ones don't add it again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&AccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute no input method would send its events here; setReadOnly() switches it
    // together with the cursor shape.
    setAttribute(Qt::WA_InputMethodEnabled);
    // Lets keystrokes that pile up arrive merged in one event, whose whole text then goes to
    // Edit() at once.
    setAttribute(Qt::WA_KeyCompression);
    setAttribute(Qt::WA_MacShowFocusRect);
    // The LineEdit control type lets a style space this widget in layouts as it does the toolkit's
    // own field.
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setBackgroundRole(QPalette::Base);
    setCursor(Qt::IBeamCursor);
}

LineField::~LineField() = default;

// The single description of the frame, used for the size hints, the text area, the caret and the
// painting alike; if one of them built its own, text would be measured for a different area than
// it is drawn in.
void LineField::initStyleOption(QStyleOptionFrame* option) const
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

QSize LineField::sizeHint() const
{
    // Polishing may change the font, so it has to come before anything is measured.
    ensurePolished();
    const QFontMetrics fm(font());
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    // With a font 16 pixels high and 16-pixel icons this is max(16, max(14, 14)) + 2 = 18; the
    // style then adds its frame. A small font still gets a field of 14 + 2.
    const int h = qMax(fm.height(), qMax(14, iconSize - 2)) + 2 * kVerticalMargin;
    // Room for seventeen letters x, whatever the text is, so the hint doesn't change while the
    // user types.
    const int w = fm.horizontalAdvance(u'x') * 17 + 2 * kHorizontalMargin;
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, h), this);
}

QSize LineField::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics fm = fontMetrics();
    // Room for a single character of the font's greatest width, with the font's own leading in
    // place of the margins where that is larger.
    const int h = fm.height() + qMax(2 * kVerticalMargin, fm.leading());
    const int w = fm.maxWidth() + 2 * kHorizontalMargin;
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, h), this);
}

// ---------------------------------------------------------------------------------------
// Program access

void LineField::setText(const QString& text)
{
    // Kept for Settle(), which compares it with the new caret to decide which signals to send.
    const Caret before{cursor_, anchor_};
    const bool changed = text != text_;
    const bool accessible = changed && QAccessible::isActive();
    // The old text is kept only when an assistive tool is active, since only the events below need
    // it.
    const QString old = accessible ? text_ : QString();
    text_ = text;
    // The recorded positions refer to the text just replaced, so undoing any of them in the new
    // one would cut at wrong places.
    history_.clear();
    undoState_ = 0;
    separated_ = true;
    // The caret goes to the end with nothing selected, and Settle() scrolls there, so a long text
    // shows its end.
    cursor_ = anchor_ = text_.size();
    // The view restarts from the beginning, where the phase is 0. Together with endPhase_ below
    // this gives Settle() valid places to measure from, and it must all be in place before that
    // call.
    scrollChar_ = 0;
    scrollOffset_ = 0;
    phase_ = 0;
    // The one walk over the whole text: where its end stands decides how the toolkit's
    // field, which lays out all of it, rounds its scrolling.
    endPhase_ = Fraction(Span(0, text_.size()));
    if (accessible) {
        // A tool hears of a plain insertion or removal when one side is empty, and of an update
        // carrying both texts otherwise.
        if (old.isEmpty()) {
            QAccessibleTextInsertEvent event(this, 0, text_);
            event.setCursorPosition(int(cursor_));
            QAccessible::updateAccessibility(&event);
        } else if (text_.isEmpty()) {
            QAccessibleTextRemoveEvent event(this, 0, old);
            event.setCursorPosition(int(cursor_));
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(this, 0, old, text_);
            event.setCursorPosition(int(cursor_));
            QAccessible::updateAccessibility(&event);
        }
        QAccessibleValueChangeEvent value(this, text_);
        QAccessible::updateAccessibility(&value);
    }
    Settle(before);
    // Writing the same text again still clears the history and resets caret and scroll; only the
    // hook and the signal are left out.
    if (!changed)
        return;
    // Runs ahead of the signal, so whoever handles textChanged finds the hook's work done.
    // textEdited is not sent, as this is no user edit.
    TextReplaced();
    emit textChanged(text_);
}

void LineField::setCursorPosition(int position)
{
    // A position past the end is ignored, while a negative one means the start: in a text of five
    // characters 9 does nothing and -3 goes to 0.
    if (position <= text_.size())
        MoveCursor(std::max(0, position), false);
}

QString LineField::selectedText() const
{
    return hasSelectedText() ? text_.mid(SelectionLow(), SelectionHigh() - SelectionLow()) : QString();
}

int LineField::selectionStart() const
{
    // -1 stands for no selection, here and in selectionEnd().
    return hasSelectedText() ? int(SelectionLow()) : -1;
}

int LineField::selectionEnd() const
{
    return hasSelectedText() ? int(SelectionHigh()) : -1;
}

void LineField::setSelection(int start, int length)
{
    if (start < 0 || start > text_.size()) {
        qWarning("LineField::setSelection: Invalid start position");
        return;
    }
    // The length may be negative: start 5 with length -3 gives anchor 5 and caret 2. The sum is
    // made in the wider type, so a huge length is clamped to the text instead of overflowing.
    const qsizetype end = std::clamp<qsizetype>(qsizetype(start) + length, 0, text_.size());
    SetCaret({end, start});
}

void LineField::selectAll()
{
    // The caret is put at the end and the anchor at the start, so a long text scrolls to its end.
    SetCaret({text_.size(), 0});
}

void LineField::deselect()
{
    SetCaret({cursor_, cursor_});
}

void LineField::setReadOnly(bool readOnly)
{
    if (readOnly_ == readOnly)
        return;
    // Set before the steps below, since RestartBlinking() and whoever receives the event read it.
    readOnly_ = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    setAttribute(Qt::WA_MacShowFocusRect, !readOnly);
    setCursor(readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
    // Delivered to the field itself at once, so style sheets and event filters that depend on the
    // state can react before the repaint.
    QEvent event(QEvent::ReadOnlyChange);
    QCoreApplication::sendEvent(this, &event);
    RestartBlinking();
    update();
    if (QAccessible::isActive()) {
        // This state names the flags that changed, not their values; readOnly is set here also
        // when the field becomes editable, and the tool reads the value from state().
        QAccessible::State changed;
        changed.readOnly = true;
        QAccessibleStateChangeEvent stateEvent(this, changed);
        QAccessible::updateAccessibility(&stateEvent);
    }
}

void LineField::insert(const QString& text)
{
    if (readOnly_)
        return;
    // Replaces the selection, or inserts at the caret when both ends are the same. The text is
    // mended like typing and can be undone.
    Edit(SelectionLow(), SelectionHigh(), text, EditKind::Other);
}

void LineField::undo()
{
    if (!isUndoAvailable())
        return;
    // undoState_ counts the steps in effect, so those below it can be undone and those from it on
    // redone. The step is copied because Replace() lets the subclass and the listeners write the
    // field, which can clear or cut history_.
    const Step step = history_[--undoState_];
    Separate();
    // Swaps the inserted text back for the removed one and restores caret and selection. If X was
    // typed at 1 in "ab", the step is position 1, removed "", inserted "X", and [1, 2) becomes
    // empty again.
    Replace(step.position, step.position + step.inserted.size(), step.removed, {step.cursorBefore, step.anchorBefore},
            {cursor_, anchor_});
}

void LineField::redo()
{
    if (!isRedoAvailable())
        return;
    // Copied for the same reason as in undo().
    const Step step = history_[undoState_++];
    Separate();
    const qsizetype end = step.position + step.inserted.size();
    // Goes to Replace() and not to Edit(): the text was mended when it was recorded, and recording
    // it again would drop the steps still to be redone. The caret ends after the text, with
    // nothing selected.
    Replace(step.position, step.position + step.removed.size(), step.inserted, {end, end}, {cursor_, anchor_});
}

void LineField::copy() const
{
    CopyTo(QClipboard::Clipboard);
}

void LineField::cut()
{
    if (readOnly_ || !hasSelectedText())
        return;
    // Has to come first, because the removal leaves nothing selected to copy.
    copy();
    RemoveSelection(EditKind::Removal);
}

void LineField::paste()
{
    Paste(QClipboard::Clipboard);
}

// What is enabled is decided when the menu is built and doesn't follow later changes. The menu is
// a child of the field, so it lives as long as the field unless the caller deletes it sooner.
QMenu* LineField::createStandardContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    // The field is the receiver of each connection, so an action can't call into it once it is
    // gone.
    const auto add = [this, menu](const QString& text, bool enabled, const char* icon, auto run) {
        QAction* action = menu->addAction(text);
        action->setEnabled(enabled);
        SetThemeIcon(action, QString::fromLatin1(icon));
        connect(action, &QAction::triggered, this, run);
    };
    if (!readOnly_) {
        add(MenuText("&Undo", QKeySequence::Undo), isUndoAvailable(), "edit-undo", &LineField::undo);
        add(MenuText("&Redo", QKeySequence::Redo), isRedoAvailable(), "edit-redo", &LineField::redo);
        menu->addSeparator();
        add(MenuText("Cu&t", QKeySequence::Cut), hasSelectedText(), "edit-cut", &LineField::cut);
    }
    add(MenuText("&Copy", QKeySequence::Copy), hasSelectedText(), "edit-copy", &LineField::copy);
    if (!readOnly_) {
        add(MenuText("&Paste", QKeySequence::Paste), !QGuiApplication::clipboard()->text().isEmpty(), "edit-paste",
            &LineField::paste);
        add(QCoreApplication::translate("QLineEdit", "Delete"), hasSelectedText(), "edit-delete", [this] {
            // Checked again when triggered, since the field may have been changed while the menu
            // was open.
            if (!readOnly_ && hasSelectedText())
                RemoveSelection(EditKind::Other);
        });
    }
    menu->addSeparator();
    // Disabled for an empty text and when everything is already selected.
    add(MenuText("Select All", QKeySequence::SelectAll),
        !text_.isEmpty() && !(SelectionLow() == 0 && SelectionHigh() == text_.size()), "edit-select-all",
        &LineField::selectAll);
    return menu;
}

QRect LineField::cursorRect() const
{
    const QRect line = LineRect();
    const int x = qRound(line.left() + ViewX(cursor_, line.width()));
    const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
    // Wider than the caret itself: for a caret one pixel wide it spans ten pixels, five of them to
    // the left, the same width the anchor's rectangle gets in inputMethodQuery().
    return QRect(x - 5, line.top(), width + 9, line.height() + 1);
}

int LineField::cursorPositionAt(const QPoint& position) const
{
    // Takes widget coordinates and moves them to the text area, where ViewX() and PositionAt()
    // count from. The height of the point plays no part.
    return int(PositionAt(position.x() - LineRect().left()));
}

QVariant LineField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // An empty argument converts to a null point, so the caret's own position is what
    // ImCursorPosition answers.
    return inputMethodQuery(query, QVariant());
}

// Positions are counted from the start of the surrounding text handed over, which for a
// long field is a window around the caret.
QVariant LineField::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    // With the caret at 5000 of 10000 characters the window is [3976, 6024), and the caret is
    // reported at 1024.
    const qsizetype from = std::max<qsizetype>(0, cursor_ - kSurrounding);
    const qsizetype to = std::min<qsizetype>(text_.size(), cursor_ + kSurrounding);
    // A place outside the window, such as the anchor of a long selection, is reported at the
    // window's nearer edge, so the positions always fit the text handed over.
    const auto relative = [from, to](qsizetype position) { return int(std::clamp(position, from, to) - from); };
    switch (query) {
    case Qt::ImEnabled:
        return isEnabled() && !readOnly_;
    case Qt::ImCursorRectangle:
        return cursorRect();
    case Qt::ImAnchorRectangle: {
        if (!hasSelectedText())
            return cursorRect();
        const QRect line = LineRect();
        const int x = qRound(line.left() + ViewX(anchor_, line.width()));
        return QRect(x - 5, line.top(), 10, line.height() + 1);
    }
    case Qt::ImFont:
        return font();
    case Qt::ImAbsolutePosition:
        // Counted from the start of the whole text, unlike the positions below.
        return int(cursor_);
    case Qt::ImCursorPosition: {
        const QPointF point = argument.toPointF();
        // A point asks which position lies there; the null point can't be told from no argument
        // and gives the caret.
        if (!point.isNull())
            return relative(PositionAt(point.x() - LineRect().left()));
        return relative(cursor_);
    }
    case Qt::ImSurroundingText:
        return text_.mid(from, to - from);
    case Qt::ImCurrentSelection:
        return selectedText();
    case Qt::ImAnchorPosition:
        return relative(anchor_);
    case Qt::ImTextBeforeCursor:
        return text_.mid(from, cursor_ - from);
    case Qt::ImTextAfterCursor:
        return text_.mid(cursor_, to - cursor_);
    case Qt::ImMaximumTextLength:
        return std::numeric_limits<int>::max();
    case Qt::ImReadOnly:
        return readOnly_;
    default:
        return QWidget::inputMethodQuery(query);
    }
}

// A subclass overrides this to change or refuse what is about to be inserted. The second argument
// is the length of the text that stays once the replaced part is gone. An empty result at a bare
// caret cancels the edit; over a selection it still removes the selection.
QString LineField::MendInsertion(const QString& inserted, qsizetype /*keptLength*/)
{
    return inserted;
}

// Called by Replace() for each edit applied, undo and redo included, when text, caret and view are
// already up to date.
void LineField::EditApplied(qsizetype /*position*/, qsizetype /*removed*/, const QString& /*inserted*/) {}

// ---------------------------------------------------------------------------------------
// Editing

// The one way in for a user edit: [start, end) becomes what typed is mended into.
bool LineField::Edit(qsizetype start, qsizetype end, const QString& typed, EditKind kind)
{
    // A pure removal isn't mended. Replacing 3 of 10 characters passes 7 as the length kept.
    const QString inserted = typed.isEmpty() ? QString() : MendInsertion(typed, text_.size() - (end - start));
    if (start == end && inserted.isEmpty())
        return false;
    const Caret before{cursor_, anchor_};
    const qsizetype caret = start + inserted.size();
    // Typing over a selection with what it already holds changes no text, so no undo step and no
    // text signal arise; only the caret moves behind it.
    if (QStringView(text_).sliced(start, end - start) == inserted) {
        SetCaret({caret, caret});
        return false;
    }
    // Must come before Replace(): the removed characters are read from text_ while they are still
    // there.
    Record(start, text_.mid(start, end - start), inserted, before, kind);
    Replace(start, end, inserted, {caret, caret}, before);
    return true;
}

// Applies an edit, user's or from the history: everything the field shows and tells is up
// to date before the subclass hears of it, which may write the field again.
void LineField::Replace(qsizetype start, qsizetype end, const QString& inserted, Caret after, const Caret& before)
{
    const bool accessible = QAccessible::isActive();
    // Copied for the removal event only, before the characters go.
    const QString removed = accessible ? text_.mid(start, end - start) : QString();
    // Measured before the edit: the kerning before start changes with it.
    const qsizetype from = std::max<qsizetype>(0, start - 1);
    // Starts one character before the edit, because that one is kerned against whatever follows
    // it. FollowEdit() measures the same stretch again afterwards and takes the difference.
    const qreal removedSpan = Span(from, end);
    // When the first character in view lies within the edited stretch it may vanish, so the left
    // edge is noted as a distance from the character at from. In other cases FollowEdit() doesn't
    // use it.
    const qreal edge = scrollChar_ > from && scrollChar_ <= end ? Span(from, scrollChar_) + scrollOffset_ : 0;
    text_.replace(start, end - start, inserted);
    // Comes after the text is replaced, as it measures the new characters, and before Settle(),
    // which scrolls from the places it corrects.
    FollowEdit(start, end - start, inserted.size(), removedSpan, edge);
    // Clamped, because PhaseAt() and the drawing index the text by these.
    cursor_ = std::clamp<qsizetype>(after.cursor, 0, text_.size());
    anchor_ = std::clamp<qsizetype>(after.anchor, 0, text_.size());
    if (accessible) {
        if (!removed.isEmpty()) {
            QAccessibleTextRemoveEvent event(this, int(start), removed);
            event.setCursorPosition(int(cursor_));
            QAccessible::updateAccessibility(&event);
        }
        if (!inserted.isEmpty()) {
            QAccessibleTextInsertEvent event(this, int(start), inserted);
            event.setCursorPosition(int(cursor_));
            QAccessible::updateAccessibility(&event);
        }
        QAccessibleValueChangeEvent value(this, text_);
        QAccessible::updateAccessibility(&value);
    }
    Settle(before);
    EditApplied(start, end - start, inserted);
    // Undo and redo come this way too, so they send both signals. Each carries text_ as
    // EditApplied() left it.
    emit textEdited(text_);
    emit textChanged(text_);
}

// Consecutive typing is one undo step, and so are consecutive Backspaces or Deletes, and
// a selection removed by a key with the keystrokes that follow it there; a caret move, a
// paste or any other kind of edit starts a new one.
void LineField::Record(qsizetype start, const QString& removed, const QString& inserted, const Caret& before,
                       EditKind kind)
{
    // A new edit after some undos discards the steps that could have been redone.
    history_.resize(undoState_);
    // A selection removed by a key takes in the next keystroke at the same spot, and the step then
    // assumes that keystroke's kind, so later ones join it by the rules further down.
    if (!separated_ && !history_.empty() && history_.back().kind == EditKind::Removal && kind != EditKind::Removal
        && kind != EditKind::Other) {
        Step& last = history_.back();
        // With "bc" removed from "abcd" at 1, typing X at 1 makes the step removed "bc", inserted
        // "X", and one undo brings "abcd" back. A removal step has inserted nothing, so the
        // assignment loses no text.
        if (kind == EditKind::Typing && removed.isEmpty() && start == last.position) {
            last.inserted = inserted;
            last.kind = kind;
            return;
        }
        // The Backspace took what stood just before the removed selection, so its text goes in
        // front and the step starts earlier.
        if (kind == EditKind::Backspace && start + removed.size() == last.position) {
            last.removed.prepend(removed);
            last.position = start;
            last.kind = kind;
            return;
        }
        // The Delete took what had moved up to the same position, so its text goes behind.
        if (kind == EditKind::Delete && start == last.position) {
            last.removed += removed;
            last.kind = kind;
            return;
        }
    }
    if (!separated_ && !history_.empty() && history_.back().kind == kind) {
        Step& last = history_.back();
        switch (kind) {
        case EditKind::Typing:
            // The new characters must follow the last ones directly: a step at 3 with "ab" goes on
            // at 5. Typing over a selection has removed text and starts a step of its own.
            if (removed.isEmpty() && start == last.position + last.inserted.size()) {
                last.inserted += inserted;
                return;
            }
            break;
        case EditKind::Backspace:
            // Backspacing from the end of "abc" removes "c" at 2, then "b" at 1. As 1 + 1 is 2,
            // the two join into removed "bc" at position 1.
            if (inserted.isEmpty() && last.inserted.isEmpty() && start + removed.size() == last.position) {
                last.removed.prepend(removed);
                last.position = start;
                return;
            }
            break;
        case EditKind::Delete:
            // Successive Deletes stay at one position while the text behind moves up, so the
            // removed pieces are appended.
            if (inserted.isEmpty() && last.inserted.isEmpty() && start == last.position) {
                last.removed += removed;
                return;
            }
            break;
        // Two removals of a selection, or two pastes, never join each other.
        case EditKind::Removal:
        case EditKind::Other:
            break;
        }
    }
    history_.push_back({start, removed, inserted, before.cursor, before.anchor, kind});
    undoState_ = history_.size();
    // An edit of kind Other closes its step at once, so typing right after a paste is undone
    // without the paste.
    separated_ = kind == EditKind::Other;
}

void LineField::RemoveSelection(EditKind kind)
{
    if (!hasSelectedText())
        return;
    // Starts a new undo step, so the removal doesn't join the Backspaces or Deletes before it.
    Separate();
    Edit(SelectionLow(), SelectionHigh(), QString(), kind);
}

void LineField::Backspace()
{
    if (hasSelectedText()) {
        RemoveSelection(EditKind::Removal);
        return;
    }
    if (cursor_ == 0)
        return;
    // A character beyond the 16-bit range takes two units, and both go together; removing one
    // would leave half a character in the text.
    const bool pair = cursor_ > 1 && text_.at(cursor_ - 1).isLowSurrogate() && text_.at(cursor_ - 2).isHighSurrogate();
    Edit(cursor_ - (pair ? 2 : 1), cursor_, QString(), EditKind::Backspace);
}

void LineField::Delete()
{
    if (hasSelectedText()) {
        RemoveSelection(EditKind::Removal);
        return;
    }
    if (cursor_ == text_.size())
        return;
    // The same care as in Backspace(), looking forward.
    const bool pair = cursor_ + 1 < text_.size() && text_.at(cursor_).isHighSurrogate()
        && text_.at(cursor_ + 1).isLowSurrogate();
    Edit(cursor_, cursor_ + (pair ? 2 : 1), QString(), EditKind::Delete);
}

void LineField::Paste(int mode)
{
    if (readOnly_)
        return;
    const QString clip = QGuiApplication::clipboard()->text(QClipboard::Mode(mode));
    // An empty clipboard still replaces a selection with nothing; with no selection there is
    // nothing to do.
    if (clip.isEmpty() && !hasSelectedText())
        return;
    // Separated before and after, so the paste is one undo step by itself.
    Separate();
    Edit(SelectionLow(), SelectionHigh(), clip, EditKind::Other);
    Separate();
}

void LineField::CopyTo(int mode) const
{
    if (mode == QClipboard::Selection && !SelectionSupported())
        return;
    // With nothing selected the clipboard keeps what it holds.
    if (hasSelectedText())
        QGuiApplication::clipboard()->setText(selectedText(), QClipboard::Mode(mode));
}

// ---------------------------------------------------------------------------------------
// The caret

void LineField::MoveCursor(qsizetype position, bool mark)
{
    // The clamp lets callers pass the caret plus or minus one without looking at the ends of the
    // text.
    position = std::clamp<qsizetype>(position, 0, text_.size());
    // With mark the anchor stays and the selection grows or shrinks with the caret; without it the
    // selection is dropped.
    SetCaret({position, mark ? anchor_ : position});
}

void LineField::SetCaret(Caret caret)
{
    const Caret before{cursor_, anchor_};
    // Moving the caret ends the current undo step, while moving just the anchor doesn't. Replace()
    // sets its caret directly, which is why consecutive typing can still join. The caret given
    // must already lie within the text.
    if (caret.cursor != cursor_)
        Separate();
    cursor_ = caret.cursor;
    anchor_ = caret.anchor;
    Settle(before);
}

// After any change of text, caret or selection: the caret in view, the signals, the tools.
void LineField::Settle(const Caret& before)
{
    // First, so that everyone told below, the input method included, finds the view and the
    // caret's rectangle in their final place.
    UpdateScroll();
    RestartBlinking();
    update();
    // Puts the ends in order and maps every empty selection to one value, so swapping caret and
    // anchor, or moving a bare caret, doesn't count as a change of selection.
    const auto range = [](qsizetype a, qsizetype b) {
        return a == b ? std::pair<qsizetype, qsizetype>(-1, -1) : std::pair(std::min(a, b), std::max(a, b));
    };
    const bool selection = range(before.cursor, before.anchor) != range(cursor_, anchor_);
    // Worked out, like the selection, before any signal is sent, so a handler that moves the caret
    // doesn't alter what is reported for this change.
    const bool moved = before.cursor != cursor_;
    const bool accessible = QAccessible::isActive();
    if (selection) {
        emit selectionChanged();
        if (accessible) {
            QAccessibleTextSelectionEvent event(this, int(SelectionLow()), int(SelectionHigh()));
            event.setCursorPosition(int(cursor_));
            QAccessible::updateAccessibility(&event);
        }
    }
    if (moved) {
        emit cursorPositionChanged(int(before.cursor), int(cursor_));
        // With text selected no caret event is sent; the selection event carries the caret's
        // position.
        if (accessible && !hasSelectedText()) {
            QAccessibleTextCursorEvent event(this, int(cursor_));
            QAccessible::updateAccessibility(&event);
        }
    }
    // Makes the input method ask again for the caret's place and the text around it.
    updateMicroFocus();
}

qsizetype LineField::NextWord(qsizetype position) const
{
    const qsizetype size = text_.size();
    if (position < 0 || position >= size)
        return position;
    // A run of separators counts as a word, and the spaces after any word belong to it: in "foo,
    // bar" the stops from 0 are 3, 5 and 8.
    if (IsWordSeparator(text_.at(position))) {
        ++position;
        while (position < size && IsWordSeparator(text_.at(position)))
            ++position;
    } else {
        while (position < size && !text_.at(position).isSpace() && !IsWordSeparator(text_.at(position)))
            ++position;
    }
    while (position < size && text_.at(position).isSpace())
        ++position;
    return position;
}

qsizetype LineField::PreviousWord(qsizetype position) const
{
    if (position <= 0 || position > text_.size())
        return position;
    // Spaces before the position are skipped first, then one word or one run of separators: in
    // "foo, bar" the stops from 8 are 5, 3 and 0.
    while (position > 0 && text_.at(position - 1).isSpace())
        --position;
    if (position > 0 && IsWordSeparator(text_.at(position - 1))) {
        --position;
        while (position > 0 && IsWordSeparator(text_.at(position - 1)))
            --position;
    } else {
        while (position > 0 && !text_.at(position - 1).isSpace() && !IsWordSeparator(text_.at(position - 1)))
            --position;
    }
    return position;
}

// The word under a double click, without the spaces after it.
void LineField::SelectWordAt(qsizetype position)
{
    // Looks back from one character further on, so a click at the very start of a word finds that
    // word and not the one before: in "foo bar" position 4 gives start 4 and end 7.
    const qsizetype next = std::min(position + 1, text_.size());
    const qsizetype start = PreviousWord(next);
    qsizetype end = NextWord(start);
    // Trims the spaces NextWord() took along, though not to before the clicked place. A click on
    // the space in "foo bar" selects "foo".
    while (end > position && end > start && text_.at(end - 1).isSpace())
        --end;
    // Sets the anchor and drops the old selection; the second move then extends to the end.
    MoveCursor(start, false);
    MoveCursor(end, true);
}

// The toolkit's field's bindings, by the platform's standard keys. Returns false for a key
// the field does not use, which then goes on to the window.
bool LineField::ProcessKey(QKeyEvent* event)
{
    using Keys = QKeySequence;
    const qsizetype size = text_.size();
    // Left to the window, so that a default button, for instance, can still react to it.
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return)
        return false;
    if (event->matches(Keys::Undo)) {
        undo();
    } else if (event->matches(Keys::Redo)) {
        redo();
    } else if (event->matches(Keys::SelectAll)) {
        selectAll();
    } else if (event->matches(Keys::Deselect)) {
        deselect();
    } else if (event->matches(Keys::Copy)) {
        copy();
    } else if (event->matches(Keys::Paste)) {
        // On X11, Ctrl+Shift+Insert pastes the selection.
        const bool selection = event->key() == Qt::Key_Insert
            && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) && SelectionSupported();
        // Paste() does the check for read-only, as cut() does below.
        Paste(selection ? QClipboard::Selection : QClipboard::Clipboard);
    } else if (event->matches(Keys::Cut)) {
        cut();
    } else if (event->matches(Keys::DeleteEndOfLine)) {
        if (!readOnly_ && cursor_ < size) {
            // The text to be removed is selected first, so it can be copied and then taken out as
            // one undo step with the ordinary selection calls.
            SetCaret({size, cursor_});
            copy();
            RemoveSelection(EditKind::Removal);
        }
    } else if (event->matches(Keys::DeleteCompleteLine)) {
        if (!readOnly_ && size > 0) {
            SetCaret({size, 0});
            copy();
            RemoveSelection(EditKind::Removal);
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
        // With a selection, Right goes to its end rather than one past the caret.
        if (hasSelectedText())
            MoveCursor(SelectionHigh(), false);
        else
            MoveCursor(cursor_ + (cursor_ + 1 < size && text_.at(cursor_).isHighSurrogate() ? 2 : 1), false);
    } else if (event->matches(Keys::SelectNextChar)) {
        // Steps over both units of a surrogate pair, so the caret doesn't stop inside a character.
        // The clamp in MoveCursor() handles the end of the text.
        MoveCursor(cursor_ + (cursor_ + 1 < size && text_.at(cursor_).isHighSurrogate() ? 2 : 1), true);
    } else if (event->matches(Keys::MoveToPreviousChar)) {
        // With a selection, Left goes to its start, the mirror of Right above.
        if (hasSelectedText())
            MoveCursor(SelectionLow(), false);
        else
            MoveCursor(cursor_ - (cursor_ > 1 && text_.at(cursor_ - 1).isLowSurrogate() ? 2 : 1), false);
    } else if (event->matches(Keys::SelectPreviousChar)) {
        MoveCursor(cursor_ - (cursor_ > 1 && text_.at(cursor_ - 1).isLowSurrogate() ? 2 : 1), true);
    } else if (event->matches(Keys::MoveToNextWord)) {
        MoveCursor(NextWord(cursor_), false);
    } else if (event->matches(Keys::MoveToPreviousWord)) {
        MoveCursor(PreviousWord(cursor_), false);
    } else if (event->matches(Keys::SelectNextWord)) {
        MoveCursor(NextWord(cursor_), true);
    } else if (event->matches(Keys::SelectPreviousWord)) {
        MoveCursor(PreviousWord(cursor_), true);
    } else if (event->matches(Keys::Delete)) {
        if (!readOnly_)
            Delete();
    } else if (event->matches(Keys::DeleteEndOfWord) || event->matches(Keys::DeleteStartOfWord)) {
        // An existing selection is removed as it is; otherwise one is first made up to the word's
        // edge and then removed.
        if (!readOnly_) {
            if (!hasSelectedText())
                MoveCursor(event->matches(Keys::DeleteEndOfWord) ? NextWord(cursor_) : PreviousWord(cursor_), true);
            RemoveSelection(EditKind::Removal);
        }
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & Qt::ControlModifier)) {
        // Shift+Backspace too, as in the toolkit's field.
        if (!readOnly_)
            Backspace();
    } else {
        // Not consumed, so keys without a use here, and typing in a read-only field, go on to the
        // parent.
        if (readOnly_ || !IsTypedText(event))
            return false;
        // The key counts as used even when mending leaves nothing of it.
        Edit(SelectionLow(), SelectionHigh(), event->text(), EditKind::Typing);
        return true;
    }
    // After a command, whatever is now selected is offered on the selection clipboard where there
    // is one. Typing has returned already, as it leaves nothing selected.
    CopyTo(QClipboard::Selection);
    return true;
}

// Window shortcuts must not take the keys the field uses; the others go on to them.
bool LineField::WantsShortcut(const QKeyEvent* event) const
{
    using Keys = QKeySequence;
    // Accepting the override makes the toolkit deliver the combination as a key press instead of
    // running a window shortcut bound to it. These commands only move, select or copy, so they are
    // claimed in a read-only field as well.
    for (const Keys::StandardKey keys :
         {Keys::Copy, Keys::MoveToNextWord, Keys::MoveToPreviousWord, Keys::MoveToStartOfLine, Keys::MoveToEndOfLine,
          Keys::MoveToStartOfDocument, Keys::MoveToEndOfDocument, Keys::SelectNextWord, Keys::SelectPreviousWord,
          Keys::SelectStartOfLine, Keys::SelectEndOfLine, Keys::SelectStartOfBlock, Keys::SelectEndOfBlock,
          Keys::SelectStartOfDocument, Keys::SelectEndOfDocument, Keys::SelectAll, Keys::Deselect}) {
        if (event->matches(keys))
            return true;
    }
    // Commands that edit are claimed only when the field can be edited; otherwise the window may
    // use them.
    for (const Keys::StandardKey keys : {Keys::Paste, Keys::Cut, Keys::Redo, Keys::Undo, Keys::DeleteCompleteLine}) {
        if (event->matches(keys))
            return !readOnly_;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Shift types capitals and the keypad marks its digits with a modifier of its own; any other
    // combination is left to the window.
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier && modifiers != Qt::KeypadModifier)
        return false;
    // Key_Escape is the first code of the keys without a character, so everything below it is a
    // key that types.
    if (event->key() < Qt::Key_Escape)
        return !readOnly_;
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return !readOnly_;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

bool LineField::CaretShown() const
{
    if (!hasFocus() || readOnly_ || !blinkOn_)
        return false;
    if (!hasSelectedText())
        return true;
    // Whether the caret shows beside a selection is up to the style.
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &option, this);
}

void LineField::RestartBlinking()
{
    // Begins with the caret lit, so it is visible right after each keystroke or move.
    blinkOn_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers one light and one dark phase, so 1000 ms toggles every 500. With 0,
    // meaning no blinking, the timer stops and the caret stays lit.
    if (hasFocus() && !readOnly_ && flash >= 2) {
        blinkTimer_.start(flash / 2, this);
    } else {
        blinkTimer_.stop();
    }
}

// ---------------------------------------------------------------------------------------
// Geometry

QRect LineField::LineRect() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    const int height = fontMetrics().height();
    // An odd remainder goes above the text: contents of 21 pixels around a line of 16 leave (5 +
    // 1) / 2 = 3 above and 2 below.
    const int top = contents.y() + (contents.height() - height + 1) / 2;
    return QRect(contents.x() + kHorizontalMargin, top, contents.width() - 2 * kHorizontalMargin, height);
}

// A character's advance as shaped beside the next one.
qreal LineField::Advance(qsizetype index) const
{
    // The index must be less than the size. The last character has no neighbour, so its advance
    // carries no kerning.
    const QChar c = Displayed(text_.at(index));
    if (index + 1 >= text_.size())
        return advances_->Of(c);
    return advances_->Of(c) + advances_->Kern(c, Displayed(text_.at(index + 1)));
}

// The width of [from, to), or as soon as it exceeds limit, some width beyond it.
qreal LineField::Sum(qsizetype from, qsizetype to, qreal limit) const
{
    qreal width = 0;
    // Stopping at the limit ties the cost to the width of the view, not to the text. With
    // characters 7 wide and limit 100 it adds fifteen and returns 105.
    for (qsizetype i = from; i < to && width <= limit; ++i)
        width += Advance(i);
    return width;
}

// The exact width of [from, to), each character looked at once: a program write measures
// its whole text.
qreal LineField::Span(qsizetype from, qsizetype to) const
{
    if (from >= to)
        return 0;
    const CharAdvances& advances = *advances_;
    const QChar* units = text_.constData();
    // The loop needs a next character to kern against, so it stops one short when the range
    // reaches the text's end, and that last character is added after it. A range ending earlier
    // includes the kerning against the character behind it, so adjoining spans add up exactly.
    const qsizetype last = std::min(to, text_.size() - 1);
    qreal width = 0;
    QChar c = Displayed(units[from]);
    for (qsizetype i = from; i < last; ++i) {
        const QChar next = Displayed(units[i + 1]);
        width += advances.Of(c) + advances.Kern(c, next);
        c = next;
    }
    if (to == text_.size())
        width += advances.Of(c);
    return width;
}

// Where position stands from the left edge of the text area, exact within limit pixels
// of the part in view.
qreal LineField::ViewX(qsizetype position, qreal limit) const
{
    // The first character in view stands at -scrollOffset_; with 3 pixels of it hidden that is -3.
    // Places before it are negative as well.
    if (position >= scrollChar_)
        return Sum(scrollChar_, position, limit + scrollOffset_) - scrollOffset_;
    return -Sum(position, scrollChar_, limit) - scrollOffset_;
}

// The caret position nearest to x, walking from the part in view.
qsizetype LineField::PositionAt(qreal x) const
{
    const qsizetype size = text_.size();
    // Measured from the start of scrollChar_, hidden pixels included; a negative rest lies to the
    // left of that character.
    qreal rest = x + scrollOffset_;
    qsizetype i = std::min(scrollChar_, size);
    if (rest >= 0) {
        for (; i < size; ++i) {
            const qreal advance = Advance(i);
            // The middle of the character decides: with an advance of 8, a rest of 3 gives the
            // position before it and 5 the one after.
            if (rest < advance)
                return rest < advance / 2 ? i : i + 1;
            rest -= advance;
        }
        return size;
    }
    // The same to the left: with an advance of 8, -3 still belongs to i and -5 to the position
    // before it.
    for (; i > 0; --i) {
        const qreal advance = Advance(i - 1);
        if (rest >= -advance)
            return rest >= -advance / 2 ? i : i - 1;
        rest += advance;
    }
    return 0;
}

// The fraction of a pixel at which position stands from the start of the text, walked from
// the nearest place known: the start, the end or the left edge, one of which is close to
// the caret.
qreal LineField::PhaseAt(qsizetype position) const
{
    const qsizetype size = text_.size();
    // The distance from the left edge, in characters, which is compared with the distances to
    // either end.
    const qsizetype fromView = position >= scrollChar_ ? position - scrollChar_ : scrollChar_ - position;
    if (position <= fromView && position <= size - position)
        return Fraction(Span(0, position));
    // Measured back from the end: with 10000 characters, a view starting at 9950 and the caret at
    // 9990, ten characters are measured instead of forty.
    if (size - position <= fromView)
        return Fraction(endPhase_ - Span(position, size));
    if (position >= scrollChar_)
        return Fraction(phase_ + Span(scrollChar_, position));
    return Fraction(phase_ - Span(position, scrollChar_));
}

// Scrolls so that the left edge stands distance pixels before position, which stands at
// phase.
void LineField::ScrollBack(qsizetype position, qreal distance, qreal phase)
{
    // Walks back by whole characters until the distance is covered. With characters 7 wide and a
    // distance of 100, fifteen make 105, so the view starts fifteen characters back with 5 pixels
    // of the first one hidden.
    qreal walked = 0;
    qsizetype i = position;
    while (i > 0 && walked < distance)
        walked += Advance(--i);
    // There is less text before position than asked for, so the view starts at the beginning.
    if (walked < distance) {
        scrollChar_ = 0;
        scrollOffset_ = 0;
        phase_ = 0;
        return;
    }
    scrollChar_ = i;
    scrollOffset_ = walked - distance;
    phase_ = Fraction(phase - walked);
}

// Makes scrollChar_ the first character in view again after the left edge moved.
void LineField::Normalize()
{
    // Afterwards the offset lies within the first character, from 0 to less than its advance,
    // except at the ends of the text. Each step changes scrollChar_, the offset and the phase
    // together, so the edge itself stays put.
    while (scrollOffset_ < 0 && scrollChar_ > 0) {
        const qreal advance = Advance(--scrollChar_);
        scrollOffset_ += advance;
        phase_ = Fraction(phase_ - advance);
    }
    // Offset 20 with characters 8 wide moves on two characters and leaves 4.
    while (scrollChar_ < text_.size()) {
        const qreal advance = Advance(scrollChar_);
        if (scrollOffset_ < advance)
            break;
        scrollOffset_ -= advance;
        phase_ = Fraction(phase_ + advance);
        ++scrollChar_;
    }
}

// The toolkit's field's scrolling, by whole pixels from the start of the text and with the
// caret's place rounded as it rounds it: a text that fits starts at the left edge;
// otherwise the caret is kept in view (at the right edge when it went beyond it, at the
// left edge when it went before it), and no gap is left after the end while text is hidden
// on the left.
void LineField::UpdateScroll()
{
    const qsizetype size = text_.size();
    // A view starting past the end of the text can't be measured from, so it goes back to the
    // beginning.
    if (scrollChar_ > size) {
        scrollChar_ = 0;
        scrollOffset_ = 0;
        phase_ = 0;
    }
    const qreal width = LineRect().width();
    // One pixel more than the text, for the caret after it.
    if (Rounded(Sum(0, size, width)) + 1 <= width) {
        scrollChar_ = 0;
        scrollOffset_ = 0;
        phase_ = 0;
        return;
    }
    // Both are only compared with the edges of the view, which is why measuring up to its width is
    // enough.
    const qreal caret = Rounded(ViewX(cursor_, width));
    const qreal end = Rounded(ViewX(size, width));
    if (caret >= width) {
        const qreal phase = PhaseAt(cursor_);
        // Puts the rounded caret on the last pixel, 99 of a width of 100. The correction keeps the
        // left edge on a whole pixel: at phase 0.3 the distance is 99.3, at 0.7 it is 98.7, and
        // the fraction cancels out in both.
        ScrollBack(cursor_, width - 1 - (Rounded(phase) - phase), phase);
    } else if (caret < 0 && end + 1 > 0) {
        // The caret becomes the left edge, rounded to a whole pixel. At phase 0.3 the offset is
        // -0.3, just before the character, and Normalize() then moves to the one before.
        const qreal phase = PhaseAt(cursor_);
        scrollChar_ = cursor_;
        scrollOffset_ = Rounded(phase) - phase;
        phase_ = phase;
    } else if (end + 1 < width) {
        // Puts the rounded end at width - 2. For a width of 100 that is 98, a place that the next
        // call computes again, so the view doesn't creep.
        ScrollBack(size, width - 2 - (Rounded(endPhase_) - endPhase_), endPhase_);
    } else if (scrollChar_ == 0 && scrollOffset_ < 0) {
        // Normalize() can't walk to before the first character, so an edge left of the text is set
        // to its start here.
        scrollOffset_ = 0;
    }
    Normalize();
}

// Keeps the left edge where it stood from the start of the text, as the toolkit's field
// does; what stands there may change with the edit. removedSpan is the width the edited
// characters and the one before them had, edge where the left edge stood from that one when
// the edit reached into the view.
void LineField::FollowEdit(qsizetype start, qsizetype removed, qsizetype inserted, qreal removedSpan, qreal edge)
{
    const qsizetype from = std::max<qsizetype>(0, start - 1);
    // How much wider the stretch has become, kerning with the character before included; negative
    // after a removal.
    const qreal delta = Span(from, start + inserted) - removedSpan;
    // Comes before the early return, because every edit moves the text's end.
    endPhase_ = Fraction(endPhase_ + delta);
    if (scrollChar_ <= from)
        return;
    // The first character in view was within the edit, so the view is tied to the one before the
    // edit, at the distance noted earlier. The phase goes back by the width between the two, and
    // Normalize() finds the first visible character again.
    if (scrollChar_ <= start + removed) {
        phase_ = Fraction(phase_ - (edge - scrollOffset_));
        scrollChar_ = from;
        scrollOffset_ = edge;
    } else {
        // The edit lies wholly before the view. Inserting one character 10 wide moves scrollChar_
        // on by one and the offset back by 10, so the edge keeps its distance from the start and
        // the text in view shifts right.
        scrollChar_ += inserted - removed;
        scrollOffset_ -= delta;
        phase_ = Fraction(phase_ + delta);
    }
    Normalize();
}

// ---------------------------------------------------------------------------------------
// Events

bool LineField::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Accepting only claims the key; it then arrives as an ordinary key press.
        if (WantsShortcut(static_cast<QKeyEvent*>(event)))
            event->accept();
        break;
    case QEvent::Show:
        if (hasFocus())
            RestartBlinking();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void LineField::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange: {
        // Must come first, as everything below measures through it.
        advances_ = std::make_unique<CharAdvances>(font());
        // Every place moved: the left edge goes to the whole pixel nearest where it stood.
        endPhase_ = Fraction(Span(0, text_.size()));
        const qreal phase = Fraction(Span(0, scrollChar_));
        // The edge stands at phase plus offset from the start, as far as fractions go: phase 0.4
        // and offset 2.5 make 2.9, rounded to 3, so the offset becomes 2.6.
        scrollOffset_ = Rounded(phase + scrollOffset_) - phase;
        phase_ = phase;
        Normalize();
        UpdateScroll();
        break;
    }
    case QEvent::StyleChange:
        // Another style may have a different frame, and with it a different width for the text.
        UpdateScroll();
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

void LineField::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    painter.setClipRect(contents);

    const QRect line = LineRect();
    const QPalette& palette = panel.palette;
    // QRect::right() is the last pixel inside, hence the one added. Counted from the text area's
    // left edge, as ViewX() does.
    const qreal right = contents.right() + 1 - line.left();
    const qreal baseline = line.top() + advances_->Ascent();
    painter.setFont(advances_->Font());

    // The characters in view and the one before, whose glyph may reach in, as one run: the
    // toolkit kerns inside it as Advance measures, so each glyph lands where the measure
    // puts it.
    const qsizetype first = std::max<qsizetype>(0, std::min(scrollChar_, text_.size()) - 1);
    // Goes on until a character starts beyond the right edge, so one that is cut off there is
    // still drawn.
    qsizetype last = std::min(scrollChar_, text_.size());
    for (qreal x = -scrollOffset_; last < text_.size() && x < right; ++last)
        x += Advance(last);
    QString shown = text_.mid(first, last - first);
    for (QChar& c : shown)
        c = Displayed(c);
    // The extra character in front gives a place left of the view, which the clip hides apart from
    // what its glyph reaches in.
    const QPointF origin(line.left() + ViewX(first, right), baseline);
    painter.setPen(palette.color(QPalette::Text));
    // A selection wholly outside the drawn run needs no marking.
    if (!hasSelectedText() || SelectionHigh() <= first || SelectionLow() >= last) {
        painter.drawText(origin, shown);
    } else {
        // As the toolkit marks a selection: over whole pixels, the text drawn twice, each
        // time clipped to its side.
        const qreal left = line.left() + ViewX(std::max(SelectionLow(), first), right);
        const qreal end = line.left() + ViewX(std::min(SelectionHigh(), last), right);
        const QRectF marked = QRectF(left, line.top(), end - left, advances_->Height()) & QRectF(contents);
        QPainterPath area;
        // Widened to whole pixels, so the highlight has sharp edges and the two clips meet without
        // a seam.
        area.addRect(marked.toAlignedRect());
        QPainterPath outside;
        outside.addRect(QRectF(contents));
        outside -= area;
        painter.save();
        // The ordinary colour is clipped away where the selection is, as otherwise its smoothed
        // edges would show around the highlighted glyphs.
        painter.setClipPath(outside, Qt::IntersectClip);
        painter.drawText(origin, shown);
        painter.restore();
        painter.save();
        painter.setClipPath(area, Qt::IntersectClip);
        painter.fillPath(area, palette.brush(QPalette::Highlight));
        painter.setPen(palette.color(QPalette::HighlightedText));
        painter.drawText(origin, shown);
        painter.restore();
    }

    // Drawn last, so neither text nor highlight covers it.
    if (CaretShown()) {
        const int width = style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this);
        const qreal caret = line.left() + ViewX(cursor_, line.width());
        painter.fillRect(QRectF(caret, line.top(), width, advances_->Height()), palette.brush(QPalette::Text));
    }
}

void LineField::resizeEvent(QResizeEvent* event)
{
    // A narrower field can push the caret out of view, and a wider one can leave a gap after the
    // end.
    UpdateScroll();
    QWidget::resizeEvent(event);
}

void LineField::keyPressEvent(QKeyEvent* event)
{
    if (ProcessKey(event)) {
        event->accept();
        // Also for keys that changed nothing, such as Left at the start, so the caret stays lit
        // while keys are pressed.
        RestartBlinking();
        update();
    } else {
        event->ignore();
    }
}

void LineField::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // Arriving by keyboard selects everything, ready to be typed over, unless a selection was
    // kept. A click doesn't, as the press places the caret.
    if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        && !hasSelectedText())
        selectAll();
    RestartBlinking();
    update();
}

void LineField::focusOutEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // The selection outlives a switch to another window and the opening of a popup; the field's
    // own context menu would otherwise have nothing to cut or copy.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
        deselect();
    blinkTimer_.stop();
    update();
    QWidget::focusOutEvent(event);
}

void LineField::mousePressEvent(QMouseEvent* event)
{
    // Leaves caret and selection alone for the context menu that follows.
    if (event->button() == Qt::RightButton)
        return;
    const QPoint point = event->position().toPoint();
    // A press soon after a double click and close to it is the third click and selects everything.
    if (tripleClickTimer_.isActive()
        && (point - tripleClickPoint_).manhattanLength() < QApplication::startDragDistance()) {
        selectAll();
        return;
    }
    // With Shift the anchor stays and the selection reaches to the click. The middle button comes
    // here too, so the caret is already in place when its release pastes.
    MoveCursor(PositionAt(point.x() - LineRect().left()), event->modifiers() & Qt::ShiftModifier);
}

// Dragging beyond either edge selects on into the hidden text, and the view follows.
void LineField::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        MoveCursor(PositionAt(event->position().x() - LineRect().left()), true);
}

void LineField::mouseReleaseEvent(QMouseEvent* event)
{
    if (!SelectionSupported())
        return;
    if (event->button() == Qt::LeftButton) {
        CopyTo(QClipboard::Selection);
    } else if (event->button() == Qt::MiddleButton && !readOnly_) {
        // Dropped first, so the text goes in at the caret instead of replacing a selection.
        deselect();
        Paste(QClipboard::Selection);
    }
}

void LineField::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    SelectWordAt(PositionAt(event->position().x() - LineRect().left()));
    // Opens the interval in which mousePressEvent() takes another press as the third click.
    tripleClickTimer_.start(QApplication::doubleClickInterval(), this);
    tripleClickPoint_ = event->position().toPoint();
}

void LineField::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Commits only: what an input method is still composing is not shown in the field.
void LineField::inputMethodEvent(QInputMethodEvent* event)
{
    if (readOnly_) {
        event->ignore();
        return;
    }
    const QString commit = event->commitString();
    // A commit can be empty and still remove text, by naming a stretch to replace.
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        Separate();
        qsizetype start = SelectionLow();
        qsizetype end = SelectionHigh();
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            // The replaced stretch is counted from the caret, so the selection goes first and the
            // caret is settled before it is used.
            if (hasSelectedText())
                RemoveSelection(EditKind::Other);
            // With the caret at 5, start -2 and length 2 this replaces [3, 5). Both ends are
            // clamped to the text.
            start = std::clamp<qsizetype>(cursor_ + event->replacementStart(), 0, text_.size());
            end = std::clamp<qsizetype>(start + event->replacementLength(), start, text_.size());
        }
        Edit(start, end, commit, EditKind::Other);
        Separate();
    }
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type != QInputMethodEvent::Selection)
            continue;
        const qsizetype size = text_.size();
        const qsizetype from = std::clamp<qsizetype>(attribute.start, 0, size);
        // The caret goes to start plus length and the anchor to start; with length 0 both are the
        // same and nothing is selected.
        SetCaret({std::clamp<qsizetype>(qsizetype(attribute.start) + attribute.length, 0, size),
                  attribute.length ? from : std::clamp<qsizetype>(qsizetype(attribute.start) + attribute.length, 0, size)});
    }
    event->accept();
}

void LineField::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blinkTimer_.timerId()) {
        blinkOn_ = !blinkOn_;
        update();
    } else if (event->timerId() == tripleClickTimer_.timerId()) {
        // The timer would repeat, so it is stopped at its first tick; after that a press counts as
        // a first click again.
        tripleClickTimer_.stop();
    } else {
        QWidget::timerEvent(event);
    }
}
