#pragma once

#include "app/control_text.h"

#include <memory>

#include <QPlainTextEdit>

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
