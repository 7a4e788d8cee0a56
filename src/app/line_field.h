#pragma once

#include "app/text_metrics.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <QBasicTimer>
#include <QPoint>
#include <QString>
#include <QWidget>

class QMenu;
class QStyleOptionFrame;

// A one-line text field that behaves and looks like the toolkit's own, but whose cost per
// keystroke does not grow with its text: characters and the kerning of neighbours are
// measured one by one from a cache, and only the slice between the left edge and the caret,
// or on screen, is ever walked, measured or drawn. The exceptions are a program write and a
// font change, which walk the whole text once to learn at which fraction of a pixel its end
// stands. That holds for text of one code unit per character without complex shaping, which
// is all this program shows.
//
// The public functions keep the toolkit's names and meaning. A user edit (typing, paste,
// cut, delete, undo, an input method, an assistive tool) goes through MendInsertion before
// it is applied and is reported to EditApplied after it; a program write (setText) is
// reported to TextReplaced only.
class LineField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)

public:
    explicit LineField(QWidget* parent = nullptr);
    ~LineField() override;

    const QString& text() const { return text_; }
    // Clears the undo history; the caret goes to the end, nothing is selected.
    void setText(const QString& text);

    int cursorPosition() const { return int(cursor_); }
    void setCursorPosition(int position);
    // The caret's neighbourhood in widget coordinates, as input methods are told.
    QRect cursorRect() const;
    int cursorPositionAt(const QPoint& position) const;

    bool hasSelectedText() const { return cursor_ != anchor_; }
    QString selectedText() const;
    // -1 when nothing is selected.
    int selectionStart() const;
    int selectionEnd() const;
    int selectionLength() const { return selectionEnd() - selectionStart(); }
    // A negative length selects backwards from start: the caret stands at the far end.
    void setSelection(int start, int length);
    void selectAll();
    void deselect();

    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);

    // Replaces the selection with text as the user's own edit. The editing functions do
    // nothing on a read-only field.
    void insert(const QString& text);
    void undo();
    void redo();
    bool isUndoAvailable() const { return !readOnly_ && undoState_ > 0; }
    bool isRedoAvailable() const { return !readOnly_ && undoState_ < history_.size(); }
    void copy() const;
    void cut();
    void paste();

    QMenu* createStandardContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

signals:
    // Any change of the text, by the user or the program.
    void textChanged(const QString& text);
    // A change by the user only.
    void textEdited(const QString& text);
    void cursorPositionChanged(int oldPosition, int newPosition);
    void selectionChanged();

protected:
    // What is put in for inserted (typed, pasted, committed) in place of keptLength
    // characters that stay; an empty result with nothing selected leaves the field as it was.
    virtual QString MendInsertion(const QString& inserted, qsizetype keptLength);
    // After a user edit has replaced removed characters at position with inserted.
    virtual void EditApplied(qsizetype position, qsizetype removed, const QString& inserted);
    // After setText changed the text.
    virtual void TextReplaced() {}

    void initStyleOption(QStyleOptionFrame* option) const;

    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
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

private:
    friend class LineFieldAccessible;

    // Removal: a selection taken away by a key, which the next keystroke there joins.
    enum class EditKind { Typing, Backspace, Delete, Removal, Other };
    struct Step {
        qsizetype position;
        QString removed;
        QString inserted;
        qsizetype cursorBefore;
        qsizetype anchorBefore;
        EditKind kind;
    };
    struct Caret {
        qsizetype cursor;
        qsizetype anchor;
    };

    qsizetype SelectionLow() const { return std::min(cursor_, anchor_); }
    qsizetype SelectionHigh() const { return std::max(cursor_, anchor_); }

    // Editing
    bool Edit(qsizetype start, qsizetype end, const QString& typed, EditKind kind);
    void Replace(qsizetype start, qsizetype end, const QString& inserted, Caret after, const Caret& before);
    void Record(qsizetype start, const QString& removed, const QString& inserted, const Caret& before, EditKind kind);
    void Separate() { separated_ = true; }
    void RemoveSelection(EditKind kind);
    void Backspace();
    void Delete();
    void Paste(int mode);
    void CopyTo(int mode) const;

    // The caret
    void MoveCursor(qsizetype position, bool mark);
    void SetCaret(Caret caret);
    void Settle(const Caret& before);
    qsizetype NextWord(qsizetype position) const;
    qsizetype PreviousWord(qsizetype position) const;
    void SelectWordAt(qsizetype position);
    bool ProcessKey(QKeyEvent* event);
    bool WantsShortcut(const QKeyEvent* event) const;
    bool CaretShown() const;
    void RestartBlinking();

    // Geometry: x are in pixels from the left edge of the text area.
    QRect LineRect() const;
    qreal Advance(qsizetype index) const;
    qreal Sum(qsizetype from, qsizetype to, qreal limit) const;
    qreal Span(qsizetype from, qsizetype to) const;
    qreal ViewX(qsizetype position, qreal limit) const;
    qsizetype PositionAt(qreal x) const;
    qreal PhaseAt(qsizetype position) const;
    void ScrollBack(qsizetype position, qreal distance, qreal phase);
    void Normalize();
    void UpdateScroll();
    void FollowEdit(qsizetype start, qsizetype removed, qsizetype inserted, qreal removedSpan, qreal edge);

    QString text_;
    qsizetype cursor_ = 0;
    qsizetype anchor_ = 0;
    bool readOnly_ = false;

    std::vector<Step> history_;
    std::size_t undoState_ = 0;
    bool separated_ = true;

    std::unique_ptr<CharAdvances> advances_;
    // The first character at least partly in view and how much of it is hidden on the left.
    qsizetype scrollChar_ = 0;
    qreal scrollOffset_ = 0;
    // The fractions of a pixel at which scrollChar_ and the end stand from the start of the
    // text. The toolkit scrolls by whole pixels, so glyphs land on the same subpixel phase
    // only when the left edge stays a whole number of pixels from the start.
    qreal phase_ = 0;
    qreal endPhase_ = 0;

    QBasicTimer blinkTimer_;
    bool blinkOn_ = true;
    QBasicTimer tripleClickTimer_;
    QPoint tripleClickPoint_;
};
