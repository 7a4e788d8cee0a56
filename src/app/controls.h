#pragma once

#include "app/line_field.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

// The controls every handler is written against. Their texts are bytes of the program's
// code page; this is the one place where they meet the toolkit's QString. Every event a
// control raises runs inside the error boundary, and so does every change handling that a
// program write raises, so an error there is shown at the write and the writer goes on.

QString ToQString(std::string_view bytes);
std::string FromQString(const QString& text);

using Handler = std::function<void()>;

// One-line field.
class TEdit : public LineField {
    Q_OBJECT
    Q_PROPERTY(int userMaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(bool upperCase READ UpperCase WRITE SetUpperCase)

public:
    explicit TEdit(QWidget* parent = nullptr);

    const std::string& Text() const { return text_; }
    // Equal text: nothing happens. Otherwise the field takes the value up to its first NUL
    // and the change handling runs once, before the write returns; a value that differs
    // only from its NUL on leaves the shown text as it was but still runs it.
    void SetText(std::string_view value);

    // Whether the field is the control that takes the keyboard: its window's focus widget,
    // on screen, with no modal box of the program open. Right after a box closed the window
    // is not active yet, but the keyboard comes back to this control.
    bool Focused() const;
    // Makes the field the window's active control; its whole text is then selected.
    void SetFocus();

    // Limits only what the user types or pastes (0: no limit); program writes never are.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length) { maxLength_ = length; }
    // Letters the user types or pastes become capitals.
    bool UpperCase() const { return upperCase_; }
    void SetUpperCase(bool on) { upperCase_ = on; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    Handler OnChange;

protected:
    void focusInEvent(QFocusEvent* event) override;
    QString MendInsertion(const QString& inserted, qsizetype keptLength) override;
    void EditApplied(qsizetype position, qsizetype removed, const QString& inserted) override;
    void TextReplaced() override;

private:
    void ShowText(std::string_view bytes);
    void RunChange();

    std::string text_;
    bool writing_ = false;
    int maxLength_ = 0;
    bool upperCase_ = false;
};

// Multi-line field. Its lines, as the program counts, reads and writes them, are the
// displayed rows of its word-wrapped layout; line breaks are stored as CR LF.
// A read-only memo keeps its text and rows itself and paints only the rows on screen, so that
// rewriting a dump of a MiB costs what is visible; the toolkit's document stays empty, and
// the user selects, copies and scrolls as on a read-only plain text editor.
class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    // A read-only memo's text, rows and selection; known only where they are drawn.
    class View;

    explicit TMemo(QWidget* parent = nullptr);
    ~TMemo() override;

    // The paragraphs joined by "\n", whichever memo keeps them (hides the document's own).
    QString toPlainText() const;

    std::string Text() const;
    // The text with its line breaks removed (the rows joined with nothing between them).
    std::string JoinedLines() const;

    // Rows, less one when the last row is empty: an empty memo has 0 lines.
    int LineCount();
    // The empty text for a row that does not exist.
    std::string Line(int index);
    // Replaces row index (of an empty memo: the memo's text becomes exactly value).
    void SetLine(int index, std::string_view value);
    // value and CR LF at the end if the text is empty or ends with a line break,
    // otherwise CR LF and value; the caret then stands after it.
    void Add(std::string_view value);
    // Empties the memo without running the change handling.
    void Clear();

    // Runs for each edit by the user and for each add or line write, never for a clear.
    Handler OnChange;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    friend class MemoViewAccessible;

    // The read-only memo's own state, the designed text moved into it; null when editable.
    View* Viewing() const;
    void EnterView();
    void LeaveView();
    void AdoptDocument();
    std::string ViewText(const View& view, bool lineBreaks) const;
    int ViewLineCount(View& view);
    std::string ViewLine(View& view, int index);
    bool ViewSetLine(View& view, int index, std::string_view value);
    void ViewAdd(View& view, std::string_view value);
    void ViewClear(View& view);
    void ViewWrite(View& view, qsizetype start, qsizetype removed, const QString& added);
    void KeepViewScroll(const std::function<void()>& editorHandler);

    void LayOutRows();
    void FitWrapMode();
    void ContentsChange(int position, int removed, int added);
    void KeyPressMended(QKeyEvent* event);
    void WidgetTextChanged();
    void RunChange();

    bool writing_ = false;
    int pendingStart_ = -1;
    int pendingEnd_ = -1;
    struct ViewDeleter {
        void operator()(View* view) const;
    };
    mutable std::unique_ptr<View, ViewDeleter> view_;
};

class TCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit TCheckBox(QWidget* parent = nullptr);
    bool Checked() const { return isChecked(); }
    // A click or Space: the box takes the focus, toggles, then this runs.
    Handler OnClick;

protected:
    bool hitButton(const QPoint& position) const override;
};

// Flat tool button: never takes the focus.
class TSpeedButton : public QToolButton {
    Q_OBJECT

public:
    explicit TSpeedButton(QWidget* parent = nullptr);
    Handler OnClick;
};

// Label that answers a left-button press and release over it; never takes the focus.
class TLabel : public QLabel {
    Q_OBJECT

public:
    explicit TLabel(QWidget* parent = nullptr);
    std::string Caption() const { return FromQString(text()); }
    void SetCaption(std::string_view caption) { setText(ToQString(caption)); }
    Handler OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};

// Slider. A program write is clamped to the range and raises the change only when the
// position really changes; every user step and the release raise it, changed or not.
class TTrackBar : public QSlider {
    Q_OBJECT

public:
    explicit TTrackBar(QWidget* parent = nullptr);
    int Position() const { return value(); }
    void SetPosition(int position);
    Handler OnChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RunChange();
};

// Page control. A click on a tab gives the tab strip the focus; Ctrl+Tab and
// Ctrl+Shift+Tab show the next and previous page, and when the focus was on the page being
// left it moves to the first control in tab order of the new page.
class TPageControl : public QTabWidget {
    Q_OBJECT

public:
    explicit TPageControl(QWidget* parent = nullptr);

private:
    void StepPage(int step);
};
