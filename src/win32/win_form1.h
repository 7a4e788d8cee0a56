#pragma once

#include "form/form1.h"
#include "win32/win_controls.h"

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <windows.h>

// The main window on the system's own controls, built from the designed window's control
// table: the tab control, a page window for each of its tabs holding that page's controls,
// and the handlers of TForm1 bound once every control has its designed value.
class Form1Win : public TForm1 {
public:
    Form1Win();
    ~Form1Win() override;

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

    // The first showing: the show handling while hidden, negative coordinates raised to 0.
    void Show(int command);
    // Runs the messages until the window is closed; the exit code.
    int Run();

    HWND hwnd = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void Build();
    // Every control at its designed place, size and font at the window's DPI.
    void LayOut();
    HFONT FontOf(std::size_t control);
    int Scaled(int logical) const;
    void BindHandlers();
    void AddHints();
    void ShowPage(int index);
    void StepPage(int step);
    void Memo1ContextMenu(int x, int y);
    std::optional<SaveTarget> ExecuteOldSaveDialog();

    WinEdit Edit1, Edit2, Edit3, Edit4, Edit5;
    WinMemo Memo1, Memo2, Memo3;
    WinCheckBox CheckBox1, CheckBox2, CheckBox3;
    WinTrackBar TrackBar1;
    WinLabel Label10;
    WinSpeedButton SpeedButton1, SpeedButton2, SpeedButton3;

    HWND tabs_ = nullptr;
    HWND hints_ = nullptr;
    std::vector<HWND> pages_;
    // What a WM_COMMAND or WM_HSCROLL from a control's window runs, with its code.
    std::unordered_map<HWND, std::function<void(unsigned code)>> notifications_;
    HWND focusBeforeDeactivation_ = nullptr;
    // The controls made from the table, with their rows, as LayOut places them.
    std::vector<std::pair<HWND, std::size_t>> placed_;
    // The designed fonts at the current DPI, by family, pixel size and weight.
    std::map<std::tuple<std::string, int, int>, HFONT> fonts_;
    UINT dpi_ = 96;
    HBRUSH readOnlyBrush_ = nullptr;
    int alphaBlendValue_ = 255;
    Style formStyle_ = Style::StayOnTop;
    std::wstring savePath_;
    UINT saveFilter_ = 1; // 1-based, as both dialogs count their file types
};

// The application's own settings before the window is built: the common controls, the
// message boxes.
void InitializeApplication();
