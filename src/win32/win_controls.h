#pragma once

// The control layer on the system's own controls: each class keeps the rules of the
// control operations where the system's control does not. A program write never reaches
// the handlers through the control's own notification (a single-line EDIT reports
// WM_SETTEXT, a multi-line one does not); the write runs the change handling itself, once.

#include "form/control_operations.h"
#include "resources/designed_form.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <windows.h>

using Handler = std::function<void()>;

// Runs a control's handler, if it has one, inside the error boundary.
void RunHandler(const Handler& handler);

// A control's window id: where it stands in the control table, from kFirstControlId on, as
// automation tools find a control by it.
constexpr int kFirstControlId = 1000;
int ControlId(const DesignedControl& designed);

// Modal boxes and dialogs of the program that are open: no control has the keyboard then.
class ModalScope {
public:
    ModalScope();
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
    static bool Open();
};

class WinEdit : public EditControl {
public:
    void Create(HWND parent, const DesignedControl& designed, int x, int y, HFONT font);

    const std::string& Text() const override { return text_; }
    void SetText(std::string_view value) override;
    bool Focused() const override;
    void SetFocus() override;
    std::uint64_t Revision() const override { return revision_; }
    std::optional<TextSpan> ChangeSince(std::uint64_t since) const override;

    // EN_CHANGE: the user's edit, mended to the code page.
    void Changed();

    HWND hwnd = nullptr;
    Handler OnChange;

private:
    void Show(const std::string& text);
    // text_ has just changed from before.
    void Record(const std::string& before);

    std::string text_;
    bool writing_ = false;
    std::uint64_t revision_ = 0;
    // The last changes, each at its revision modulo their count.
    std::array<TextSpan, 8> spans_ {};
};

// Word-wrapped multi-line EDIT: its lines, as EM_GETLINECOUNT and EM_LINEINDEX count them,
// are the rows it shows.
//
// Its text is read from the control once per change and kept until the next: a handler
// that reads a long memo piece by piece would otherwise copy the whole text for each piece.
// Every change passes through here, the user's as EN_CHANGE, so each one drops the copy.
class WinMemo : public MemoControl {
public:
    void Create(HWND parent, const DesignedControl& designed, int x, int y, HFONT font);

    std::string Text() const override;
    std::string JoinedLines() const override;
    int LineCount() override;
    std::string Line(int index) override;
    void SetLine(int index, std::string_view value) override;
    void Add(std::string_view value) override;
    void Clear() override;
    std::uint64_t Revision() const override { return revision_; }
    std::size_t JoinedSize() const override { return Joined().size(); }
    std::string JoinedLines(std::size_t from, std::size_t count) const override;
    // A replacement in place, where a write of the whole text would lay out all its rows
    // again.
    void ReplaceText(std::size_t position, std::size_t removed, std::string_view value) override;

    // EN_CHANGE, which the control also sends for its own writes.
    void Changed();

    HWND hwnd = nullptr;
    Handler OnChange;
    // A right-click or the keyboard's request for the menu, at screen coordinates (-1, -1
    // for the keyboard's).
    std::function<void(int x, int y)> OnContextMenu;

private:
    void Replace(int start, int end, std::string_view value);
    int RowLength(int row) const;
    // The text changed: the copies kept of it are gone.
    void Touched();
    const std::string& Joined() const;

    bool writing_ = false;
    std::uint64_t revision_ = 0;
    mutable std::optional<std::string> text_;
    mutable std::optional<std::string> joined_;
};

class WinCheckBox : public CheckBoxControl {
public:
    void Create(HWND parent, const DesignedControl& designed, int x, int y, HFONT font);
    bool Checked() const override;

    HWND hwnd = nullptr;
    Handler OnClick;
};

class WinTrackBar : public TrackBarControl {
public:
    void Create(HWND parent, const DesignedControl& designed, int x, int y);
    int Position() const override;
    void SetPosition(int position) override;

    HWND hwnd = nullptr;
    Handler OnChange;

private:
    int minimum_ = 0;
    int maximum_ = 0;
};

// A static text; with a click handler it reports clicks and still never takes the focus.
class WinLabel : public LabelControl {
public:
    void Create(HWND parent, const DesignedControl& designed, int x, int y, HFONT font);
    std::string Caption() const override;
    void SetCaption(std::string_view caption) override;

    HWND hwnd = nullptr;
    Handler OnClick;
};

// Flat tool button: a click is a press and release of the left button over it, and it never
// takes the focus, as a static control never does.
class WinSpeedButton {
public:
    // glyph: the icon resource it shows.
    void Create(HWND parent, const DesignedControl& designed, int x, int y, int glyph);

    HWND hwnd = nullptr;
    Handler OnClick;
};
