#pragma once

#include <memory>

#include <QWidget>

namespace Ui {
class TForm1;
}
class QMenu;
struct TextHexRebuilds;

// The one main window. All behaviour sits in its handlers; its controls hold all state.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    TForm1();
    ~TForm1() override;

    // The designed controls, reached by every handler as Form1->ui->Edit1 and so on.
    std::unique_ptr<Ui::TForm1> ui;
    // Context menu of the memo.
    QMenu* PopupMenu1 = nullptr;

    // Whole-window opacity, 0 (transparent) to 255 (opaque).
    int AlphaBlendValue() const { return alphaBlendValue_; }
    void SetAlphaBlendValue(int value);

    enum class Style { Normal, StayOnTop };
    Style FormStyle() const { return formStyle_; }
    void SetFormStyle(Style style);

    // Convertor page
    void Edit1Change();
    void Edit2Change();
    void Edit4Change();
    void Label10Click();
    void SpeedButton1Click();
    void SpeedButton3Click();
    // String2Hex and Hex2String pages
    void Edit3Change();
    void CheckBox2Click();
    void CheckBox3Click();
    void Memo3Change();
    // Memo page
    void SpeedButton2Click();
    void Savetofile1Click();
    void Clear1Click();
    void Memo1ContextMenu(const QPoint& position);
    // Options page
    void TrackBar1Change();
    void CheckBox1Click();
    // Window
    void FormShow();
    void FormClose();

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BindHandlers();
    TextHexRebuilds& Rebuilds();

    int alphaBlendValue_ = 255;
    Style formStyle_ = Style::StayOnTop;
    bool placed_ = false;
    std::unique_ptr<TextHexRebuilds> rebuilds_;
};

extern TForm1* Form1;

// Application-wide settings made before the main window is built: title, hint timing.
void InitializeApplication();
