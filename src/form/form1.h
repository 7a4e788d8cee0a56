#pragma once

// The one main window as its handlers see it. All behaviour sits in the handlers; the
// controls hold all state. Nothing here knows a toolkit: each platform builds the window
// and its controls from the designed description, derives its window from TForm1, points
// ui at its controls and binds the handlers to their events once the designed values are
// in place.

#include "form/control_operations.h"

#include <memory>
#include <optional>
#include <string>

// The designed controls that the handlers use, reached as Form1->ui->Edit1 and so on.
struct TForm1Controls {
    EditControl* Edit1 = nullptr;
    EditControl* Edit2 = nullptr;
    EditControl* Edit3 = nullptr;
    EditControl* Edit4 = nullptr;
    EditControl* Edit5 = nullptr;
    MemoControl* Memo1 = nullptr;
    MemoControl* Memo2 = nullptr;
    MemoControl* Memo3 = nullptr;
    CheckBoxControl* CheckBox1 = nullptr;
    CheckBoxControl* CheckBox2 = nullptr;
    CheckBoxControl* CheckBox3 = nullptr;
    TrackBarControl* TrackBar1 = nullptr;
    LabelControl* Label10 = nullptr;
};

// A file the user chose in the save dialog.
struct SaveTarget {
    std::string path;  // as the file operations take it
    std::string shown; // as a message names it: the code page, the system's separators
};

struct TextHexRebuilds;

class TForm1 {
public:
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;
    virtual ~TForm1();

    std::unique_ptr<TForm1Controls> ui;

    // The window's frame corner on the screen.
    virtual int Top() const = 0;
    virtual int Left() const = 0;
    virtual void SetTop(int top) = 0;
    virtual void SetLeft(int left) = 0;

    // Whole-window opacity, 0 (transparent) to 255 (opaque).
    virtual int AlphaBlendValue() const = 0;
    virtual void SetAlphaBlendValue(int value) = 0;

    // A change of style on the shown window runs the show handling again.
    enum class Style { Normal, StayOnTop };
    virtual Style FormStyle() const = 0;
    virtual void SetFormStyle(Style style) = 0;

    // The save dialog, modal; nothing when the user cancelled it.
    virtual std::optional<SaveTarget> ExecuteSaveDialog() = 0;
    // The system's calculator, started and left alone; a failure says nothing.
    virtual void StartCalculator() = 0;
    // The folder of the running executable, with its final separator.
    virtual std::string ExecutableFolder() const = 0;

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
    // Options page
    void TrackBar1Change();
    void CheckBox1Click();
    // Window
    void FormShow();
    void FormClose();

protected:
    // Form1 is this window from here on, before the platform builds any control.
    TForm1();

private:
    TextHexRebuilds& Rebuilds();

    // What the String2Hex and Hex2String pages made last, made on their first change.
    std::unique_ptr<TextHexRebuilds> rebuilds_;
};

extern TForm1* Form1;
