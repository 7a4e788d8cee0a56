/*
 * Runs ReplaceFileContents, FileReader and IsExistingFile on real files and checks the outcome,
 * the bytes and what lies around them afterwards. Outcomes are flattened to short texts, so a call
 * made in this process and one made by the probe program as nobody compare against the same
 * expected value. Most save tests build a tree, take a Snapshot of it, edit that into what the
 * save should leave, run the save and compare the two. Each test row gets a new root folder from
 * init() and loses it in cleanup(). Changing owners, mounting and starting processes as nobody
 * need the test itself to run as root.
 */
#include "rules/file_store.h"
#include "support/test_support.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Stage = FileStoreError::Stage;
namespace fs = std::filesystem;

// The size goes along with the pointer, so NUL bytes inside the contents survive; built from the
// pointer alone, the string would end at the first one.
std::string ToStd(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Outcomes as text, the same for a call in this process and for the probe's output.
QByteArray Expect(Stage stage, int err)
{
    // Every stage but Create and Write comes out as "read". On Linux, where ENOSPC is 28,
    // Expect(Stage::Write, ENOSPC) gives "write 28".
    const char* name = stage == Stage::Create ? "create" : stage == Stage::Write ? "write" : "read";
    return QByteArray(name) + ' ' + QByteArray::number(err);
}

// Turns the exception of a failed save into the text Expect() builds, so that a test compares one
// value for success and failure alike. Only FileStoreError is caught; another exception passes
// through to the caller.
QByteArray Replace(const std::string& path, const QByteArray& contents)
{
    try {
        ReplaceFileContents(path, ToStd(contents));
        return "ok";
    } catch (const FileStoreError& error) {
        return Expect(error.stage(), error.error());
    }
}

// Everything the reader gives, as the probe prints it.
QByteArray Read(const std::string& path, std::size_t limit = std::size_t(1) << 30)
{
    try {
        FileReader file(path, limit);
        std::string contents;
        // The loop has no body: each call adds what it read to contents, and its result tells
        // whether to go on.
        while (file.ReadMore(contents)) {
        }
        // The first line tells whether the path was a regular file and the raw bytes follow it.
        // For a folder or a device the result must be the line "no file" and nothing more, so a
        // single byte read from it would show.
        return (file.IsRegular() ? "ok\n" : "no file\n") + ToBytes(contents);
    } catch (const FileStoreError& error) {
        return Expect(error.stage(), error.error());
    }
}

// Replace run in a child process in which fallocate() fails with EOPNOTSUPP, as on a file
// system that reserves nothing.
QByteArray ReplaceWithoutReserving(const std::string& path, const QByteArray& contents)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe";
    // A seccomp filter cannot be taken off a process again. It is put on in a child that ends
    // right after the save, so fallocate() keeps working for the tests that follow.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // If the filter cannot be put on, no save is tried, and the text sent instead matches no
        // expected outcome, so the test fails with the reason in its report.
        const QByteArray outcome =
            FailSystemCall(SYS_fallocate, EOPNOTSUPP) ? Replace(path, contents) : QByteArray("no seccomp filter");
        // An outcome is a few bytes, well within what a pipe holds, so one write takes it all
        // without waiting for the parent. The exit code tells whether it did. _exit() skips the
        // exit handlers and output buffers inherited from the parent.
        const ssize_t written = ::write(channel[1], outcome.constData(), static_cast<std::size_t>(outcome.size()));
        ::_exit(written == outcome.size() ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray outcome;
    char buffer[256];
    ssize_t got = 0;
    // End of file arrives only when every write end is closed. That is why the parent closed its
    // own copy before this loop; with it open, read() would wait forever after the child had
    // ended.
    while ((got = ::read(channel[0], buffer, sizeof buffer)) > 0)
        outcome.append(buffer, got);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that was killed, or that could not send its whole outcome, must not pass for a good
    // one: the prefix makes the text unequal to every expected value and keeps what did arrive for
    // the report.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? outcome : "child failed: " + outcome;
}

// Contents of any length that are the same on every run, so that old and new bytes can be told
// apart by position and a failure can be repeated.
QByteArray Pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The term i / 251 keeps the bytes from repeating every 256: index 0 gives 0, but index 256
    // gives 1792 + 1 = 1793, which is 1 after the mask. Index 4096 gives 16, so a block written at
    // the wrong place shows too.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// lstat() looks at a link itself and not at its target. A path that cannot be looked up gives 0,
// which none of the S_IS tests accepts.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Short contents as they are, long ones by size and digest, so that a difference is exact
// and still readable in a failure report.
QByteArray FileEntry(const QByteArray& bytes)
{
    // The three bytes of "new" become "file 6e6577". Hex keeps control characters and NUL bytes
    // visible in a report.
    if (bytes.size() <= 32)
        return "file " + bytes.toHex();
    return "file of " + QByteArray::number(bytes.size()) + " bytes, sha1 "
           + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

// Everything below root, with each file's bytes: a leftover temporary, a file replaced
// by mistake or a link turned into a file all show as a difference.
using Snapshot = std::map<std::string, QByteArray>;

// The kind is settled before anything is opened: a link is described by its text, even when it
// points nowhere or round in a loop, and a FIFO is never opened, which could wait for a writer.
QByteArray Describe(const std::string& path)
{
    const mode_t mode = ModeOf(path);
    if (S_ISLNK(mode))
        return "link " + ToBytes(fs::read_symlink(path).native());
    if (S_ISDIR(mode))
        return "folder";
    if (S_ISFIFO(mode))
        return "fifo";
    if (S_ISREG(mode))
        return FileEntry(ReadRaw(path));
    return "other";
}

// Keys are relative to root, such as "work/target", so tests can name entries without the
// temporary path. The iterator does not go down through links to folders, so a linked folder
// counts as one entry. Root itself is not listed, and neither are modes or owners; tests that care
// about those check them apart.
Snapshot Take(const std::string& root)
{
    Snapshot snapshot;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        snapshot[entry.path().lexically_relative(root).native()] = Describe(entry.path());
    return snapshot;
}

// The map is sorted by name, so two equal snapshots give equal lists, and QCOMPARE can name the
// first entry that differs.
QStringList Lines(const Snapshot& snapshot)
{
    QStringList lines;
    for (const auto& [name, what] : snapshot)
        lines << QString::fromStdString(name) + QStringLiteral(": ") + QString::fromLatin1(what);
    return lines;
}

// What the other end of the FIFO does during a save. The test rows carry it as an int, which needs
// no metatype of its own.
enum FifoReader { NoReader, ReaderTakesAll, ReaderGoesAway };

// Files that a new file renamed into their place would harm, or that no rename can reach.
enum class KeptFile { HardLinked, BindMounted, RootsFileSavedByNobody, NobodysFileSavedByRoot, GroupNotOurs, FolderNotOurs };

// fs.protected_symlinks as this machine has it.
bool LinksProtected()
{
    QFile setting(QStringLiteral("/proc/sys/fs/protected_symlinks"));
    // A setting that cannot be read counts as on, and so does every value other than 0. The value
    // ends in a line break, hence trimmed().
    return !setting.open(QIODevice::ReadOnly) || setting.readAll().trimmed() != "0";
}

// The umask belongs to the whole process. Putting it back in the destructor restores it even when
// a failed check returns from the middle of a test.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
    ~UmaskScope() { ::umask(previous_); }

private:
    mode_t previous_;
};

} // namespace

// Lets KeptFile be the type of a test data column. It specialises a template of Qt, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(KeptFile)

class TestFileStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void replacesContents_data();
    void replacesContents();
    void keepsPermissions_data();
    void keepsPermissions();
    void keepsOwnerWhenRootSaves();
    void newFileFollowsUmask_data();
    void newFileFollowsUmask();
    void followsSymbolicLinks_data();
    void followsSymbolicLinks();
    void failsWithoutTouchingAnything_data();
    void failsWithoutTouchingAnything();
    void failsForUnprivilegedUser_data();
    void failsForUnprivilegedUser();
    void rewritesInPlaceWhereFolderTakesNoFile();
    void rewritesInPlaceWhatNoNewFileMayReplace_data();
    void rewritesInPlaceWhatNoNewFileMayReplace();
    void writesDeviceInPlace_data();
    void writesDeviceInPlace();
    void writesFifoInPlace_data();
    void writesFifoInPlace();
    void fullDiskKeepsOldFile();
    void fullDiskKeepsFileRewrittenInPlace_data();
    void fullDiskKeepsFileRewrittenInPlace();
    void fullDiskKeepsFileRewrittenUnreserved_data();
    void fullDiskKeepsFileRewrittenUnreserved();
    void plantedLinkInStickyFolder_data();
    void plantedLinkInStickyFolder();
    void removesOnlyOwnDeadTemporaries();

    void readsContents_data();
    void readsContents();
    void readFailures_data();
    void readFailures();
    void readsWithinLimit_data();
    void readsWithinLimit();
    void readAsUnprivilegedUser_data();
    void readAsUnprivilegedUser();
    void tellsExistingFile_data();
    void tellsExistingFile();

private:
    // The path is joined as it is given. Tests whose rows may hold an absolute path, such as
    // /dev/null, look for the leading slash first and do not call this for them.
    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }
    void Own(const std::string& relative, bool byNobody, mode_t mode) const;
    QByteArray RunProbe(const QStringList& arguments) const;
    QByteArray RunTracedProbe(bool asNobody, const QStringList& arguments, QByteArray& trace) const;

    // Owns the folder on disk: letting go of it deletes the folder and all that is in it.
    std::unique_ptr<QTemporaryDir> dir_;
    // Path of the folder held by dir_, set anew for every row and so not to be kept from one row
    // to the next.
    std::string root_;
    // Until initTestCase() has looked them up these hold 0, which is root's id, so nothing may be
    // given to nobody before that.
    uid_t nobody_ = 0;
    gid_t nogroup_ = 0;
};

// QtTest runs no test after a failure here. Without the two ids, Own() would hand files to root
// where a test means nobody.
void TestFileStore::initTestCase()
{
    QVERIFY2(LookUpNobody(nobody_, nogroup_), "the tests of access errors need the user nobody and group nogroup");
}

void TestFileStore::init()
{
    // Each row starts from an empty folder, which lets the tests compare everything found below
    // root_ and not just the file they saved.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    root_ = dir_->path().toStdString();
    // The probe runs as nobody and must reach the folders below.
    QCOMPARE(::chmod(root_.c_str(), 0755), 0);
}

void TestFileStore::cleanup()
{
    // The folder goes as soon as its row ends, also when the row failed, and not only when the
    // next init() would replace it.
    dir_.reset();
}

// Sets owner and group first and the mode last. chown() clears the set-user-ID and set-group-ID
// bits of an executable file, so in the other order a mode such as 06750 would arrive as 0750.
void TestFileStore::Own(const std::string& relative, bool byNobody, mode_t mode) const
{
    const std::string path = Path(relative);
    QCOMPARE(::chown(path.c_str(), byNobody ? nobody_ : 0, byNobody ? nogroup_ : 0), 0);
    QCOMPARE(::chmod(path.c_str(), mode), 0);
}

// Runs one command of the probe as nobody and gives what it printed. Permission checks do not bind
// root, so refusals for want of rights can only be seen from a process of another user. A crash,
// an exit code other than 0 or 30 seconds without an end gives "probe failed", which no test
// expects.
QByteArray TestFileStore::RunProbe(const QStringList& arguments) const
{
    QProcess probe;
    StartAsNobody(probe, QString::fromUtf8(QUORVEX_STORE_PROBE), arguments);
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit
        || probe.exitCode() != 0)
        return "probe failed: " + probe.readAllStandardError();
    return probe.readAllStandardOutput();
}

// The probe as root or as nobody, its file system calls recorded by strace.
QByteArray TestFileStore::RunTracedProbe(bool asNobody, const QStringList& arguments, QByteArray& trace) const
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    // Without strace the text returned equals no outcome, so the test fails and names the reason
    // instead of passing unchecked.
    if (strace.isEmpty())
        return "strace is missing (tools/install-deps installs it)";
    // The trace lies beside the root folder and not inside it; otherwise it would turn up in the
    // snapshots the caller compares.
    const QString traceFile = QString::fromStdString(root_ + ".trace");
    // -o keeps the trace apart from the probe's own stderr, which is the failure text below. Only
    // calls that open a path or read a link are recorded, as the caller judges by these alone.
    QStringList command{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), traceFile,
                        QStringLiteral("-e"), QStringLiteral("trace=open,openat,openat2,readlink,readlinkat")};
    // setpriv comes after strace on the command line, so strace stays root and can write its trace
    // file while the probe runs as nobody. Clearing the groups matters as well: root's extra
    // groups would otherwise still grant access.
    if (asNobody)
        command << QStringLiteral("setpriv") << QStringLiteral("--reuid=nobody") << QStringLiteral("--regid=nogroup")
                << QStringLiteral("--clear-groups");
    command << QString::fromUtf8(QUORVEX_STORE_PROBE) << arguments;
    QProcess probe;
    // The leak checker cannot run under ptrace; the untraced runs of the probe keep it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Options already set are kept and the new one is added after a colon: "a=1" becomes
    // "a=1:detect_leaks=0", and an empty value becomes just "detect_leaks=0".
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("detect_leaks=0"));
    probe.setProcessEnvironment(environment);
    probe.start(strace, command);
    const bool ended = probe.waitForFinished(30000);
    // Read and removed before the exit is judged, so the caller has the trace of a failed run too
    // and no file stays behind beside the root.
    trace = ReadRaw(traceFile);
    QFile::remove(traceFile);
    if (!ended || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return "probe failed: " + probe.readAllStandardError();
    return probe.readAllStandardOutput();
}

void TestFileStore::replacesContents_data()
{
    QTest::addColumn<bool>("existed");
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QByteArray>("contents");

    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += static_cast<char>(i);
    // The line ending of two characters must arrive unchanged: contents are bytes, with no
    // translation of line breaks.
    QTest::newRow("new file") << false << QByteArray() << QByteArray("hello\r\n");
    QTest::newRow("new empty file") << false << QByteArray() << QByteArray();
    QTest::newRow("longer over shorter") << true << QByteArray("abc") << Pattern(300000);
    // Shows that the old tail is gone: if the new byte were only written over the start, 299999
    // old bytes would follow it.
    QTest::newRow("shorter over longer") << true << Pattern(300000) << QByteArray("x");
    QTest::newRow("empty over existing") << true << QByteArray("old") << QByteArray();
    QTest::newRow("every byte value") << true << QByteArray("old") << everyByte;
}

void TestFileStore::replacesContents()
{
    QFETCH(bool, existed);
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, contents);

    const std::string path = Path("target.txt");
    if (existed)
        WriteRaw(path, old);

    QCOMPARE(Replace(path, contents), QByteArray("ok"));
    // The whole folder is compared, so a temporary left beside the target fails the row even when
    // the target itself is right.
    QCOMPARE(Lines(Take(root_)), Lines({{"target.txt", FileEntry(contents)}}));
}

void TestFileStore::keepsPermissions_data()
{
    QTest::addColumn<int>("mode");

    // 0444 and 0000 can be saved here because permission bits do not stop root. They show that the
    // mode is carried over even when it lets nobody write.
    for (const int mode : {0640, 0600, 0604, 0755, 0444, 0000})
        QTest::addRow("%04o", mode) << mode;
}

void TestFileStore::keepsPermissions()
{
    QFETCH(int, mode);

    const std::string path = Path("target");
    WriteRaw(path, "old");
    QCOMPARE(::chmod(path.c_str(), static_cast<mode_t>(mode)), 0);

    QCOMPARE(Replace(path, "new"), QByteArray("ok"));
    QCOMPARE(ReadRaw(path), QByteArray("new"));
    // The mask drops the bits for the file type and keeps the set-ID and sticky bits along with
    // the nine permission bits.
    QCOMPARE(static_cast<int>(ModeOf(path) & 07777), mode);
}

void TestFileStore::keepsOwnerWhenRootSaves()
{
    // Set-user-ID and set-group-ID too: a save must not drop them.
    const std::string path = Path("target");
    WriteRaw(path, "old");
    // An owner and group other than the saver's, so a new file that simply kept its maker's ids
    // would be found out.
    Own("target", true, 06750);

    QCOMPARE(Replace(path, "new"), QByteArray("ok"));
    struct stat info {};
    QCOMPARE(::stat(path.c_str(), &info), 0);
    QCOMPARE(info.st_uid, nobody_);
    QCOMPARE(info.st_gid, nogroup_);
    // The kernel can clear the set-ID bits when a file changes owner, so a save that sets the mode
    // too early fails here although owner and contents are right.
    QCOMPARE(static_cast<int>(info.st_mode & 07777), 06750);
    QCOMPARE(ReadRaw(path), QByteArray("new"));
}

void TestFileStore::newFileFollowsUmask_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("mode");

    // The expected mode is 0666 with the mask's bits taken out: mask 027 leaves 0640, and mask 0
    // leaves 0666 whole.
    QTest::newRow("022") << 022 << 0644;
    QTest::newRow("077") << 077 << 0600;
    QTest::newRow("027") << 027 << 0640;
    QTest::newRow("000") << 0 << 0666;
}

void TestFileStore::newFileFollowsUmask()
{
    QFETCH(int, mask);
    QFETCH(int, mode);

    const std::string path = Path("new");
    {
        // Only the save runs under the changed mask; the block ends, and the old mask is back,
        // before the mode is checked.
        UmaskScope scope(static_cast<mode_t>(mask));
        QCOMPARE(Replace(path, "data"), QByteArray("ok"));
    }
    QCOMPARE(static_cast<int>(ModeOf(path) & 07777), mode);
}

void TestFileStore::followsSymbolicLinks_data()
{
    // The link is a/link; "@" stands for the temporary root.
    QTest::addColumn<QString>("linkText");
    // Text of a second link, a/middle, or empty for none. The target column is relative to the
    // root and names the file that must receive the bytes.
    QTest::addColumn<QString>("middleLinkText");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("existed");

    QTest::newRow("relative, same folder")
        << QStringLiteral("target") << QString() << QStringLiteral("a/target") << true;
    QTest::newRow("relative, other folder")
        << QStringLiteral("../b/target") << QString() << QStringLiteral("b/target") << true;
    QTest::newRow("absolute") << QStringLiteral("@/b/target") << QString()
                              << QStringLiteral("b/target") << true;
    // a/link leads to a/middle, as its text is relative to its own folder, and from there
    // ../b/target leads to b/target. Resolved against the current folder, either step would miss.
    QTest::newRow("chain of two links") << QStringLiteral("middle") << QStringLiteral("../b/target")
                                        << QStringLiteral("b/target") << true;
    QTest::newRow("dangling link gets its target")
        << QStringLiteral("../b/new") << QString() << QStringLiteral("b/new") << false;
}

void TestFileStore::followsSymbolicLinks()
{
    QFETCH(QString, linkText);
    QFETCH(QString, middleLinkText);
    QFETCH(QString, target);
    QFETCH(bool, existed);

    const QString root = QString::fromStdString(root_);
    linkText.replace(QLatin1Char('@'), root);
    QVERIFY(fs::create_directory(Path("a")));
    QVERIFY(fs::create_directory(Path("b")));
    if (existed) {
        WriteRaw(Path(target.toStdString()), "old");
        QCOMPARE(::chmod(Path(target.toStdString()).c_str(), 0640), 0);
    }
    if (!middleLinkText.isEmpty())
        fs::create_symlink(middleLinkText.toStdString(), Path("a/middle"));
    fs::create_symlink(linkText.toStdString(), Path("a/link"));
    // Taken once the links are in place, so the expected state holds them unchanged and differs in
    // the target alone. For the dangling link this assignment adds an entry, since the target is
    // not there yet.
    Snapshot expected = Take(root_);
    expected[target.toStdString()] = FileEntry("new");

    QCOMPARE(Replace(Path("a/link"), "new"), QByteArray("ok"));
    QCOMPARE(Lines(Take(root_)), Lines(expected));
    // Snapshots hold no modes, so the target's is checked here. 0640 differs from what a new file
    // gets under the common mask 022, so a mode that was not carried over shows.
    if (existed)
        QCOMPARE(static_cast<int>(ModeOf(Path(target.toStdString())) & 07777), 0640);
}

void TestFileStore::failsWithoutTouchingAnything_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("outcome");

    // Each row fails at the Create stage: none of these paths leads to something that could take
    // bytes, so no write is reached.
    QTest::newRow("folder missing") << QStringLiteral("missing/file") << Expect(Stage::Create, ENOENT);
    QTest::newRow("folder is a file") << QStringLiteral("plain/file") << Expect(Stage::Create, ENOTDIR);
    // A slash at the end asks for a folder, so the path fails although the file "plain" is there.
    QTest::newRow("trailing slash on a file") << QStringLiteral("plain/") << Expect(Stage::Create, ENOTDIR);
    QTest::newRow("folder at the path") << QStringLiteral("dir") << Expect(Stage::Create, EISDIR);
    QTest::newRow("link to a folder") << QStringLiteral("dirlink") << Expect(Stage::Create, EISDIR);
    QTest::newRow("link loop") << QStringLiteral("loop1") << Expect(Stage::Create, ELOOP);
    QTest::newRow("empty path") << QString() << Expect(Stage::Create, ENOENT);
}

void TestFileStore::failsWithoutTouchingAnything()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, outcome);

    WriteRaw(Path("plain"), "plain old bytes");
    QVERIFY(fs::create_directory(Path("dir")));
    WriteRaw(Path("dir/inside"), "x");
    fs::create_symlink("dir", Path("dirlink"));
    // The two links point at each other, so following either one never ends at a file.
    fs::create_symlink("loop2", Path("loop1"));
    fs::create_symlink("loop1", Path("loop2"));
    const Snapshot before = Take(root_);

    // The empty row hands over an empty string itself. Path("") would give the root folder with a
    // slash, which is another case.
    QCOMPARE(Replace(path.isEmpty() ? std::string() : Path(path.toStdString()), "new"), outcome);
    QCOMPARE(Lines(Take(root_)), Lines(before));
}

void TestFileStore::failsForUnprivilegedUser_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("folderOwnedByNobody");
    QTest::addColumn<int>("fileMode"); // -1: no file
    QTest::addColumn<bool>("fileOwnedByNobody");
    QTest::addColumn<QByteArray>("outcome");

    // The folder would let nobody put a new file over this one, but the user may not write the
    // file, and the save has to respect that.
    QTest::newRow("read-only file in a writable folder")
        << 0755 << true << 0444 << true << Expect(Stage::Create, EACCES);
    // The same with a file of root's: the folder is open to all and has no sticky bit, so a rename
    // alone would succeed and take the file from its owner.
    QTest::newRow("another user's file in a writable folder")
        << 0777 << false << 0644 << false << Expect(Stage::Create, EACCES);
    QTest::newRow("new file in a read-only folder")
        << 0555 << true << -1 << false << Expect(Stage::Create, EACCES);
    QTest::newRow("read-only file in a read-only folder")
        << 0555 << true << 0444 << true << Expect(Stage::Create, EACCES);
    // The file is open to all and even belongs to nobody, but without search permission on the
    // folder its path cannot be reached.
    QTest::newRow("folder not searchable")
        << 0700 << false << 0666 << true << Expect(Stage::Create, EACCES);
}

void TestFileStore::failsForUnprivilegedUser()
{
    QFETCH(int, folderMode);
    QFETCH(bool, folderOwnedByNobody);
    QFETCH(int, fileMode);
    QFETCH(bool, fileOwnedByNobody);
    QFETCH(QByteArray, outcome);

    QVERIFY(fs::create_directory(Path("work")));
    if (fileMode >= 0) {
        WriteRaw(Path("work/target"), "old contents");
        Own("work/target", fileOwnedByNobody, static_cast<mode_t>(fileMode));
    }
    Own("work", folderOwnedByNobody, static_cast<mode_t>(folderMode));
    const Snapshot before = Take(root_);

    // Made through the probe, because root could write in every one of these cases.
    QCOMPARE(RunProbe({QStringLiteral("replace"), QString::fromStdString(Path("work/target")),
                       QStringLiteral("new")}),
             outcome);
    QCOMPARE(Lines(Take(root_)), Lines(before));
}

void TestFileStore::rewritesInPlaceWhereFolderTakesNoFile()
{
    // A writable file in a folder that takes no new file can still be saved.
    QVERIFY(fs::create_directory(Path("work")));
    // Longer than the new contents: if the file were not cut to its new length, it would read
    // "new, longer contents" afterwards.
    WriteRaw(Path("work/target"), "old, longer contents");
    Own("work/target", true, 0644);
    // The folder belongs to nobody but has no write bit, so a temporary cannot be made in it.
    Own("work", true, 0555);
    struct stat before {};
    QCOMPARE(::stat(Path("work/target").c_str(), &before), 0);

    QCOMPARE(RunProbe({QStringLiteral("replace"), QString::fromStdString(Path("work/target")),
                       QStringLiteral("new")}),
             QByteArray("ok"));
    struct stat after {};
    QCOMPARE(::stat(Path("work/target").c_str(), &after), 0);
    // The same inode number shows that the old file was written to and that no new one took its
    // name.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(ReadRaw(Path("work/target")), QByteArray("new"));
    QCOMPARE(Lines(Take(Path("work"))), Lines({{"target", FileEntry("new")}}));
}

void TestFileStore::rewritesInPlaceWhatNoNewFileMayReplace_data()
{
    QTest::addColumn<KeptFile>("kind");

    QTest::newRow("a second hard link") << KeptFile::HardLinked;
    QTest::newRow("a file bound onto the path") << KeptFile::BindMounted;
    QTest::newRow("root's 0666 file in nobody's folder, saved by nobody") << KeptFile::RootsFileSavedByNobody;
    QTest::newRow("nobody's file, saved by root") << KeptFile::NobodysFileSavedByRoot;
    QTest::newRow("nobody's file of group root, saved by nobody") << KeptFile::GroupNotOurs;
    QTest::newRow("nobody's file in root's folder, saved by nobody") << KeptFile::FolderNotOurs;
}

// The file stays the same file, with its owner, group, mode and every name it has; only
// its contents change, and nothing is left beside it.
void TestFileStore::rewritesInPlaceWhatNoNewFileMayReplace()
{
    QFETCH(KeptFile, kind);

    QVERIFY(fs::create_directory(Path("work")));
    const std::string target = Path("work/target");
    std::string file = target; // where the data really lies
    WriteRaw(target, "old, longer contents");
    std::unique_ptr<BindMount> bound;
    bool asNobody = false;
    switch (kind) {
    // A file renamed into place would take over only one of the names; the other would keep the
    // old bytes.
    case KeptFile::HardLinked:
        QCOMPARE(::link(target.c_str(), Path("work/other").c_str()), 0);
        break;
    // The target is a mount point, and the kernel refuses a rename over it. The bytes lie in
    // outside/source, which is why file is pointed there.
    case KeptFile::BindMounted:
        QVERIFY(fs::create_directory(Path("outside")));
        file = Path("outside/source");
        WriteRaw(file, "old, longer contents");
        bound = std::make_unique<BindMount>(file, target);
        if (!bound->Mount())
            QSKIP("cannot bind-mount here (needs CAP_SYS_ADMIN)");
        break;
    // Nobody may write this file and add files to the folder, but cannot give a new file to root,
    // so the owner would change.
    case KeptFile::RootsFileSavedByNobody:
        Own("work/target", false, 0666);
        Own("work", true, 0755);
        asNobody = true;
        break;
    case KeptFile::NobodysFileSavedByRoot:
        Own("work/target", true, 0640);
        break;
    // Own() sets owner and group as a pair, so this mixed case calls chown() itself. A new file
    // made by nobody could not be given root's group.
    case KeptFile::GroupNotOurs:
        QCOMPARE(::chown(target.c_str(), nobody_, 0), 0);
        QCOMPARE(::chmod(target.c_str(), 0664), 0);
        Own("work", true, 0755);
        asNobody = true;
        break;
    // Nobody may write the file, but the folder is root's and takes no new file from others.
    case KeptFile::FolderNotOurs:
        Own("work/target", true, 0644);
        Own("work", false, 0755);
        asNobody = true;
        break;
    }
    struct stat before {};
    QCOMPARE(::stat(target.c_str(), &before), 0);
    Snapshot expected = Take(root_);
    // Every regular file in the tree is another name for the saved one: both hard links change, as
    // do the mount point and the source it shows. Folders keep their entries.
    for (auto& [name, what] : expected) {
        if (S_ISREG(ModeOf(Path(name))))
            what = FileEntry("new");
    }

    const QByteArray outcome = asNobody ? RunProbe({QStringLiteral("replace"), QString::fromStdString(target),
                                                    QStringLiteral("new")})
                                        : Replace(target, "new");
    QCOMPARE(outcome, QByteArray("ok"));
    struct stat after {};
    QCOMPARE(::stat(target.c_str(), &after), 0);
    // Contents and names could match after a swap as well. Inode, owner, group, mode and link
    // count together show that it is still the old file.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_nlink, before.st_nlink);
    QCOMPARE(ReadRaw(file), QByteArray("new"));
    QCOMPARE(Lines(Take(root_)), Lines(expected));
}

void TestFileStore::writesDeviceInPlace_data()
{
    QTest::addColumn<bool>("throughLink");

    QTest::newRow("/dev/full") << false;
    QTest::newRow("link to /dev/full") << true;
}

void TestFileStore::writesDeviceInPlace()
{
    QFETCH(bool, throughLink);

    struct stat before {};
    QCOMPARE(::stat("/dev/full", &before), 0);
    // Makes sure beforehand that the path is the device: had an ordinary file taken its place, the
    // checks below would compare nothing of use.
    QVERIFY(S_ISCHR(before.st_mode));
    std::string path = "/dev/full";
    if (throughLink) {
        path = Path("full");
        fs::create_symlink("/dev/full", path);
    }

    // Every write to this device fails with ENOSPC, so this outcome proves that the bytes went to
    // the device itself. A file renamed over the node would have given "ok".
    QCOMPARE(Replace(path, "data"), Expect(Stage::Write, ENOSPC));
    struct stat after {};
    QCOMPARE(::stat("/dev/full", &after), 0);
    QVERIFY(S_ISCHR(after.st_mode));
    QCOMPARE(after.st_rdev, before.st_rdev);
    QCOMPARE(after.st_ino, before.st_ino);
    if (throughLink)
        QCOMPARE(Lines(Take(root_)), QStringList{QStringLiteral("full: link /dev/full")});
}

void TestFileStore::writesFifoInPlace_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<QByteArray>("outcome");

    // ENXIO is what a nonblocking open for writing gives when no one reads. A blocking open would
    // wait here without end.
    QTest::newRow("nobody reads") << int(NoReader) << Expect(Stage::Create, ENXIO);
    QTest::newRow("reader takes everything") << int(ReaderTakesAll) << QByteArray("ok");
    QTest::newRow("reader goes away") << int(ReaderGoesAway) << Expect(Stage::Write, EPIPE);
}

void TestFileStore::writesFifoInPlace()
{
    QFETCH(int, reader);
    QFETCH(QByteArray, outcome);

    // More than a pipe holds, so the writer must wait for the reader.
    const QByteArray contents = Pattern(1 << 20);
    const std::string path = Path("pipe");
    QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    int readEnd = -1;
    if (reader != NoReader) {
        // Opened before the save so that the writer finds a reader, and nonblocking because a
        // plain open for reading would itself wait for a writer.
        readEnd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        QVERIFY(readEnd >= 0);
    }
    QByteArray received;
    std::thread readerThread([&] {
        if (readEnd < 0)
            return;
        // Before a writer has come, a read would return 0 just as at the end of the data, so the
        // thread waits for the first bytes. The time limit lets it finish, and join() return, when
        // a save sends nothing.
        pollfd wait{readEnd, POLLIN, 0};
        if (::poll(&wait, 1, 20000) == 1) {
            ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) & ~O_NONBLOCK);
            char buffer[4096];
            ssize_t got = 0;
            // By now the descriptor blocks, so read() waits for more data and returns 0 only once
            // the writer has closed its end.
            while ((got = ::read(readEnd, buffer, sizeof buffer)) > 0) {
                received.append(buffer, got);
                // At most 4096 bytes of the 1 MiB have been taken. Leaving the loop closes the
                // only read end, and the writer, which still has data to send, gets EPIPE.
                if (reader == ReaderGoesAway)
                    break;
            }
        }
        ::close(readEnd);
    });

    const QByteArray result = Replace(path, contents);
    // Joined before the first check for two reasons: a failed check returns, and destroying a
    // thread that was not joined ends the program; and received belongs to the thread until it is
    // done.
    readerThread.join();
    QCOMPARE(result, outcome);
    if (reader == ReaderTakesAll)
        QVERIFY(received == contents);
    QVERIFY(S_ISFIFO(ModeOf(path)));
    QCOMPARE(Take(root_).size(), std::size_t(1));
    // The broken pipe was answered by the error alone: no signal left pending or blocked.
    sigset_t pending;
    sigset_t blocked;
    QCOMPARE(sigpending(&pending), 0);
    // With no new set given, the call changes nothing and only reports which signals are blocked.
    QCOMPARE(pthread_sigmask(SIG_BLOCK, nullptr, &blocked), 0);
    QCOMPARE(sigismember(&pending, SIGPIPE), 0);
    QCOMPARE(sigismember(&blocked, SIGPIPE), 0);
}

void TestFileStore::fullDiskKeepsOldFile()
{
    const std::string small = Path("small");
    QVERIFY(fs::create_directory(small));
    SmallTmpfs tmpfs(small);
    if (!tmpfs.Mount())
        QSKIP("cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)");
    const std::string path = small + "/settings.ini";
    const QByteArray old = Pattern(1000);
    WriteRaw(path, old);
    // Taken after mounting, so it lists what lies on the small disk, the one old file, and a
    // leftover temporary would be a second line.
    const Snapshot before = Take(small);

    // The error comes from the Write stage, when the save had already begun to store bytes, so the
    // old file must have stayed apart from them until then.
    QCOMPARE(Replace(path, Pattern(256 * 1024)), Expect(Stage::Write, ENOSPC));
    QCOMPARE(Lines(Take(small)), Lines(before));
    // The failed temporary gave its space back: a second, smaller save fits beside the old file.
    const QByteArray fits = Pattern(40 * 1024);
    QCOMPARE(Replace(path, fits), QByteArray("ok"));
    QVERIFY(ReadRaw(path) == fits);
}

void TestFileStore::fullDiskKeepsFileRewrittenInPlace_data()
{
    QTest::addColumn<KeptFile>("kind");

    QTest::newRow("a second hard link") << KeptFile::HardLinked;
    QTest::newRow("a file bound onto a path in a roomy folder") << KeptFile::BindMounted;
    QTest::newRow("root's 0666 file in nobody's folder, saved by nobody") << KeptFile::RootsFileSavedByNobody;
    QTest::newRow("nobody's file, saved by root") << KeptFile::NobodysFileSavedByRoot;
    QTest::newRow("nobody's file of group root, saved by nobody") << KeptFile::GroupNotOurs;
    QTest::newRow("nobody's file in root's folder, saved by nobody") << KeptFile::FolderNotOurs;
}

// A file that is rewritten where it lies, on a disk with no room for the new contents:
// the save fails before any old byte is covered, and gives back what it took.
void TestFileStore::fullDiskKeepsFileRewrittenInPlace()
{
    QFETCH(KeptFile, kind);

    const std::string small = Path("small");
    QVERIFY(fs::create_directory(small));
    SmallTmpfs tmpfs(small, "256k");
    if (!tmpfs.Mount())
        QSKIP("cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)");
    // The root of a tmpfs is by default writable by all and sticky. With 0755 nobody can pass
    // through to the work folder but gains no rights here beyond that.
    QCOMPARE(::chmod(small.c_str(), 0755), 0);
    QVERIFY(fs::create_directory(small + "/work"));
    const std::string file = small + "/work/target";
    std::string target = file; // the path saved to
    // Less than one page of 4096 bytes. The new contents of 100000 bytes need 25 such pages, which
    // a full disk does not have.
    const QByteArray old = Pattern(1900);
    WriteRaw(file, old);
    std::unique_ptr<BindMount> bound;
    bool asNobody = false;
    switch (kind) {
    case KeptFile::HardLinked:
        QCOMPARE(::link(file.c_str(), (small + "/work/other").c_str()), 0);
        break;
    case KeptFile::BindMounted:
        // The roomy folder takes the new file; only the rename over the mount point fails.
        QVERIFY(fs::create_directory(Path("roomy")));
        target = Path("roomy/target");
        // An empty file that serves only as the mount point; what is saved to this path lands in
        // the file on the small disk.
        WriteRaw(target, QByteArray());
        bound = std::make_unique<BindMount>(file, target);
        if (!bound->Mount())
            QSKIP("cannot bind-mount here (needs CAP_SYS_ADMIN)");
        break;
    case KeptFile::RootsFileSavedByNobody:
        Own("small/work/target", false, 0666);
        Own("small/work", true, 0755);
        asNobody = true;
        break;
    case KeptFile::NobodysFileSavedByRoot:
        Own("small/work/target", true, 0640);
        break;
    case KeptFile::GroupNotOurs:
        QCOMPARE(::chown(file.c_str(), nobody_, 0), 0);
        QCOMPARE(::chmod(file.c_str(), 0664), 0);
        Own("small/work", true, 0755);
        asNobody = true;
        break;
    case KeptFile::FolderNotOurs:
        Own("small/work/target", true, 0644);
        Own("small/work", false, 0755);
        asNobody = true;
        break;
    }
    const QByteArray contents = Pattern(100000);
    // The contents lie outside the small disk, so they take none of its room, and are readable by
    // all, because the probe fetches them from this file as nobody.
    WriteRaw(Path("contents"), contents);
    QCOMPARE(::chmod(Path("contents").c_str(), 0644), 0);
    // Takes the room that is left only after all other files are in place; what follows finds the
    // disk full.
    FillUp(small + "/filler");
    struct stat before {};
    QCOMPARE(::stat(file.c_str(), &before), 0);
    const Snapshot expected = Take(root_);
    // One save for both attempts, so the second differs from the first only in the room on the
    // disk.
    const auto save = [&] {
        return asNobody ? RunProbe({QStringLiteral("replace-with"), QString::fromStdString(target),
                                    QString::fromStdString(Path("contents"))})
                        : Replace(target, contents);
    };

    QCOMPARE(save(), Expect(Stage::Write, ENOSPC));
    QCOMPARE(Lines(Take(root_)), Lines(expected));
    struct stat after {};
    QCOMPARE(::stat(file.c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    // Space set aside past the end of a file changes neither its size nor its bytes, so only the
    // block count can show that it was given back.
    QCOMPARE(after.st_blocks, before.st_blocks);

    // With room again the same save goes through, into the same file.
    QVERIFY(fs::remove(small + "/filler"));
    QCOMPARE(save(), QByteArray("ok"));
    QVERIFY(ReadRaw(file) == contents);
    QCOMPARE(::stat(file.c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
}

// Each row: the old file's bytes and where it has holes (no blocks), and the new size.
void TestFileStore::fullDiskKeepsFileRewrittenUnreserved_data()
{
    // The old file is oldData bytes of pattern, then stretched to oldSize; where the two are equal
    // there is no hole.
    QTest::addColumn<qint64>("oldData");
    QTest::addColumn<qint64>("oldSize");
    QTest::addColumn<qint64>("newSize");

    // The tail past the old end does not fit: it is cut off before an old byte is covered.
    QTest::newRow("longer than the old file") << qint64(1900) << qint64(1900) << qint64(100000);
    QTest::newRow("longer than the old file, which ends in a hole")
        << qint64(1900) << qint64(20000) << qint64(100000);
    // The new bytes fit within the old size, but covering the hole needs a block: the old
    // bytes already covered are written back.
    QTest::newRow("shorter, over a hole of the old file") << qint64(4096) << qint64(16384) << qint64(12000);
}

// A file rewritten in place on a full disk whose file system reserves nothing: the order
// of the writes alone keeps the old bytes.
void TestFileStore::fullDiskKeepsFileRewrittenUnreserved()
{
    QFETCH(qint64, oldData);
    QFETCH(qint64, oldSize);
    QFETCH(qint64, newSize);

    const std::string small = Path("small");
    QVERIFY(fs::create_directory(small));
    SmallTmpfs tmpfs(small, "256k");
    if (!tmpfs.Mount())
        QSKIP("cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)");
    const std::string file = small + "/target";
    WriteRaw(file, Pattern(oldData));
    // Growing a file this way adds no blocks. In the last row 4096 bytes become 16384: one page of
    // data and three of hole. The new 12000 bytes need three pages, so two would have to be found
    // on a full disk.
    QCOMPARE(::truncate(file.c_str(), oldSize), 0);
    // The second name makes the save write into the old file instead of putting a new one in its
    // place, and so brings it to the order of writes tested here.
    QCOMPARE(::link(file.c_str(), (small + "/other").c_str()), 0);
    // Shifted by one byte, so that new and old differ at every position: the first byte is 7 where
    // the old one is 0. With the plain pattern, old bytes that had been overwritten would look
    // untouched.
    const QByteArray contents = Pattern(newSize + 1).mid(1);
    FillUp(small + "/filler");
    const Snapshot expected = Take(root_);

    QCOMPARE(ReplaceWithoutReserving(file, contents), Expect(Stage::Write, ENOSPC));
    QCOMPARE(Lines(Take(root_)), Lines(expected));

    QVERIFY(fs::remove(small + "/filler"));
    // fallocate() still fails in this run, so with room on the disk the save has to succeed
    // without reserving any.
    QCOMPARE(ReplaceWithoutReserving(file, contents), QByteArray("ok"));
    QVERIFY(ReadRaw(file) == contents);
    QVERIFY(ReadRaw(small + "/other") == contents);
}

// Each row: who owns the folder the link lies in and its mode, who planted the link, who
// saves through it, whether it points at nothing yet, and whether the kernel refuses to
// follow it where fs.protected_symlinks is on (a sticky world-writable folder, a link that
// is neither the saver's nor the folder owner's).
void TestFileStore::plantedLinkInStickyFolder_data()
{
    QTest::addColumn<bool>("folderByNobody");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("linkByNobody");
    QTest::addColumn<bool>("savedByNobody");
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<bool>("refused");

    QTest::newRow("nobody's link in root's sticky folder, saved by root")
        << false << 01777 << true << false << false << true;
    QTest::newRow("root's link in nobody's sticky folder, saved by nobody")
        << true << 01777 << false << true << false << true;
    QTest::newRow("nobody's link to a file not there yet, saved by root")
        << false << 01777 << true << false << true << true;
    // This row and the two after it are followed even with the setting on, each for one reason:
    // the link is the saver's own, it belongs to the folder's owner, or the folder has no sticky
    // bit.
    QTest::newRow("the saver's own link in a sticky folder")
        << false << 01777 << false << false << false << false;
    QTest::newRow("a link of the sticky folder's owner, saved by root")
        << true << 01777 << true << false << false << false;
    QTest::newRow("nobody's link in an open folder without the sticky bit, saved by root")
        << false << 0777 << true << false << false << false;
}

// A link is followed exactly where the kernel follows it, and by the kernel: the save
// opens the link's own path and never reads the link or opens its target by name. With
// fs.protected_symlinks off (as on some machines) every link is followed and the calls
// alone show who follows it.
void TestFileStore::plantedLinkInStickyFolder()
{
    QFETCH(bool, folderByNobody);
    QFETCH(int, folderMode);
    QFETCH(bool, linkByNobody);
    QFETCH(bool, savedByNobody);
    QFETCH(bool, dangling);
    QFETCH(bool, refused);

    QVERIFY(fs::create_directory(Path("victim")));
    const std::string victim = Path(dangling ? "victim/new.txt" : "victim/important.txt");
    if (!dangling) {
        WriteRaw(victim, "important");
        Own("victim/important.txt", savedByNobody, 0644);
    }
    // The saver owns the target and its folder, so ordinary permissions never stand in the way and
    // only the rule about links can refuse the save.
    Own("victim", savedByNobody, 0755);
    QVERIFY(fs::create_directory(Path("shared")));
    Own("shared", folderByNobody, static_cast<mode_t>(folderMode));
    const std::string link = Path("shared/notes.txt");
    // A new link belongs to whoever makes it, so nobody's link is made by a process of nobody's.
    if (linkByNobody) {
        QProcess planter;
        StartAsNobody(planter, QStringLiteral("ln"),
                      {QStringLiteral("-s"), QString::fromStdString(victim), QString::fromStdString(link)});
        QVERIFY(planter.waitForFinished(30000));
        QCOMPARE(planter.exitCode(), 0);
    } else {
        fs::create_symlink(victim, link);
    }
    struct stat planted {};
    QCOMPARE(::lstat(link.c_str(), &planted), 0);
    QCOMPARE(planted.st_uid, linkByNobody ? nobody_ : 0);
    Snapshot expected = Take(root_);
    // With the setting on, a row marked refused gives false and the save must end in EACCES with
    // nothing changed. With it off the same row gives true and the target must be written.
    const bool followed = !refused || !LinksProtected();
    if (followed)
        expected[fs::path(victim).lexically_relative(root_).native()] = FileEntry("planted");

    QByteArray trace;
    const QByteArray outcome = RunTracedProbe(
        savedByNobody, {QStringLiteral("replace"), QString::fromStdString(link), QStringLiteral("planted")}, trace);
    QCOMPARE(outcome, followed ? QByteArray("ok") : Expect(Stage::Create, EACCES));
    QCOMPARE(Lines(Take(root_)), Lines(expected));
    if (dangling)
        return; // a link to nothing is followed by hand, by the same rule
    // strace prints a path between double quotes, so the quotes make a match cover the whole path
    // and not just the start of a longer one.
    const QByteArray quotedLink = '"' + ToBytes(link) + '"';
    const QString calls = QString::fromLocal8Bit(trace);
    // Holds for the refused rows as well: the open is tried on the link's own path, and the kernel
    // is the one to say no.
    QVERIFY2(trace.contains("openat(AT_FDCWD, " + quotedLink + ", O_WRONLY"), trace.constData());
    QVERIFY2(!trace.contains("readlink(" + quotedLink) && !trace.contains("readlinkat(AT_FDCWD, " + quotedLink),
             trace.constData());
    // Fits open, openat and openat2, with or without the folder argument. The path is escaped
    // because the dot in its file name would otherwise match any character.
    const QRegularExpression openedByName(QStringLiteral("open[a-z0-9]*\\((AT_FDCWD, )?\"")
                                          + QRegularExpression::escape(QString::fromStdString(victim)) + QStringLiteral("\""));
    QVERIFY2(!calls.contains(openedByName), trace.constData());
}

// A killed save may have left its named temporary. The next save of that target takes away
// only what is certainly such a leftover: a plain file of the user's own, with no other
// name, named as this program names them for that target, that no living save holds.
void TestFileStore::removesOnlyOwnDeadTemporaries()
{
    QVERIFY(fs::create_directory(Path("work")));
    const auto in = [&](const char* name) { return Path("work/") + name; };
    WriteRaw(in("notes.txt"), "old");
    // The one file here that must go. Its ending after the last dash has six characters, as have
    // the endings of those spared for another reason, while "toolong" has seven, so only the
    // length sets that one apart.
    WriteRaw(in(".notes.txt.qvx-dead01"), "left by a killed save");
    WriteRaw(in(".notes.txt.qvx-alive1"), "a save still running");
    WriteRaw(in(".notes.txt.qvx-nobody"), "another user's");
    QCOMPARE(::chown(in(".notes.txt.qvx-nobody").c_str(), nobody_, nogroup_), 0);
    WriteRaw(in("elsewhere"), "a link's target");
    fs::create_symlink("elsewhere", in(".notes.txt.qvx-link01"));
    WriteRaw(in(".notes.txt.qvx-twice1"), "a file with a second name");
    QCOMPARE(::link(in(".notes.txt.qvx-twice1").c_str(), in("second-name").c_str()), 0);
    QVERIFY(fs::create_directory(in(".notes.txt.qvx-dir001")));
    WriteRaw(in(".notes.txt.A1b2C3"), "another program's temporary");
    WriteRaw(in(".notes.txt.qvx-toolong"), "not a name this program makes");
    WriteRaw(in(".other.txt.qvx-dead02"), "another target's");
    // Plays the save that is still running. Locks of flock() belong to the opened file and not to
    // the process, so this one stands in the way of the save below although both run in the same
    // process.
    const int holder = ::open(in(".notes.txt.qvx-alive1").c_str(), O_RDONLY | O_CLOEXEC);
    QVERIFY(holder >= 0);
    QCOMPARE(::flock(holder, LOCK_EX), 0);
    Snapshot expected = Take(root_);
    expected.erase("work/.notes.txt.qvx-dead01");
    expected["work/notes.txt"] = FileEntry("new");

    // The outcome is kept and checked only after the lock is let go, so that a failed check does
    // not leave the descriptor open.
    const QByteArray outcome = Replace(in("notes.txt"), "new");
    ::close(holder);
    QCOMPARE(outcome, QByteArray("ok"));
    QCOMPARE(Lines(Take(root_)), Lines(expected));
}

void TestFileStore::readsContents_data()
{
    QTest::addColumn<QByteArray>("contents");

    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += static_cast<char>(i);
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("every byte value") << everyByte;
    // Long enough that the contents have to be put together from several reads, in order and
    // without a gap.
    QTest::newRow("larger than one read") << Pattern(200000);
}

void TestFileStore::readsContents()
{
    QFETCH(QByteArray, contents);

    WriteRaw(Path("file"), contents);
    QVERIFY(Read(Path("file")) == "ok\n" + contents);
}

void TestFileStore::readFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("outcome");

    QTest::newRow("missing file") << QStringLiteral("missing") << Expect(Stage::Read, ENOENT);
    QTest::newRow("missing folder") << QStringLiteral("missing/file") << Expect(Stage::Read, ENOENT);
    QTest::newRow("dangling link") << QStringLiteral("dangling") << Expect(Stage::Read, ENOENT);
    // Nothing there is a file to read, and nothing waits: not a FIFO for its writer, not
    // an endless device.
    QTest::newRow("folder") << QStringLiteral("dir") << QByteArray("no file\n");
    QTest::newRow("FIFO nobody writes") << QStringLiteral("pipe") << QByteArray("no file\n");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero") << QByteArray("no file\n");
    QTest::newRow("/dev/urandom") << QStringLiteral("/dev/urandom") << QByteArray("no file\n");
}

void TestFileStore::readFailures()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, outcome);

    QVERIFY(fs::create_directory(Path("dir")));
    fs::create_symlink("nowhere", Path("dangling"));
    fs::create_symlink("/dev/zero", Path("zero"));
    QCOMPARE(::mkfifo(Path("pipe").c_str(), 0600), 0);
    const std::string full = path.startsWith(QLatin1Char('/')) ? path.toStdString() : Path(path.toStdString());
    // For the rows expecting "no file" the comparison also proves that nothing was read, since any
    // byte would follow that line.
    QCOMPARE(Read(full), outcome);
}

// Each row: the file's size (holes all of it where sparse), the reader's limit, and
// whether it reads to the end or fails with EFBIG.
void TestFileStore::readsWithinLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("sparse");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("fits");

    QTest::newRow("shorter than the limit") << qint64(1000) << false << qint64(4096) << true;
    QTest::newRow("exactly the limit") << qint64(200000) << false << qint64(200000) << true;
    // Together with the row above it pins the edge: 200000 bytes pass a limit of 200000, and one
    // more fails.
    QTest::newRow("one byte past the limit") << qint64(200001) << false << qint64(200000) << false;
    QTest::newRow("empty, limit 0") << qint64(0) << false << qint64(0) << true;
    QTest::newRow("one byte, limit 0") << qint64(1) << false << qint64(0) << false;
    // The size is all hole, so the file takes almost no disk. The reader must stop at 1 MiB and
    // not gather 8 GiB in memory.
    QTest::newRow("8 GiB sparse file") << (qint64(8) << 30) << true << qint64(1 << 20) << false;
}

void TestFileStore::readsWithinLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, sparse);
    QFETCH(qint64, limit);
    QFETCH(bool, fits);

    const std::string path = Path("file");
    const QByteArray contents = sparse ? QByteArray() : Pattern(size);
    WriteRaw(path, contents);
    if (sparse)
        QCOMPARE(::truncate(path.c_str(), size), 0);

    // Made outside the try block: opening has to succeed for a file of any size, and going over
    // the limit is reported by ReadMore().
    FileReader file(path, static_cast<std::size_t>(limit));
    std::string read;
    try {
        while (file.ReadMore(read)) {
        }
        // Coming here means the end was reached without an error, which is wrong for a row that
        // should not fit; the catch block holds the opposite check.
        QVERIFY2(fits, "read past the limit");
        QVERIFY(ToBytes(read) == contents);
    } catch (const FileStoreError& error) {
        QVERIFY2(!fits, error.what());
        QCOMPARE(Expect(error.stage(), error.error()), Expect(Stage::Read, EFBIG));
        // What it held to the limit was read, and nothing past it.
        QCOMPARE(static_cast<qint64>(read.size()), limit);
        if (!sparse)
            QVERIFY(ToBytes(read) == contents.left(limit));
    }
}

void TestFileStore::readAsUnprivilegedUser_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("outcome");

    QTest::newRow("readable") << 0644 << QByteArray("ok\nold contents");
    QTest::newRow("unreadable") << 0600 << Expect(Stage::Read, EACCES);
}

void TestFileStore::readAsUnprivilegedUser()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, outcome);

    WriteRaw(Path("file"), "old contents");
    // The file is root's, so nobody is judged by the last digit of the mode: 4 lets it read, 0
    // does not.
    Own("file", false, static_cast<mode_t>(mode));
    QCOMPARE(RunProbe({QStringLiteral("read"), QString::fromStdString(Path("file"))}), outcome);
}

void TestFileStore::tellsExistingFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("exists");

    QTest::newRow("regular file") << QStringLiteral("file") << true;
    QTest::newRow("empty file") << QStringLiteral("empty") << true;
    // Links are followed and the answer is about what they lead to, so a link to a file counts
    // while links to a folder or to nothing do not.
    QTest::newRow("link to a file") << QStringLiteral("filelink") << true;
    QTest::newRow("FIFO") << QStringLiteral("pipe") << false;
    QTest::newRow("device") << QStringLiteral("/dev/null") << false;
    QTest::newRow("folder") << QStringLiteral("dir") << false;
    QTest::newRow("link to a folder") << QStringLiteral("dirlink") << false;
    QTest::newRow("dangling link") << QStringLiteral("dangling") << false;
    QTest::newRow("missing") << QStringLiteral("missing") << false;
    // A path that runs through a plain file cannot be looked up at all; that too is a plain false
    // and not an error.
    QTest::newRow("below a file") << QStringLiteral("file/x") << false;
}

void TestFileStore::tellsExistingFile()
{
    QFETCH(QString, path);
    QFETCH(bool, exists);

    WriteRaw(Path("file"), "x");
    WriteRaw(Path("empty"), "");
    QVERIFY(fs::create_directory(Path("dir")));
    fs::create_symlink("file", Path("filelink"));
    fs::create_symlink("dir", Path("dirlink"));
    fs::create_symlink("nowhere", Path("dangling"));
    QCOMPARE(::mkfifo(Path("pipe").c_str(), 0600), 0);
    const std::string full = path.startsWith(QLatin1Char('/')) ? path.toStdString()
                                                               : Path(path.toStdString());
    QCOMPARE(IsExistingFile(full), exists);
}

// No application object is made. The tests need none, as they wait for each QProcess with
// waitForFinished() and not through an event loop.
QTEST_APPLESS_MAIN(TestFileStore)
#include "tst_file_store.moc"
