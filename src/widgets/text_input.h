#pragma once

#include "widgets/text_model.h"

#include <functional>
#include <utility>

#include <QBasicTimer>
#include <QInputMethodEvent>
#include <QList>
#include <QPoint>

class QKeyEvent;
class QMimeData;
class QMenu;
class QObject;
class QWidget;

// What the one-line and the multi-line view share of turning input into model operations,
// as the toolkit's own line edit and plain text editor share theirs: which keys type, which
// keys a view keeps from the window's shortcuts, what an input method event asks of the
// model, the caret's blinking and the counting of clicks. The views keep what differs
// between them: rows, scrolling, painting and hit testing.
namespace TextInput {

enum class Kind { Line, Multi };

// Whether a key event's text is typed into the text: printable text, private-use and format
// characters, a whole surrogate pair; never with Ctrl or Ctrl+Shift (AltGr, Ctrl+Alt, types
// on some layouts). A tab is typed only into a multi-line view, and there only when it
// comes as text without the Tab key, which moves the focus.
bool IsTypedText(const QKeyEvent* event, Kind kind);

// What a key asks of a view, by the platform's standard keys. Both views answer these alike
// where they can; how far a line, block or page reaches is each view's own.
enum class Command {
    None,
    Undo,
    Redo,
    Copy,
    Cut,
    Paste,
    PasteSelection, // the X11 primary selection, by Ctrl+Shift+Insert in a one-line view
    SelectAll,
    Deselect,
    Delete,
    Backspace,
    DeleteStartOfWord,
    DeleteEndOfWord,
    DeleteEndOfLine,
    DeleteCompleteLine,
    NewLine,
    NextChar,
    PreviousChar,
    NextWord,
    PreviousWord,
    StartOfLine,
    EndOfLine,
    StartOfBlock,
    EndOfBlock,
    StartOfDocument,
    EndOfDocument,
    NextLine,
    PreviousLine,
    NextPage,
    PreviousPage,
};

struct KeyCommand {
    Command command = Command::None;
    // A move that extends the selection (the Select... keys).
    bool mark = false;
};

// The command a key binds in a view of the kind, as the toolkit's line edit (one line) or
// plain text editor (multi-line) binds it: a one-line view has no lines, pages or line
// breaks to go to (Return goes to the window) and deletes a whole line; a multi-line view
// redoes by Ctrl+Shift+Z and Ctrl+Y too and has no deselect key.
KeyCommand CommandOf(const QKeyEvent* event, Kind kind);

// Whether a command changes the text; a read-only view refuses those.
bool Edits(Command command);

// Text the user brings in (pasted, dropped, composed, an assistive tool's) as a view takes
// it: a multi-line view's paragraphs end with "\n" alone, a one-line view takes it as it is
// (its owner's mender decides).
QString Received(QString text, Kind kind);

// Whether a view keeps a key from the window's shortcuts (accepts the ShortcutOverride):
// a one-line view as the toolkit's line edit does, a multi-line view the common text-edit
// keys and only while it is editable, as the toolkit's plain text editor. A key with Alt
// is kept only where a standard binding uses it: Alt and a letter belong to the window.
bool OverridesShortcut(const QKeyEvent* event, Kind kind, bool readOnly);

// An input method event as a model edit. Its positions are within the surrounding text the
// method was last handed, which starts at windowStart in the model's text. The preedit's
// text formats go to formats, when given, for the view to draw.
InputMethodEdit EditOf(const QInputMethodEvent* event, qsizetype windowStart,
                       QList<QInputMethodEvent::Attribute>* formats = nullptr);

// Drag and drop of text, as both of the toolkit's editors do it.
// Whether a view takes what is dragged over it: text, and only while editable.
bool TakesDrop(const QMimeData* mime, bool readOnly);
// Drops text at position: a move of the model's own selection within the same view takes
// the selection out first (the position following it). Returns where what went in, as the
// mender let it, starts and ends; the caret stands at its end.
std::pair<qsizetype, qsizetype> Drop(TextModel& model, qsizetype position, const QString& text, bool moveOwnSelection);
// Drags text out of source, moved where the view is editable and copied where it is not;
// the action the target took.
Qt::DropAction DragOut(QWidget* source, const QString& text, bool readOnly);

// The standard context menu of the toolkit's editors: undo, redo, cut, copy, paste, delete
// and select all, each with its theme icon and, where the platform shows them, its keys in
// its text; the editing items only on an editable view. The texts are translated in the
// context of the toolkit's own editor the view stands for.
struct MenuItems {
    const char* context; // "QLineEdit" or "QWidgetTextControl"
    bool editable;
    bool canUndo, canRedo, hasSelection, canPaste, canSelectAll;
    std::function<void()> undo, redo, cut, copy, paste, deleteSelection, selectAll;
};
QMenu* StandardMenu(QWidget* parent, const MenuItems& items);

// The caret's blinking: shown after each restart, then toggled every half flash time while
// active (focused, and editable where a view shows no caret when read-only).
class CaretBlink {
public:
    void Restart(QObject* owner, bool active);
    void Stop() { timer_.stop(); }
    // True when the event was the blink's own, the caret then toggled.
    bool Toggle(int timerId);
    bool On() const { return on_; }

private:
    QBasicTimer timer_;
    bool on_ = true;
};

// Double clicks that a third click turns into a triple click: close enough in time and
// place to the double click.
class ClickCount {
public:
    void DoubleClicked(QObject* owner, QPoint at);
    // True for a press that makes a triple click; it ends the count.
    bool TripleClick(QPoint at);
    // True when the event was the count's own timer running out.
    bool Expire(int timerId);

private:
    QBasicTimer timer_;
    QPoint at_;
};

} // namespace TextInput
