#include "win32/win_form1.h"

#include "form/error_boundary.h"
#include "rules/box_text.h"
#include "win32/resource_ids.h"
#include "win32/win_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include <commctrl.h>
#include <commdlg.h>

namespace {

constexpr wchar_t kFormClass[] = L"QuorvexForm";
constexpr wchar_t kPageClass[] = L"QuorvexPage";
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_CONTROLPARENT;
constexpr UINT kSaveToFileCommand = 100;
constexpr UINT kClearCommand = 101;

HWND boxOwner = nullptr;

void ShowBox(const wchar_t* caption, const std::string& text)
{
    ModalScope modal;
    MessageBoxW(boxOwner, Wide(BoxText(text)).c_str(), caption, MB_OK | MB_ICONERROR);
}

class BoxSink : public MessageSink {
public:
    void ErrorDialog(const std::string& text) override { ShowBox(L"Error", text); }
    void ErrorDisplay(const std::string& message) override { ShowBox(L"Quorvex", message); }
};

BoxSink boxes;

bool Is(const DesignedControl& control, std::string_view kind)
{
    return control.kind == kind;
}

} // namespace

void InitializeApplication()
{
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = DefWindowProcW;
    form.hInstance = GetModuleHandleW(nullptr);
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    form.lpszClassName = kFormClass;
    form.hIcon = static_cast<HICON>(LoadImageW(form.hInstance, MAKEINTRESOURCEW(IDI_QUORVEX), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    form.hIconSm = static_cast<HICON>(LoadImageW(form.hInstance, MAKEINTRESOURCEW(IDI_QUORVEX), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    RegisterClassExW(&form);
    WNDCLASSEXW page = form;
    page.lpszClassName = kPageClass;
    page.hIcon = page.hIconSm = nullptr;
    RegisterClassExW(&page);
    SetPlatformMessageSink(&boxes);
}

Form1Win::Form1Win()
{
    Build();
    BindHandlers();
}

Form1Win::~Form1Win()
{
    if (hints_)
        DestroyWindow(hints_);
    if (hwnd)
        DestroyWindow(hwnd);
    boxOwner = nullptr;
    DeleteObject(font_);
    DeleteObject(modeFont_);
    DeleteObject(readOnlyBrush_);
}

void Form1Win::Build()
{
    const DesignedForm& form = kDesignedForm1;
    RECT frame{0, 0, form.width, form.height};
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
    hwnd = CreateWindowExW(kFormExStyle, kFormClass, Wide(form.title).c_str(), kFormStyle, form.x, form.y,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
    boxOwner = hwnd;
    // A layered window shows nothing until it has its alpha.
    SetLayeredWindowAttributes(hwnd, 0, static_cast<BYTE>(alphaBlendValue_), LWA_ALPHA);

    font_ = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Verdana");
    modeFont_ = CreateFontW(-19, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Verdana");
    readOnlyBrush_ = CreateSolidBrush(RGB(0xE3, 0xE3, 0xE3));

    const std::size_t count = form.controlCount;
    std::vector<int> pageOf(count, -1); // the page a control of the table is
    RECT display{};
    for (std::size_t i = 0; i < count; ++i) {
        const DesignedControl& control = form.controls[i];
        if (Is(control, "TPageControl")) {
            tabs_ = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS,
                                    control.x, control.y, control.width, control.height, hwnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(control))),
                                    GetModuleHandleW(nullptr), nullptr);
            SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
            GetClientRect(tabs_, &display);
            continue;
        }
        if (!Is(control, "QWidget") || control.parent < 0 || !Is(form.controls[control.parent], "TPageControl"))
            continue;
        std::wstring caption = Wide(control.text);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        SendMessageW(tabs_, TCM_INSERTITEMW, pages_.size(), reinterpret_cast<LPARAM>(&item));
        pageOf[i] = static_cast<int>(pages_.size());
        pages_.push_back(nullptr);
    }
    // The pages' area is known once the strip has its tabs.
    SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    for (HWND& page : pages_) {
        page = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"", WS_CHILD | WS_CLIPSIBLINGS, display.left,
                               display.top, display.right - display.left, display.bottom - display.top, hwnd,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PageProc));
        SetWindowPos(page, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    // Each page's controls in their tab order, which for the dialog manager is the order of
    // creation; the ones that are no tab stop after them.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < count; ++i) {
        if (form.controls[i].parent >= 0 && pageOf[static_cast<std::size_t>(form.controls[i].parent)] >= 0)
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int ta = form.controls[a].tabOrder < 0 ? 1 << 20 : form.controls[a].tabOrder;
        const int tb = form.controls[b].tabOrder < 0 ? 1 << 20 : form.controls[b].tabOrder;
        return ta < tb;
    });
    const auto named = [](auto& candidates, std::string_view name) {
        for (auto& [candidateName, control] : candidates) {
            if (name == candidateName)
                return control;
        }
        return decltype(std::begin(candidates)->second)(nullptr);
    };
    std::pair<const char*, WinEdit*> edits[] = {
        {"Edit1", &Edit1}, {"Edit2", &Edit2}, {"Edit3", &Edit3}, {"Edit4", &Edit4}, {"Edit5", &Edit5}};
    std::pair<const char*, WinMemo*> memos[] = {{"Memo1", &Memo1}, {"Memo2", &Memo2}, {"Memo3", &Memo3}};
    std::pair<const char*, WinCheckBox*> boxes[] = {
        {"CheckBox1", &CheckBox1}, {"CheckBox2", &CheckBox2}, {"CheckBox3", &CheckBox3}};
    std::pair<const char*, WinSpeedButton*> buttons[] = {
        {"SpeedButton1", &SpeedButton1}, {"SpeedButton2", &SpeedButton2}, {"SpeedButton3", &SpeedButton3}};
    const auto glyph = [](const WinSpeedButton* button, const Form1Win& window) {
        return button == &window.SpeedButton1 ? IDI_INVERT : button == &window.SpeedButton2 ? IDI_MEMO : IDI_CALC;
    };
    for (const std::size_t i : order) {
        const DesignedControl& control = form.controls[i];
        HWND page = pages_[static_cast<std::size_t>(pageOf[static_cast<std::size_t>(control.parent)])];
        if (Is(control, "TEdit")) {
            if (WinEdit* edit = named(edits, control.name)) {
                edit->Create(page, control, control.x, control.y, font_);
                notifications_[edit->hwnd] = [edit](unsigned code) {
                    if (code == EN_CHANGE)
                        edit->Changed();
                };
            }
        } else if (Is(control, "TMemo")) {
            if (WinMemo* memo = named(memos, control.name)) {
                memo->Create(page, control, control.x, control.y, font_);
                notifications_[memo->hwnd] = [memo](unsigned code) {
                    if (code == EN_CHANGE)
                        memo->Changed();
                };
            }
        } else if (Is(control, "TCheckBox")) {
            if (WinCheckBox* box = named(boxes, control.name)) {
                box->Create(page, control, control.x, control.y, font_);
                notifications_[box->hwnd] = [box](unsigned code) {
                    if (code == BN_CLICKED)
                        RunHandler(box->OnClick);
                };
            }
        } else if (Is(control, "TTrackBar")) {
            TrackBar1.Create(page, control, control.x, control.y);
            notifications_[TrackBar1.hwnd] = [this](unsigned) { RunHandler(TrackBar1.OnChange); };
        } else if (Is(control, "TLabel")) {
            Label10.Create(page, control, control.x, control.y, modeFont_);
            // The second click of a double click is a click too.
            notifications_[Label10.hwnd] = [this](unsigned code) {
                if (code == STN_CLICKED || code == STN_DBLCLK)
                    RunHandler(Label10.OnClick);
            };
        } else if (Is(control, "TSpeedButton")) {
            if (WinSpeedButton* button = named(buttons, control.name)) {
                button->Create(page, control, control.x, control.y, glyph(button, *this));
                notifications_[button->hwnd] = [button](unsigned code) {
                    if (code == STN_CLICKED || code == STN_DBLCLK)
                        RunHandler(button->OnClick);
                };
            }
        } else if (Is(control, "QFrame")) {
            CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, control.x, control.y,
                            control.width, control.height, page, nullptr, GetModuleHandleW(nullptr), nullptr);
        } else if (Is(control, "QLabel") && std::string_view(control.name) == "Image1") {
            HWND picture = CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_ICON | SS_CENTERIMAGE,
                                           control.x, control.y, control.width, control.height, page, nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
            const auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_QUORVEX),
                                                            IMAGE_ICON, 32, 32, 0));
            SendMessageW(picture, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
        } else if (Is(control, "QLabel")) {
            HWND label = CreateWindowExW(0, WC_STATICW, Wide(control.text).c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
                                         control.x, control.y, control.width, control.height, page, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
            SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        }
    }
    ShowPage(0);
    AddHints();

    TForm1Controls& c = *ui;
    c = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5, &Memo1, &Memo2, &Memo3,
         &CheckBox1, &CheckBox2, &CheckBox3, &TrackBar1, &Label10};
}

// Bound once, after every designed value is in place, so that no handler runs while the
// window is built.
void Form1Win::BindHandlers()
{
    Edit1.OnChange = [] { Form1->Edit1Change(); };
    Edit2.OnChange = [] { Form1->Edit2Change(); };
    Edit4.OnChange = [] { Form1->Edit4Change(); };
    Label10.OnClick = [] { Form1->Label10Click(); };
    SpeedButton1.OnClick = [] { Form1->SpeedButton1Click(); };
    SpeedButton2.OnClick = [] { Form1->SpeedButton2Click(); };
    SpeedButton3.OnClick = [] { Form1->SpeedButton3Click(); };
    Edit3.OnChange = [] { Form1->Edit3Change(); };
    Edit5.OnChange = [] { Form1->Edit3Change(); };
    CheckBox2.OnClick = [] { Form1->CheckBox2Click(); };
    CheckBox3.OnClick = [] { Form1->CheckBox3Click(); };
    Memo3.OnChange = [] { Form1->Memo3Change(); };
    TrackBar1.OnChange = [] { Form1->TrackBar1Change(); };
    CheckBox1.OnClick = [] { Form1->CheckBox1Click(); };
    Memo1.OnContextMenu = [this](int x, int y) { RunGuarded([&] { Memo1ContextMenu(x, y); }); };
}

// Hints show half a second after the pointer comes to rest, for two and a half seconds.
void Form1Win::AddHints()
{
    // Owned by no window: owned by the main window, it kept that window out of the topmost
    // band under Wine once stay-on-top was switched off and on again.
    hints_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    SendMessageW(hints_, TTM_SETDELAYTIME, TTDT_INITIAL, 500);
    SendMessageW(hints_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 2500);
    SendMessageW(hints_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    const DesignedForm& form = kDesignedForm1;
    for (HWND control : {Label10.hwnd, SpeedButton1.hwnd, SpeedButton2.hwnd, SpeedButton3.hwnd}) {
        const int index = GetDlgCtrlID(control) - kFirstControlId;
        std::wstring hint = Wide(form.controls[index].hint);
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = hwnd;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = hint.data();
        SendMessageW(hints_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void Form1Win::ShowPage(int index)
{
    for (std::size_t i = 0; i < pages_.size(); ++i)
        ShowWindow(pages_[i], static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

// Ctrl+Tab and Ctrl+Shift+Tab; a focus on the page being left moves to the first control
// in tab order of the new page.
void Form1Win::StepPage(int step)
{
    const int pages = static_cast<int>(pages_.size());
    const int current = static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0));
    const bool focusOnPage = current >= 0 && IsChild(pages_[static_cast<std::size_t>(current)], GetFocus());
    const int next = (current + step + pages) % pages;
    SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(next), 0);
    ShowPage(next);
    if (!focusOnPage)
        return;
    for (HWND child = GetWindow(pages_[static_cast<std::size_t>(next)], GW_CHILD); child;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(child) && IsWindowEnabled(child)) {
            SetFocus(child);
            SendMessageW(child, EM_SETSEL, 0, -1);
            return;
        }
    }
    SetFocus(tabs_);
}

void Form1Win::Show(int command)
{
    RunGuarded([] { Form1->FormShow(); });
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    if (frame.left < 0 || frame.top < 0)
        SetWindowPos(hwnd, nullptr, std::max<LONG>(0, frame.left), std::max<LONG>(0, frame.top), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, command);
    SetFocus(tabs_);
}

int Form1Win::Run()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_KEYDOWN && message.wParam == VK_TAB && (GetKeyState(VK_CONTROL) & 0x8000)
            && (message.hwnd == hwnd || IsChild(hwnd, message.hwnd))) {
            StepPage(GetKeyState(VK_SHIFT) & 0x8000 ? -1 : 1);
            continue;
        }
        if (IsDialogMessageW(hwnd, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

LRESULT CALLBACK Form1Win::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<Form1Win*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->Handle(message, wParam, lParam) : DefWindowProcW(hwnd, message, wParam, lParam);
}

// The pages hand what their controls report to the window.
LRESULT CALLBACK Form1Win::PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        return SendMessageW(GetParent(page), message, wParam, lParam);
    }
    return DefWindowProcW(page, message, wParam, lParam);
}

LRESULT Form1Win::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
        if (lParam) {
            const auto found = notifications_.find(reinterpret_cast<HWND>(lParam));
            if (found != notifications_.end()) {
                // A copy: the handler may write any control, never this table.
                const auto notify = found->second;
                notify(message == WM_COMMAND ? HIWORD(wParam) : LOWORD(wParam));
            }
        }
        return 0;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->hwndFrom == tabs_ && header->code == TCN_SELCHANGE)
            ShowPage(static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_CTLCOLORSTATIC: {
        const auto control = reinterpret_cast<HWND>(lParam);
        const auto dc = reinterpret_cast<HDC>(wParam);
        if (control == Edit5.hwnd || control == Memo2.hwnd) {
            SetBkColor(dc, RGB(0xE3, 0xE3, 0xE3));
            return reinterpret_cast<LRESULT>(readOnlyBrush_);
        }
        if (control == Label10.hwnd)
            SetTextColor(dc, RGB(0x80, 0x80, 0x80));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    // The control that had the keyboard gets it back when the window is active again, as
    // after a box.
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            focusBeforeDeactivation_ = GetFocus();
        } else if (focusBeforeDeactivation_ && IsChild(hwnd, focusBeforeDeactivation_)) {
            SetFocus(focusBeforeDeactivation_);
            return 0;
        }
        break;
    // A failed close handling keeps the window open; closing again tries again.
    case WM_CLOSE:
        if (RunGuarded([] { Form1->FormClose(); }))
            DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        hwnd = nullptr;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

int Form1Win::Top() const
{
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    return frame.top;
}

int Form1Win::Left() const
{
    RECT frame{};
    GetWindowRect(hwnd, &frame);
    return frame.left;
}

void Form1Win::SetTop(int top)
{
    SetWindowPos(hwnd, nullptr, Left(), top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form1Win::SetLeft(int left)
{
    SetWindowPos(hwnd, nullptr, left, Top(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form1Win::SetAlphaBlendValue(int value)
{
    alphaBlendValue_ = std::clamp(value, 0, 255);
    SetLayeredWindowAttributes(hwnd, 0, static_cast<BYTE>(alphaBlendValue_), LWA_ALPHA);
}

// The window keeps its native window; the show handling runs again as after a rebuild.
void Form1Win::SetFormStyle(Style style)
{
    if (style == formStyle_)
        return;
    formStyle_ = style;
    SetWindowPos(hwnd, style == Style::StayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (IsWindowVisible(hwnd))
        RunGuarded([] { Form1->FormShow(); });
}

std::optional<SaveTarget> Form1Win::ExecuteSaveDialog()
{
    std::wstring file(32768, L'\0');
    std::copy(savePath_.begin(), savePath_.begin() + std::min(savePath_.size(), file.size() - 1), file.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = hwnd;
    dialog.lpstrFilter = L"*.txt\0*.txt\0*.*\0*.*\0";
    dialog.nFilterIndex = saveFilter_;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = L"Save...";
    dialog.lpstrDefExt = L"txt";
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    BOOL accepted;
    {
        ModalScope modal;
        accepted = GetSaveFileNameW(&dialog);
    }
    if (!accepted)
        return std::nullopt;
    // The dialog's own memory: it knows nothing of whether the writing then succeeds.
    savePath_ = file.c_str();
    saveFilter_ = dialog.nFilterIndex;
    const std::string path = Narrow(savePath_);
    return SaveTarget{path, path};
}

void Form1Win::StartCalculator()
{
    WinExec("calc", SW_SHOWNORMAL);
}

std::string Form1Win::ExecutableFolder() const
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    const std::string narrow = Narrow(path);
    return narrow.substr(0, narrow.find_last_of("\\/") + 1);
}

// A right-click in the memo, or the keyboard's request for its menu at the memo's corner.
// The menu's items run their handlers once it has closed.
void Form1Win::Memo1ContextMenu(int x, int y)
{
    SetFocus(Memo1.hwnd);
    if (x == -1 && y == -1) {
        POINT corner{0, 0};
        ClientToScreen(Memo1.hwnd, &corner);
        x = corner.x;
        y = corner.y;
    }
    HMENU menu = CreatePopupMenu();
    const DesignedForm& form = kDesignedForm1;
    for (std::size_t i = 0; i < form.menuItemCount; ++i) {
        const DesignedMenuItem& item = form.menuItems[i];
        const bool save = std::strcmp(item.name, "Savetofile1") == 0;
        if (i > 0)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, save ? kSaveToFileCommand : kClearCommand, Wide(item.text).c_str());
    }
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, hwnd, nullptr));
    DestroyMenu(menu);
    if (chosen == kSaveToFileCommand)
        RunGuarded([] { Form1->Savetofile1Click(); });
    else if (chosen == kClearCommand)
        RunGuarded([] { Form1->Clear1Click(); });
}
