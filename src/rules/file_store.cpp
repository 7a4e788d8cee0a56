#include "rules/file_store.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Stage = FileStoreError::Stage;

// Enough for any real chain; the kernel gives up at the same depth.
constexpr int kMaxLinkDepth = 40;
// Leaves room for the leading dot and the random suffix within a 255-byte file name.
constexpr std::size_t kMaxTemporaryStem = 200;

[[noreturn]] void Fail(Stage stage, int err)
{
    throw FileStoreError(stage, err);
}

// Closes on every path; close() errors matter only where the data was written, and there
// the descriptor is released by hand.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

struct PathParts {
    std::string folder;
    std::string name;
};

PathParts SplitPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// Follows symbolic links in the last component until something else, or nothing, is
// found there; links in the folders above are left to the kernel. exists tells which.
std::string ResolveLinks(std::string path, struct stat& info, bool& exists)
{
    for (int depth = 0;; ++depth) {
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT)
                Fail(Stage::Create, errno);
            exists = false;
            return path;
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            return path;
        }
        if (depth == kMaxLinkDepth)
            Fail(Stage::Create, ELOOP);
        std::error_code ec;
        const std::string link = std::filesystem::read_symlink(path, ec).native();
        if (ec)
            Fail(Stage::Create, ec.value());
        if (link.starts_with('/'))
            path = link;
        else
            path = SplitPath(path).folder + "/" + link;
    }
}

void WriteAll(int fd, std::string_view data, Stage stage)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(stage, errno);
        }
        if (written == 0)
            Fail(stage, ENOSPC);
        data.remove_prefix(static_cast<std::size_t>(written));
    }
}

void CloseChecked(Descriptor& fd, Stage stage)
{
    // On Linux the descriptor is gone even when close() reports EINTR: never retry.
    if (::close(fd.release()) != 0 && errno != EINTR)
        Fail(stage, errno);
}

// Created exclusively under a fresh random name, with mode given to open() so that the
// kernel applies the umask (and a folder's default ACL) exactly as for any new file.
int CreateTemporary(const PathParts& target, mode_t mode, std::string& temporaryPath)
{
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);

    const std::string prefix =
        target.folder + "/." + target.name.substr(0, kMaxTemporaryStem) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix;
        for (int i = 0; i < 6; ++i)
            candidate += kLetters[pick(random)];
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporaryPath = std::move(candidate);
            return fd;
        }
        if (errno != EEXIST)
            Fail(Stage::Create, errno);
    }
    Fail(Stage::Create, EEXIST);
}

// The part after the temporary exists: any failure removes it and leaves the target alone.
// With old (the file being replaced) it returns false, the temporary removed, where the new
// file cannot take the old one's place as it is: it cannot have the old one's group, or the
// old one cannot be renamed over (EBUSY for a mount point, EXDEV across file systems).
bool WriteTemporaryAndRename(int temporaryFd, const std::string& temporaryPath,
                             const std::string& target, std::string_view contents,
                             const struct stat* old)
{
    Descriptor fd(temporaryFd);
    try {
        if (old) {
            struct stat made {};
            if (::fstat(fd.get(), &made) != 0)
                Fail(Stage::Write, errno);
            if (made.st_gid != old->st_gid
                && ::fchown(fd.get(), static_cast<uid_t>(-1), old->st_gid) != 0) {
                if (errno != EPERM)
                    Fail(Stage::Write, errno);
                ::unlink(temporaryPath.c_str());
                return false;
            }
        }
        WriteAll(fd.get(), contents, Stage::Write);
        if (::fsync(fd.get()) != 0)
            Fail(Stage::Write, errno);
        // After the group: fchown clears the set-user-ID and set-group-ID bits. A file kept
        // private must not become readable by being saved.
        if (old && ::fchmod(fd.get(), old->st_mode & 07777) != 0)
            Fail(Stage::Write, errno);
        CloseChecked(fd, Stage::Write);
        if (::rename(temporaryPath.c_str(), target.c_str()) != 0) {
            if (!old || (errno != EBUSY && errno != EXDEV))
                Fail(Stage::Write, errno);
            ::unlink(temporaryPath.c_str());
            return false;
        }
        return true;
    } catch (const FileStoreError&) {
        ::unlink(temporaryPath.c_str());
        throw;
    }
}

void SyncFolder(const std::string& folder)
{
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// Writing to a FIFO whose reader has gone raises SIGPIPE, which would end the program;
// while this lives the signal is held back, so the write fails with EPIPE instead.
class SigpipeHold {
public:
    SigpipeHold()
    {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    }
    SigpipeHold(const SigpipeHold&) = delete;
    SigpipeHold& operator=(const SigpipeHold&) = delete;
    ~SigpipeHold()
    {
        const int savedErrno = errno;
        if (raised_ && !pendingBefore_) {
            const timespec noWait{};
            while (sigtimedwait(&pipeOnly_, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        errno = savedErrno;
    }
    void NoteBrokenPipe() { raised_ = true; }

private:
    sigset_t pipeOnly_;
    sigset_t previous_;
    bool pendingBefore_ = false;
    bool raised_ = false;
};

// A device or FIFO, opened with O_NONBLOCK so that the open cannot hang on a FIFO that
// nobody reads (ENXIO instead); writes block as usual.
void WriteSpecialThrough(Descriptor& fd, std::string_view contents)
{
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        Fail(Stage::Create, errno);
    SigpipeHold hold;
    try {
        WriteAll(fd.get(), contents, Stage::Write);
    } catch (const FileStoreError& error) {
        if (error.error() == EPIPE)
            hold.NoteBrokenPipe();
        throw;
    }
    CloseChecked(fd, Stage::Write);
}

// There is nothing to put in a device's or a FIFO's place.
void WriteSpecialInPlace(const std::string& path, std::string_view contents)
{
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        Fail(Stage::Create, errno);
    WriteSpecialThrough(fd, contents);
}

// "Empty and replace" for a writable file that no new file can stand in for.
void RewriteInPlace(Descriptor& fd, std::string_view contents)
{
    if (::ftruncate(fd.get(), 0) != 0)
        Fail(Stage::Write, errno);
    WriteAll(fd.get(), contents, Stage::Write);
    if (::fsync(fd.get()) != 0)
        Fail(Stage::Write, errno);
    CloseChecked(fd, Stage::Write);
}

const char* StageText(Stage stage)
{
    switch (stage) {
    case Stage::Create:
        return "cannot create the file";
    case Stage::Write:
        return "cannot write the file";
    case Stage::Read:
        return "cannot read the file";
    }
    return "file error";
}

} // namespace

FileStoreError::FileStoreError(Stage stage, int error)
    : stage_(stage), error_(error),
      text_(std::make_shared<const std::string>(std::string(StageText(stage)) + ": "
                                                + std::generic_category().message(error)))
{
}

const char* FileStoreError::what() const noexcept
{
    return text_->c_str();
}

void ReplaceFileContents(const std::string& path, std::string_view contents)
{
    if (path.empty())
        Fail(Stage::Create, ENOENT);
    struct stat info {};
    bool exists = false;
    const std::string target = ResolveLinks(path, info, exists);
    const PathParts parts = SplitPath(target);

    if (exists && S_ISDIR(info.st_mode))
        Fail(Stage::Create, EISDIR);
    if (exists && !S_ISREG(info.st_mode)) {
        WriteSpecialInPlace(target, contents);
        return;
    }
    if (parts.name.empty())
        Fail(Stage::Create, EISDIR);

    std::string temporaryPath;
    if (!exists) {
        const int temporaryFd = CreateTemporary(parts, 0666, temporaryPath);
        WriteTemporaryAndRename(temporaryFd, temporaryPath, target, contents, nullptr);
        SyncFolder(parts.folder);
        return;
    }

    // Held open until the new file is in place: the proof that the user may write it.
    Descriptor old(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (old.get() < 0)
        Fail(Stage::Create, errno);
    if (::fstat(old.get(), &info) != 0)
        Fail(Stage::Create, errno);
    if (!S_ISREG(info.st_mode)) { // put there since it was looked at
        WriteSpecialThrough(old, contents);
        return;
    }
    // A new file in its place would cut its other names off it, or give it to this user.
    if (info.st_nlink > 1 || info.st_uid != ::geteuid()) {
        RewriteInPlace(old, contents);
        return;
    }
    int temporaryFd = -1;
    try {
        // 0600 until the old mode is copied: never more open than the file it replaces.
        temporaryFd = CreateTemporary(parts, 0600, temporaryPath);
    } catch (const FileStoreError& error) {
        if (error.error() != EACCES && error.error() != EPERM)
            throw;
        RewriteInPlace(old, contents);
        return;
    }
    if (!WriteTemporaryAndRename(temporaryFd, temporaryPath, target, contents, &info)) {
        RewriteInPlace(old, contents);
        return;
    }
    SyncFolder(parts.folder);
}

FileReader::FileReader(const std::string& path, std::size_t limit) : left_(limit)
{
    // O_NONBLOCK: a FIFO would otherwise wait here for a writer, for ever.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        Fail(Stage::Read, errno);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int err = errno;
        ::close(fd_);
        Fail(Stage::Read, err);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileReader::~FileReader()
{
    if (fd_ >= 0)
        ::close(fd_);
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
    ssize_t got = 0;
    do {
        got = ::read(fd_, buffer.data() + old, size);
    } while (got < 0 && errno == EINTR);
    const int err = errno;
    buffer.resize(old + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0)
        Fail(Stage::Read, err);
    if (got == 0)
        return false;
    if (left_ == 0) {
        buffer.resize(old);
        Fail(Stage::Read, EFBIG);
    }
    left_ -= static_cast<std::size_t>(got);
    return true;
}

bool IsExistingFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
