/*
 * Turns raw toolkit events into decisions a text view can act on, for both the one-line and the
 * multi-line kind. A key press can be put to three independent questions: is it typed text, which
 * command does it name, and does the view want it ahead of a shortcut. Input method events are
 * flattened into one plain record, and incoming text has its line breaks made uniform. Drag, drop
 * and the context menu have helpers too, of which Drop alone changes a model. The free functions
 * keep nothing between calls; CaretBlink and ClickCount do, each around one timer whose events the
 * owner has to hand back to them.
 */
#include "widgets/text_input.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QStyleHints>

namespace TextInput {

// The first character decides for the whole text, and the order of the tests matters: format
// characters pass before the modifiers are looked at, everything else after.
bool IsTypedText(const QKeyEvent* event, Kind kind)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    // Judged by key and not by character, so Tab is left to the caller in a multi-line view even
    // though its text is a tab.
    if (kind == Kind::Multi && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab))
        return false;
    const QChar c = text.at(0);
    // Before the modifiers: Ctrl+Shift types some of these on some systems.
    if (c.category() == QChar::Other_Format)
        return true;
    // Keypad and group switch only say where or on which layout a key was pressed, so they are
    // masked out first. The comparison below is then exact: Ctrl and Ctrl+Shift refuse, while
    // Ctrl+Alt, which is how AltGr arrives on Windows, still types its character.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    // isPrint() is false for private use characters, which some fonts and layouts do use, so they
    // are let in by category.
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return true;
    // A character beyond U+FFFF comes as two UTF-16 units, neither printable alone. A high
    // surrogate without its low half is refused.
    if (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return true;
    // The Tab key has already been turned away above, so this admits a tab character that came
    // with some other key.
    return kind == Kind::Multi && c == u'\t';
}

// The first match wins, so the order of the blocks is part of the result: edits, the extra redo
// keys, moves, then deletions, Backspace and new line. A key that matches nothing gives a
// default-built KeyCommand.
KeyCommand CommandOf(const QKeyEvent* event, Kind kind)
{
    using Keys = QKeySequence;
    const bool multi = kind == Kind::Multi;
    // Edits first, then moves, as the toolkit's editors ask: where a platform binds one key
    // to both (Ctrl+K deletes to the line's end), the edit wins.
    struct Binding {
        Keys::StandardKey key;
        Command command;
        bool mark;
    };
    static constexpr Binding edits[] = {
        {Keys::Undo, Command::Undo, false},
        {Keys::Redo, Command::Redo, false},
        {Keys::SelectAll, Command::SelectAll, false},
        {Keys::Copy, Command::Copy, false},
        {Keys::Paste, Command::Paste, false},
        {Keys::Cut, Command::Cut, false},
        {Keys::DeleteEndOfLine, Command::DeleteEndOfLine, false},
    };
    for (const Binding& binding : edits) {
        if (!event->matches(binding.key))
            continue;
        // On X11, Ctrl+Shift+Insert pastes the selection in the toolkit's field.
        if (binding.command == Command::Paste && !multi && event->key() == Qt::Key_Insert
            && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
            return {Command::PasteSelection, false};
        return {binding.command, false};
    }
    // These two redo keys hold in the multi-line kind whatever the platform binds to Redo. They
    // are tried only after the table, so a platform binding of the same key to another edit goes
    // first.
    if (multi
        && ((event->key() == Qt::Key_Z && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier))
            || (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier)))
        return {Command::Redo, false};
    if (!multi && event->matches(Keys::Deselect))
        return {Command::Deselect, false};
    if (!multi && event->matches(Keys::DeleteCompleteLine))
        return {Command::DeleteCompleteLine, false};
    // Each move stands twice, and mark is true for the Select form, so one Command serves both
    // moving the caret and extending the selection.
    static constexpr Binding moves[] = {
        {Keys::MoveToNextChar, Command::NextChar, false},
        {Keys::SelectNextChar, Command::NextChar, true},
        {Keys::MoveToPreviousChar, Command::PreviousChar, false},
        {Keys::SelectPreviousChar, Command::PreviousChar, true},
        {Keys::MoveToNextWord, Command::NextWord, false},
        {Keys::SelectNextWord, Command::NextWord, true},
        {Keys::MoveToPreviousWord, Command::PreviousWord, false},
        {Keys::SelectPreviousWord, Command::PreviousWord, true},
        {Keys::MoveToStartOfLine, Command::StartOfLine, false},
        {Keys::SelectStartOfLine, Command::StartOfLine, true},
        {Keys::MoveToEndOfLine, Command::EndOfLine, false},
        {Keys::SelectEndOfLine, Command::EndOfLine, true},
        {Keys::MoveToStartOfBlock, Command::StartOfBlock, false},
        {Keys::SelectStartOfBlock, Command::StartOfBlock, true},
        {Keys::MoveToEndOfBlock, Command::EndOfBlock, false},
        {Keys::SelectEndOfBlock, Command::EndOfBlock, true},
        {Keys::MoveToStartOfDocument, Command::StartOfDocument, false},
        {Keys::SelectStartOfDocument, Command::StartOfDocument, true},
        {Keys::MoveToEndOfDocument, Command::EndOfDocument, false},
        {Keys::SelectEndOfDocument, Command::EndOfDocument, true},
        {Keys::MoveToNextLine, Command::NextLine, false},
        {Keys::SelectNextLine, Command::NextLine, true},
        {Keys::MoveToPreviousLine, Command::PreviousLine, false},
        {Keys::SelectPreviousLine, Command::PreviousLine, true},
        {Keys::MoveToNextPage, Command::NextPage, false},
        {Keys::SelectNextPage, Command::NextPage, true},
        {Keys::MoveToPreviousPage, Command::PreviousPage, false},
        {Keys::SelectPreviousPage, Command::PreviousPage, true},
    };
    for (const Binding& binding : moves) {
        if (!event->matches(binding.key))
            continue;
        const bool rows = binding.command == Command::NextLine || binding.command == Command::PreviousLine
            || binding.command == Command::NextPage || binding.command == Command::PreviousPage;
        // A single line has no rows to move by. Leaving the loop skips nothing useful, since the
        // row moves are the last entries of the table, and the key may still match one of the
        // tests below.
        if (rows && !multi)
            break;
        return {binding.command, binding.mark};
    }
    if (event->matches(Keys::Delete))
        return {Command::Delete, false};
    if (event->matches(Keys::DeleteStartOfWord))
        return {Command::DeleteStartOfWord, false};
    if (event->matches(Keys::DeleteEndOfWord))
        return {Command::DeleteEndOfWord, false};
    // Shift+Backspace too, as in the toolkit's editors; the field takes Alt+Backspace as
    // Backspace where no platform key claims it, the editor does not.
    if (event->key() == Qt::Key_Backspace
        && (multi ? !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
                  : !(event->modifiers() & Qt::ControlModifier)))
        return {Command::Backspace, false};
    if (multi && (event->matches(Keys::InsertParagraphSeparator) || event->matches(Keys::InsertLineSeparator)))
        return {Command::NewLine, false};
    return {};
}

// Undo and redo count as edits because they change the text; copying, selecting and moving do not.
// A new command that changes text has to be listed here, as the default answers false.
bool Edits(Command command)
{
    switch (command) {
    case Command::Undo:
    case Command::Redo:
    case Command::Cut:
    case Command::Paste:
    case Command::PasteSelection:
    case Command::Delete:
    case Command::Backspace:
    case Command::DeleteStartOfWord:
    case Command::DeleteEndOfWord:
    case Command::DeleteEndOfLine:
    case Command::DeleteCompleteLine:
    case Command::NewLine:
        return true;
    default:
        return false;
    }
}

// For the multi-line kind, CR LF and a lone CR both become LF; a one-line text is returned as it
// came. "a\r\nb\rc" has 6 units and its first CR at 1: writing goes on from there, the LF after
// that CR is skipped, and 5 units remain, "a\nb\nc".
QString Received(QString text, Kind kind)
{
    const qsizetype first = kind == Kind::Multi ? text.indexOf(u'\r') : -1;
    if (first < 0)
        return text;
    // Every break only shrinks or stays, so one pass writes behind where it reads: a text no
    // one else holds (a paste from another program) is mended where it lies, one still
    // shared is written once into a text of its own.
    const qsizetype size = text.size();
    // Has to be asked before the move below, which leaves text without its buffer.
    const bool inPlace = text.isDetached();
    QString mended = inPlace ? std::move(text) : QString(size, Qt::Uninitialized);
    QChar* to = mended.data();
    // In place, both pointers walk the same buffer, and written never gets ahead of read, so no
    // unit is overwritten before it is read.
    const QChar* from = inPlace ? to : text.constData();
    if (!inPlace)
        std::copy(from, from + first, to);
    qsizetype written = first;
    for (qsizetype read = first; read < size; ++read) {
        const QChar c = from[read];
        if (c == u'\r') {
            to[written++] = u'\n';
            // The bound is tested first because a CR may be the last unit.
            if (read + 1 < size && from[read + 1] == u'\n')
                ++read;
        } else {
            to[written++] = c;
        }
    }
    // Cuts off what lies past the last unit written: old text when mended in place, uninitialized
    // units in the fresh copy.
    mended.truncate(written);
    return mended;
}

namespace {

bool MatchesAny(const QKeyEvent* event, std::initializer_list<QKeySequence::StandardKey> keys)
{
    for (const QKeySequence::StandardKey key : keys)
        if (event->matches(key))
            return true;
    return false;
}

// Exact comparisons: Shift alone or keypad alone pass, but the two together do not.
bool Unmodified(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    return modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier || modifiers == Qt::KeypadModifier;
}

// Copying, moving and selecting are wanted even when read-only; whatever would change the text
// only when it may be edited.
bool OverridesInLine(const QKeyEvent* event, bool readOnly)
{
    using Keys = QKeySequence;
    if (MatchesAny(event, {Keys::Copy, Keys::MoveToNextWord, Keys::MoveToPreviousWord, Keys::MoveToStartOfLine,
                           Keys::MoveToEndOfLine, Keys::MoveToStartOfBlock, Keys::MoveToEndOfBlock,
                           Keys::MoveToStartOfDocument, Keys::MoveToEndOfDocument, Keys::SelectNextWord,
                           Keys::SelectPreviousWord, Keys::SelectStartOfLine, Keys::SelectEndOfLine,
                           Keys::SelectStartOfBlock, Keys::SelectEndOfBlock, Keys::SelectStartOfDocument,
                           Keys::SelectEndOfDocument, Keys::SelectAll, Keys::Deselect}))
        return true;
    if (MatchesAny(event, {Keys::Paste, Keys::Cut, Keys::Redo, Keys::Undo, Keys::DeleteCompleteLine}))
        return !readOnly;
    if (!Unmodified(event))
        return false;
    // Key codes below Key_Escape are the character keys; Tab, Return, arrows and the like start
    // from there and go through the switch.
    if (event->key() < Qt::Key_Escape)
        return !readOnly;
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return !readOnly;
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return true;
    default:
        return false;
    }
}

// Unlike the one-line kind, a read-only view claims no key at all, not even Copy. Keys that count
// as unmodified are settled by the switch and never reach the list at the end.
bool OverridesInMulti(const QKeyEvent* event, bool readOnly)
{
    using Keys = QKeySequence;
    if (readOnly)
        return false;
    if (Unmodified(event)) {
        if (event->key() < Qt::Key_Escape)
            return true;
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Delete:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Backspace:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Tab:
            return true;
        default:
            return false;
        }
    }
    return MatchesAny(event, {Keys::Copy, Keys::Paste, Keys::Cut, Keys::Redo, Keys::Undo, Keys::MoveToNextWord,
                              Keys::MoveToPreviousWord, Keys::MoveToStartOfDocument, Keys::MoveToEndOfDocument,
                              Keys::SelectNextWord, Keys::SelectPreviousWord, Keys::SelectStartOfLine,
                              Keys::SelectEndOfLine, Keys::SelectStartOfBlock, Keys::SelectEndOfBlock,
                              Keys::SelectStartOfDocument, Keys::SelectEndOfDocument, Keys::SelectAll});
}

} // namespace

bool OverridesShortcut(const QKeyEvent* event, Kind kind, bool readOnly)
{
    return kind == Kind::Line ? OverridesInLine(event, readOnly) : OverridesInMulti(event, readOnly);
}

// Only gathers; applying the edit is the caller's part. If an attribute type other than TextFormat
// comes twice, the last one stands.
InputMethodEdit EditOf(const QInputMethodEvent* event, qsizetype windowStart,
                       QList<QInputMethodEvent::Attribute>* formats)
{
    InputMethodEdit edit;
    edit.commit = event->commitString();
    edit.replacementStart = event->replacementStart();
    edit.replacementLength = event->replacementLength();
    edit.preedit = event->preeditString();
    // Emptied even when the event brings no formats, so none from an earlier composition linger. A
    // null pointer means the caller does not want them.
    if (formats)
        formats->clear();
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        switch (attribute.type) {
        case QInputMethodEvent::Cursor:
            edit.preeditCursor = attribute.start;
            edit.preeditCursorVisible = attribute.length != 0;
            break;
        case QInputMethodEvent::Selection:
            // The event counts from the start of the text window the input method was given, the
            // model from the start of the text. With windowStart 1000, a start of 5 and a length
            // of 3 become {1005, 3}; the second number stays a length.
            edit.selection = InputMethodEdit::Range {windowStart + attribute.start, attribute.length};
            break;
        case QInputMethodEvent::TextFormat:
            if (formats)
                formats->append(attribute);
            break;
        default:
            break;
        }
    }
    return edit;
}

bool TakesDrop(const QMimeData* mime, bool readOnly)
{
    return !readOnly && mime && mime->hasText();
}

// Returns where the dropped text now lies, as start and end. Moving "ab" within "abcdef" to
// position 4 first turns 4 into 2, as two characters before it go away, then gives "cdabef" and
// {2, 4}.
std::pair<qsizetype, qsizetype> Drop(TextModel& model, qsizetype position, const QString& text, bool moveOwnSelection)
{
    if (moveOwnSelection && model.HasSelection()) {
        // Must come before the Insert below, which takes the selection away and its bounds with
        // it.
        if (position > model.SelectionEnd())
            position -= model.SelectionEnd() - model.SelectionStart();
        model.Insert(QString(), TextModel::Typing::Block);
    }
    model.MoveCursor(position);
    model.Insert(text, TextModel::Typing::Block);
    return {position, model.Cursor()};
}

// Blocks until the drag is over and returns what the target did with it. Nothing is removed here:
// after a MoveAction, taking the text out is left to the caller. Read-only offers copying alone,
// so a target cannot ask for a move.
Qt::DropAction DragOut(QWidget* source, const QString& text, bool readOnly)
{
    auto* mime = new QMimeData;
    mime->setText(text);
    auto* drag = new QDrag(source);
    drag->setMimeData(mime);
    return drag->exec(readOnly ? Qt::CopyAction : (Qt::CopyAction | Qt::MoveAction),
                      readOnly ? Qt::CopyAction : Qt::MoveAction);
}

namespace {

QString MenuText(const char* context, const char* text, std::optional<QKeySequence::StandardKey> keys)
{
    QString shown = QCoreApplication::translate(context, text);
    if (!keys || QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)
        || !QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return shown;
    const QString native = QKeySequence(*keys).toString(QKeySequence::NativeText);
    // QMenu shows what follows a tab in its shortcut column. The keys are only display text, with
    // no shortcut set on the action.
    return native.isEmpty() ? shown : shown + u'\t' + native;
}

} // namespace

// The caller shows the menu, and parent owns it. The callbacks are copied into the connections, so
// items need not outlive this call.
QMenu* StandardMenu(QWidget* parent, const MenuItems& items)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    using Keys = QKeySequence;
    const auto add = [&](const char* text, std::optional<Keys::StandardKey> keys, bool enabled, const char* icon,
                         const std::function<void()>& run) {
        QAction* action = menu->addAction(MenuText(items.context, text, keys));
        action->setEnabled(enabled);
        const QIcon themed = QIcon::fromTheme(QString::fromLatin1(icon));
        // A theme may lack the icon, and then the item keeps none.
        if (!themed.isNull())
            action->setIcon(themed);
        QObject::connect(action, &QAction::triggered, menu, run);
    };
    if (items.editable) {
        add("&Undo", Keys::Undo, items.canUndo, "edit-undo", items.undo);
        add("&Redo", Keys::Redo, items.canRedo, "edit-redo", items.redo);
        menu->addSeparator();
        add("Cu&t", Keys::Cut, items.hasSelection, "edit-cut", items.cut);
    }
    add("&Copy", Keys::Copy, items.hasSelection, "edit-copy", items.copy);
    if (items.editable) {
        add("&Paste", Keys::Paste, items.canPaste, "edit-paste", items.paste);
        add("Delete", std::nullopt, items.hasSelection, "edit-delete", items.deleteSelection);
    }
    menu->addSeparator();
    add("Select All", Keys::SelectAll, items.canSelectAll, "edit-select-all", items.selectAll);
    return menu;
}

// Starts over with the caret shown, so it does not vanish just as it moves. The flash time covers
// one on and one off phase, so 1000 ms switches every 500. Below 2 the half would be 0 or less, so
// the caret stays on without blinking, as it does when inactive.
void CaretBlink::Restart(QObject* owner, bool active)
{
    on_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (active && flash >= 2)
        timer_.start(flash / 2, owner);
    else
        timer_.stop();
}

// False means the timer event belongs to someone else; true means the caret changed and needs
// painting.
bool CaretBlink::Toggle(int timerId)
{
    if (timerId != timer_.timerId())
        return false;
    on_ = !on_;
    return true;
}

// Opens the time span in which one more press nearby makes a triple click; TripleClick or Expire
// closes it.
void ClickCount::DoubleClicked(QObject* owner, QPoint at)
{
    at_ = at;
    timer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), owner);
}

bool ClickCount::TripleClick(QPoint at)
{
    // Distance is the sum of both axes: with a drag distance of 10, a press off by (6, 3) still
    // counts and one off by (6, 4) does not. A press too far away leaves the timer running.
    if (!timer_.isActive() || (at - at_).manhattanLength() >= QApplication::startDragDistance())
        return false;
    // Uses the double click up, so a fourth press is not taken for another triple click.
    timer_.stop();
    return true;
}

bool ClickCount::Expire(int timerId)
{
    if (timerId != timer_.timerId())
        return false;
    // The timer repeats by nature, so it has to be stopped at its first event.
    timer_.stop();
    return true;
}

} // namespace TextInput
