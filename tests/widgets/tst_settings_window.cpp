// The settings file as the window reads it at its first showing and writes it at close.

#include "form_fixture.h"
#include "support/test_support.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWindow>

namespace fs = std::filesystem;

namespace {

// The four lines a close must write for these values, spelled out independently.
QByteArray Written(int top, int left, int position)
{
    // The order is header, top, left, position, so top comes before left, while QPoint takes x
    // (left) first. A window moved to (300, 250) therefore goes with Written(250, 300, ...).
    return "[SETTINGS]\r\n" + QByteArray::number(top) + "\r\n" + QByteArray::number(left) + "\r\n"
           + QByteArray::number(position) + "\r\n";
}

// The first obstacle is in place before the window is shown. The other two are set up between
// showing and closing, so that the first showing still works undisturbed.
enum class Obstacle { FolderNamedLikeTheFile, FolderGone, FullDisk };


// What lies at the settings path: no small file at all, or a file that goes on and on.
enum class Hostile { Fifo, LinkToZero, LinkToRandom, Sparse, SparseAfterTwoLines, LongLine };

// The cast comes before the shift because 8 << 30 does not fit a 32-bit int. The value is
// 8,589,934,592 bytes, reached with truncate, so the test file takes almost no disk space.
constexpr qint64 kEightGiB = qint64(8) << 30;

} // namespace

// Custom types need this before addColumn and QFETCH can carry them through QVariant. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Obstacle)
Q_DECLARE_METATYPE(Hostile)

class SettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests; if it fails, none of them runs.
    void initTestCase();
    void noFileKeepsDesignedValues();
    // Qt Test pairs slots by name: appliesStoredValues_data fills the table, then
    // appliesStoredValues runs once for each row. Renaming one slot of a pair without the other
    // breaks the link.
    void appliesStoredValues_data();
    void appliesStoredValues();
    void hostileFilesNeitherHangNorFlood_data();
    void hostileFilesNeitherHangNorFlood();
    void failedCloseKeepsWindowOpen_data();
    void failedCloseKeepsWindowOpen();
    void closesOverBoundFile();
    void accessErrorsForOrdinaryUser_data();
    void accessErrorsForOrdinaryUser();
    void fullDiskKeepsFileRewrittenInPlace_data();
    void fullDiskKeepsFileRewrittenInPlace();

private:
    // Filled in by initTestCase. The initial 0 is root's id, with which the access tests would
    // prove nothing, so a failed lookup has to stop the whole run.
    uid_t nobody_ = 0;
    gid_t nogroup_ = 0;
};

void SettingsWindowTest::initTestCase()
{
    FailOnQtWarnings();
    QVERIFY2(LookUpNobody(nobody_, nogroup_), "the tests of access errors need the user nobody and group nogroup");
}

void SettingsWindowTest::noFileKeepsDesignedValues()
{
    FormFixture f;
    Form1Window* form = f.form();
    // QPoint is (x, y), so the designed left is 443 and the designed top 325. The file written at
    // close below holds them the other way round, 325 first.
    QCOMPARE(form->pos(), QPoint(443, 325));
    QCOMPARE(form->AlphaBlendValue(), 255);
    QCOMPARE(form->windowOpacity(), 1.0);
    QVERIFY(!QFile::exists(QString::fromStdString(f.SettingsPath())));

    QVERIFY(form->close());
    const QByteArray written = ReadRaw(f.SettingsPath());
    QCOMPARE(written, Bytes("[SETTINGS]\r\n325\r\n443\r\n55\r\n"));
    // The size counts the CRs and the final line end too: 12 bytes for the header line, 5 + 5 for
    // the two places and 4 for the position make 26.
    QCOMPARE(written.size(), 26);
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
}

// Each row: the file's bytes, what the first showing leaves, how often the slider's change
// handling ran, and the message shown (none when empty). Closing then writes those values.
void SettingsWindowTest::appliesStoredValues_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("opacity");
    QTest::addColumn<int>("changes");
    QTest::addColumn<QByteArray>("message");

    const QByteArray none;
    // Opacity follows the slider as 35 + 4 * position: 20 gives 115, 0 gives 35, 54 gives 251 and
    // the designed 55 gives 255. The one change is the slider's move from 55 to 20.
    QTest::newRow("written form") << Bytes("[SETTINGS]\r\n200\r\n100\r\n20\r\n") << 200 << 100 << 20 << 115 << 1 << none;
    QTest::newRow("LF only") << Bytes("[SETTINGS]\n200\n100\n20\n") << 200 << 100 << 20 << 115 << 1 << none;
    QTest::newRow("no final line end") << Bytes("[SETTINGS]\r\n200\r\n100\r\n20") << 200 << 100 << 20 << 115 << 1 << none;
    // A CR is dropped wherever it stands in a line, so "3\r25" reads as 325 and does not split
    // into two lines.
    QTest::newRow("lone CRs dropped") << Bytes("[SETTINGS]\r\n3\r25\r\n4\r43\r\n2\r0\r\n") << 325 << 443 << 20 << 115 << 1 << none;
    // The literal is split after \x1a because a hex escape takes every hex digit that follows, and
    // would swallow the 9. The 9 after Ctrl-Z is ignored, so top is 200 and not 2009, yet reading
    // goes on with the next line.
    QTest::newRow("Ctrl-Z ends a line's text")
        << Bytes("[SETTINGS]\r\n200\x1a" "9\r\n100\r\n20\x1a\r\n") << 200 << 100 << 20 << 115 << 1 << none;
    // The first line is skipped without a look at its text, but it must be there: the numbers are
    // counted from the second line on.
    QTest::newRow("empty first line") << Bytes("\r\n200\r\n100\r\n20\r\n") << 200 << 100 << 20 << 115 << 1 << none;
    QTest::newRow("lines after the fourth ignored")
        << Bytes("[SETTINGS]\r\n200\r\n100\r\n20\r\nabc\r\n") << 200 << 100 << 20 << 115 << 1 << none;
    QTest::newRow("leading space and plus") << Bytes("[SETTINGS]\r\n 200\r\n+100\r\n  20\r\n") << 200 << 100 << 20 << 115 << 1 << none;
    // Both hex prefixes are accepted, with either case of the x: C8 is 12 * 16 + 8 = 200, and 14
    // is 16 + 4 = 20.
    QTest::newRow("$C8 and 0xC8") << Bytes("[SETTINGS]\r\n$C8\r\n0xC8\r\n0X14\r\n") << 200 << 200 << 20 << 115 << 1 << none;
    // Only top has a lower bound here, and closing then writes 0 in place of the stored -50. The
    // next row shows that a left far off the screen is taken as it is.
    QTest::newRow("-50 raised to 0") << Bytes("[SETTINGS]\r\n-50\r\n100\r\n20\r\n") << 0 << 100 << 20 << 115 << 1 << none;
    QTest::newRow("left 5000 kept") << Bytes("[SETTINGS]\r\n200\r\n5000\r\n20\r\n") << 200 << 5000 << 20 << 115 << 1 << none;
    // The clamped value equals the position the slider already has, so its change handling does
    // not run and the opacity stays at 255. Compare the next row, where -7 becomes 0 and counts as
    // one change.
    QTest::newRow("position 200 clamps to 55 unseen")
        << Bytes("[SETTINGS]\r\n200\r\n100\r\n200\r\n") << 200 << 100 << 55 << 255 << 0 << none;
    QTest::newRow("position -7 clamps to 0") << Bytes("[SETTINGS]\r\n200\r\n100\r\n-7\r\n") << 200 << 100 << 0 << 35 << 1 << none;
    QTest::newRow("position 54") << Bytes("[SETTINGS]\r\n200\r\n100\r\n54\r\n") << 200 << 100 << 54 << 251 << 1 << none;

    // A line that is not there reads as empty text, which is no number. By then top and left have
    // been applied, and they stay.
    QTest::newRow("missing fourth line") << Bytes("[SETTINGS]\r\n200\r\n100\r\n") << 200 << 100 << 55 << 255 << 0
                                         << QByteArray("'' is not a valid integer value.");
    // Values are applied one by one as they are converted, and the first bad one ends the reading.
    // Top is already 200 here, while left and the slider keep their designed values.
    QTest::newRow("bad left keeps top") << Bytes("[SETTINGS]\r\n200\r\n1e3\r\n20\r\n") << 200 << 443 << 55 << 255 << 0
                                        << QByteArray("'1e3' is not a valid integer value.");
    QTest::newRow("bad top: nothing applied") << Bytes("[SETTINGS]\r\nabc\r\n100\r\n20\r\n") << 325 << 443 << 55 << 255 << 0
                                              << QByteArray("'abc' is not a valid integer value.");
    // An empty file is not the same as no file: its second line reads as empty text and raises the
    // message, whereas a missing file is passed over silently.
    QTest::newRow("empty file") << QByteArray("") << 325 << 443 << 55 << 255 << 0
                                << QByteArray("'' is not a valid integer value.");
    // Spaces are accepted before a number but not after it; the message quotes the text with its
    // trailing space.
    QTest::newRow("trailing space") << Bytes("[SETTINGS]\r\n200 \r\n100\r\n20\r\n") << 325 << 443 << 55 << 255 << 0
                                    << QByteArray("'200 ' is not a valid integer value.");
    // 3000000000 is above 2147483647, the largest signed 32-bit value, and is refused, neither
    // wrapped nor clamped.
    QTest::newRow("beyond 32 bits") << Bytes("[SETTINGS]\r\n3000000000\r\n100\r\n20\r\n") << 325 << 443 << 55 << 255 << 0
                                    << QByteArray("'3000000000' is not a valid integer value.");
    QTest::newRow("bad position keeps top and left") << Bytes("[SETTINGS]\r\n-50\r\n100\r\n$\r\n") << 0 << 100 << 55 << 255 << 0
                                                     << QByteArray("'$' is not a valid integer value.");
}

void SettingsWindowTest::appliesStoredValues()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, top);
    QFETCH(int, left);
    QFETCH(int, position);
    QFETCH(int, opacity);
    QFETCH(int, changes);
    QFETCH(QByteArray, message);

    FormFixture f(false);
    Form1Window* form = f.form();
    // The file has to be written before show(), because the first showing is what reads it.
    WriteRaw(f.SettingsPath(), contents);
    int changesSeen = 0;
    // The wrapper counts the calls and then runs the form's own handler. Without that second step
    // the opacity would not follow the slider, and the checks below would fail.
    const Handler original = f.ui().TrackBar1->OnChange;
    f.ui().TrackBar1->OnChange = [&] {
        ++changesSeen;
        original();
    };
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));

    std::vector<ShownMessage> expected;
    if (!message.isEmpty())
        expected.push_back(ErrorBox(message.toStdString()));
    // Take also empties the recorder, so the check after closing sees just the messages that
    // closing itself produced.
    const std::vector<ShownMessage> shown = f.recorder.Take();
    QVERIFY2(shown == expected, qPrintable(Describe(shown)));
    QVERIFY(form->isVisible());
    QCOMPARE(form->pos(), QPoint(left, top));
    QCOMPARE(f.ui().TrackBar1->Position(), position);
    QCOMPARE(changesSeen, changes);
    QCOMPARE(form->AlphaBlendValue(), opacity);
    // The native window has to carry the opacity as well, as a fraction: 115 of 255 is about 0.45.
    QCOMPARE(form->windowHandle()->opacity(), opacity / 255.0);

    QVERIFY(form->close());
    // What is written is what the window holds, not the text that was read. After "bad left keeps
    // top" the file gets 200, 443 and 55, and the faulty 1e3 is gone.
    QCOMPARE(ReadRaw(f.SettingsPath()), Written(top, left, position));
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
}

// Each row: what is at the settings path (a long line: its text), what the first showing
// leaves and shows, and what closing shows (it closes when that is empty). A stay-on-top
// change in between reads the same thing again.
void SettingsWindowTest::hostileFilesNeitherHangNorFlood_data()
{
    QTest::addColumn<Hostile>("kind");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("left");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("closing");

    const QByteArray none;
    const QByteArray tooLarge("I/O error 27."); // EFBIG: no line may run past 32 MiB
    // Nothing to read there: as if there were no file. Closing writes into it, as into any
    // FIFO or device, and a FIFO that nobody reads takes nothing (ENXIO).
    QTest::newRow("FIFO nobody writes") << Hostile::Fifo << none << 325 << 443 << none << QByteArray("I/O error 6.");
    // Devices take whatever is written to them, so here closing succeeds without a message, unlike
    // for the FIFO.
    QTest::newRow("link to /dev/zero") << Hostile::LinkToZero << none << 325 << 443 << none << none;
    QTest::newRow("link to /dev/urandom") << Hostile::LinkToRandom << none << 325 << 443 << none << none;
    // The file is one run of NULs with no line end, so the very first line passes the limit and
    // nothing is applied. Closing still succeeds and leaves the four short lines in its place.
    QTest::newRow("8 GiB sparse file") << Hostile::Sparse << none << 325 << 443 << tooLarge << none;
    // The first three lines are ordinary, so top and left are applied before the fourth runs past
    // the limit. The slider stays at 55.
    QTest::newRow("endless fourth line keeps top and left")
        << Hostile::SparseAfterTwoLines << none << 200 << 100 << tooLarge << none;

    // Below the 32 MiB limit a line is read whole and fails only as a number, so the message
    // quotes all 1,048,576 digits.
    const QByteArray mebibyte(1 << 20, '7');
    QTest::newRow("1 MiB of digits") << Hostile::LongLine << mebibyte << 325 << 443
                                     << "'" + mebibyte + "' is not a valid integer value." << none;
    const QByteArray sixteen(16 << 20, '7');
    QTest::newRow("16 MiB of digits") << Hostile::LongLine << sixteen << 325 << 443
                                      << "'" + sixteen + "' is not a valid integer value." << none;
    // The leading spaces are skipped however many there are, so this is a valid top of 200. Left
    // is 443 because the test's file has that on its next line.
    QTest::newRow("16 MiB of spaces before 200")
        << Hostile::LongLine << QByteArray(16 << 20, ' ') + "200" << 200 << 443 << none << none;
}

void SettingsWindowTest::hostileFilesNeitherHangNorFlood()
{
    QFETCH(Hostile, kind);
    QFETCH(QByteArray, line);
    QFETCH(int, top);
    QFETCH(int, left);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, closing);

    FormFixture f(false);
    Form1Window* form = f.form();
    const std::string path = f.SettingsPath();
    switch (kind) {
    case Hostile::Fifo:
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
        break;
    case Hostile::LinkToZero:
        fs::create_symlink("/dev/zero", path);
        break;
    case Hostile::LinkToRandom:
        fs::create_symlink("/dev/urandom", path);
        break;
    case Hostile::Sparse:
        WriteRaw(path, QByteArray());
        // Growing an empty file with truncate makes a hole that reads as NULs, so nothing is
        // really written.
        QCOMPARE(::truncate(path.c_str(), kEightGiB), 0);
        break;
    case Hostile::SparseAfterTwoLines:
        // The text stops after "20" with no line end, so the NULs added by truncate belong to the
        // fourth line.
        WriteRaw(path, Bytes("[SETTINGS]\r\n200\r\n100\r\n20"));
        QCOMPARE(::truncate(path.c_str(), kEightGiB), 0);
        break;
    case Hostile::LongLine:
        // The long text stands where top belongs. The two lines after it repeat the designed left
        // and position, so only top can differ.
        WriteRaw(path, "[SETTINGS]\r\n" + line + "\r\n443\r\n55\r\n");
        break;
    }
    // symlink_status does not follow links, so a link to a device counts as a link. That lets the
    // last check notice a close that replaced the link with a file.
    const fs::file_type type = fs::symlink_status(path).type();
    std::vector<ShownMessage> expected;
    if (!message.isEmpty())
        expected.push_back(ErrorBox(message.toStdString()));

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    std::vector<ShownMessage> shown = f.recorder.Take();
    // The failure text is cut to 300 characters because a message may quote 16 MiB of digits.
    QVERIFY2(shown == expected, qPrintable(Describe(shown).left(300)));
    QCOMPARE(form->pos(), QPoint(left, top));
    QCOMPARE(f.ui().TrackBar1->Position(), 55);

    // Where the rows apply nothing they leave the designed place.
    const bool applies = QPoint(left, top) != QPoint(443, 325);
    // Moving the window away shows whether the second reading applies anything: with a usable top
    // it jumps back to (left, top), otherwise it stays at (300, 250).
    form->move(300, 250);
    form->SetFormStyle(TForm1::Style::Normal);
    shown = f.recorder.Take();
    QVERIFY2(shown == expected, qPrintable(Describe(shown).left(300)));
    QCOMPARE(form->pos(), applies ? QPoint(left, top) : QPoint(300, 250));

    // close() returns false when the window refuses to close, which is expected exactly in the
    // rows that name a closing message.
    QCOMPARE(form->close(), closing.isEmpty());
    shown = f.recorder.Take();
    if (closing.isEmpty()) {
        QVERIFY2(shown.empty(), qPrintable(Describe(shown)));
    } else {
        QVERIFY2(shown == std::vector{ErrorBox(closing.toStdString())}, qPrintable(Describe(shown)));
    }
    // What was no regular file stays what it was; a regular file holds the four lines.
    QCOMPARE(fs::symlink_status(path).type(), type);
    // The expected place comes from the window itself, since it depends on the row: (300, 250)
    // where nothing was applied, otherwise the place read from the file.
    if (type == fs::file_type::regular)
        QCOMPARE(ReadRaw(path), Written(form->y(), form->x(), 55));
}

void SettingsWindowTest::failedCloseKeepsWindowOpen_data()
{
    QTest::addColumn<Obstacle>("obstacle");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("folder named settings.ini") << Obstacle::FolderNamedLikeTheFile << QByteArray("File access denied.");
    QTest::newRow("folder gone") << Obstacle::FolderGone << QByteArray("Invalid filename.");
    // 28 is ENOSPC, no space left on the device.
    QTest::newRow("full disk") << Obstacle::FullDisk << QByteArray("I/O error 28.");
}

// Every attempt shows the error and leaves the window open and the old file as it was,
// until the file can be written.
void SettingsWindowTest::failedCloseKeepsWindowOpen()
{
    QFETCH(Obstacle, obstacle);
    QFETCH(QByteArray, message);

    FormFixture f(false);
    Form1Window* form = f.form();
    std::string folder = f.SettingsFolder().toStdString();
    const QByteArray old = Bytes("[SETTINGS]\r\n200\r\n100\r\n20\r\n");
    SmallTmpfs tmpfs(folder + "/small");
    if (obstacle == Obstacle::FullDisk) {
        folder = folder + "/small";
        QVERIFY(fs::create_directory(folder));
        if (!tmpfs.Mount())
            QSKIP("cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)");
        // The settings path now leads to the small file system. From here on the path must come
        // from SettingsFilePath(), as it does below.
        UseSettingsFilePath(folder + "/settings.ini");
        WriteRaw(folder + "/settings.ini", old);
    }
    if (obstacle == Obstacle::FolderNamedLikeTheFile)
        QVERIFY(fs::create_directory(f.SettingsPath()));
    const std::string path = SettingsFilePath();

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
    // The new place differs from both the designed and the stored one, so the final check can tell
    // a real write from old contents.
    form->move(300, 250);

    if (obstacle == Obstacle::FolderGone)
        QVERIFY(fs::remove_all(folder) > 0);
    // The disk is filled after the old file was stored and read; any earlier and there would be no
    // room to set the case up.
    if (obstacle == Obstacle::FullDisk)
        FillUp(folder + "/filler");
    // The second attempt shows that a failed close leaves nothing behind that changes the next
    // one: again one message, and the window stays open.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        const std::vector<ShownMessage> shown = f.recorder.Take();
        QVERIFY2(shown == std::vector{ErrorBox(message.toStdString())}, qPrintable(Describe(shown)));
    }
    // Each case first checks that the failed closes changed nothing, then takes its obstacle away
    // so that the close below can succeed.
    switch (obstacle) {
    case Obstacle::FolderNamedLikeTheFile:
        QVERIFY(fs::is_directory(path));
        // fs::remove takes a folder only when it is empty, so this also proves that the failed
        // closes put nothing into it.
        QVERIFY(fs::remove(path));
        break;
    case Obstacle::FolderGone:
        QVERIFY(!fs::exists(folder));
        QVERIFY(fs::create_directory(folder));
        break;
    case Obstacle::FullDisk:
        QCOMPARE(ReadRaw(path), old);
        // The exact listing catches a temporary file left over from a failed write.
        QCOMPARE(Entries(QString::fromStdString(folder)), (QStringList{QStringLiteral("filler"), QStringLiteral("settings.ini")}));
        QVERIFY(fs::remove(folder + "/filler"));
        break;
    }

    QVERIFY(form->close());
    QVERIFY(!form->isVisible());
    // On the full disk the old file was read at the first showing and set the slider to 20. In the
    // other two cases there was nothing to read, and it kept 55.
    QCOMPARE(ReadRaw(path), Written(250, 300, obstacle == Obstacle::FullDisk ? 20 : 55));
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
}

// No rename can replace a file bound onto settings.ini (EBUSY), but the file is writable:
// closing writes it where it is, into the bound file.
void SettingsWindowTest::closesOverBoundFile()
{
    FormFixture f(false);
    Form1Window* form = f.form();
    const std::string source = f.SettingsFolder().toStdString() + "/elsewhere.ini";
    WriteRaw(source, Bytes("[SETTINGS]\r\n200\r\n100\r\n20\r\n"));
    // A bind mount needs an existing target, so an empty file is created at the settings path
    // first.
    WriteRaw(f.SettingsPath(), QByteArray());
    BindMount bound(source, f.SettingsPath());
    if (!bound.Mount())
        QSKIP("cannot bind-mount here (needs CAP_SYS_ADMIN)");

    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(form->pos(), QPoint(100, 200));
    form->move(300, 250);
    QVERIFY(form->close());
    QVERIFY2(f.recorder.messages.empty(), qPrintable(Describe(f.recorder.messages)));
    // Reading the source and not the settings path proves that the write went through the mount
    // into the bound file.
    QCOMPARE(ReadRaw(source), Written(250, 300, 20));
    QCOMPARE(Entries(f.SettingsFolder()), (QStringList{QStringLiteral("elsewhere.ini"), QStringLiteral("settings.ini")}));
}

// Each row: who owns the folder and the file and with which mode (no file when the
// file's mode is -1), the probe's report, and the file afterwards.
void SettingsWindowTest::accessErrorsForOrdinaryUser_data()
{
    QTest::addColumn<bool>("folderByNobody");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("fileByNobody");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<QByteArrayList>("report");
    QTest::addColumn<QByteArray>("after");

    const QByteArray old = Bytes("[SETTINGS]\r\n200\r\n100\r\n20\r\nextra\r\n");
    // The probe prints "shown" with top, left and position, "box" for each message, and "open" or
    // "closed" after each attempt to close. A refused close is tried twice.
    const QByteArrayList deniedTwice{"shown 200 100 20", "box File access denied.", "open",
                                     "box File access denied.", "open"};
    // Nobody owns the folder and could put a new file in place of root's, but a file that may not
    // be written must be refused and kept as it is.
    QTest::newRow("read-only file") << true << 0755 << false << 0644 << deniedTwice << old;
    QTest::newRow("read-only folder and file") << false << 0755 << false << 0644 << deniedTwice << old;
    QTest::newRow("read-only folder, no file")
        << false << 0755 << false << -1
        << QByteArrayList{"shown 325 443 55", "box File access denied.", "open", "box File access denied.", "open"}
        << QByteArray("(unreadable)");
    // The file itself may be written, so it is rewritten where it stands.
    QTest::newRow("read-only folder, writable file")
        << false << 0755 << true << 0644 << QByteArrayList{"shown 200 100 20", "closed"}
        << Bytes("[SETTINGS]\r\n200\r\n100\r\n20\r\n");
    // Here the box comes before "shown", because already the reading fails; the window then
    // appears with its designed values.
    QTest::newRow("unreadable file")
        << true << 0755 << false << 0600
        << QByteArrayList{"box File access denied.", "shown 325 443 55", "box File access denied.", "open",
                          "box File access denied.", "open"}
        << old;
    // Written where it is: a new file in its place would be nobody's.
    QTest::newRow("root's 0666 file in nobody's folder")
        << true << 0755 << false << 0666 << QByteArrayList{"shown 200 100 20", "closed"}
        << Bytes("[SETTINGS]\r\n200\r\n100\r\n20\r\n");
    // Its file cannot even be seen: nothing is read, and nothing can be created.
    QTest::newRow("folder out of reach")
        << false << 0700 << false << 0644
        << QByteArrayList{"shown 325 443 55", "box File access denied.", "open", "box File access denied.", "open"}
        << old;
}

void SettingsWindowTest::accessErrorsForOrdinaryUser()
{
    QFETCH(bool, folderByNobody);
    QFETCH(int, folderMode);
    QFETCH(bool, fileByNobody);
    QFETCH(int, fileMode);
    QFETCH(QByteArrayList, report);
    QFETCH(QByteArray, after);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const std::string top = root.path().toStdString();
    // QTemporaryDir makes a folder for its owner alone. Without this the probe, running as nobody,
    // could not reach anything below it, and every row would look like "folder out of reach".
    QCOMPARE(::chmod(top.c_str(), 0755), 0);
    // The probe's own runtime folder: Qt wants it private to the user that runs it.
    const std::string runtime = top + "/runtime";
    QVERIFY(fs::create_directory(runtime));
    QCOMPARE(::chown(runtime.c_str(), nobody_, nogroup_), 0);
    QCOMPARE(::chmod(runtime.c_str(), 0700), 0);

    const std::string folder = top + "/app";
    const std::string path = folder + "/settings.ini";
    QVERIFY(fs::create_directory(folder));
    if (fileMode >= 0) {
        WriteRaw(path, Bytes("[SETTINGS]\r\n200\r\n100\r\n20\r\nextra\r\n"));
        QCOMPARE(::chown(path.c_str(), fileByNobody ? nobody_ : 0, fileByNobody ? nogroup_ : 0), 0);
        QCOMPARE(::chmod(path.c_str(), static_cast<mode_t>(fileMode)), 0);
    }
    QCOMPARE(::chown(folder.c_str(), folderByNobody ? nobody_ : 0, folderByNobody ? nogroup_ : 0), 0);
    QCOMPARE(::chmod(folder.c_str(), static_cast<mode_t>(folderMode)), 0);
    const QStringList before = Entries(QString::fromStdString(folder));
    struct stat file {};
    // False in the row without a file, which skips the comparison of inode, owner and mode at the
    // end. Root can look into the folder even where nobody cannot.
    const bool fileThere = ::stat(path.c_str(), &file) == 0;

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString(runtime));
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(runtime));
    probe.setProcessEnvironment(environment);
    // Root passes over permission bits, so the window has to run in a process of its own under the
    // ordinary user for these modes to matter.
    StartAsNobody(probe, QStringLiteral(QUORVEX_SETTINGS_PROBE), {QString::fromStdString(path)});
    QVERIFY(probe.waitForFinished(60000));
    QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
             probe.readAllStandardError().constData());
    // trimmed() removes the final newline, which would otherwise give an empty last entry and
    // upset the comparison.
    QCOMPARE(probe.readAllStandardOutput().trimmed().split('\n'), report);

    QCOMPARE(ReadRaw(path), after);
    QCOMPARE(Entries(QString::fromStdString(folder)), before);
    struct stat now {};
    if (fileThere) {
        QCOMPARE(::stat(path.c_str(), &now), 0);
        // An unchanged inode shows that the file was rewritten where it stands; a new file renamed
        // over it would have another one.
        QCOMPARE(now.st_ino, file.st_ino);
        QCOMPARE(now.st_uid, file.st_uid);
        QCOMPARE(now.st_mode, file.st_mode);
    }
}

void SettingsWindowTest::fullDiskKeepsFileRewrittenInPlace_data()
{
    AddInPlaceRows();
}

// Closed as nobody on a full disk, over a settings file of 1,900 bytes that holds no block
// yet (written sparse): the four lines need room the disk does not have. Every close fails
// and keeps the file as it was; with room again the close writes the four lines into it.
void SettingsWindowTest::fullDiskKeepsFileRewrittenInPlace()
{
    QFETCH(InPlace, kind);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const std::string top = root.path().toStdString();
    const auto own = [&](const std::string& path, bool byNobody, mode_t mode) {
        QCOMPARE(::chown(path.c_str(), byNobody ? nobody_ : 0, byNobody ? nogroup_ : 0), 0);
        QCOMPARE(::chmod(path.c_str(), mode), 0);
    };
    QCOMPARE(::chmod(top.c_str(), 0755), 0);
    const std::string runtime = top + "/runtime";
    QVERIFY(fs::create_directory(runtime));
    own(runtime, true, 0700);
    const std::string small = top + "/small";
    QVERIFY(fs::create_directory(small));
    SmallTmpfs tmpfs(small, "256k");
    if (!tmpfs.Mount())
        QSKIP("cannot mount a small tmpfs here (needs CAP_SYS_ADMIN)");
    // This must follow the mount: the mounted file system brings its own root folder, and owner
    // and mode set earlier would belong to the folder now hidden beneath it.
    own(small, false, 0755);
    const std::string folder = small + "/app";
    QVERIFY(fs::create_directory(folder));
    const std::string file = folder + "/settings.ini";
    WriteRaw(file, QByteArray());
    // The length becomes 1,900 without any data being stored, so even the 26 bytes of the four
    // lines need a block the full disk cannot give.
    QCOMPARE(::truncate(file.c_str(), 1900), 0);
    own(file, true, 0644);
    own(folder, true, 0755);
    std::string path = file;
    std::unique_ptr<BindMount> bound;
    switch (kind) {
    case InPlace::HardLinked:
        // With a second name on the same inode, replacing the file would part the two names, so it
        // has to be written in place.
        QCOMPARE(::link(file.c_str(), (folder + "/copy.ini").c_str()), 0);
        break;
    case InPlace::OtherUsersFile:
        own(file, false, 0666);
        break;
    case InPlace::FolderNotOurs:
        own(folder, false, 0755);
        break;
    case InPlace::BoundOntoPath:
        // The settings path now lies in a folder with room to spare, while the bytes behind it are
        // still on the full disk. From here "path" is what the probe opens and "file" is where the
        // data lives.
        QVERIFY(fs::create_directory(top + "/roomy"));
        own(top + "/roomy", true, 0755);
        path = top + "/roomy/settings.ini";
        WriteRaw(path, QByteArray());
        own(path, true, 0644);
        // Kept in a variable outside the switch so that the object lives until the test ends.
        // Being declared after tmpfs, it is destroyed before it.
        bound = std::make_unique<BindMount>(file, path);
        if (!bound->Mount())
            QSKIP("cannot bind-mount here (needs CAP_SYS_ADMIN)");
        break;
    }
    FillUp(small + "/filler");
    struct stat before {};
    QCOMPARE(::stat(file.c_str(), &before), 0);
    // Checks the setup itself: if the file already held a block, the four lines might fit and the
    // close would not fail.
    QCOMPARE(before.st_blocks, blkcnt_t(0));
    const QStringList entries = Entries(QString::fromStdString(folder));
    const auto close = [&] {
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"})
            environment.insert(QString::fromLatin1(name), QString::fromStdString(runtime));
        probe.setProcessEnvironment(environment);
        StartAsNobody(probe, QStringLiteral(QUORVEX_SETTINGS_PROBE), {QString::fromStdString(path)});
        // A failed run is returned as a line of the report, so the comparison at the call fails
        // and shows the probe's error output.
        if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            return QByteArrayList{"probe failed: " + probe.readAllStandardError()};
        return probe.readAllStandardOutput().trimmed().split('\n');
    };

    // Its NULs are no number: the window keeps its designed place.
    const QByteArray unread = "box '' is not a valid integer value.";
    QCOMPARE(close(), (QByteArrayList{unread, "shown 325 443 55", "box I/O error 28.", "open", "box I/O error 28.", "open"}));
    // Both the length and the contents must be back: no shortened file and no piece of the four
    // lines.
    QVERIFY(ReadRaw(file) == QByteArray(1900, '\0'));
    QCOMPARE(Entries(QString::fromStdString(folder)), entries);
    struct stat after {};
    QCOMPARE(::stat(file.c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_blocks, before.st_blocks);

    QVERIFY(fs::remove(small + "/filler"));
    // A new probe reads the same NULs again, hence the same box first, but now its first close
    // succeeds.
    QCOMPARE(close(), (QByteArrayList{unread, "shown 325 443 55", "closed"}));
    // The file must also have been cut from 1,900 bytes to 26, or NULs would follow the four
    // lines.
    QCOMPARE(ReadRaw(file), Written(325, 443, 55));
    QCOMPARE(Entries(QString::fromStdString(folder)), entries);
    QCOMPARE(::stat(file.c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
}

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included here, after the
// class definition.
QUORVEX_WIDGET_TEST_MAIN(SettingsWindowTest)
#include "tst_settings_window.moc"
