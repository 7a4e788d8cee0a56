#pragma once

#include "form/form1.h"

#include <memory>

#include <QWidget>

namespace Ui {
class TForm1;
}
class QMenu;

// The main window on Qt: built from the designed description by uic, its controls the
// control layer's, its handlers those of TForm1, bound once the form is built.
class Form1Window : public QWidget, public TForm1 {
    Q_OBJECT

public:
    Form1Window();
    ~Form1Window() override;

    // The designed controls as Qt widgets, for the window itself and the tests; the
    // handlers reach the same controls through TForm1::ui.
    std::unique_ptr<Ui::TForm1> ui;
    // Context menu of the memo.
    QMenu* PopupMenu1 = nullptr;

    int Top() const override;
    int Left() const override;
    void SetTop(int top) override;
    void SetLeft(int left) override;
    int AlphaBlendValue() const override { return alphaBlendValue_; }
    void SetAlphaBlendValue(int value) override;
    Style FormStyle() const override { return formStyle_; }
    void SetFormStyle(Style style) override;
    std::optional<SaveTarget> ExecuteSaveDialog() override;
    void StartCalculator() override;
    std::string ExecutableFolder() const override;

    // A right-click in the memo (position in its viewport), or the keyboard's request for
    // its menu.
    void Memo1ContextMenu(const QPoint& position);

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BindHandlers();
    QPoint FrameCorner() const;

    int alphaBlendValue_ = 255;
    Style formStyle_ = Style::StayOnTop;
    bool placed_ = false;
};

// Application-wide settings made before the main window is built: title, hint timing, the
// message boxes.
void InitializeApplication();
