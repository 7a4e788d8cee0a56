#include "rules/file_store.h"
#include "rules/codepage.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

// The file operations on Windows. Paths are the program's 8-bit text, which the code page
// turns into UTF-16 for the wide API, so that a name means the same file whatever the
// system's ANSI code page. Error numbers are GetLastError() as it is: the file error table
// is written in those numbers.

namespace {

using Stage = FileStoreError::Stage;

// Leaves room for the leading dot and the random suffix within a 255-character file name.
constexpr std::size_t kMaxTemporaryStem = 200;

[[noreturn]] void Fail(Stage stage, DWORD err)
{
    throw FileStoreError(stage, static_cast<int>(err));
}

[[noreturn]] void FailWithLastError(Stage stage)
{
    Fail(stage, GetLastError());
}

std::wstring Wide(std::string_view text)
{
    const std::u16string units = CodePageToUtf16(text);
    return std::wstring(units.begin(), units.end());
}

// Closes on every path; CloseHandle's result matters only where the data was written, and
// there the handle is released by hand.
class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (valid())
            CloseHandle(handle_);
    }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    HANDLE release()
    {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE handle_;
};

// The folder part keeps its final separator, so that "C:name" and "\name" stay what they
// were; a path with no folder is relative to the working directory.
struct PathParts {
    std::wstring folder;
    std::wstring name;
};

PathParts SplitPath(const std::wstring& path)
{
    const std::size_t cut = path.find_last_of(L"\\/:");
    if (cut == std::wstring::npos)
        return {std::wstring(), path};
    return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

void WriteAll(HANDLE handle, std::string_view data, Stage stage)
{
    constexpr std::size_t kMaxPiece = 1 << 30;
    while (!data.empty()) {
        const auto piece = static_cast<DWORD>(std::min(data.size(), kMaxPiece));
        DWORD written = 0;
        if (!WriteFile(handle, data.data(), piece, &written, nullptr))
            FailWithLastError(stage);
        if (written == 0)
            Fail(stage, ERROR_DISK_FULL);
        data.remove_prefix(written);
    }
}

void CloseChecked(Handle& handle, Stage stage)
{
    if (!CloseHandle(handle.release()))
        FailWithLastError(stage);
}

// Made exclusively under a fresh random name beside the target.
HANDLE CreateTemporary(const PathParts& target, std::wstring& temporaryPath)
{
    static constexpr wchar_t kLetters[] =
        L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kLetters) - 2);

    const std::wstring prefix =
        target.folder + L"." + target.name.substr(0, kMaxTemporaryStem) + L".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring candidate = prefix;
        for (int i = 0; i < 6; ++i)
            candidate += kLetters[pick(random)];
        const HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            temporaryPath = std::move(candidate);
            return handle;
        }
        const DWORD err = GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)
            Fail(Stage::Create, err);
    }
    Fail(Stage::Create, ERROR_FILE_EXISTS);
}

// A device (NUL, a console, a named pipe) has nothing that could stand in its place.
void WriteThrough(Handle& handle, std::string_view contents)
{
    WriteAll(handle.get(), contents, Stage::Write);
    CloseChecked(handle, Stage::Write);
}

} // namespace

// MoveFileExW rather than ReplaceFileW: without a backup name, a ReplaceFileW that cannot
// rename the new file (ERROR_UNABLE_TO_MOVE_REPLACEMENT) has already removed the old one,
// and a failure must leave the old file where it was. The old file's attributes go over
// to the new one first, as ReplaceFileW would carry them.
void ReplaceFileContents(const std::string& path, std::string_view contents)
{
    if (path.empty())
        Fail(Stage::Create, ERROR_PATH_NOT_FOUND);
    const std::wstring target = Wide(path);
    const PathParts parts = SplitPath(target);

    // Opened for writing first, so that a file the user may not write (read-only, denied,
    // held by another program) fails at Create whatever its folder allows.
    DWORD oldAttributes = INVALID_FILE_ATTRIBUTES;
    {
        Handle old(CreateFileW(target.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (old.valid()) {
            if (GetFileType(old.get()) != FILE_TYPE_DISK) {
                WriteThrough(old, contents);
                return;
            }
            BY_HANDLE_FILE_INFORMATION info{};
            if (!GetFileInformationByHandle(old.get(), &info))
                FailWithLastError(Stage::Create);
            oldAttributes = info.dwFileAttributes;
        } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            FailWithLastError(Stage::Create);
        }
    }
    if (parts.name.empty())
        Fail(Stage::Create, ERROR_ACCESS_DENIED);

    std::wstring temporaryPath;
    Handle temporary(CreateTemporary(parts, temporaryPath));
    try {
        WriteAll(temporary.get(), contents, Stage::Write);
        if (!FlushFileBuffers(temporary.get()))
            FailWithLastError(Stage::Write);
        CloseChecked(temporary, Stage::Write);
        constexpr DWORD kCarried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM
                                   | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & kCarried) != 0
            && !SetFileAttributesW(temporaryPath.c_str(), oldAttributes & kCarried))
            FailWithLastError(Stage::Write);
        if (!MoveFileExW(temporaryPath.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            FailWithLastError(Stage::Write);
    } catch (const FileStoreError&) {
        if (temporary.valid())
            CloseHandle(temporary.release());
        SetFileAttributesW(temporaryPath.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temporaryPath.c_str());
        throw;
    }
}

FileReader::FileReader(const std::string& path, std::size_t limit) : left_(limit)
{
    Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        FailWithLastError(Stage::Read);
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        return;
    // The descriptor owns the handle from here; closing it closes both.
    fd_ = _open_osfhandle(reinterpret_cast<std::intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
    if (fd_ < 0)
        Fail(Stage::Read, ERROR_TOO_MANY_OPEN_FILES);
    file.release();
}

FileReader::~FileReader()
{
    if (fd_ >= 0)
        _close(fd_);
}

bool FileReader::ReadMore(std::string& buffer)
{
    constexpr std::size_t kPiece = 64 * 1024;
    if (fd_ < 0)
        return false;
    // At the limit one more byte tells a file that ends there from one that goes on.
    const std::size_t size = left_ == 0 ? 1 : std::min(kPiece, left_);
    const std::size_t old = buffer.size();
    buffer.resize(old + size);
    DWORD got = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    const bool read = ReadFile(handle, buffer.data() + old, static_cast<DWORD>(size), &got, nullptr);
    const DWORD err = GetLastError();
    buffer.resize(old + (read ? got : 0));
    if (!read)
        Fail(Stage::Read, err);
    if (got == 0)
        return false;
    if (left_ == 0) {
        buffer.resize(old);
        Fail(Stage::Read, ERROR_FILE_TOO_LARGE);
    }
    left_ -= got;
    return true;
}

bool IsExistingFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The table's rows are Windows' own numbers, so a number needs no mapping; creating or
// reading makes no difference.
int IoErrorFromErrno(int err, bool)
{
    return err;
}

std::string FileErrorMessageFromErrno(int err, bool)
{
    // 100, 101 and 106 are the file routines' own numbers, not the system's.
    return err >= 2 && err <= 5 ? FileErrorMessage(err) : "I/O error " + std::to_string(err);
}

std::string OsErrorDescription(int err)
{
    wchar_t text[512];
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(err), 0, text, static_cast<DWORD>(std::size(text)), nullptr);
    if (length == 0)
        return "Unknown error " + std::to_string(err);
    return CleanErrorDescription(
        Utf16ToCodePage(std::u16string_view(reinterpret_cast<const char16_t*>(text), length)));
}
