#include "win32/win_controls.h"

#include "form/error_boundary.h"
#include "win32/win_text.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <commctrl.h>

namespace {

int openModals = 0;

HWND CreateChild(HWND parent, const wchar_t* windowClass, const std::wstring& text, DWORD style,
                 const DesignedControl& designed, int x, int y, HFONT font, DWORD exStyle = 0)
{
    HWND hwnd = CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y,
                                designed.width, designed.height, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(designed))),
                                GetModuleHandleW(nullptr), nullptr);
    if (font)
        SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return hwnd;
}

std::wstring WindowText(HWND hwnd)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The designed multi-line text has "\n" line breaks; the control's are CR LF.
std::string WithCrLf(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// The one replaced range that takes before to after.
TextSpan Difference(std::string_view before, std::string_view after)
{
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    std::size_t tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return TextSpan {head, before.size() - head - tail, after.size() - head - tail};
}

// A multi-line EDIT wants every key; Tab moves on to the next control instead.
LRESULT CALLBACK MemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* memo = reinterpret_cast<WinMemo*>(data);
    switch (message) {
    case WM_GETDLGCODE: {
        const LRESULT code = DefSubclassProc(hwnd, message, wParam, lParam);
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        if (key && (key->message == WM_KEYDOWN || key->message == WM_CHAR) && key->wParam == VK_TAB)
            return code & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
        return code;
    }
    case WM_CONTEXTMENU:
        if (memo->OnContextMenu) {
            memo->OnContextMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            return 0;
        }
        break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

} // namespace

int ControlId(const DesignedControl& designed)
{
    return kFirstControlId + static_cast<int>(&designed - kDesignedForm1.controls);
}

void RunHandler(const Handler& handler)
{
    if (handler)
        RunGuarded(handler);
}

ModalScope::ModalScope()
{
    ++openModals;
}

ModalScope::~ModalScope()
{
    --openModals;
}

bool ModalScope::Open()
{
    return openModals > 0;
}

// ---------------------------------------------------------------------------------------

void WinEdit::Create(HWND parent, const DesignedControl& designed, int x, int y, HFONT font)
{
    DWORD style = WS_TABSTOP | ES_AUTOHSCROLL;
    if (designed.upperCase)
        style |= ES_UPPERCASE;
    if (designed.readOnly)
        style |= ES_READONLY;
    text_ = designed.text;
    writing_ = true;
    hwnd = CreateChild(parent, WC_EDITW, Wide(text_), style, designed, x, y, font, WS_EX_CLIENTEDGE);
    writing_ = false;
    // The limit holds for typing and pasting only: WM_SETTEXT is never cut. A field without
    // one takes a paste of any length; the control's own default stops at 30,000 characters.
    SendMessageW(hwnd, EM_SETLIMITTEXT, static_cast<WPARAM>(std::max(designed.maxLength, 0)), 0);
}

void WinEdit::Record(const std::string& before)
{
    ++revision_;
    spans_[revision_ % spans_.size()] = Difference(before, text_);
}

std::optional<TextSpan> WinEdit::ChangeSince(std::uint64_t since) const
{
    if (since > revision_ || revision_ - since >= spans_.size())
        return std::nullopt;
    TextSpan span {};
    for (std::uint64_t r = since + 1; r <= revision_; ++r)
        span = r == since + 1 ? spans_[r % spans_.size()] : MergeSpans(span, spans_[r % spans_.size()]);
    return span;
}

void WinEdit::Show(const std::string& text)
{
    writing_ = true;
    SetWindowTextW(hwnd, Wide(text).c_str());
    writing_ = false;
}

void WinEdit::SetText(std::string_view value)
{
    if (value == text_)
        return;
    std::string before = std::exchange(text_, std::string(value.substr(0, value.find('\0'))));
    Show(text_);
    Record(before);
    RunHandler(OnChange);
}

bool WinEdit::Focused() const
{
    return GetFocus() == hwnd && !ModalScope::Open();
}

void WinEdit::SetFocus()
{
    if (GetFocus() == hwnd)
        return;
    ::SetFocus(hwnd);
    SendMessageW(hwnd, EM_SETSEL, 0, -1);
}

void WinEdit::Changed()
{
    if (writing_)
        return;
    const std::wstring shown = WindowText(hwnd);
    const std::string text = Narrow(shown);
    if (Wide(text) != shown) {
        // A character the code page cannot hold: the field shows the "?" it holds.
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        Show(text);
        SendMessageW(hwnd, EM_SETSEL, std::min<DWORD>(start, text.size()), std::min<DWORD>(end, text.size()));
    }
    if (text == text_)
        return;
    const std::string before = std::exchange(text_, text);
    Record(before);
    RunHandler(OnChange);
}

// ---------------------------------------------------------------------------------------

void WinMemo::Create(HWND parent, const DesignedControl& designed, int x, int y, HFONT font)
{
    DWORD style = WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    if (designed.readOnly)
        style |= ES_READONLY;
    writing_ = true;
    hwnd = CreateChild(parent, WC_EDITW, Wide(WithCrLf(designed.text)), style, designed, x, y, font,
                       WS_EX_CLIENTEDGE);
    writing_ = false;
    // No limit of the control's own on what the user types or pastes.
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
    SetWindowSubclass(hwnd, MemoProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

void WinMemo::Touched()
{
    ++revision_;
    text_.reset();
    joined_.reset();
}

// A copy whose length is no longer the control's missed a change: read again then.
std::string WinMemo::Text() const
{
    if (!text_ || text_->size() != static_cast<std::size_t>(GetWindowTextLengthW(hwnd))) {
        text_ = Narrow(WindowText(hwnd));
        joined_.reset();
    }
    return *text_;
}

const std::string& WinMemo::Joined() const
{
    if (!text_ || text_->size() != static_cast<std::size_t>(GetWindowTextLengthW(hwnd)))
        Text();
    if (!joined_) {
        joined_ = *text_;
        std::erase(*joined_, '\r');
        std::erase(*joined_, '\n');
    }
    return *joined_;
}

std::string WinMemo::JoinedLines() const
{
    return Joined();
}

std::string WinMemo::JoinedLines(std::size_t from, std::size_t count) const
{
    const std::string& joined = Joined();
    return joined.substr(std::min(from, joined.size()), count);
}

int WinMemo::RowLength(int row) const
{
    const LRESULT start = SendMessageW(hwnd, EM_LINEINDEX, static_cast<WPARAM>(row), 0);
    return start < 0 ? 0 : static_cast<int>(SendMessageW(hwnd, EM_LINELENGTH, static_cast<WPARAM>(start), 0));
}

int WinMemo::LineCount()
{
    const int rows = static_cast<int>(SendMessageW(hwnd, EM_GETLINECOUNT, 0, 0));
    return rows > 0 && RowLength(rows - 1) == 0 ? rows - 1 : rows;
}

std::string WinMemo::Line(int index)
{
    if (index < 0 || index >= static_cast<int>(SendMessageW(hwnd, EM_GETLINECOUNT, 0, 0)))
        return {};
    const int length = RowLength(index);
    // EM_GETLINE takes the buffer's size in its first character.
    std::wstring row(static_cast<std::size_t>(std::max(length, 1)), L'\0');
    row[0] = static_cast<wchar_t>(std::min(length, 0xFFFF));
    const LRESULT copied = SendMessageW(hwnd, EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(row.data()));
    row.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
    return Narrow(row);
}

// Wine's EDIT wraps a paragraph by shaping all that is left of it for each row it makes,
// and after a change it lays out again up to where the rows fall back into step, often the
// paragraph's end: one long paragraph written at once costs the square of its length (a
// dump of 192 KiB took 21 s). Written a piece at a time at its end, no row shapes more than
// a piece. So a write that leaves more than a piece of its paragraph to lay out takes the
// rest of that paragraph out and writes it again, piece by piece. The caret ends where one
// replacement leaves it: after the value.
void WinMemo::Replace(int start, int end, std::string_view value)
{
    constexpr std::size_t kPiece = 8 * 1024;
    std::wstring wide = Wide(value);
    const std::size_t caret = static_cast<std::size_t>(start) + wide.size();
    const auto length = static_cast<std::size_t>(GetWindowTextLengthW(hwnd));
    auto to = static_cast<std::size_t>(end);
    if (wide.size() + (length - to) > kPiece) {
        const std::wstring text = WindowText(hwnd);
        const std::size_t paragraphEnd = std::min(text.find_first_of(L"\r\n", to), text.size());
        wide.append(text, to, paragraphEnd - to);
        to = paragraphEnd;
    }
    writing_ = true;
    SendMessageW(hwnd, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(to));
    std::size_t at = 0;
    do {
        std::size_t count = std::min(kPiece, wide.size() - at);
        // A line break stays whole.
        if (at + count < wide.size() && wide[at + count - 1] == L'\r')
            ++count;
        if (at)
            SendMessageW(hwnd, EM_SETSEL, start + at, static_cast<LPARAM>(start + at));
        SendMessageW(hwnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.substr(at, count).c_str()));
        at += count;
    } while (at < wide.size());
    SendMessageW(hwnd, EM_SETMODIFY, FALSE, 0);
    writing_ = false;
    if (at > caret - static_cast<std::size_t>(start)) {
        SendMessageW(hwnd, EM_SETSEL, caret, static_cast<LPARAM>(caret));
        SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
    }
}

void WinMemo::SetLine(int index, std::string_view value)
{
    const int rows = static_cast<int>(SendMessageW(hwnd, EM_GETLINECOUNT, 0, 0));
    if (GetWindowTextLengthW(hwnd) == 0) {
        // Where a write of the whole text leaves the caret and the view: at the start.
        Replace(0, 0, value);
        SendMessageW(hwnd, EM_SETSEL, 0, 0);
        SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
    } else if (index >= 0 && index < rows) {
        const int start = static_cast<int>(SendMessageW(hwnd, EM_LINEINDEX, static_cast<WPARAM>(index), 0));
        Replace(start, start + RowLength(index), value);
    }
    Touched();
    RunHandler(OnChange);
}

void WinMemo::Add(std::string_view value)
{
    const int length = GetWindowTextLengthW(hwnd);
    const int rows = static_cast<int>(SendMessageW(hwnd, EM_GETLINECOUNT, 0, 0));
    // Only an empty text or one ending in a line break leaves the last row empty.
    const bool atLineStart = RowLength(rows - 1) == 0;
    Replace(length, length, atLineStart ? std::string(value) + "\r\n" : "\r\n" + std::string(value));
    Touched();
    RunHandler(OnChange);
}

void WinMemo::Clear()
{
    writing_ = true;
    SetWindowTextW(hwnd, L"");
    writing_ = false;
    Touched();
}

// Leaves the caret and the view where a write of the whole text leaves them: at the start.
void WinMemo::ReplaceText(std::size_t position, std::size_t removed, std::string_view value)
{
    const auto length = static_cast<std::size_t>(GetWindowTextLengthW(hwnd));
    position = std::min(position, length);
    removed = std::min(removed, length - position);
    Replace(static_cast<int>(position), static_cast<int>(position + removed), value);
    SendMessageW(hwnd, EM_SETSEL, 0, 0);
    SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
    Touched();
    RunHandler(OnChange);
}

// The control may report one edit twice: Wine's does again after a box that its change
// handling showed. The modify flag, which only the user's edits set, tells a new edit.
void WinMemo::Changed()
{
    if (writing_)
        return;
    Touched();
    if (!SendMessageW(hwnd, EM_GETMODIFY, 0, 0))
        return;
    SendMessageW(hwnd, EM_SETMODIFY, FALSE, 0);
    const std::wstring shown = WindowText(hwnd);
    const std::string text = Narrow(shown);
    text_ = text;
    if (Wide(text) != shown) {
        DWORD start = 0;
        DWORD end = 0;
        SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        writing_ = true;
        SetWindowTextW(hwnd, Wide(text).c_str());
        writing_ = false;
        SendMessageW(hwnd, EM_SETSEL, std::min<DWORD>(start, text.size()), std::min<DWORD>(end, text.size()));
    }
    RunHandler(OnChange);
}

// ---------------------------------------------------------------------------------------

void WinCheckBox::Create(HWND parent, const DesignedControl& designed, int x, int y, HFONT font)
{
    hwnd = CreateChild(parent, WC_BUTTONW, Wide(designed.text), WS_TABSTOP | BS_AUTOCHECKBOX, designed, x, y, font);
    SendMessageW(hwnd, BM_SETCHECK, designed.checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool WinCheckBox::Checked() const
{
    return SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// ---------------------------------------------------------------------------------------

void WinTrackBar::Create(HWND parent, const DesignedControl& designed, int x, int y)
{
    hwnd = CreateChild(parent, TRACKBAR_CLASSW, L"", WS_TABSTOP | TBS_HORZ | TBS_BOTH | TBS_AUTOTICKS, designed, x, y,
                       nullptr);
    minimum_ = designed.minimum;
    maximum_ = designed.maximum;
    SendMessageW(hwnd, TBM_SETRANGE, FALSE, MAKELPARAM(designed.minimum, designed.maximum));
    SendMessageW(hwnd, TBM_SETLINESIZE, 0, designed.singleStep);
    SendMessageW(hwnd, TBM_SETPAGESIZE, 0, designed.pageStep);
    SendMessageW(hwnd, TBM_SETTICFREQ, static_cast<WPARAM>(std::max(designed.tickInterval, 1)), 0);
    SendMessageW(hwnd, TBM_SETPOS, TRUE, designed.value);
}

int WinTrackBar::Position() const
{
    return static_cast<int>(SendMessageW(hwnd, TBM_GETPOS, 0, 0));
}

// TBM_SETPOS notifies nobody.
void WinTrackBar::SetPosition(int position)
{
    position = std::clamp(position, minimum_, maximum_);
    if (position == Position())
        return;
    SendMessageW(hwnd, TBM_SETPOS, TRUE, position);
    RunHandler(OnChange);
}

// ---------------------------------------------------------------------------------------

void WinLabel::Create(HWND parent, const DesignedControl& designed, int x, int y, HFONT font)
{
    hwnd = CreateChild(parent, WC_STATICW, Wide(designed.text), SS_NOTIFY | SS_NOPREFIX, designed, x, y, font);
}

std::string WinLabel::Caption() const
{
    return Narrow(WindowText(hwnd));
}

void WinLabel::SetCaption(std::string_view caption)
{
    SetWindowTextW(hwnd, Wide(caption).c_str());
}

// ---------------------------------------------------------------------------------------

void WinSpeedButton::Create(HWND parent, const DesignedControl& designed, int x, int y, int glyph)
{
    hwnd = CreateChild(parent, WC_STATICW, L"", SS_NOTIFY | SS_ICON | SS_CENTERIMAGE, designed, x, y, nullptr);
    // The icon's 16-pixel picture, drawn at its own size in the middle of the button.
    const auto icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(glyph), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR));
    SendMessageW(hwnd, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}
