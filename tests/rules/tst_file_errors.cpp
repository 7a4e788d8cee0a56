/*
 * Table-driven checks pin how an operating system's error number turns into a file error number, a
 * message and a description. A failed call's number goes through IoErrorFromErrno and
 * FileErrorMessageFromErrno together with a flag for creating or reading, and the two results are
 * checked separately. The platform decides which tables are built: GetLastError() numbers on
 * Windows, errno values elsewhere. The last two test cases are the same everywhere, since they
 * start from a file error number or a plain text.
 */
#include "rules/file_store.h"
#include "rules_test.h"

#include <cerrno>
#include <string>
#include <string_view>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

struct ErrorRow {
    // Goes only into the INFO line, so that a failed check tells which row it belongs to.
    const char* name;
    int err;
    // True for a failure while making a file. It matters in the errno table, where ENOENT gives 3
    // when creating and 2 when reading.
    bool creating;
    int ioError;
    std::string message;
};

} // namespace

#ifdef _WIN32

// GetLastError() numbers are the table's own: no mapping, creating or not.
TEST_CASE("mapsSystemErrorToFileError")
{
    // Number and message are separate columns because one does not follow from the other.
    // FileErrorMessage(100) is "Read beyond end of file", but a system error 100 must read "I/O
    // error 100", so the message cannot be looked up from the mapped number alone.
    const ErrorRow rows[] = {
        {"file not found", ERROR_FILE_NOT_FOUND, false, 2, "File not found"},
        {"file not found creating", ERROR_FILE_NOT_FOUND, true, 2, "File not found"},
        {"path not found", ERROR_PATH_NOT_FOUND, true, 3, "Invalid filename"},
        {"path not found reading", ERROR_PATH_NOT_FOUND, false, 3, "Invalid filename"},
        {"too many open files", ERROR_TOO_MANY_OPEN_FILES, false, 4, "Too many open files"},
        {"access denied", ERROR_ACCESS_DENIED, true, 5, "File access denied"},
        {"sharing violation shows its own number", ERROR_SHARING_VIOLATION, true, 32, "I/O error 32"},
        {"disk full shows its own number", ERROR_DISK_FULL, false, 112, "I/O error 112"},
        // The file routines' own numbers are no system numbers.
        {"100 is no end of file", 100, false, 100, "I/O error 100"},
        {"101 is no full disk", 101, true, 101, "I/O error 101"},
    };
    for (const ErrorRow& row : rows) {
        INFO("row: ", row.name);
        CHECK(IoErrorFromErrno(row.err, row.creating) == row.ioError);
        CHECK(FileErrorMessageFromErrno(row.err, row.creating) == row.message);
    }
}

// The system's own text, against the ANSI function's for the same number: the English
// messages are plain ASCII, the same through either.
TEST_CASE("describesOsError")
{
    for (const DWORD err : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                            ERROR_SHARING_VIOLATION, ERROR_DISK_FULL}) {
        INFO("error: ", err);
        char text[512];
        // No arguments are passed for placeholders in the text, so the flag that leaves them
        // unexpanded is needed. The returned length leaves out the terminating NUL and is zero on
        // failure.
        const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                            nullptr, err, 0, text, sizeof text, nullptr);
        REQUIRE(length > 0);
        std::string expected(text, length);
        // Windows ends its messages with a full stop and a line break: "Access is denied.\r\n"
        // becomes "Access is denied". The test for empty comes first because back() needs at least
        // one character.
        while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'
                                     || expected.back() == '.' || expected.back() == ' '))
            expected.pop_back();
        CHECK(!expected.empty());
        CHECK(OsErrorDescription(static_cast<int>(err)) == expected);
    }
    CHECK(OsErrorDescription(0x2BADF00D) == "Unknown error 732819469");
}

#else

TEST_CASE("mapsErrnoToFileError")
{
    // The literal numbers 20, 28 and 122 are Linux's values for ENOTDIR, ENOSPC and EDQUOT.
    // ENOTDIR is 3 only when creating; when reading it passes through unchanged.
    const ErrorRow rows[] = {
        {"ENOENT reading", ENOENT, false, 2, "File not found"},
        {"ENOENT creating", ENOENT, true, 3, "Invalid filename"},
        {"ENOTDIR creating", ENOTDIR, true, 3, "Invalid filename"},
        {"ENOTDIR reading keeps its number", ENOTDIR, false, ENOTDIR, "I/O error 20"},
        {"EMFILE", EMFILE, true, 4, "Too many open files"},
        {"ENFILE", ENFILE, false, 4, "Too many open files"},
        {"EACCES creating", EACCES, true, 5, "File access denied"},
        {"EACCES reading", EACCES, false, 5, "File access denied"},
        {"EPERM", EPERM, true, 5, "File access denied"},
        {"EROFS", EROFS, true, 5, "File access denied"},
        {"EISDIR", EISDIR, true, 5, "File access denied"},
        {"ETXTBSY", ETXTBSY, true, 5, "File access denied"},
        {"ENOSPC shows its own number", ENOSPC, true, 28, "I/O error 28"},
        {"EDQUOT shows its own number", EDQUOT, false, 122, "I/O error 122"},
        // Their numbers are those of table rows; the message must still be their own.
        {"EIO is no access error", EIO, true, EIO, "I/O error 5"},
        {"EINTR is no open-file limit", EINTR, false, EINTR, "I/O error 4"},
    };
    for (const ErrorRow& row : rows) {
        INFO("row: ", row.name);
        CHECK(IoErrorFromErrno(row.err, row.creating) == row.ioError);
        CHECK(FileErrorMessageFromErrno(row.err, row.creating) == row.message);
    }
}

TEST_CASE("describesOsError")
{
    struct Row {
        const char* name;
        int err;
        std::string description;
    };
    // The expected texts are the C library's English ones, so they hold only while messages are
    // not translated.
    const Row rows[] = {
        {"EACCES", EACCES, "Permission denied"},
        {"ENOENT", ENOENT, "No such file or directory"},
        {"ENOSPC", ENOSPC, "No space left on device"},
        {"unknown number", 9999, "Unknown error 9999"},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        CHECK(OsErrorDescription(row.err) == row.description);
    }
}

#endif

TEST_CASE("messageForFileError")
{
    struct Row {
        const char* name;
        int ioError;
        std::string message;
    };
    // Numbers without a text of their own fall back to "I/O error" and the number, zero and the
    // minus sign included.
    const Row rows[] = {
        {"2", 2, "File not found"},
        {"3", 3, "Invalid filename"},
        {"4", 4, "Too many open files"},
        {"5", 5, "File access denied"},
        {"100", 100, "Read beyond end of file"},
        {"101", 101, "Disk full"},
        {"106", 106, "Invalid numeric input"},
        {"1", 1, "I/O error 1"},
        {"32", 32, "I/O error 32"},
        {"112", 112, "I/O error 112"},
        {"0", 0, "I/O error 0"},
        {"negative", -7, "I/O error -7"},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        CHECK(FileErrorMessage(row.ioError) == row.message);
    }
}

TEST_CASE("cleansErrorDescription")
{
    struct Row {
        const char* name;
        std::string text;
        std::string cleaned;
    };
    // Characters are dropped from the end until one is neither a stop, a blank nor a control
    // character. The 0xE9 row matters where char is signed: there the byte is negative, and a
    // plain comparison with a space would take it for a control character.
    const Row rows[] = {
        {"already clean", "Permission denied", "Permission denied"},
        {"full stop and CR LF", "Access is denied.\r\n", "Access is denied"},
        {"mixed trailing run", "In use . \t.\x7f\x01..", "In use"},
        {"inner stops and spaces kept", "v1.2 disk. full ", "v1.2 disk. full"},
        {"leading space kept", "  text", "  text"},
        {"nothing but the run", ". \r\n.", ""},
        {"high byte ends the run", "caf\xe9.", "caf\xe9"},
        {"NUL belongs to the run", Bytes("gone\0"), "gone"},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        CHECK(CleanErrorDescription(row.text) == row.cleaned);
    }
}
