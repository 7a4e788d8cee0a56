// Would a RichEdit serve the memos better than the EDIT? A word-wrapped RichEdit 5
// (msftedit) beside the EDIT, as the memos use it (281 x 80, "Verdana" -11), each given a
// dump in one paragraph at growing sizes: the write of the whole text, then one character
// at its end and one at its start, each until the control has laid out its rows. Prints
// figures; no test. The EDIT stops at 64 KiB: it is quadratic on this shape.
//
// Built apart from the project, as one static program, and run under Wine on a display:
//   x86_64-w64-mingw32-g++-posix -O2 -static -o bench_wine_richedit.exe bench/bench_wine_richedit.cpp -lgdi32 -luser32
//   wine bench_wine_richedit.exe

#include <chrono>
#include <cstdio>
#include <string>

#include <windows.h>
#include <richedit.h>

namespace {

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Until the rows are made and drawn.
void LaidOut(HWND control)
{
    SendMessageW(control, EM_GETLINECOUNT, 0, 0);
    UpdateWindow(control);
}

void Type(HWND control, LPARAM at)
{
    SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(at), at);
    SendMessageW(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"7"));
    LaidOut(control);
}

} // namespace

int main()
{
    LoadLibraryW(L"msftedit.dll");
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                  nullptr, nullptr, nullptr);
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"Verdana");
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    for (const wchar_t* control : {MSFTEDIT_CLASS, L"EDIT"}) {
        for (const int kib : {16, 64, 256, 1024}) {
            if (control[0] == L'E' && kib > 64)
                break;
            HWND memo = CreateWindowExW(WS_EX_CLIENTEDGE, control, L"", style, 8, 8, 281, 80, window, nullptr,
                                        nullptr, nullptr);
            SendMessageW(memo, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            SendMessageW(memo, EM_EXLIMITTEXT, 0, 0x7FFFFFFF);
            SendMessageW(memo, EM_SETLIMITTEXT, 0, 0);
            std::wstring dump;
            while (dump.size() < static_cast<std::size_t>(kib) * 1024)
                dump += L"54 68 65 20 ";
            dump.resize(static_cast<std::size_t>(kib) * 1024 / 3 * 3);

            const double start = Seconds();
            SetWindowTextW(memo, dump.c_str());
            LaidOut(memo);
            const double written = Seconds();
            Type(memo, GetWindowTextLengthW(memo));
            const double atEnd = Seconds();
            Type(memo, 0);
            const double atStart = Seconds();
            std::printf("%-11ls %5d KiB dump in one paragraph: write %.2f s, a character at the end %.3f s, "
                        "at the start %.3f s\n",
                        control, kib, written - start, atEnd - written, atStart - atEnd);
            std::fflush(stdout);
            DestroyWindow(memo);
        }
    }
    return 0;
}
