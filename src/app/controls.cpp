#include "app/controls.h"

#include "rules/codepage.h"
#include "app/dialogs.h"

#include <algorithm>
#include <limits>

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>

QString ToQString(std::string_view bytes)
{
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes)
        *out++ = QChar(static_cast<char16_t>(CodePageToUnicode(static_cast<unsigned char>(byte))));
    return text;
}

std::string FromQString(const QString& text)
{
    return Utf16ToCodePage(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

namespace {

void RunHandler(const Handler& handler)
{
    if (handler)
        RunGuarded(handler);
}

// Letters of the code page as capitals, where the capital is in the code page too.
std::string UpperCased(std::string_view bytes)
{
    std::string result(bytes);
    for (char& byte : result) {
        const QChar upper = QChar(static_cast<char16_t>(CodePageToUnicode(static_cast<unsigned char>(byte)))).toUpper();
        const unsigned char mapped = UnicodeToCodePage(upper.unicode());
        if (mapped != '?')
            byte = static_cast<char>(mapped);
    }
    return result;
}

bool IsAsciiLetterOrDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// How a paragraph may break into rows, as far as choosing the memo's wrap mode goes.
enum class RowBreaks {
    None,    // no break opportunity before its end: breaking anywhere gives word wrap's rows
    Some,    // word wrap breaks it at opportunities
    LongRun, // a run so long without white space that word wrap would freeze on it
};

// Qt's word wrap measures the whole rest of an unbreakable run for every row it makes of
// it; beyond this many characters that takes longer than a keystroke may.
constexpr qsizetype kLongRun = 4096;

// Qt's word wrap may end a row inside the paragraph at a break opportunity of the Unicode
// line-breaking rules, and at a white space other than a no-break space.
RowBreaks ClassifyParagraph(const QString& paragraph)
{
    // Dumps without the general rules, which cost more than the rest: between ASCII
    // letters and digits there is never a break. A long dense dump is still a long run:
    // beside a paragraph that breaks, word wrap would freeze on it.
    const qsizetype size = paragraph.size();
    qsizetype plain = 0;
    while (plain < size && IsAsciiLetterOrDigit(paragraph.at(plain)))
        ++plain;
    if (plain == size)
        return size >= kLongRun ? RowBreaks::LongRun : RowBreaks::None;
    bool space = false;
    qsizetype run = plain;
    qsizetype longest = plain;
    for (qsizetype i = plain; i < size; ++i) {
        const QChar c = paragraph.at(i);
        if (c.isSpace() && c.decompositionTag() != QChar::NoBreak) {
            space = true;
            run = 0;
        } else {
            longest = std::max(longest, ++run);
        }
    }
    if (longest >= kLongRun)
        return RowBreaks::LongRun;
    if (space)
        return RowBreaks::Some;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, paragraph);
    const qsizetype first = finder.toNextBoundary();
    return first >= 0 && first < size ? RowBreaks::Some : RowBreaks::None;
}

} // namespace

// ---------------------------------------------------------------------------------------

TEdit::TEdit(QWidget* parent)
    : LineField(parent)
{
}

void TEdit::SetText(std::string_view value)
{
    if (value == text_)
        return;
    const std::string_view kept = value.substr(0, value.find('\0'));
    if (kept != text_) {
        text_.assign(kept);
        ShowText(text_);
    }
    RunChange();
}

bool TEdit::Focused() const
{
    if (!isVisible() || window()->focusWidget() != this)
        return false;
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == window();
}

void TEdit::SetFocus()
{
    if (window()->focusWidget() == this)
        return;
    // Qt would hand the keyboard to a field on a page that is not on screen.
    if (!isVisible())
        return;
    setFocus(Qt::OtherFocusReason);
    // An inactive window (a box has just closed) takes the field as its focus widget now
    // and gives it the focus only with the activation, for which a field keeps what it
    // had selected: the selection this focus change owes is made here.
    if (!hasFocus() && window()->focusWidget() == this)
        selectAll();
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    LineField::focusInEvent(event);
    switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break;
    default:
        selectAll();
    }
}

void TEdit::ShowText(std::string_view bytes)
{
    const QScopedValueRollback guard(writing_, true);
    setText(ToQString(bytes));
}

QVariant TEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImMaximumTextLength && maxLength_ > 0)
        return maxLength_;
    return LineField::inputMethodQuery(query);
}

// A user edit: only what was typed or pasted is mended (no NUL, capitals, the length
// limit, '?' for what the code page lacks), as the user would see it happen on a
// single-byte field.
QString TEdit::MendInsertion(const QString& inserted, qsizetype keptLength)
{
    std::string bytes = FromQString(inserted);
    std::erase(bytes, '\0');
    if (upperCase_)
        bytes = UpperCased(bytes);
    if (maxLength_ > 0) {
        const std::size_t kept = static_cast<std::size_t>(keptLength);
        const std::size_t limit = static_cast<std::size_t>(maxLength_);
        bytes.resize(std::min(bytes.size(), kept < limit ? limit - kept : 0));
    }
    return ToQString(bytes);
}

// The shown text holds one character per byte, so the edit applies to the bytes as it is.
void TEdit::EditApplied(qsizetype position, qsizetype removed, const QString& inserted)
{
    const std::string bytes = FromQString(inserted);
    const auto at = static_cast<std::size_t>(position);
    const auto count = static_cast<std::size_t>(removed);
    if (text_.compare(at, count, bytes) == 0)
        return;
    text_.replace(at, count, bytes);
    RunChange();
}

// A write that went around SetText, such as the designed text: the field takes what it
// shows, up to a NUL.
void TEdit::TextReplaced()
{
    if (writing_)
        return;
    std::string shown = FromQString(text());
    shown.resize(std::min(shown.size(), shown.find('\0')));
    if (ToQString(shown) != text())
        ShowText(shown);
    if (shown == text_)
        return;
    text_ = std::move(shown);
    RunChange();
}

void TEdit::RunChange()
{
    RunHandler(OnChange);
}

// ---------------------------------------------------------------------------------------

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // A scroll bar that comes and goes would change the wrap width, and so the rows.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    // Before the document's layout hears of the change, so that it never lays the new text
    // out in a mode that does not fit it (for a dense dump, the quadratic one).
    connect(document(), &QTextDocument::contentsChange, this, &TMemo::FitWrapMode);
    connect(document(), &QTextDocument::contentsChange, this, &TMemo::ContentsChange);
    connect(this, &QPlainTextEdit::textChanged, this, &TMemo::WidgetTextChanged);
}

std::string TMemo::Text() const
{
    if (const View* view = Viewing())
        return ViewText(*view, true);
    std::string text;
    text.reserve(static_cast<std::size_t>(document()->characterCount()) + 16);
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            text += "\r\n";
        text += FromQString(block.text());
    }
    return text;
}

std::string TMemo::JoinedLines() const
{
    if (const View* view = Viewing())
        return ViewText(*view, false);
    std::string text;
    text.reserve(static_cast<std::size_t>(document()->characterCount()));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        text += FromQString(block.text());
    return text;
}

// A memo that was never shown has had no resize, so its viewport does not have its real
// width yet, and blocks outside the visible area are laid out only on demand.
void TMemo::LayOutRows()
{
    if (!isVisible()) {
        ensurePolished();
        QResizeEvent outer(size(), QSize());
        QCoreApplication::sendEvent(this, &outer);
        QResizeEvent inner(viewport()->size(), QSize());
        QCoreApplication::sendEvent(viewport(), &inner);
    }
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() == 0)
            layout->blockBoundingRect(block);
    }
}

// Qt's word wrap lays out a paragraph with a long run that has no break opportunity in
// quadratic time: for every row it measures the whole rest of the run before breaking it
// anywhere (a dense MiB of dump: minutes). Breaking anywhere is linear, and where no
// paragraph has a break before its end, it gives exactly the rows of word wrap. A very
// long run inside a paragraph that has breaks elsewhere would freeze the window just the
// same, so there too the memo breaks anywhere: its rows then differ from word wrap's only
// where such a run begins (it goes on in the row it starts in). An empty memo keeps its
// mode, so that a clear before a write does not switch twice.
void TMemo::FitWrapMode()
{
    if (document()->isEmpty())
        return;
    bool breaks = false;
    bool longRun = false;
    for (QTextBlock block = document()->begin(); block.isValid() && !longRun; block = block.next()) {
        const RowBreaks kind = ClassifyParagraph(block.text());
        breaks = breaks || kind == RowBreaks::Some;
        longRun = kind == RowBreaks::LongRun;
    }
    const QTextOption::WrapMode mode =
        breaks && !longRun ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WrapAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
}

int TMemo::LineCount()
{
    if (View* view = Viewing())
        return ViewLineCount(*view);
    LayOutRows();
    int rows = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        rows += std::max(1, block.layout()->lineCount());
    if (document()->lastBlock().length() <= 1)
        --rows;
    return rows;
}

std::string TMemo::Line(int index)
{
    if (index < 0)
        return {};
    if (View* view = Viewing())
        return ViewLine(*view, index);
    LayOutRows();
    int row = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const int lines = std::max(1, layout->lineCount());
        if (index < row + lines) {
            if (layout->lineCount() == 0)
                return FromQString(block.text());
            const QTextLine line = layout->lineAt(index - row);
            return FromQString(block.text().mid(line.textStart(), line.textLength()));
        }
        row += lines;
    }
    return {};
}

void TMemo::SetLine(int index, std::string_view value)
{
    if (View* view = Viewing()) {
        if (ViewSetLine(*view, index, value))
            RunChange();
        return;
    }
    {
        const QScopedValueRollback guard(writing_, true);
        QTextCursor cursor(document());
        if (document()->isEmpty()) {
            cursor.insertText(ToQString(value));
        } else {
            LayOutRows();
            int row = 0;
            bool found = false;
            for (QTextBlock block = document()->begin(); block.isValid() && !found; block = block.next()) {
                const QTextLayout* layout = block.layout();
                for (int i = 0; i < std::max(1, layout->lineCount()); ++i, ++row) {
                    if (row != index)
                        continue;
                    int start = 0;
                    int length = block.length() - 1;
                    if (layout->lineCount() > 0) {
                        start = layout->lineAt(i).textStart();
                        length = layout->lineAt(i).textLength();
                    }
                    cursor.setPosition(block.position() + start);
                    cursor.setPosition(block.position() + start + length, QTextCursor::KeepAnchor);
                    cursor.insertText(ToQString(value));
                    found = true;
                    break;
                }
            }
            if (!found)
                return;
        }
    }
    RunChange();
}

void TMemo::Add(std::string_view value)
{
    if (View* view = Viewing()) {
        ViewAdd(*view, value);
        RunChange();
        return;
    }
    {
        const QScopedValueRollback guard(writing_, true);
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        if (document()->lastBlock().length() <= 1) {
            cursor.insertText(ToQString(value));
            cursor.insertBlock();
        } else {
            cursor.insertBlock();
            cursor.insertText(ToQString(value));
        }
        setTextCursor(cursor);
    }
    RunChange();
}

void TMemo::Clear()
{
    if (View* view = Viewing())
        return ViewClear(*view);
    const QScopedValueRollback guard(writing_, true);
    clear();
}

void TMemo::ContentsChange(int position, int /*removed*/, int added)
{
    if (writing_)
        return;
    pendingStart_ = pendingStart_ < 0 ? position : std::min(pendingStart_, position);
    pendingEnd_ = std::max(pendingEnd_, position + added);
}

namespace {

// Characters the code page cannot hold become '?' (a surrogate pair one '?'), as typed
// into a single-byte control; a NUL goes. Built in one pass: replacing in place moves the
// rest of a pasted MiB each time. mended tells whether anything changed.
QString MendedForCodePage(const QString& added, bool& mended)
{
    QString kept;
    kept.reserve(added.size());
    mended = false;
    for (qsizetype i = 0; i < added.size(); ++i) {
        const char16_t unit = added.at(i).unicode();
        if (unit != QChar::ParagraphSeparator && (unit == 0 || (unit != u'?' && UnicodeToCodePage(unit) == '?'))) {
            const bool pair = QChar::isHighSurrogate(unit) && i + 1 < added.size()
                && QChar::isLowSurrogate(added.at(i + 1).unicode());
            if (pair)
                ++i;
            if (unit != 0)
                kept += u'?';
            mended = true;
        } else {
            kept += QChar(unit);
        }
    }
    return kept;
}

} // namespace

// A typed character is mended before the editor takes it, so that typing stays the
// editor's own undo step; mended afterwards, undo would bring the character back and the
// mending inside the undo would leave the editor's cursor beyond the text.
void TMemo::KeyPressMended(QKeyEvent* event)
{
    bool mended = false;
    const QString text = MendedForCodePage(event->text(), mended);
    if (!mended)
        return QPlainTextEdit::keyPressEvent(event);
    QKeyEvent typed(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                    event->nativeVirtualKey(), event->nativeModifiers(), text, event->isAutoRepeat(),
                    static_cast<quint16>(event->count()), event->device());
    QPlainTextEdit::keyPressEvent(&typed);
    event->setAccepted(typed.isAccepted());
}

// A user edit that went in unmended (a paste, a drop, an input method's text): the
// mending joins the editor's step for that edit, so that undo takes both back at once.
void TMemo::WidgetTextChanged()
{
    if (writing_)
        return;
    const int start = pendingStart_;
    const int end = std::min(pendingEnd_, document()->characterCount() - 1);
    pendingStart_ = pendingEnd_ = -1;
    if (start >= 0 && end > start) {
        QTextCursor cursor(document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        bool mended = false;
        const QString kept = MendedForCodePage(cursor.selectedText(), mended);
        if (mended) {
            const QScopedValueRollback guard(writing_, true);
            cursor.joinPreviousEditBlock();
            cursor.insertText(kept);
            cursor.endEditBlock();
        }
    }
    RunChange();
}

void TMemo::RunChange()
{
    RunHandler(OnChange);
}

// ---------------------------------------------------------------------------------------

namespace {

// Qt's own accessible for a check box reports only the box and its caption as its extent;
// the designed control is wider, and all of it answers a click.
class CheckBoxAccessible : public QAccessibleWidget {
public:
    explicit CheckBoxAccessible(TCheckBox* box)
        : QAccessibleWidget(box, QAccessible::CheckBox)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const QString own = QAccessibleWidget::text(kind);
        return kind == QAccessible::Name && own.isEmpty() ? Box()->text().remove(u'&') : own;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = Box()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == toggleAction() || action == pressAction())
            Box()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TCheckBox* Box() const { return static_cast<TCheckBox*>(widget()); }
};

QAccessibleInterface* CheckBoxFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TCheckBox") && object && object->isWidgetType())
        return new CheckBoxAccessible(static_cast<TCheckBox*>(object));
    return nullptr;
}

} // namespace

TCheckBox::TCheckBox(QWidget* parent)
    : QCheckBox(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&CheckBoxFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    connect(this, &QCheckBox::clicked, this, [this] { RunHandler(OnClick); });
}

// A click anywhere on the control toggles it, not only on the box and its caption.
bool TCheckBox::hitButton(const QPoint& position) const
{
    return rect().contains(position);
}

TSpeedButton::TSpeedButton(QWidget* parent)
    : QToolButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTipDuration(2500);
    connect(this, &QToolButton::clicked, this, [this] { RunHandler(OnClick); });
}

TLabel::TLabel(QWidget* parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setToolTipDuration(2500);
}

void TLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    QLabel::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = event->button() == Qt::LeftButton && pressed_ && rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        pressed_ = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        RunHandler(OnClick);
}

// ---------------------------------------------------------------------------------------

TTrackBar::TTrackBar(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    connect(this, &QAbstractSlider::valueChanged, this, &TTrackBar::RunChange);
    connect(this, &QAbstractSlider::sliderReleased, this, &TTrackBar::RunChange);
    // A step that cannot move the thumb (Right at the end) is still a scroll notification.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove && sliderPosition() == value())
            RunChange();
    });
}

void TTrackBar::SetPosition(int position)
{
    setValue(position);
}

// Up and Page Up step towards the minimum, Down and Page Down towards the maximum.
void TTrackBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TTrackBar::RunChange()
{
    RunHandler(OnChange);
}

// ---------------------------------------------------------------------------------------

TPageControl::TPageControl(QWidget* parent)
    : QTabWidget(parent)
{
    tabBar()->setFocusPolicy(Qt::StrongFocus);
    // The strip's scroll arrows would be Tab stops between the strip and the page; the
    // arrow keys already scroll it.
    for (QToolButton* arrow : tabBar()->findChildren<QToolButton*>())
        arrow->setFocusPolicy(Qt::NoFocus);
    const auto bind = [this](QKeySequence keys, int step) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step] { StepPage(step); });
        // X delivers Ctrl+Shift+Tab as both Ctrl+Shift+Tab and Ctrl+Backtab; Qt then
        // calls it ambiguous and sends it to one of the two, both of which step back.
        connect(shortcut, &QShortcut::activatedAmbiguously, this, [this, step] { StepPage(step); });
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Backtab), -1);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1);
}

void TPageControl::StepPage(int step)
{
    if (count() < 2)
        return;
    QWidget* focus = window()->focusWidget();
    QWidget* leaving = currentWidget();
    const bool focusOnPage = focus && leaving && leaving->isAncestorOf(focus);
    setCurrentIndex((currentIndex() + step + count()) % count());
    if (!focusOnPage)
        return;
    QWidget* page = currentWidget();
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    tabBar()->setFocus(Qt::TabFocusReason);
}
