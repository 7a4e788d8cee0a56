/*
 * Runs ReplaceFileContents, FileReader and IsExistingFile on real files and judges the outcome
 * through separate wide API calls. A typical test case makes a TemporaryFolder, prepares a file
 * with WriteRaw, calls the code with a narrow path, then checks the bytes with ReadRaw and the
 * folder's listing with Names. The listing matters as much as the bytes, since it shows that no
 * half-made file stays beside the target. ReplaceFailure and ReadFailure turn a thrown
 * FileStoreError into a plain stage and number, so a test can release its handles before it checks
 * them.
 */
#include "rules/file_store.h"
#include "rules_test.h"

#include <string>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Windows' own file operations on real files in a temporary folder, read and written
// back through the wide API, independently of the code under test.

namespace {

// A fresh folder under the system's temporary one, removed with what is in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        wchar_t base[MAX_PATH];
        // The path returned ends in a backslash, so the folder's name can be appended directly.
        REQUIRE(GetTempPathW(MAX_PATH, base) > 0);
        // Counting from the process number keeps test programs running side by side mostly apart.
        // A name already taken moves on to the next number; another error ends the test, as the
        // loop would otherwise never stop.
        for (unsigned n = GetCurrentProcessId();; ++n) {
            path_ = std::wstring(base) + L"quorvex-test-" + std::to_wstring(n);
            if (CreateDirectoryW(path_.c_str(), nullptr))
                break;
            REQUIRE(GetLastError() == ERROR_ALREADY_EXISTS);
        }
    }
    // A copy would remove the folder while the first object still uses it.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() { Remove(path_); }

    // The folder's path in the program's text; the temporary folder's name is ASCII.
    std::string Path(const std::string& name) const
    {
        return std::string(path_.begin(), path_.end()) + "\\" + name;
    }
    std::wstring WidePath(const std::wstring& name) const { return path_ + L"\\" + name; }

    // Entries come in the file system's order. The tests compare with lists of one name, so they
    // do not depend on it. A folder that cannot be searched gives an empty list, which fails such
    // a comparison.
    std::vector<std::wstring> Names() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileW((path_ + L"\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(name);
        } while (FindNextFileW(find, &found));
        FindClose(find);
        return names;
    }

private:
    // Works from the inside out, because RemoveDirectoryW takes only an empty folder. Results are
    // not checked: this runs from the destructor, and an entry that cannot be deleted simply
    // stays.
    static void Remove(const std::wstring& folder)
    {
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                // Following these two entries would recurse into the same folder without end, or
                // into its parent. In a do loop, continue still evaluates the condition, so the
                // search moves on.
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring path = folder + L"\\" + name;
                // DeleteFileW refuses a read-only file, and one of the tests leaves such a file
                // behind.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &found));
            // The search must be closed first, since an open handle on the folder can keep it from
            // being removed.
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring path_;
};

void WriteRaw(const std::wstring& path, const std::string& bytes)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // CHECK records a failure and goes on, so the handle is closed even then; an open one would
    // disturb the file operations that follow.
    CHECK(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CHECK(written == bytes.size());
    CloseHandle(file);
}

std::string ReadRaw(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // No test expects this text as contents, so a file that cannot be opened shows up as a failed
    // comparison.
    if (file == INVALID_HANDLE_VALUE)
        return "(unreadable)";
    std::string bytes;
    char piece[4096];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so the count has to be tested too.
    // Appending by count keeps NUL bytes.
    while (ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0)
        bytes.append(piece, got);
    CloseHandle(file);
    return bytes;
}

// The failure of ReplaceFileContents, or a stage/number pair that no failure has.
struct Failure {
    FileStoreError::Stage stage = FileStoreError::Stage::Read;
    // In ReadFailure a real failure can have the default stage as well, so there it is the -1 that
    // marks success.
    int error = -1;
};

Failure ReplaceFailure(const std::string& path, const std::string& contents)
{
    try {
        ReplaceFileContents(path, contents);
    } catch (const FileStoreError& error) {
        return {error.stage(), error.error()};
    }
    return {};
}

Failure ReadFailure(const std::string& path)
{
    // The reader is made inside the try block, so a failure counts the same whether opening or
    // reading reports it.
    try {
        FileReader reader(path, 1024);
        std::string buffer;
        while (reader.ReadMore(buffer)) {
        }
    } catch (const FileStoreError& error) {
        return {error.stage(), error.error()};
    }
    return {};
}

using Stage = FileStoreError::Stage;

} // namespace

TEST_CASE("replacesAFileAndLeavesNothingBeside")
{
    TemporaryFolder folder;
    const std::wstring target = folder.WidePath(L"settings.ini");
    // The old text has 33 bytes and the new one 17, so writing over the old file without cutting
    // it would leave a tail that the comparison finds.
    WriteRaw(target, "old contents, longer than the new");
    // The literal is split after \0 because a digit following directly would be read as part of
    // the octal escape.
    ReplaceFileContents(folder.Path("settings.ini"), Bytes("[SETTINGS]\r\n1\0" "2\r\n"));
    CHECK(ReadRaw(target) == Bytes("[SETTINGS]\r\n1\0" "2\r\n"));
    CHECK(folder.Names() == std::vector<std::wstring>{L"settings.ini"});

    SUBCASE("and the attributes it carries stay")
    {
        REQUIRE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
        ReplaceFileContents(folder.Path("settings.ini"), "new");
        CHECK(ReadRaw(target) == "new");
        // Only the hidden bit is compared, as the system may set others, such as the archive bit,
        // by itself.
        CHECK((GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0);
    }
}

// The name is the program's text in the code page: "\xE9" is U+00E9, "\x80" U+20AC.
TEST_CASE("createsAFileUnderItsCodePageName")
{
    TemporaryFolder folder;
    ReplaceFileContents(folder.Path("caf\xE9 \x80.txt"), "x");
    // The euro sign is the telling character: widening bytes one by one would still turn 0xE9 into
    // U+00E9, but 0x80 into U+0080 instead of U+20AC.
    CHECK(ReadRaw(folder.WidePath(L"caf\u00E9 \u20AC.txt")) == "x");
    CHECK(folder.Names() == std::vector<std::wstring>{L"caf\u00E9 \u20AC.txt"});
    CHECK(IsExistingFile(folder.Path("caf\xE9 \x80.txt")));
}

TEST_CASE("failuresKeepTheOldFile")
{
    TemporaryFolder folder;
    const std::wstring target = folder.WidePath(L"memo.txt");
    WriteRaw(target, "old bytes");

    SUBCASE("a file another program holds shows the system's number")
    {
        // A share mode of 0 refuses every other open for reading or writing while the handle
        // lives.
        const HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        REQUIRE(held != INVALID_HANDLE_VALUE);
        const Failure failure = ReplaceFailure(folder.Path("memo.txt"), "new");
        // Closed before the checks, because ReadRaw below could not open the file otherwise.
        CloseHandle(held);
        CHECK(failure.stage == Stage::Create);
        CHECK(failure.error == ERROR_SHARING_VIOLATION);
        CHECK(FileErrorMessageFromErrno(failure.error, true) == "I/O error 32");
    }
    SUBCASE("a file that cannot be moved over fails after the write")
    {
        // Writing is shared, being replaced is not: the new file is made and written, and
        // only putting it in place fails.
        const HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        REQUIRE(held != INVALID_HANDLE_VALUE);
        const Failure failure = ReplaceFailure(folder.Path("memo.txt"), "new");
        CloseHandle(held);
        CHECK(failure.stage == Stage::Write);
        // Only the sign is checked, as the test does not depend on which number the system gives
        // for the refused move. The -1 of a call that did not fail is ruled out.
        CHECK(failure.error > 0);
    }
    // These checks stand outside the subcases, so they hold after either failure: old bytes intact
    // and no new file left over.
    CHECK(ReadRaw(target) == "old bytes");
    CHECK(folder.Names() == std::vector<std::wstring>{L"memo.txt"});
}

// Wine keeps the read-only attribute in the file's mode bits, which root writes through:
// this one runs as an unprivileged user (tests/rules/CMakeLists.txt), as on Windows,
// where the attribute binds administrators too.
TEST_CASE("unprivileged: a read-only file is access denied and kept")
{
    TemporaryFolder folder;
    const std::wstring target = folder.WidePath(L"settings.ini");
    WriteRaw(target, "old bytes");
    REQUIRE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    const Failure failure = ReplaceFailure(folder.Path("settings.ini"), "new");
    CHECK(failure.stage == Stage::Create);
    CHECK(failure.error == ERROR_ACCESS_DENIED);
    CHECK(FileErrorMessageFromErrno(failure.error, true) == "File access denied");
    CHECK(ReadRaw(target) == "old bytes");
    CHECK(folder.Names() == std::vector<std::wstring>{L"settings.ini"});
}

// On drive T:, a 64 KiB disk of its own (run_on_small_disk.sh): the new file fills it
// while the old one stays whole.
TEST_CASE("small disk: a full disk fails the write and keeps the old file")
{
    const std::string bytes(1000, 'o');
    WriteRaw(L"T:\\settings.ini", bytes);
    // 200 KiB cannot fit on a 64 KiB disk, however much of it the old file and the file system
    // take.
    const Failure failure = ReplaceFailure("T:\\settings.ini", std::string(200 * 1024, 'n'));
    CHECK(failure.stage == Stage::Write);
    CHECK(failure.error == ERROR_DISK_FULL);
    // The text "Disk full" belongs to file error 101; the system's own 112 has none and shows its
    // number.
    CHECK(FileErrorMessageFromErrno(failure.error, true) == "I/O error 112");
    CHECK(ReadRaw(L"T:\\settings.ini") == bytes);
    WIN32_FIND_DATAW found;
    const HANDLE find = FindFirstFileW(L"T:\\*", &found);
    REQUIRE(find != INVALID_HANDLE_VALUE);
    std::vector<std::wstring> names;
    do {
        names.emplace_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // A drive's root may list no dot entries, and erasing by value works with or without them.
    std::erase(names, L".");
    std::erase(names, L"..");
    CHECK(names == std::vector<std::wstring>{L"settings.ini"});
}

TEST_CASE("pathsThatNameNoFile")
{
    TemporaryFolder folder;
    REQUIRE(CreateDirectoryW(folder.WidePath(L"sub").c_str(), nullptr));

    const Failure missingFolder = ReplaceFailure(folder.Path("missing\\settings.ini"), "x");
    // The missing folder gives 3, not 2, and so the message about the name rather than about a
    // missing file.
    CHECK(missingFolder.stage == Stage::Create);
    CHECK(missingFolder.error == ERROR_PATH_NOT_FOUND);
    CHECK(FileErrorMessageFromErrno(missingFolder.error, true) == "Invalid filename");

    // Windows answers an attempt to open a folder as a file with access denied.
    const Failure aFolder = ReplaceFailure(folder.Path("sub"), "x");
    CHECK(aFolder.stage == Stage::Create);
    CHECK(aFolder.error == ERROR_ACCESS_DENIED);
    CHECK(folder.Names() == std::vector<std::wstring>{L"sub"});

    // A folder, a missing name and a missing folder on the way all give a plain false, with no
    // exception.
    CHECK(!IsExistingFile(folder.Path("sub")));
    CHECK(!IsExistingFile(folder.Path("none.ini")));
    CHECK(!IsExistingFile(folder.Path("missing\\none.ini")));
}

TEST_CASE("readsWithinItsLimit")
{
    TemporaryFolder folder;
    // The NUL and the 0xFF byte stand early, so a reader that stopped at either would lose nearly
    // everything. The many x bytes make the file too long for one piece.
    const std::string bytes = Bytes("[SETTINGS]\r\n\0\xFF") + std::string(100000, 'x');
    WriteRaw(folder.WidePath(L"settings.ini"), bytes);
    CHECK(IsExistingFile(folder.Path("settings.ini")));

    SUBCASE("the whole file in pieces")
    {
        // The limit equals the file's size, so it counts as the last size allowed.
        FileReader reader(folder.Path("settings.ini"), bytes.size());
        CHECK(reader.IsRegular());
        std::string buffer;
        int pieces = 0;
        while (reader.ReadMore(buffer))
            ++pieces;
        CHECK(buffer == bytes);
        // More than one successful call shows that ReadMore appends a part at a time; the call
        // that returns false at the end is not counted.
        CHECK(pieces > 1);
    }
    SUBCASE("a byte past the limit")
    {
        FileReader reader(folder.Path("settings.ini"), bytes.size() - 1);
        std::string buffer;
        try {
            while (reader.ReadMore(buffer)) {
            }
            FAIL_CHECK("read it all");
        } catch (const FileStoreError& error) {
            CHECK(error.stage() == Stage::Read);
            CHECK(error.error() == ERROR_FILE_TOO_LARGE);
        }
        // The bytes within the limit have been delivered before the error: everything but the last
        // one.
        CHECK(buffer == bytes.substr(0, bytes.size() - 1));
    }
    SUBCASE("what is not there")
    {
        const Failure missing = ReadFailure(folder.Path("none.ini"));
        CHECK(missing.stage == Stage::Read);
        CHECK(missing.error == ERROR_FILE_NOT_FOUND);
        CHECK(FileErrorMessageFromErrno(missing.error, false) == "File not found");
        const Failure missingFolder = ReadFailure(folder.Path("missing\\none.ini"));
        CHECK(missingFolder.error == ERROR_PATH_NOT_FOUND);
    }
}
