#include "win32/win_form1.h"

#include "form/error_boundary.h"
#include "rules/box_text.h"
#include "win32/resource_ids.h"
#include "win32/save_name.h"
#include "win32/win_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shobjidl.h>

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

// Functions of later systems, found at run time so that the program still starts without
// them: per-window DPI came with Windows 10 version 1607.
template <typename Function>
Function User32(const char* name)
{
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// The window's DPI; before per-window DPI, the screen's, which is every window's.
UINT WindowDpi(HWND hwnd)
{
    static const auto forWindow = User32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    if (forWindow) {
        if (const UINT dpi = forWindow(hwnd))
            return dpi;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The frame around a client area at a DPI; the caption and borders scale with it too.
RECT FrameAround(int width, int height, UINT dpi)
{
    static const auto forDpi = User32<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, width, height};
    if (!forDpi || !forDpi(&frame, kFormStyle, FALSE, kFormExStyle, dpi))
        AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
    return frame;
}

int CALLBACK FoundFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool Installed(const std::wstring& family)
{
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    family.copy(wanted.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, FoundFamily, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

// The system's own message font: its face for a designed family that is not installed,
// and the whole font for a control that has no designed one.
LOGFONTW MessageFont()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    return metrics.lfMessageFont;
}

// A dialog on the main window's monitor: centred across, a third of the free height above it.
void PlaceOnOwnersMonitor(HWND dialog, HWND owner)
{
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    RECT frame{};
    GetWindowRect(dialog, &frame);
    const RECT& area = monitor.rcMonitor;
    const LONG left = area.left + (area.right - area.left - (frame.right - frame.left)) / 2;
    const LONG top = area.top + (area.bottom - area.top - (frame.bottom - frame.top)) / 3;
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The old dialog's hook: the dialog is the parent of the hook's child dialog.
UINT_PTR CALLBACK PlaceOldSaveDialog(HWND child, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_NOTIFY)
        return 0;
    const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
    if (notice->hdr.code == CDN_INITDONE)
        PlaceOnOwnersMonitor(GetParent(child), notice->lpOFN->hwndOwner);
    return 0;
}

// The item dialog may still move itself between its first folder and its showing: it is
// placed once more as it shows, and left alone after that, where the user may move it.
LRESULT CALLBACK PlaceItemDialogOnShow(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR owner)
{
    const LRESULT result = DefSubclassProc(dialog, message, wParam, lParam);
    if (message == WM_WINDOWPOSCHANGED && (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_SHOWWINDOW)) {
        RemoveWindowSubclass(dialog, PlaceItemDialogOnShow, id);
        PlaceOnOwnersMonitor(dialog, reinterpret_cast<HWND>(owner));
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(dialog, PlaceItemDialogOnShow, id);
    }
    return result;
}

// What the item dialog tells while it runs: its first folder change comes as it
// initialises, with its window made and not yet shown, the moment to place it; and at the
// accepting, the file name box as the user left it. It lives for one Show, on its stack.
class SaveDialogEvents final : public IFileDialogEvents {
public:
    explicit SaveDialogEvents(HWND owner) : owner_(owner) {}

    const std::wstring& Typed() const { return typed_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IFileDialogEvents)) {
            *object = static_cast<IFileDialogEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }

    HRESULT STDMETHODCALLTYPE OnFileOk(IFileDialog* dialog) override
    {
        PWSTR name = nullptr;
        if (SUCCEEDED(dialog->GetFileName(&name)) && name)
            typed_ = name;
        CoTaskMemFree(name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnFolderChange(IFileDialog* dialog) override
    {
        if (placed_)
            return S_OK;
        IOleWindow* window = nullptr;
        HWND hwnd = nullptr;
        if (SUCCEEDED(dialog->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)))) {
            window->GetWindow(&hwnd);
            window->Release();
        }
        if (!hwnd)
            return S_OK;
        placed_ = true;
        PlaceOnOwnersMonitor(hwnd, owner_);
        if (!IsWindowVisible(hwnd))
            SetWindowSubclass(hwnd, PlaceItemDialogOnShow, 0, reinterpret_cast<DWORD_PTR>(owner_));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnFolderChanging(IFileDialog*, IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange(IFileDialog*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnTypeChange(IFileDialog*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override
    {
        return E_NOTIMPL;
    }

private:
    HWND owner_;
    ULONG references_ = 1;
    bool placed_ = false;
    std::wstring typed_;
};

// Releases a COM object at the end of its scope.
struct Releaser {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using Held = std::unique_ptr<Interface, Releaser>;

} // namespace

void InitializeApplication()
{
    // The item dialog is a COM object of the shell's, which wants a single-threaded
    // apartment on the thread that shows it; it stays until the process ends.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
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
    for (const auto& [key, font] : fonts_)
        DeleteObject(font);
    DeleteObject(readOnlyBrush_);
}

void Form1Win::Build()
{
    const DesignedForm& form = kDesignedForm1;
    // The frame's corner is in screen pixels whatever the DPI; its size follows once the
    // window knows its DPI, in LayOut.
    hwnd = CreateWindowExW(kFormExStyle, kFormClass, Wide(form.title).c_str(), kFormStyle, form.x, form.y,
                           form.width, form.height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
    boxOwner = hwnd;
    dpi_ = WindowDpi(hwnd);
    // A layered window shows nothing until it has its alpha.
    SetLayeredWindowAttributes(hwnd, 0, static_cast<BYTE>(alphaBlendValue_), LWA_ALPHA);
    readOnlyBrush_ = CreateSolidBrush(RGB(0xE3, 0xE3, 0xE3));

    const std::size_t count = form.controlCount;
    std::vector<int> pageOf(count, -1); // the page a control of the table is
    for (std::size_t i = 0; i < count; ++i) {
        const DesignedControl& control = form.controls[i];
        if (Is(control, "TPageControl")) {
            tabs_ = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS,
                                    control.x, control.y, control.width, control.height, hwnd,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(control))),
                                    GetModuleHandleW(nullptr), nullptr);
            placed_.emplace_back(tabs_, i);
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
    for (HWND& page : pages_) {
        page = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, hwnd,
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
                edit->Create(page, control, control.x, control.y, nullptr);
                placed_.emplace_back(edit->hwnd, i);
                notifications_[edit->hwnd] = [edit](unsigned code) {
                    if (code == EN_CHANGE)
                        edit->Changed();
                };
            }
        } else if (Is(control, "TMemo")) {
            if (WinMemo* memo = named(memos, control.name)) {
                memo->Create(page, control, control.x, control.y, nullptr);
                placed_.emplace_back(memo->hwnd, i);
                notifications_[memo->hwnd] = [memo](unsigned code) {
                    if (code == EN_CHANGE)
                        memo->Changed();
                };
            }
        } else if (Is(control, "TCheckBox")) {
            if (WinCheckBox* box = named(boxes, control.name)) {
                box->Create(page, control, control.x, control.y, nullptr);
                placed_.emplace_back(box->hwnd, i);
                notifications_[box->hwnd] = [box](unsigned code) {
                    if (code == BN_CLICKED)
                        RunHandler(box->OnClick);
                };
            }
        } else if (Is(control, "TTrackBar")) {
            TrackBar1.Create(page, control, control.x, control.y);
            placed_.emplace_back(TrackBar1.hwnd, i);
            notifications_[TrackBar1.hwnd] = [this](unsigned) { RunHandler(TrackBar1.OnChange); };
        } else if (Is(control, "TLabel")) {
            Label10.Create(page, control, control.x, control.y, nullptr);
            placed_.emplace_back(Label10.hwnd, i);
            // The second click of a double click is a click too.
            notifications_[Label10.hwnd] = [this](unsigned code) {
                if (code == STN_CLICKED || code == STN_DBLCLK)
                    RunHandler(Label10.OnClick);
            };
        } else if (Is(control, "TSpeedButton")) {
            if (WinSpeedButton* button = named(buttons, control.name)) {
                button->Create(page, control, control.x, control.y, glyph(button, *this));
                placed_.emplace_back(button->hwnd, i);
                notifications_[button->hwnd] = [button](unsigned code) {
                    if (code == STN_CLICKED || code == STN_DBLCLK)
                        RunHandler(button->OnClick);
                };
            }
        } else if (Is(control, "QFrame")) {
            placed_.emplace_back(CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, control.x,
                                                 control.y, control.width, control.height, page, nullptr,
                                                 GetModuleHandleW(nullptr), nullptr),
                                 i);
        } else if (Is(control, "QLabel") && std::string_view(control.name) == "Image1") {
            HWND picture = CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | WS_VISIBLE | SS_ICON | SS_CENTERIMAGE,
                                           control.x, control.y, control.width, control.height, page, nullptr,
                                           GetModuleHandleW(nullptr), nullptr);
            const auto icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_QUORVEX),
                                                            IMAGE_ICON, 32, 32, 0));
            SendMessageW(picture, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
            placed_.emplace_back(picture, i);
        } else if (Is(control, "QLabel")) {
            HWND label = CreateWindowExW(0, WC_STATICW, Wide(control.text).c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
                                         control.x, control.y, control.width, control.height, page, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
            placed_.emplace_back(label, i);
        }
    }
    LayOut();
    ShowPage(0);
    AddHints();

    TForm1Controls& c = *ui;
    c = {&Edit1, &Edit2, &Edit3, &Edit4, &Edit5, &Memo1, &Memo2, &Memo3,
         &CheckBox1, &CheckBox2, &CheckBox3, &TrackBar1, &Label10};
}

int Form1Win::Scaled(int logical) const
{
    return MulDiv(logical, static_cast<int>(dpi_), 96);
}

// A control's designed font, each part taken from the nearest of it and what it stands on
// that gives one, made at the window's DPI.
HFONT Form1Win::FontOf(std::size_t index)
{
    const DesignedForm& form = kDesignedForm1;
    std::string family;
    int pixels = 0;
    int weight = 0;
    for (int at = static_cast<int>(index); at >= 0; at = form.controls[at].parent) {
        const DesignedControl& control = form.controls[at];
        if (family.empty())
            family = control.fontFamily;
        if (!pixels)
            pixels = control.fontPixels;
        if (!weight)
            weight = control.fontWeight;
    }
    if (family.empty() && !pixels && !weight)
        return nullptr; // the control's own, the system's
    const auto key = std::make_tuple(family, pixels, weight);
    if (const auto found = fonts_.find(key); found != fonts_.end())
        return found->second;
    LOGFONTW font = MessageFont();
    if (pixels)
        font.lfHeight = -Scaled(pixels);
    if (weight)
        font.lfWeight = weight;
    const std::wstring face = Wide(family);
    if (!face.empty() && Installed(face)) {
        std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), L'\0');
        face.copy(font.lfFaceName, LF_FACESIZE - 1);
    }
    font.lfWidth = 0;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = CLEARTYPE_QUALITY;
    return fonts_[key] = CreateFontIndirectW(&font);
}

// The client area, each control's place and size and the fonts, scaled from the designed
// 96 DPI to the window's; the frame's corner stays where it is.
void Form1Win::LayOut()
{
    const DesignedForm& form = kDesignedForm1;
    std::map<std::tuple<std::string, int, int>, HFONT> old;
    old.swap(fonts_);
    for (const auto& [control, index] : placed_) {
        const DesignedControl& designed = form.controls[index];
        SetWindowPos(control, nullptr, Scaled(designed.x), Scaled(designed.y), Scaled(designed.width),
                     Scaled(designed.height), SWP_NOZORDER | SWP_NOACTIVATE);
        if (HFONT font = FontOf(index))
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    // The pages' area is known once the strip has its tabs and its font.
    RECT display{};
    GetClientRect(tabs_, &display);
    SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    for (HWND page : pages_)
        SetWindowPos(page, nullptr, display.left, display.top, display.right - display.left,
                     display.bottom - display.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (hints_)
        SendMessageW(hints_, WM_SETFONT, SendMessageW(tabs_, WM_GETFONT, 0, 0), FALSE);
    for (const auto& [key, font] : old)
        DeleteObject(font);
    const RECT frame = FrameAround(Scaled(form.width), Scaled(form.height), dpi_);
    SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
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
    SendMessageW(hints_, WM_SETFONT, SendMessageW(tabs_, WM_GETFONT, 0, 0), FALSE);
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
    // Moved to a monitor of another DPI, or the DPI changed: the system's suggested frame,
    // and everything inside it at the new scale.
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        LayOut();
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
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

// The system's current save dialog, the item dialog; the old one only where the item
// dialog cannot be made.
std::optional<SaveTarget> Form1Win::ExecuteSaveDialog()
{
    IFileSaveDialog* made = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                reinterpret_cast<void**>(&made))))
        return ExecuteOldSaveDialog();
    const Held<IFileSaveDialog> dialog(made);
    static const COMDLG_FILTERSPEC kTypes[] = {{L"*.txt", L"*.txt"}, {L"*.*", L"*.*"}};
    dialog->SetTitle(L"Save...");
    dialog->SetFileTypes(static_cast<UINT>(std::size(kTypes)), kTypes);
    dialog->SetFileTypeIndex(saveFilter_);
    dialog->SetDefaultExtension(L"txt");
    dialog->SetFileName(savePath_.c_str());
    // The old dialog's choices: no question before replacing a file, and a read-only one is
    // not refused here but by the creating, which names it in its error.
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions((options & ~(FOS_OVERWRITEPROMPT | FOS_NOREADONLYRETURN)) | FOS_NOCHANGEDIR
                       | FOS_FORCEFILESYSTEM);
    SaveDialogEvents events(hwnd);
    DWORD cookie = 0;
    const bool advised = SUCCEEDED(dialog->Advise(&events, &cookie));
    HRESULT shown;
    {
        ModalScope modal;
        shown = dialog->Show(hwnd);
    }
    if (advised)
        dialog->Unadvise(cookie);
    IShellItem* item = nullptr;
    if (FAILED(shown) || FAILED(dialog->GetResult(&item)))
        return std::nullopt;
    const Held<IShellItem> chosen(item);
    PWSTR path = nullptr;
    if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)))
        return std::nullopt;
    const std::wstring result = path;
    CoTaskMemFree(path);
    UINT type = saveFilter_;
    dialog->GetFileTypeIndex(&type);
    // The dialog's own memory: it knows nothing of whether the writing then succeeds.
    savePath_ = WithTypedExtension(result, events.Typed());
    saveFilter_ = type;
    const std::string narrow = Narrow(savePath_);
    return SaveTarget{narrow, narrow};
}

std::optional<SaveTarget> Form1Win::ExecuteOldSaveDialog()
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
    dialog.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLEHOOK;
    dialog.lpfnHook = PlaceOldSaveDialog;
    BOOL accepted;
    {
        ModalScope modal;
        accepted = GetSaveFileNameW(&dialog);
    }
    if (!accepted)
        return std::nullopt;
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
