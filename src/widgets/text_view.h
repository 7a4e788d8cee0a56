#pragma once

#include "widgets/row_wrap.h"
#include "widgets/text_accessible.h"
#include "widgets/text_input.h"
#include "widgets/text_measure.h"
#include "widgets/text_model.h"

#include <functional>
#include <memory>

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QTextLayout>

class QMenu;

// A multi-line, word-wrapped view of a TextModel: a vertical scroll bar always shown, the
// rows of a RowWrap at the viewport's width, each visible row shaped and drawn by the
// toolkit's QTextLayout, and keys, mouse, input method, context menu and accessibility as
// users of the toolkit's plain text editor expect them. It knows nothing of who owns it:
// the owner reads and writes the text through Model() and hears of edits through the
// signals.
//
// Everything costs what changed plus what is visible: the rows are kept up to date edit by
// edit, and only the rows on screen are shaped.
class TextView : public QAbstractScrollArea, private AccessibleTextView {
    Q_OBJECT

public:
    // The room left between the viewport's edges and the rows.
    static constexpr int Margin = 4;

    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    TextModel& Model() { return model_; }
    const TextModel& Model() const { return model_; }
    // The rows at the view's current width, the same for a view never shown.
    const RowWrap& Rows();
    // The width the rows fill: the viewport's width less the margins.
    qreal WrapWidth() const;

    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return readOnly_; }

    // The owner's own menu in place of the standard one: called with the event instead.
    void SetContextMenuHandler(std::function<void(QContextMenuEvent*)> handler) { contextMenu_ = std::move(handler); }
    // Undo, redo, cut, copy, paste, delete and select all, enabled as they apply; the caller
    // owns the menu.
    QMenu* CreateStandardContextMenu(QWidget* parent = nullptr);

    void Cut();
    void Copy();
    void Paste();
    void EnsureCaretVisible();

    // Geometry in viewport coordinates.
    int RowHeight() const { return rowHeight_; }
    qsizetype FirstVisibleRow() const;
    // Rows the last page holds, the text's end margin below them: the scroll bar's page.
    int VisibleRows() const;
    // Rows from the first visible one down that the viewport shows whole.
    int WhollyVisibleRows() const;
    // The row the caret shows in: at a soft break, the row it ends when it was put there
    // from the row's end (End, a click past the row, Up/Down).
    qsizetype CaretRow() const;
    QRect CaretRect() const;
    // The text position under a point.
    qsizetype PositionAt(QPoint point) const { return HitTest(point, nullptr); }
    // The top-left corner of a row's text.
    QPoint RowOrigin(qsizetype row) const;

    // A row shaped as it is drawn, as one line: with preedit, the caret's row holds the
    // preedit, and the layout's positions after the caret are shifted by its length.
    std::unique_ptr<QTextLayout> LayoutRow(qsizetype row, bool preedit = true) const;

    // Public as the toolkit's own: input methods and tests ask it.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // Each change to the text an operation made, in order, once the operation is whole: the
    // caret, the selection and the undo step are those after it, the rows up to date.
    void textChanged(qsizetype position, qsizetype removed, qsizetype added);
    // Once per operation that changed the text, after its textChanged.
    void changed();
    void caretChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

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
    enum class Unit { Character, Word, Paragraph };

    void UseFont();
    void EnsureWidth();
    void UpdateScrollRange();
    void OnTextChanged(const TextChange& change);
    void OnCaretChanged();
    bool CarriesCaret(const TextChange& change) const;
    void ReportChanges();
    void RestartBlink();
    void CommitPreedit();

    // Moves the caret as a key or the mouse does: the preedit committed, the selection
    // kept with mark, the caret shown at a soft break's row end when atRowEnd.
    void MoveTo(qsizetype position, bool mark, bool atRowEnd = false, bool keepGoal = false);
    bool RunCommand(const TextInput::KeyCommand& key);
    void ReadOnlyKey(QKeyEvent* event);
    bool SoftBreakAt(qsizetype position) const;
    qsizetype NextStop(qsizetype position, QTextLayout::CursorMode mode = QTextLayout::SkipCharacters);
    qsizetype PreviousStop(qsizetype position, QTextLayout::CursorMode mode = QTextLayout::SkipCharacters);
    void VerticalMove(qsizetype rows, bool mark);
    void PageMove(bool down, bool mark);
    // How far the rows stand below the viewport's top edge.
    int TopInset() const;
    qreal TopOffsetAt(qsizetype row) const;
    // The viewport's top moved to the top row from old, in pixels from the first row's top.
    void MoveTopFrom(qreal old);
    // The viewport's top across an edit: the start of its paragraph in the text after the
    // edit (-1 where no paragraph of its number is left), the row within the paragraph, and
    // how far the top stands off that row's usual place.
    struct TopKept {
        qsizetype start = 0;
        qsizetype line = 0;
        qreal fraction = 0;
    };
    TopKept KeepTop(const TextChange& change) const;
    void PlaceTop(const TopKept& top);
    TopKept KeepTopOverNewText() const;
    void PlaceTopOverNewText(const TopKept& top);
    // Where the viewport's top is, in pixels from the first row's top.
    qreal ViewTop() const { return qreal(FirstVisibleRow()) * rowHeight_ + topOffset_; }
    // The word or paragraph around a position, as a double or triple click selects it.
    std::pair<qsizetype, qsizetype> UnitAround(qsizetype position, Unit unit) const;
    void ExtendSelectionTo(qsizetype position);
    void SetPrimarySelection();
    void InsertFromUser(QString text, TextModel::Typing typing);
    qsizetype HitTest(QPoint point, bool* atRowEnd) const;
    // Layout positions of a row with the preedit in it, and back.
    qsizetype ToLayout(qsizetype row, qsizetype position) const;
    qsizetype FromLayout(qsizetype row, qsizetype position) const;
    bool HasPreeditIn(qsizetype row) const;
    void StartDrag();
    int ViewportWidth() const;
    int ViewportHeight() const;
    // The window of text around the caret the input method is shown: [start, end).
    std::pair<qsizetype, qsizetype> InputWindow() const;
    void AccessibleTextChanged(const TextChange& change);
    // The rows after a change that replaced the whole text, old being the text before it:
    // wrapped again only between the parts the two texts share at their start and end.
    void RewrapBetween(const QString& old);
    void UpdateRows(const TextChange& change);
    void DropKeptRows();
    std::unique_ptr<RowWrap> MakeRows();
    void RowsRenumbered(qsizetype row, qsizetype delta);

    TextModel model_;
    std::unique_ptr<FontMeasure> measure_;
    // The rows, made when first needed after a font change while hidden: every memo of
    // the window gets its font after its designed text, and most are never shown.
    // Filling them in a const function changes nothing an observer can see; the scroll
    // range follows at the next non-const chance (Rows(), showing).
    const RowWrap& R() const
    {
        if (rowsStale_) [[unlikely]]
            Rewrap();
        return *rows_;
    }
    void Rewrap() const;
    void EnsureScrollRange();
    mutable std::unique_ptr<RowWrap> rows_;
    mutable bool rowsStale_ = false;
    bool scrollStale_ = false;
    // The rows and text from just before the text was emptied, so that writing it again
    // within the same handling (a clear, then the whole new text) costs what changed. Kept
    // until the next change or the return to the event loop.
    std::unique_ptr<RowWrap> keptRows_;
    QString keptText_;
    QBasicTimer dropKept_;
    // Wraps the rows an update left for later, from the event loop.
    QBasicTimer finishRows_;
    // How much an update wraps at least, and how much each slice from the event loop:
    // about a millisecond of a dump's wrapping, a few of prose.
    static constexpr qsizetype EagerLength = 32 * 1024;
    static constexpr qsizetype SliceLength = 32 * 1024;
    // Changes made by the operation under way, told once it is whole.
    QList<TextChange> pendingChanges_;
    QString removed_; // what the change being reported took out, for the accessible
    qsizetype removedAt_ = -1;
    int rowHeight_ = 1;
    qreal naturalHeight_ = 1; // the glyphs' height, which rowHeight_ rounds up
    // Where the viewport's top stands against the top row's top, in pixels.
    qreal topOffset_ = -Margin;
    bool placingTop_ = false; // the scroll bar set to a top whose offset is set apart
    int ascent_ = 0;
    bool readOnly_ = false;
    bool caretAtRowEnd_ = false;
    bool pendingRowEnd_ = false;
    bool keepGoal_ = false;
    qreal goalX_ = -1;
    // The caret's height in the viewport that page moves keep, taken at the first of a run of
    // them and kept until the toolkit's editor would report its cursor moved: put elsewhere
    // by a move, an undo or a redo, or carried along by an edit (CarriesCaret()).
    qreal pageY_ = 0;
    bool pageYKept_ = false;
    qsizetype caretSeen_ = 0; // where the caret was when pageYKept_ was last looked at
    // What runs, for what the editor reports of it: a move reports a caret put elsewhere; a
    // key's edit (and select all) only what its document carries along, wherever the edit
    // leaves the caret; an undo and a redo both.
    enum class Running { Move, KeyEdit, Undo, Redo };
    Running running_ = Running::Move;
    TextInput::CaretBlink blink_;
    QBasicTimer autoScroll_;
    TextInput::ClickCount clicks_;
    QPoint lastMouse_;
    bool selecting_ = false;
    Unit unit_ = Unit::Character;
    std::pair<qsizetype, qsizetype> unitAnchor_ {0, 0};
    bool dragCandidate_ = false;
    QPoint dragStart_;
    qsizetype dropCaret_ = -1;
    bool movedBySelf_ = false;
    // The start of the text window the input method was last shown; -1 once the caret moved.
    mutable qsizetype inputWindowStart_ = -1;
    std::function<void(QContextMenuEvent*)> contextMenu_;
};
