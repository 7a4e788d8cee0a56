/*
 * Checks how a failed file operation is turned into words. One path takes an errno and whether the
 * file was being created, and yields both a number and a message; a second takes such a number
 * straight to its message. The other two tests cover the system's own wording for an errno and the
 * trimming of such text at its end. Each check runs once per row of its table, and the rows share
 * no state.
 */
#include "rules/file_store.h"
#include "support/test_support.h"

#include <cerrno>
#include <string>

#include <QByteArray>
#include <QTest>

class TestFileErrors : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds a table by name: the slot's own name plus "_data". Renaming one without the
    // other leaves the test without its rows.
    void mapsErrnoToFileError_data();
    void mapsErrnoToFileError();
    void messageForFileError_data();
    void messageForFileError();
    void cleansErrorDescription_data();
    void cleansErrorDescription();
    void describesOsError_data();
    void describesOsError();
};

void TestFileErrors::mapsErrnoToFileError_data()
{
    QTest::addColumn<int>("err");
    // Decides the outcome for ENOENT and ENOTDIR; EACCES gives 5 either way.
    QTest::addColumn<bool>("creating");
    QTest::addColumn<int>("ioError");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("ENOENT reading") << ENOENT << false << 2 << QByteArray("File not found");
    QTest::newRow("ENOENT creating") << ENOENT << true << 3 << QByteArray("Invalid filename");
    QTest::newRow("ENOTDIR creating") << ENOTDIR << true << 3 << QByteArray("Invalid filename");
    // Only creating turns ENOTDIR into 3. When reading, the errno passes through, and the 20 in
    // the text is its Linux value.
    QTest::newRow("ENOTDIR reading keeps its number")
        << ENOTDIR << false << ENOTDIR << QByteArray("I/O error 20");
    QTest::newRow("EMFILE") << EMFILE << true << 4 << QByteArray("Too many open files");
    QTest::newRow("ENFILE") << ENFILE << false << 4 << QByteArray("Too many open files");
    QTest::newRow("EACCES creating") << EACCES << true << 5 << QByteArray("File access denied");
    QTest::newRow("EACCES reading") << EACCES << false << 5 << QByteArray("File access denied");
    QTest::newRow("EPERM") << EPERM << true << 5 << QByteArray("File access denied");
    QTest::newRow("EROFS") << EROFS << true << 5 << QByteArray("File access denied");
    QTest::newRow("EISDIR") << EISDIR << true << 5 << QByteArray("File access denied");
    QTest::newRow("ETXTBSY") << ETXTBSY << true << 5 << QByteArray("File access denied");
    // Not translated to 101, the number whose message is "Disk full".
    QTest::newRow("ENOSPC shows its own number") << ENOSPC << true << 28 << QByteArray("I/O error 28");
    QTest::newRow("EDQUOT shows its own number") << EDQUOT << false << 122 << QByteArray("I/O error 122");
    // Their numbers are those of table rows; the message must still be their own.
    QTest::newRow("EIO is no access error") << EIO << true << EIO << QByteArray("I/O error 5");
    // EMFILE also yields 4, but with "Too many open files", so the number alone does not settle
    // the message.
    QTest::newRow("EINTR is no open-file limit") << EINTR << false << EINTR << QByteArray("I/O error 4");
}

void TestFileErrors::mapsErrnoToFileError()
{
    QFETCH(int, err);
    QFETCH(bool, creating);
    QFETCH(int, ioError);
    QFETCH(QByteArray, message);

    QCOMPARE(IoErrorFromErrno(err, creating), ioError);
    // The message is asked for by errno, not by passing ioError to FileErrorMessage: 5 results
    // from both EACCES and EIO, whose messages differ.
    QCOMPARE(ToBytes(FileErrorMessageFromErrno(err, creating)), message);
}

void TestFileErrors::messageForFileError_data()
{
    QTest::addColumn<int>("ioError");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("100") << 100 << QByteArray("Read beyond end of file");
    QTest::newRow("101") << 101 << QByteArray("Disk full");
    QTest::newRow("106") << 106 << QByteArray("Invalid numeric input");
    QTest::newRow("1") << 1 << QByteArray("I/O error 1");
    QTest::newRow("32") << 32 << QByteArray("I/O error 32");
    QTest::newRow("112") << 112 << QByteArray("I/O error 112");
    // Zero and negative numbers get the general text too; neither is treated as success.
    QTest::newRow("0") << 0 << QByteArray("I/O error 0");
    QTest::newRow("negative") << -7 << QByteArray("I/O error -7");
}

void TestFileErrors::messageForFileError()
{
    QFETCH(int, ioError);
    QFETCH(QByteArray, message);

    QCOMPARE(ToBytes(FileErrorMessage(ioError)), message);
}

void TestFileErrors::cleansErrorDescription_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("cleaned");

    QTest::newRow("already clean") << QByteArray("Permission denied") << QByteArray("Permission denied");
    QTest::newRow("full stop and CR LF") << QByteArray("Access is denied.\r\n")
                                         << QByteArray("Access is denied");
    // Stops, blanks, the tab, DEL and 0x01 all go, in whatever order, back to the "e" of "use".
    QTest::newRow("mixed trailing run") << QByteArray("In use . \t.\x7f\x01..")
                                        << QByteArray("In use");
    QTest::newRow("inner stops and spaces kept") << QByteArray("v1.2 disk. full ")
                                                 << QByteArray("v1.2 disk. full");
    QTest::newRow("leading space kept") << QByteArray("  text") << QByteArray("  text");
    QTest::newRow("nothing but the run") << QByteArray(". \r\n.") << QByteArray();
    // 0xE9 is negative where char is signed, so a plain signed "below space" test would take it
    // for a control character and cut it off.
    QTest::newRow("high byte ends the run") << QByteArray("caf\xe9.") << QByteArray("caf\xe9");
}

void TestFileErrors::cleansErrorDescription()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, cleaned);

    QCOMPARE(ToBytes(CleanErrorDescription(std::string_view(text.constData(),
                                                            static_cast<std::size_t>(text.size())))),
             cleaned);
}

void TestFileErrors::describesOsError_data()
{
    QTest::addColumn<int>("err");
    QTest::addColumn<QByteArray>("description");

    QTest::newRow("EACCES") << EACCES << QByteArray("Permission denied");
    QTest::newRow("ENOENT") << ENOENT << QByteArray("No such file or directory");
    QTest::newRow("ENOSPC") << ENOSPC << QByteArray("No space left on device");
    // The expected texts are glibc's English ones, including this form for a number it does not
    // know.
    QTest::newRow("unknown number") << 9999 << QByteArray("Unknown error 9999");
}

void TestFileErrors::describesOsError()
{
    QFETCH(int, err);
    QFETCH(QByteArray, description);

    QCOMPARE(ToBytes(OsErrorDescription(err)), description);
}

QTEST_APPLESS_MAIN(TestFileErrors)
#include "tst_file_errors.moc"
