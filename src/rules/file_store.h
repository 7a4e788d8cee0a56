#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

// Replacing a file's contents so that a failure at any point leaves the old file as it was,
// reading a file within a bound, and the texts the program shows for file failures.

// Why a file operation failed: the target could not be opened or created for writing
// (Create), the data could not be written out (Write), or the file could not be opened or
// read (Read, from FileReader only). error is the errno of the call that failed, on
// Windows its GetLastError().
// what() is a short technical text; callers build the messages the user reads themselves.
class FileStoreError : public std::exception {
public:
    enum class Stage { Create, Write, Read };
    FileStoreError(Stage stage, int error);
    Stage stage() const noexcept { return stage_; }
    int error() const noexcept { return error_; }
    const char* what() const noexcept override;

private:
    Stage stage_;
    int error_;
    std::shared_ptr<const std::string> text_; // shared so that copying cannot throw
};

// On Windows: the same temporary, flushed and moved over the target, the old file's
// attributes kept, and a device written in place; what is said here of owners, groups,
// modes and links is POSIX only.
//
// Writes contents to path. A regular file (or a path that does not exist yet) is replaced
// by a new file made in its folder, flushed to disk and renamed over the target, keeping the
// old file's group and permissions; on failure the old file is untouched and the new one is
// gone. On Linux the new file has no name until it is complete (O_TMPFILE), so a killed
// save leaves nothing; where the file system cannot do that it is a hidden
// ".name.qvx-XXXXXX", and a later save of the same target removes such a file once no
// living save holds it, where it is the user's own plain file with no other name.
// Symbolic links are followed by the kernel, under its protection of links in sticky
// world-writable folders (fs.protected_symlinks): a link it refuses fails at Create with
// EACCES. The file it reaches is replaced in the folder it really lies in; the link stays.
// A link that points at nothing yet is followed by hand to create its target, by the same
// rule. An existing target that is no regular file (a device, a FIFO) is written in place,
// never replaced. The existing file is opened for writing first, so a file the user may not
// write fails at Create even where its folder is writable. A writable file that a new one
// cannot stand in for is rewritten where it is: one with other hard links, one that belongs
// to another user, one whose group the user cannot give a new file, one that cannot be
// renamed over (a mount point, EBUSY; EXDEV) and one in a folder that admits no new file.
// Its new size is reserved before any old byte is covered and the file is shortened last,
// so a failed rewrite (a full disk: Write, ENOSPC) leaves it as it was too; only a machine
// that stops midway leaves it part old, part new. A new file gets 0666 less the umask.
// Throws FileStoreError (Create or Write).
void ReplaceFileContents(const std::string& path, std::string_view contents);

// A regular file read a piece at a time, never more than limit bytes in all. Opening does
// not wait for anything (a FIFO's writer, a device); whatever is opened that is no regular
// file is closed at once and reads as nothing.
class FileReader {
public:
    // Opens path, symbolic links followed by the kernel under the same protection as for
    // ReplaceFileContents (a refused link: EACCES). Throws FileStoreError with Stage::Read.
    FileReader(const std::string& path, std::size_t limit);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool IsRegular() const noexcept { return fd_ >= 0; }
    // Appends the next piece of the file to buffer; false at its end (and for what is no
    // regular file). Throws FileStoreError with Stage::Read, with EFBIG (on Windows
    // ERROR_FILE_TOO_LARGE) when the file goes on past limit bytes.
    bool ReadMore(std::string& buffer);

private:
    int fd_ = -1;
    std::size_t left_; // of the limit
};

// Whether a regular file exists at path (symbolic links followed, by the kernel: one it
// refuses to follow leads to no file). A folder, a FIFO or a device is no file to read.
bool IsExistingFile(const std::string& path);

// On Windows the numbers below are GetLastError()'s, which are the table's own: each is its
// own number and message, rows 2 to 5 or "I/O error n", creating or not.
//
// The program's number for a failure with this errno: 2 file not found (reading only),
// 3 path not found (ENOENT, ENOTDIR when creating), 4 too many open files, 5 access
// denied; any other errno is its own number. That number can collide with a row (EIO is
// 5), so take the message from FileErrorMessageFromErrno, never from this number.
int IoErrorFromErrno(int err, bool creating);
// The message for such a number: "File not found", ..., "I/O error n".
std::string FileErrorMessage(int ioError);
// The message the user reads for a failure with this errno: the row it maps to, or
// "I/O error <errno>" when it maps to none (EIO gives "I/O error 5").
std::string FileErrorMessageFromErrno(int err, bool creating);

// The operating system's description of errno err, cleaned as CleanErrorDescription does.
std::string OsErrorDescription(int err);
// text without its trailing run of spaces, line breaks, other control characters and full
// stops: "Access is denied.\r\n" gives "Access is denied".
std::string CleanErrorDescription(std::string_view text);
