#include "rules/file_store.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Stage = FileStoreError::Stage;

// Enough for any real chain; the kernel gives up at the same depth.
constexpr int kMaxLinkDepth = 40;
// Leaves room for the leading dot and the marked random suffix within a 255-byte name.
constexpr std::size_t kMaxTemporaryStem = 200;
// Between the target's name and the random letters of a named temporary. Names of that
// form are what the clean-up of a killed save may remove: a plain ".name.XXXXXX" is
// also what other programs (copiers, editors) leave while they work.
constexpr std::string_view kTemporaryMark = ".qvx-";
constexpr int kTemporaryLetters = 6;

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
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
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

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// fs.protected_symlinks as the machine has it; on where it cannot be read, as Debian
// ships it.
bool LinksProtected()
{
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int value = 1;
    if (!(setting >> value))
        return true;
    return value != 0;
}

// The kernel's rule for following the last link of a path, for the one case followed by
// hand: in a sticky world-writable folder only a link of the user's own or of the folder's
// owner is followed.
void CheckLinkMayBeFollowed(const std::string& linkPath, const struct stat& link)
{
    if (link.st_uid == ::geteuid() || !LinksProtected())
        return;
    struct stat folder {};
    if (::stat(SplitPath(linkPath).folder.c_str(), &folder) != 0)
        Fail(Stage::Create, errno);
    constexpr mode_t kStickyAndOpen = S_ISVTX | S_IWOTH;
    if ((folder.st_mode & kStickyAndOpen) != kStickyAndOpen || folder.st_uid == link.st_uid)
        return;
    Fail(Stage::Create, EACCES);
}

std::string NextHop(const std::string& linkPath)
{
    std::error_code ec;
    const std::string link = std::filesystem::read_symlink(linkPath, ec).native();
    if (ec)
        Fail(Stage::Create, ec.value());
    if (link.starts_with('/'))
        return link;
    return SplitPath(linkPath).folder + "/" + link;
}

// The path of what fd has open with every link resolved, or the path it was opened by where
// that is no link; empty where no such path is known (no /proc). Whoever uses it checks
// that it names that very file.
std::string OpenedPath(int fd, const std::string& opened)
{
    struct stat named {};
    if (::lstat(opened.c_str(), &named) == 0 && !S_ISLNK(named.st_mode))
        return opened;
    std::error_code ec;
    std::string real = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).native();
    if (ec || !real.starts_with('/'))
        return {};
    return real;
}

ssize_t WriteSome(int fd, const char* data, std::size_t size, off_t offset)
{
    return offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
}

// From offset, or at the descriptor's position where offset is -1.
void WriteAll(int fd, std::string_view data, Stage stage, off_t offset = -1)
{
    while (!data.empty()) {
        const ssize_t written = WriteSome(fd, data.data(), data.size(), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail(stage, errno);
        }
        if (written == 0)
            Fail(stage, ENOSPC);
        data.remove_prefix(static_cast<std::size_t>(written));
        if (offset >= 0)
            offset += written;
    }
}

void CloseChecked(Descriptor& fd, Stage stage)
{
    // On Linux the descriptor is gone even when close() reports EINTR: never retry.
    if (::close(fd.release()) != 0 && errno != EINTR)
        Fail(stage, errno);
}

void LockExclusive(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

std::string TemporaryPrefix(const std::string& targetName)
{
    return "." + targetName.substr(0, kMaxTemporaryStem) + std::string(kTemporaryMark);
}

bool IsTemporaryName(std::string_view name, std::string_view prefix)
{
    return name.size() == prefix.size() + kTemporaryLetters && name.starts_with(prefix)
           && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                          [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::string RandomTemporaryName(const std::string& targetName)
{
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = TemporaryPrefix(targetName);
    for (int i = 0; i < kTemporaryLetters; ++i)
        name += kLetters[pick(random)];
    return name;
}

// What a killed save left beside the target: only a named temporary of this program for
// this target, a plain file of the user's own with no other name, and only when no live
// save holds its lock (every save locks its temporary from before it has a name until it
// is renamed; a dead process holds no lock). Whatever else matches the name stays.
void RemoveLeftovers(int folder, const std::string& targetName)
{
    Descriptor listing(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.get() < 0)
        return;
    DIR* entries = ::fdopendir(listing.get());
    if (!entries)
        return;
    listing.release();
    const std::string prefix = TemporaryPrefix(targetName);
    const int at = ::dirfd(entries);
    while (const dirent* entry = ::readdir(entries)) {
        if (!IsTemporaryName(entry->d_name, prefix))
            continue;
        struct stat named {};
        if (::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)
            || named.st_uid != ::geteuid() || named.st_nlink != 1)
            continue;
        Descriptor candidate(
            ::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (candidate.get() < 0 || ::flock(candidate.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat opened {};
        struct stat again {};
        if (::fstat(candidate.get(), &opened) == 0 && SameFile(opened, named)
            && ::fstatat(at, entry->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(again, named))
            ::unlinkat(at, entry->d_name, 0);
    }
    ::closedir(entries);
}

// Only through /proc can any user give an unnamed file a name (AT_EMPTY_PATH needs
// CAP_DAC_READ_SEARCH on most kernels), so without /proc a temporary is named from the start.
bool CanNameUnnamed()
{
    struct stat info {};
    return ::stat("/proc/self/fd", &info) == 0 && S_ISDIR(info.st_mode);
}

int LinkUnnamed(int fd, int folder, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW);
}

// A temporary in the target's folder. Unnamed where the file system allows (O_TMPFILE):
// a killed save then leaves nothing, the file system frees it. Otherwise named, exclusively
// and at random; mode goes to open() either way, so that the kernel applies the umask (and
// a folder's default ACL) exactly as for any new file.
struct Temporary {
    Descriptor fd;
    std::string name; // empty while it has none
};

void MakeTemporary(int folder, const std::string& targetName, mode_t mode, Temporary& made)
{
    if (CanNameUnnamed()) {
        const int unnamed = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (unnamed >= 0) {
            made.fd.reset(unnamed);
            LockExclusive(unnamed);
            return;
        }
        // EISDIR: a kernel older than O_TMPFILE; the others: a file system without it.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            Fail(Stage::Create, errno);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = RandomTemporaryName(targetName);
        const int fd =
            ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno != EEXIST)
                Fail(Stage::Create, errno);
            continue;
        }
        made.fd.reset(fd);
        LockExclusive(fd);
        // A clean-up may have taken it between its creation and the lock.
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_nlink > 0) {
            made.name = std::move(name);
            return;
        }
        made.fd.reset();
    }
    Fail(Stage::Create, EEXIST);
}

// A hidden name for the finished temporary, needed only for the rename over the target.
void NameTemporary(int folder, const std::string& targetName, Temporary& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = RandomTemporaryName(targetName);
        if (LinkUnnamed(temporary.fd.get(), folder, name) == 0) {
            temporary.name = std::move(name);
            return;
        }
        if (errno != EEXIST)
            Fail(Stage::Write, errno);
    }
    Fail(Stage::Write, EEXIST);
}

// The part after the temporary exists: any failure removes it and leaves the target alone.
// With old (the file being replaced) it returns false, the temporary gone, where the new
// file cannot take the old one's place as it is: it cannot have the old one's group, or the
// old one cannot be renamed over (EBUSY for a mount point, EXDEV across file systems).
bool WriteTemporaryAndPlace(int folder, Temporary& temporary, const std::string& targetName,
                            std::string_view contents, const struct stat* old)
{
    const int fd = temporary.fd.get();
    const auto removeName = [&] {
        if (!temporary.name.empty())
            ::unlinkat(folder, temporary.name.c_str(), 0);
        temporary.name.clear();
    };
    try {
        if (old) {
            struct stat made {};
            if (::fstat(fd, &made) != 0)
                Fail(Stage::Write, errno);
            if (made.st_gid != old->st_gid && ::fchown(fd, static_cast<uid_t>(-1), old->st_gid) != 0) {
                if (errno != EPERM)
                    Fail(Stage::Write, errno);
                removeName();
                return false;
            }
        }
        WriteAll(fd, contents, Stage::Write);
        if (::fsync(fd) != 0)
            Fail(Stage::Write, errno);
        // After the group: fchown clears the set-user-ID and set-group-ID bits. A file kept
        // private must not become readable by being saved.
        if (old && ::fchmod(fd, old->st_mode & 07777) != 0)
            Fail(Stage::Write, errno);
        if (temporary.name.empty()) {
            // A new file is linked in under its own name at once, unless one came meanwhile.
            if (!old && LinkUnnamed(fd, folder, targetName) == 0) {
                CloseChecked(temporary.fd, Stage::Write);
                return true;
            }
            if (!old && errno != EEXIST)
                Fail(Stage::Write, errno);
            NameTemporary(folder, targetName, temporary);
        }
        // Still locked here: a clean-up never takes a temporary whose save is alive.
        if (::renameat(folder, temporary.name.c_str(), folder, targetName.c_str()) != 0) {
            const int err = errno;
            removeName();
            if (!old || (err != EBUSY && err != EXDEV))
                Fail(Stage::Write, err);
            return false;
        }
        temporary.name.clear();
        CloseChecked(temporary.fd, Stage::Write);
        return true;
    } catch (const FileStoreError&) {
        removeName();
        throw;
    }
}

void SyncFolder(int folder)
{
    Descriptor fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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
// nobody reads (ENXIO instead); writes block as usual. There is nothing to put in its place.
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

// The old bytes that the new ones will cover, for putting back should writing them fail;
// empty where the user may write the file but not read it.
std::string CopyOfFront(int fd, off_t size)
{
    std::string copy;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    Descriptor reader(::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (reader.get() < 0)
        return copy;
    copy.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < copy.size()) {
        const ssize_t n = ::pread(reader.get(), copy.data() + got, copy.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        got += static_cast<std::size_t>(n);
    }
    return copy;
}

// A writable file that no new file can stand in for is rewritten where it is, and a failed
// rewrite leaves it as it was. The space comes first: the new size is reserved on the file
// (no change to what it holds), so that no write can run out of room once the old bytes
// are being covered. Then the part past the old end, and only then the old bytes; the file
// is shortened last. Where the file system reserves nothing (EOPNOTSUPP), the order alone
// keeps the old bytes: a tail that does not fit is cut off again before anything old was
// touched, and the covered old bytes are kept in memory and written back should covering
// them fail (a hole in the old file, a file system that copies on write).
void RewriteInPlace(Descriptor& fd, std::string_view contents, off_t oldSize)
{
    const off_t newSize = static_cast<off_t>(contents.size());
    // The size limit of this process (RLIMIT_FSIZE) is no reason to let a write fail midway
    // and raise SIGXFSZ: contents that would pass it are refused before the file is touched.
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && static_cast<rlim_t>(newSize) > limit.rlim_cur)
        Fail(Stage::Write, EFBIG);
    if (newSize > 0) {
        int reserved = 0;
        while ((reserved = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, newSize)) != 0 && errno == EINTR) {
        }
        if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            const int err = errno;
            // What a partial reservation took past the end goes back.
            if (newSize > oldSize)
                ::fallocate(fd.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, oldSize, newSize - oldSize);
            Fail(Stage::Write, err);
        }
    }
    if (newSize > oldSize) {
        try {
            WriteAll(fd.get(), contents.substr(static_cast<std::size_t>(oldSize)), Stage::Write, oldSize);
        } catch (const FileStoreError&) {
            while (::ftruncate(fd.get(), oldSize) != 0 && errno == EINTR) {
            }
            throw;
        }
    }
    const off_t covered = std::min(oldSize, newSize);
    const std::string old = CopyOfFront(fd.get(), covered);
    try {
        WriteAll(fd.get(), contents.substr(0, static_cast<std::size_t>(covered)), Stage::Write, 0);
    } catch (const FileStoreError&) {
        if (static_cast<off_t>(old.size()) == covered) {
            try {
                WriteAll(fd.get(), old, Stage::Write, 0);
            } catch (const FileStoreError&) {
            }
        }
        if (newSize > oldSize) {
            while (::ftruncate(fd.get(), oldSize) != 0 && errno == EINTR) {
            }
        }
        throw;
    }
    if (newSize < oldSize && ::ftruncate(fd.get(), newSize) != 0)
        Fail(Stage::Write, errno);
    if (::fsync(fd.get()) != 0)
        Fail(Stage::Write, errno);
    CloseChecked(fd, Stage::Write);
}

bool IsMountPoint(int folder, const std::string& name)
{
    struct statx info {};
    return ::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) == 0
           && (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0
           && (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The target as the kernel opened it, every link followed by the kernel's own rules.
void ReplaceOpened(Descriptor& old, const std::string& opened, std::string_view contents)
{
    struct stat info {};
    if (::fstat(old.get(), &info) != 0)
        Fail(Stage::Create, errno);
    if (!S_ISREG(info.st_mode)) {
        WriteSpecialThrough(old, contents);
        return;
    }
    // A new file in its place would cut its other names off it, or give it to this user.
    if (info.st_nlink > 1 || info.st_uid != ::geteuid()) {
        RewriteInPlace(old, contents, info.st_size);
        return;
    }
    // The folder the file really lies in, with the name it has there.
    const std::string real = OpenedPath(old.get(), opened);
    const PathParts parts = SplitPath(real);
    Descriptor folder(real.empty() ? -1 : ::open(parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat folderInfo {};
    struct stat named {};
    // Not that very file there (renamed or removed meanwhile), or on another file system
    // than its folder, or a mount point: no rename can put a new file in its place.
    if (folder.get() < 0 || ::fstatat(folder.get(), parts.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || !SameFile(named, info) || ::fstat(folder.get(), &folderInfo) != 0 || folderInfo.st_dev != info.st_dev
        || IsMountPoint(folder.get(), parts.name)) {
        RewriteInPlace(old, contents, info.st_size);
        return;
    }
    RemoveLeftovers(folder.get(), parts.name);
    Temporary temporary;
    try {
        // 0600 until the old mode is copied: never more open than the file it replaces.
        MakeTemporary(folder.get(), parts.name, 0600, temporary);
    } catch (const FileStoreError& error) {
        if (error.error() != EACCES && error.error() != EPERM)
            throw;
        RewriteInPlace(old, contents, info.st_size);
        return;
    }
    if (!WriteTemporaryAndPlace(folder.get(), temporary, parts.name, contents, &info)) {
        RewriteInPlace(old, contents, info.st_size);
        return;
    }
    SyncFolder(folder.get());
}

void CreateNew(const std::string& path, std::string_view contents)
{
    const PathParts parts = SplitPath(path);
    if (parts.name.empty())
        Fail(Stage::Create, EISDIR);
    Descriptor folder(::open(parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        Fail(Stage::Create, errno);
    RemoveLeftovers(folder.get(), parts.name);
    Temporary temporary;
    MakeTemporary(folder.get(), parts.name, 0666, temporary);
    WriteTemporaryAndPlace(folder.get(), temporary, parts.name, contents, nullptr);
    SyncFolder(folder.get());
}

} // namespace

void ReplaceFileContents(const std::string& path, std::string_view contents)
{
    if (path.empty())
        Fail(Stage::Create, ENOENT);
    std::string current = path;
    for (int hop = 0;; ++hop) {
        // The kernel follows the links, under its own protection of links in sticky
        // folders. Held open until the new file is in place: the proof that the user may
        // write it.
        Descriptor old(::open(current.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (old.get() >= 0) {
            ReplaceOpened(old, current, contents);
            return;
        }
        if (errno != ENOENT)
            Fail(Stage::Create, errno);
        struct stat link {};
        if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            CreateNew(current, contents);
            return;
        }
        // A link to nothing yet: the new file goes where it points, each link followed
        // only where the kernel would follow it.
        if (hop == kMaxLinkDepth)
            Fail(Stage::Create, ELOOP);
        CheckLinkMayBeFollowed(current, link);
        current = NextHop(current);
    }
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
