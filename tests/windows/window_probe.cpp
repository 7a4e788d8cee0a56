// Reads the running program's controls from outside its process, as automation tools do:
// the main window by its class, each control by its window id, its text through
// WM_GETTEXT. One line for the window's client area, then one line a control, tab-separated: name, x, y, width, height on the screen,
// 1 where it is shown (on the page shown) and 0 where not, and its value (a check box's state, a slider's position, any other control's text in
// UTF-8 with backslash, tab, CR and LF escaped). Exit 1 while there is no window.
// With a title: that window's frame and its monitor's rectangle, one line. With a title and
// "texts": one line a child window of it, its class and its text, tab-separated and escaped.

#include "resources/designed_form.h"

#include <cstdio>
#include <string>

#include <windows.h>
#include <commctrl.h>

namespace {

constexpr int kFirstControlId = 1000;

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const char* escape = c == '\\' ? "\\" : c == '\t' ? "t" : c == '\r' ? "r" : c == '\n' ? "n" : nullptr;
        if (escape) {
            out.push_back('\\');
            out.push_back(*escape);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::wstring Text(HWND control)
{
    DWORD_PTR length = 0;
    SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length);
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                        2000, &copied);
    text.resize(copied);
    return text;
}

BOOL CALLBACK Report(HWND control, LPARAM)
{
    const int index = GetDlgCtrlID(control) - kFirstControlId;
    if (index < 0 || static_cast<std::size_t>(index) >= kDesignedForm1.controlCount)
        return TRUE;
    const DesignedControl& designed = kDesignedForm1.controls[index];
    const std::string kind = designed.kind;
    std::string value;
    DWORD_PTR answer = 0;
    if (kind == "TCheckBox") {
        SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer);
        value.assign(1, answer == BST_CHECKED ? '1' : '0');
    } else if (kind == "TTrackBar") {
        SendMessageTimeoutW(control, TBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer);
        value = std::to_string(static_cast<long long>(answer));
    } else {
        value = Escaped(Utf8(Text(control)));
    }
    RECT rect{};
    GetWindowRect(control, &rect);
    std::printf("%s\t%ld\t%ld\t%ld\t%ld\t%d\t%s\n", designed.name, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top, IsWindowVisible(control) ? 1 : 0, value.c_str());
    return TRUE;
}

BOOL CALLBACK ReportText(HWND child, LPARAM)
{
    wchar_t kind[256] = L"";
    GetClassNameW(child, kind, 256);
    std::printf("%s\t%s\n", Escaped(Utf8(kind)).c_str(), Escaped(Utf8(Text(child))).c_str());
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // The screen's own pixels, as the program, which scales itself, places its controls.
    SetProcessDPIAware();
    if (argc == 3 && std::wstring(argv[2]) == L"texts") {
        HWND other = FindWindowW(nullptr, argv[1]);
        if (!other)
            return 1;
        EnumChildWindows(other, ReportText, 0);
        return 0;
    }
    if (argc == 2) {
        // Another top-level window of the program, by its title: its frame, then the monitor
        // it is on, each as x, y, width, height.
        HWND other = FindWindowW(nullptr, argv[1]);
        if (!other)
            return 1;
        RECT frame{};
        GetWindowRect(other, &frame);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(other, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& area = monitor.rcMonitor;
        std::printf("%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\n", frame.left, frame.top, frame.right - frame.left,
                    frame.bottom - frame.top, area.left, area.top, area.right - area.left, area.bottom - area.top);
        return 0;
    }
    HWND window = FindWindowW(L"QuorvexForm", nullptr);
    if (!window)
        return 1;
    // The window itself first, by its designed name: its client area, which is what the
    // design sizes, and its title.
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::printf("%s\t%ld\t%ld\t%ld\t%ld\t%d\t%s\n", kDesignedForm1.name, client.left, client.top,
                client.right - client.left, client.bottom - client.top, IsWindowVisible(window) ? 1 : 0,
                Escaped(Utf8(Text(window))).c_str());
    EnumChildWindows(window, Report, 0);
    return 0;
}
