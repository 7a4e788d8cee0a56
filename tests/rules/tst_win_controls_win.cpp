// The Win32 control layer on the system's own EDIT controls, in a window of the test's own:
// what a field tells of its changes, and what a memo reads back after writes and after the
// user's edits, which reach it only as the control's EN_CHANGE.

#include "rules_test.h"
#include "win32/win_controls.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace {

// HostProc is a plain function without access to a test's locals, so it finds the layer's objects
// through these. A test sets one after Create, and until then the control's notifications are
// ignored.
WinEdit* shownEdit = nullptr;
WinMemo* shownMemo = nullptr;

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // For a control's notification the high word of wParam is the code and lParam is the control's
    // window handle. The handle picks the object whose Changed runs.
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        const auto from = reinterpret_cast<HWND>(lParam);
        if (shownEdit && from == shownEdit->hwnd)
            shownEdit->Changed();
        if (shownMemo && from == shownMemo->hwnd)
            shownMemo->Changed();
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

const DesignedControl& Designed(const char* name)
{
    for (std::size_t i = 0; i < kDesignedForm1.controlCount; ++i) {
        if (std::strcmp(kDesignedForm1.controls[i].name, name) == 0)
            return kDesignedForm1.controls[i];
    }
    FAIL("no control ", name);
    // FAIL has already ended the test; this gives the function a value on the path behind it.
    return kDesignedForm1.controls[0];
}

// A hidden top-level window holding the control under test, its notifications routed to it.
class Host {
public:
    Host()
    {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = HostProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"QuorvexControlsTest";
        // The class stays registered after the first Host, so later calls fail. The result is
        // ignored because the window can be created from the class already there.
        RegisterClassW(&windowClass);
        hwnd = CreateWindowExW(0, L"QuorvexControlsTest", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        REQUIRE(hwnd);
    }
    ~Host()
    {
        // Tests declare the Host first, so the control objects are destroyed before it and these
        // pointers are stale by now. They are cleared ahead of DestroyWindow, which can still send
        // messages through HostProc.
        shownEdit = nullptr;
        shownMemo = nullptr;
        DestroyWindow(hwnd);
    }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HWND hwnd = nullptr;
};

// As the user types: the control's own key handling, its EN_CHANGE to the host.
void Type(HWND control, std::wstring_view keys)
{
    // SendMessageW returns after the control has handled the key, so its EN_CHANGE has been
    // delivered when Type ends. The last argument is a repeat count of 1.
    for (const wchar_t key : keys)
        SendMessageW(control, WM_CHAR, key, 1);
}

void SelectRange(HWND control, int start, int end)
{
    SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(start), end);
}

// Rebuilds the new text from the old one and the span: removed characters at start give way to the
// added ones that now holds there. From "abcdef" to "abXdef", start 2 with 1 removed and 1 added
// is enough. A wider span passes as well; one that misses a difference does not.
std::string Apply(std::string text, const TextSpan& span, std::string_view now)
{
    return text.replace(span.start, span.removed, now.substr(span.start, span.added));
}

} // namespace

TEST_CASE("a field tells what changed since a revision, for the user's edits and the program's writes")
{
    Host host;
    WinEdit edit;
    edit.Create(host.hwnd, Designed("Edit3"), 0, 0, nullptr);
    shownEdit = &edit;
    int changes = 0;
    edit.OnChange = [&changes] { ++changes; };

    struct Row {
        const char* name;
        void (*act)(WinEdit&);
    };
    // The rows build on each other, so their order matters: "hello world", "hello world!", then
    // "heXorld!" once characters 2 to 6 are typed over, "eXorld!" after the backspace, "eXorld!
    // and more", "eX" and at last an empty text. Each step must be reported exactly once, whether
    // typed or written.
    const Row rows[] = {
        {"a write of a new text", [](WinEdit& e) { e.SetText("hello world"); }},
        {"typing at the end", [](WinEdit& e) { SelectRange(e.hwnd, 11, 11); Type(e.hwnd, L"!"); }},
        {"typing over a selection in the middle", [](WinEdit& e) { SelectRange(e.hwnd, 2, 7); Type(e.hwnd, L"X"); }},
        {"a backspace at the start", [](WinEdit& e) { SelectRange(e.hwnd, 1, 1); Type(e.hwnd, L"\b"); }},
        {"a write that keeps a head and a tail", [](WinEdit& e) { e.SetText("eXorld! and more"); }},
        {"a write cut at its NUL", [](WinEdit& e) { e.SetText(Bytes("eX\0tail")); }},
        {"a write of nothing", [](WinEdit& e) { e.SetText(""); }},
    };
    for (const Row& row : rows) {
        INFO("row: ", std::string(row.name));
        const std::string before = edit.Text();
        const std::uint64_t since = edit.Revision();
        const int changesBefore = changes;
        row.act(edit);
        CHECK(changes == changesBefore + 1);
        CHECK(edit.Revision() > since);
        const std::optional<TextSpan> span = edit.ChangeSince(since);
        REQUIRE(span);
        CHECK(Apply(before, *span, edit.Text()) == edit.Text());
        // Nothing has changed since the current revision, which is an empty span and not a missing
        // one.
        CHECK(edit.ChangeSince(edit.Revision()) == TextSpan {});
    }

    SUBCASE("several changes merge into one range; a revision too far back tells nothing")
    {
        edit.SetText("abcdef");
        const std::uint64_t since = edit.Revision();
        edit.SetText("abXdef");
        SelectRange(edit.hwnd, 6, 6);
        Type(edit.hwnd, L"g");
        const std::optional<TextSpan> span = edit.ChangeSince(since);
        REQUIRE(span);
        CHECK(Apply("abcdef", *span, edit.Text()) == "abXdefg");
        // Ten more writes push the old revision out of what the field remembers. A revision that
        // has not been reached yet is refused in the same way.
        for (int i = 0; i < 10; ++i)
            edit.SetText(std::string(1, static_cast<char>('a' + i)));
        CHECK_FALSE(edit.ChangeSince(since));
        CHECK_FALSE(edit.ChangeSince(edit.Revision() + 1));
    }
}

TEST_CASE("a field without a length limit takes a paste longer than the control's own default")
{
    Host host;
    WinEdit edit;
    edit.Create(host.hwnd, Designed("Edit3"), 0, 0, nullptr);
    shownEdit = &edit;
    // More than the 32767 characters that an EDIT control accepts from the user by default.
    const std::wstring pasted(40000, L'a');
    SelectRange(edit.hwnd, 0, -1);
    // What a paste does: a replacement of the selection that the limit cuts.
    SendMessageW(edit.hwnd, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
    CHECK(edit.Text().size() == pasted.size());
}

TEST_CASE("a memo reads back what it holds after each write and each edit of the user")
{
    Host host;
    WinMemo memo;
    memo.Create(host.hwnd, Designed("Memo3"), 0, 0, nullptr);
    shownMemo = &memo;
    int changes = 0;
    memo.OnChange = [&changes] { ++changes; };

    struct Row {
        const char* name;
        void (*act)(WinMemo&);
        int changes; // how many times the change handling runs
    };
    // These rows also build on each other. Clear runs no change handling, yet it must still move
    // the revision. Typing counts once per key, so "46\r47" makes 5. Typing over one character
    // leaves the length as it was, so a cached text cannot be judged stale by its size.
    const Row rows[] = {
        {"a clear", [](WinMemo& m) { m.Clear(); }, 0},
        {"a line write into the empty memo", [](WinMemo& m) { m.SetLine(0, "41 42 43"); }, 1},
        {"an added line", [](WinMemo& m) { m.Add("44 45"); }, 1},
        {"typing at the end, a line break in it", [](WinMemo& m) { SelectRange(m.hwnd, 100, 100); Type(m.hwnd, L"46\r47"); }, 5},
        {"typing over a selection of the same length", [](WinMemo& m) { SelectRange(m.hwnd, 0, 1); Type(m.hwnd, L"5"); }, 1},
        {"a replacement in place", [](WinMemo& m) { m.ReplaceText(3, 2, "58 59 5A"); }, 1},
        {"a replacement past the end", [](WinMemo& m) { m.ReplaceText(1000, 5, " 30"); }, 1},
        {"a line written over", [](WinMemo& m) { m.SetLine(1, "31"); }, 1},
    };
    for (const Row& row : rows) {
        INFO("row: ", std::string(row.name));
        const std::uint64_t since = memo.Revision();
        const int changesBefore = changes;
        row.act(memo);
        CHECK(changes == changesBefore + row.changes);
        CHECK(memo.Revision() != since);

        // What the control itself holds, read here without the layer.
        std::wstring shown(static_cast<std::size_t>(GetWindowTextLengthW(memo.hwnd)) + 1, L'\0');
        // The buffer has room for the terminating NUL, and the returned count leaves it out again.
        shown.resize(static_cast<std::size_t>(GetWindowTextW(memo.hwnd, shown.data(), static_cast<int>(shown.size()))));
        const std::string text(shown.begin(), shown.end());
        std::string joined = text;
        std::erase(joined, '\r');
        std::erase(joined, '\n');
        CHECK(memo.Text() == text);
        CHECK(memo.JoinedLines() == joined);
        CHECK(memo.JoinedSize() == joined.size());
        std::string pieces;
        // The bound includes the size itself, so an empty memo, or one whose length divides by 3,
        // is also asked for a piece at its very end, which must be empty.
        for (std::size_t at = 0; at <= joined.size(); at += 3)
            pieces += memo.JoinedLines(at, 3);
        CHECK(pieces == joined);
    }
}

TEST_CASE("a replacement in place leaves the memo as a write of the whole new text does")
{
    Host host;
    WinMemo memo;
    memo.Create(host.hwnd, Designed("Memo2"), 0, 0, nullptr);
    shownMemo = &memo;
    std::string dump;
    for (int i = 0; i < 2000; ++i)
        dump += "4A ";
    memo.Clear();
    memo.SetLine(0, dump);
    // A selection away from the start, so that the check for 0 and 0 below proves that the
    // replacement reset it.
    SelectRange(memo.hwnd, 10, 20);
    int changes = 0;
    // Attached after the setup writes, so that the count covers the replacement alone.
    memo.OnChange = [&changes] { ++changes; };

    memo.ReplaceText(3000, 3, "4B 4C ");
    std::string expected = dump;
    expected.replace(3000, 3, "4B 4C ");
    CHECK(memo.Text() == expected);
    CHECK(changes == 1);
    // Preset to 1, so that a query that wrote nothing could not pass for a caret at 0.
    DWORD start = 1;
    DWORD end = 1;
    SendMessageW(memo.hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    CHECK(start == 0);
    CHECK(end == 0);
    CHECK(SendMessageW(memo.hwnd, EM_GETFIRSTVISIBLELINE, 0, 0) == 0);
    CHECK_FALSE(SendMessageW(memo.hwnd, EM_CANUNDO, 0, 0));
}

// The rows the control makes of a text given it at once, as EM_LINEINDEX finds them.
std::vector<LRESULT> Rows(HWND control)
{
    std::vector<LRESULT> rows;
    const LRESULT count = SendMessageW(control, EM_GETLINECOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row)
        rows.push_back(SendMessageW(control, EM_LINEINDEX, static_cast<WPARAM>(row), 0));
    return rows;
}

TEST_CASE("a long paragraph written piece by piece wraps into the rows of a write at once")
{
    Host host;
    WinMemo memo;
    memo.Create(host.hwnd, Designed("Memo2"), 0, 0, nullptr);
    shownMemo = &memo;
    // Made from the same design entry as memo, so that equal texts should wrap alike. It receives
    // each text whole and shows where the rows ought to begin.
    WinMemo oracle;
    oracle.Create(host.hwnd, Designed("Memo2"), 0, 100, nullptr);

    std::string dump;
    // Every seventh group is longer, so the rows do not break at one regular distance and a wrap
    // taken from the wrong place shows up.
    for (int i = 0; i < 9000; ++i)
        dump += i % 7 ? "4A " : "4A4B ";
    const std::string text = "first line\r\n" + dump + "\r\nlast line " + dump.substr(0, 5000);

    struct Row {
        const char* name;
        void (*act)(WinMemo&, const std::string&);
        // Where the caret ends: at the start, at the text's end, or after "ZZ" at row 3.
        enum { Start, End, AfterRow3 } caret;
    };
    const Row rows[] = {
        {"a write of the whole text", [](WinMemo& m, const std::string& t) { m.Clear(); m.SetLine(0, t); }, Row::Start},
        {"a replacement near a long paragraph's start",
         [](WinMemo& m, const std::string&) { m.ReplaceText(15, 3, "41 42 43 44 "); }, Row::Start},
        {"a line added after a long paragraph", [](WinMemo& m, const std::string& t) { m.Add(t.substr(0, 20000)); },
         Row::End},
        {"a row of the long paragraph written over", [](WinMemo& m, const std::string&) { m.SetLine(3, "ZZ"); },
         Row::AfterRow3},
    };
    for (const Row& row : rows) {
        INFO("row: ", std::string(row.name));
        // Read before the act, while the old row 3 is still in place. Overwriting that row leaves
        // its start where it was, so the caret is expected 2 characters further on, behind "ZZ".
        const auto row3 = static_cast<DWORD>(SendMessageW(memo.hwnd, EM_LINEINDEX, 3, 0));
        row.act(memo, text);
        const std::string now = memo.Text();
        // Set on the control directly, so that the layer's piecewise writing plays no part in the
        // expected rows.
        SetWindowTextW(oracle.hwnd, std::wstring(now.begin(), now.end()).c_str());
        CHECK(Rows(memo.hwnd) == Rows(oracle.hwnd));
        CHECK(memo.LineCount() == oracle.LineCount());
        DWORD start = 1;
        DWORD end = 1;
        SendMessageW(memo.hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        CHECK(start == end);
        CHECK(start == (row.caret == Row::Start ? 0 : row.caret == Row::End ? now.size() : row3 + 2));
    }
}
