#pragma once

// Helpers the unit and widget tests share. Nothing here touches the window, so that the
// unit tests can use it and still link the core library alone.

#include <cstddef>
#include <string>
#include <utility>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count; its header is not installed with the compiler here.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#endif

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

// Resident memory in MiB, -1 where the system does not tell.
inline double ResidentMib()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    bool ok = false;
    const long resident = fields.size() > 1 ? fields[1].toLong(&ok) : 0;
    return ok ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : -1;
}

// Memory the C library has handed out and not had back, in MiB; -1 where it does not tell.
// Unlike the resident size, blocks freed but kept for reuse do not count.
inline double LiveHeapMib()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator stands in for the C library's, whose figures then stay still.
    return double(__sanitizer_get_current_allocated_bytes()) / (1 << 20);
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33)
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1 << 20);
#else
    return -1;
#endif
}

// Keeps embedded NULs, which the const char* constructor would cut off.
template <std::size_t N>
QByteArray Bytes(const char (&text)[N])
{
    return QByteArray(text, static_cast<qsizetype>(N - 1));
}

inline QByteArray ToBytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A file's bytes written and read back independently of the code under test.
inline void WriteRaw(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray ReadRaw(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

inline void WriteRaw(const std::string& path, const QByteArray& bytes)
{
    WriteRaw(QString::fromStdString(path), bytes);
}

inline QByteArray ReadRaw(const std::string& path) { return ReadRaw(QString::fromStdString(path)); }

// A small tmpfs (64 KiB unless told) over a folder, so that a test can fill a disk;
// unmounted when the scope ends, even when the test fails half-way.
class SmallTmpfs {
public:
    explicit SmallTmpfs(std::string folder, std::string size = "64k")
        : folder_(std::move(folder)), size_(std::move(size))
    {
    }
    ~SmallTmpfs() { if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH); }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    // false where this process may not mount (it needs CAP_SYS_ADMIN).
    bool Mount()
    {
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, ("size=" + size_).c_str()) == 0;
        return mounted_;
    }

private:
    std::string folder_;
    std::string size_;
    bool mounted_ = false;
};

// From here on, in this process, system call number fails with err: always, or with
// bits != 0 only where its argument argument has one of those bits set (its low 32 bits).
// Plays a kernel or file system that lacks a feature (EOPNOTSUPP). x86-64 numbering.
inline bool FailSystemCall(long number, int err, int argument = 0, std::uint32_t bits = 0)
{
    const auto nr = static_cast<std::uint32_t>(number);
    const std::uint32_t fail = SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(err) & SECCOMP_RET_DATA);
    std::vector<sock_filter> filter{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    if (bits == 0) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1));
    } else {
        const auto offset = static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * argument);
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 3));
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 0, 1));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, fail));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Writes into path until the file system has no block left.
inline void FillUp(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const std::string chunk(4096, 'x');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    while (::write(fd, chunk.data(), 1) > 0) {
    }
    ::close(fd);
}

// A file bound onto another path (mount --bind), so that the path is a mount point that
// no rename can replace; unmounted when the scope ends.
class BindMount {
public:
    BindMount(std::string source, std::string target) : source_(std::move(source)), target_(std::move(target)) {}
    ~BindMount() { if (mounted_) ::umount2(target_.c_str(), MNT_DETACH); }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    // false where this process may not mount (it needs CAP_SYS_ADMIN).
    bool Mount()
    {
        mounted_ = ::mount(source_.c_str(), target_.c_str(), nullptr, MS_BIND, nullptr) == 0;
        return mounted_;
    }

private:
    std::string source_;
    std::string target_;
    bool mounted_ = false;
};

// As root every file is writable, so access errors are tested as the user nobody (group
// nogroup). false where the system lacks either.
inline bool LookUpNobody(uid_t& uid, gid_t& gid)
{
    const passwd* user = ::getpwnam("nobody");
    const group* group = ::getgrnam("nogroup");
    if (!user || !group)
        return false;
    uid = user->pw_uid;
    gid = group->gr_gid;
    return true;
}

// Starts program as nobody:nogroup, without root's supplementary groups.
inline void StartAsNobody(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                              QStringLiteral("--clear-groups"), program}
                      + arguments);
}

// Every entry of a folder, hidden and special files too, by name.
inline QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Pseudo-random hex digits, the same in every run.
inline QString Digits(int count, unsigned seed)
{
    QString digits;
    digits.reserve(count);
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        digits += QLatin1Char("0123456789ABCDEF"[(seed >> 16) & 15]);
    }
    return digits;
}

// A dump of that many pseudo-random bytes, each pair followed by a space.
inline QString SpacedDump(int bytes, unsigned seed)
{
    const QString digits = Digits(2 * bytes, seed);
    QString dump;
    dump.reserve(3 * bytes);
    for (int i = 0; i < bytes; ++i)
        dump += digits.mid(2 * i, 2) + QLatin1Char(' ');
    return dump;
}

// Files that a save must rewrite where they are, since no new file may take their place:
// the cases a full disk is tried under, for the memo's save and the settings file alike.
enum class InPlace { HardLinked, OtherUsersFile, FolderNotOurs, BoundOntoPath };
Q_DECLARE_METATYPE(InPlace)

inline void AddInPlaceRows()
{
    QTest::addColumn<InPlace>("kind");

    QTest::newRow("a second hard link") << InPlace::HardLinked;
    QTest::newRow("root's 0666 file") << InPlace::OtherUsersFile;
    QTest::newRow("a folder the user may not write") << InPlace::FolderNotOurs;
    QTest::newRow("bound onto a path in a roomy folder") << InPlace::BoundOntoPath;
}
