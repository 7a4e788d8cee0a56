#pragma once

#include "widgets/text_accessible.h"
#include "widgets/text_input.h"
#include "widgets/text_model.h"

#include <memory>
#include <optional>
#include <utility>

#include <QBasicTimer>
#include <QInputMethodEvent>
#include <QPoint>
#include <QTextLayout>
#include <QWidget>

class QMenu;
class QStyleOptionFrame;

// A one-line text field over a TextModel, looking and behaving as the toolkit's line edit
// (keys, mouse, primary selection, context menu, input methods, assistive tools), whatever
// the text's length: only a window of the text around what is in view is ever shaped, by
// QTextLayout, so ligatures, kerning, combining marks, bidirectional runs and the preedit
// are drawn, hit and stepped through as the toolkit draws them.
//
// Every operation reports, once it is complete, textChanged when the text changed (and
// textEdited first when the user changed it), then cursorPositionChanged and
// selectionChanged. The model may be edited directly too: the view follows each change
// as it is told of it.
class LineView : public QWidget, private AccessibleTextView {
    Q_OBJECT

public:
    explicit LineView(QWidget* parent = nullptr);
    ~LineView() override;

    TextModel& Model() { return model_; }
    const TextModel& Model() const { return model_; }

    // The program's write: no undo, the caret at the end.
    void SetText(const QString& text);
    // The same write of a text that differs from the old one only in one range.
    void SetTextRange(qsizetype position, qsizetype removed, const QString& added);
    void SetTextRange(qsizetype position, qsizetype removed, qsizetype added, const std::function<void(QChar* into)>& fill);
    const QString& Text() const { return model_.Text(); }

    bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    // The user's operations, as the keys and the menu run them; the editing ones do nothing
    // on a read-only view.
    void Insert(const QString& text);
    void Undo();
    void Redo();
    void Copy() const;
    void Cut();
    void Paste();
    void SelectAll();
    void Deselect();
    QMenu* CreateStandardContextMenu();

    // The caret's neighbourhood in widget coordinates, as input methods are told it.
    QRect CursorRect() const;
    // The caret position nearest to a point in widget coordinates; beyond the edges it is
    // in the hidden text there.
    qsizetype PositionAt(const QPoint& point) const;
    // The rectangle of the character at position, empty when it is out of view.
    QRect CharacterRect(qsizetype position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

signals:
    void textChanged();
    void textEdited();
    void cursorPositionChanged(int oldPosition, int newPosition);
    void selectionChanged();

protected:
    // Told of each change to the text as the model applies it, before the view settles and
    // reports the operation: for a subclass that keeps its own copy of the text in step
    // without reading the whole text again.
    virtual void FollowChange(const TextChange& change) { Q_UNUSED(change); }

    void initStyleOption(QStyleOptionFrame* option) const;

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // What the accessible asks of the view.
    TextModel& AccessibleModel() override;
    const TextModel& AccessibleModel() const override;
    bool AccessibleReadOnly() const override;
    void RunForTool(const std::function<void()>& operation, bool edits) override;
    QRect ScreenRectOf(qsizetype position) const override;
    qsizetype PositionAtScreen(QPoint point) const override;
    void ScrollToShow(qsizetype start, qsizetype end) override;
    std::optional<std::pair<qsizetype, qsizetype>> RowAround(qsizetype position) const override;

    // Runs one operation on the model and then brings the view up to date, once, however
    // many changes the operation made.
    template <typename Operation>
    void Run(Operation operation, bool byUser);
    void Settle();
    void OnTextChanged(const TextChange& change);
    void OnTextRemoved(qsizetype position, QStringView removed);
    void OnCaretOrPreedit();
    // What the edit being applied takes out, for an assistive tool that is listening.
    std::optional<std::pair<qsizetype, QString>> removedForAccessible_;

    void Paste(int mode);
    void CopyTo(int mode) const;
    void MoveCursor(qsizetype position, bool mark);
    bool ProcessKey(QKeyEvent* event);
    void SelectWordAt(qsizetype position);
    // Grapheme and word steps, from a layout of the text near position.
    qsizetype Step(qsizetype position, QTextLayout::CursorMode mode, bool forward) const;
    qsizetype SurroundingStart() const;
    qsizetype SurroundingEnd() const;
    void CommitPreedit();
    bool CaretShown() const;
    void RestartBlinking();

    // Geometry. The window [origin_, end_) of the text is laid out in layout_, with the
    // preedit when the caret is in it. Window x are from its start; hscroll_ is the left
    // edge in window x plus phase_, the fraction of a pixel the window's start stands at
    // from the start of the text, so that glyphs keep the subpixel places the toolkit's
    // field gives them when the window moves.
    QRect LineRect() const;
    // Brings the window and the scroll offset up to date for whatever is about to draw, hit
    // or measure: text the program writes into a field nobody looks at is never shaped.
    void Arrange() const;
    void Shape(qsizetype origin, qsizetype end) const;
    void EnsureShaped() const;
    qsizetype CutBefore(qsizetype position) const;
    qsizetype CutAfter(qsizetype position) const;
    void ExtendLeft() const;
    void ExtendRight() const;
    void Cover() const;
    void Rebase() const;
    void UpdateScroll() const;
    // Layout positions count the preedit; text positions do not.
    int ToLayout(qsizetype position) const;
    qsizetype FromLayout(int position) const;
    qreal XOf(qsizetype position) const;
    int CaretLayoutPosition() const;
    QPointF DrawOrigin() const;

    TextModel model_;
    bool readOnly_ = false;
    int depth_ = 0;
    bool byUser_ = false;
    bool textDirty_ = false;
    bool userEdit_ = false;
    qsizetype lastCursor_ = 0;
    qsizetype lastSelectionStart_ = 0;
    qsizetype lastSelectionEnd_ = 0;
    QList<QInputMethodEvent::Attribute> preeditFormats_;

    mutable std::unique_ptr<QTextLayout> layout_;
    mutable bool shaped_ = false;
    mutable qsizetype origin_ = 0;
    mutable qsizetype end_ = 0;
    mutable int hscroll_ = 0;
    mutable qreal phase_ = 0;
    mutable int preeditAt_ = -1; // layout position of the preedit, -1 when not in the window
    mutable bool scrollPending_ = true;
    // The style's text rectangle, asked once per size, style, font and frame state.
    mutable QRect lineRect_;
    mutable QSize lineRectSize_;
    mutable bool lineRectKnown_ = false;

    TextInput::CaretBlink blink_;
    // Text is being dragged over the view: the caret, moved to the drop point, shows.
    bool dropping_ = false;
    TextInput::ClickCount clicks_;
};

template <typename Operation>
inline void LineView::Run(Operation operation, bool byUser)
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
