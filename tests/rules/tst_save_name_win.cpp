// The saved file's path from the item dialog's result and the file name box as typed: the
// typed extension wins over the one the dialog took from the chosen file type.

#include "rules_test.h"
#include "win32/save_name.h"

#include <string>

TEST_CASE("typedExtensionDecides")
{
    struct Row {
        const char* name;
        std::wstring result; // what the dialog returned
        std::wstring typed;  // the file name box at the accepting
        std::wstring saved;
    };
    const Row rows[] = {
        {"*.txt adds .txt to a bare name", L"C:\\d\\notes.txt", L"notes", L"C:\\d\\notes.txt"},
        {"*.* adds nothing, .txt is added", L"C:\\d\\notes", L"notes", L"C:\\d\\notes.txt"},
        {"a typed .log kept under *.*", L"C:\\d\\notes.log", L"notes.log", L"C:\\d\\notes.log"},
        {".txt after a typed .log taken off", L"C:\\d\\notes.log.txt", L"notes.log", L"C:\\d\\notes.log"},
        {"a typed .txt not doubled", L"C:\\d\\a.txt", L"a.txt", L"C:\\d\\a.txt"},
        {"a typed full path", L"Z:\\tmp\\x\\memo.txt", L"Z:\\tmp\\x\\memo", L"Z:\\tmp\\x\\memo.txt"},
        {"a typed path with forward slashes", L"Z:\\tmp\\memo", L"Z:/tmp/memo", L"Z:\\tmp\\memo.txt"},
        {"a quoted name", L"C:\\d\\notes", L"\"notes\"", L"C:\\d\\notes.txt"},
        {"letters of another case on disk", L"C:\\d\\Notes.LOG.txt", L"notes.log", L"C:\\d\\Notes.LOG"},
        {"a dot before a space is no extension", L"C:\\d\\v1.0 draft", L"v1.0 draft", L"C:\\d\\v1.0 draft.txt"},
        {"a dot in the folder only", L"C:\\d.x\\notes", L"C:\\d.x\\notes", L"C:\\d.x\\notes.txt"},
        {"a result of another name stands", L"C:\\d\\NOTES~1.TXT", L"notes", L"C:\\d\\NOTES~1.TXT"},
        {"nothing typed leaves the result", L"C:\\d\\notes", L"", L"C:\\d\\notes"},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        CHECK(WithTypedExtension(row.result, row.typed) == row.saved);
    }
}
