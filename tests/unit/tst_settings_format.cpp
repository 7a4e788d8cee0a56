/*
 * Checks the settings text format in both directions: data rows feed raw bytes to
 * SettingsLineReader and compare the lines it returns, and triples of integers go to
 * SettingsFileText for an exact byte comparison. The reader is stateful, so each test builds a
 * fresh one and calls NextLine in file order. It is driven both from a view of the complete data
 * and from a callback that supplies pieces, and the two must agree on the first four lines.
 */
#include "rules/settings_format.h"
#include "support/test_support.h"

#include <cstdint>
#include <limits>
#include <string>

#include <QByteArray>
#include <QByteArrayList>
#include <QTest>

// Qt Test runs each slot once per row of the slot with the same name plus _data. Since the class
// is declared in a source file, the .moc include at the end is needed to link it.
class TestSettingsFormat : public QObject {
    Q_OBJECT

private slots:
    void readsFirstFourLines_data();
    void readsFirstFourLines();
    void asksForPiecesOnlyAsFarAsTheLinesReach_data();
    void asksForPiecesOnlyAsFarAsTheLinesReach();
    void writesFourLines_data();
    void writesFourLines();
};

void TestSettingsFormat::readsFirstFourLines_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArrayList>("lines");

    // Shared by the rows whose line ends vary but must not alter what is read.
    const QByteArrayList written{"[SETTINGS]", "325", "443", "55"};
    QTest::newRow("CR LF") << Bytes("[SETTINGS]\r\n325\r\n443\r\n55\r\n") << written;
    QTest::newRow("LF only") << Bytes("[SETTINGS]\n325\n443\n55\n") << written;
    QTest::newRow("no final line end") << Bytes("[SETTINGS]\r\n325\r\n443\r\n55") << written;
    QTest::newRow("lone CR inside a line is dropped")
        << Bytes("[SETTINGS]\r\n3\r25\r\n443\r\n55\r\n") << written;
    QTest::newRow("CR CR LF") << Bytes("[SETTINGS]\r\n325\r\r\n443\r\n55\r\n") << written;
    QTest::newRow("lone CR at the end") << Bytes("[SETTINGS]\r\n325\r\n443\r\n55\r") << written;
    QTest::newRow("CR after LF starts no line") << Bytes("[SETTINGS]\n\r325\n\r443\n55") << written;
    // The literal is split after \x1a because a hex escape takes every hex digit that follows, so
    // the 5 would be swallowed. After the first Ctrl-Z, everything up to the LF goes, including a
    // CR and a second Ctrl-Z; 443 is still the third line.
    QTest::newRow("Ctrl-Z mid-line skips the rest of that line only")
        << Bytes("[SETTINGS]\r\n32\x1a" "5\r9\x1a!\r\n443\r\n55\r\n")
        << QByteArrayList{"[SETTINGS]", "32", "443", "55"};
    QTest::newRow("Ctrl-Z at a line start")
        << Bytes("[SETTINGS]\r\n\x1a" "325\r\n443\r\n55\r\n")
        << QByteArrayList{"[SETTINGS]", "", "443", "55"};
    QTest::newRow("Ctrl-Z in the last line without line end")
        << Bytes("[SETTINGS]\r\n325\r\n443\r\n5\x1a" "5")
        << QByteArrayList{"[SETTINGS]", "325", "443", "5"};
    // Reading past the end yields empty lines, so missing lines and empty ones look alike to the
    // caller.
    QTest::newRow("empty file") << QByteArray() << QByteArrayList{"", "", "", ""};
    QTest::newRow("three lines only") << Bytes("[SETTINGS]\r\n200\r\n100\r\n")
                                      << QByteArrayList{"[SETTINGS]", "200", "100", ""};
    QTest::newRow("one line end only") << Bytes("\r\n") << QByteArrayList{"", "", "", ""};
    QTest::newRow("empty lines are lines") << Bytes("\n\n200\n")
                                           << QByteArrayList{"", "", "200", ""};
    QTest::newRow("leading space kept") << Bytes("[SETTINGS]\r\n 200\r\n100\r\n20\r\n")
                                        << QByteArrayList{"[SETTINGS]", " 200", "100", "20"};
    QTest::newRow("trailing space and tab kept")
        << Bytes("[SETTINGS]\r\n200 \r\n100\t\r\n20\r\n")
        << QByteArrayList{"[SETTINGS]", "200 ", "100\t", "20"};
    QTest::newRow("lines after the fourth ignored")
        << Bytes("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n") << QByteArrayList{"a", "b", "c", "d"};
    // Splitting "1\0" from "2" keeps \02 from being read as one octal escape. The expected line
    // with the NUL goes through Bytes, since a QByteArray made from a plain char pointer stops at
    // the first NUL.
    QTest::newRow("NUL and high bytes kept") << Bytes("\xff\x80\r\n1\0" "2\r\n\x1b\r\n$C8")
                                             << QByteArrayList{"\xff\x80", Bytes("1\0" "2"),
                                                               "\x1b", "$C8"};
}

void TestSettingsFormat::readsFirstFourLines()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArrayList, lines);

    // The size is passed explicitly so that a NUL doesn't cut the input short.
    SettingsLineReader reader(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    for (const QByteArray& expected : lines)
        QCOMPARE(ToBytes(reader.NextLine()), expected);
}

// Each row: the data, handed out in pieces of the given size, and how much of it four lines
// take; the lines read are those of the whole data at once.
void TestSettingsFormat::asksForPiecesOnlyAsFarAsTheLinesReach_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("piece");
    QTest::addColumn<int>("needed");

    const QByteArray written = Bytes("[SETTINGS]\r\n325\r\n443\r\n55\r\nafter\r\nmore\r\n");
    // The offset of "after" is the length of the four lines with their line ends: 12 + 5 + 5 + 4 =
    // 26.
    const int fourLines = written.indexOf("after");
    QTest::newRow("byte by byte stops at the fourth line end") << written << 1 << fourLines;
    QTest::newRow("pieces of 3") << written << 3 << fourLines;
    QTest::newRow("one piece holds it all") << written << 4096 << int(written.size());
    // The pieces are "a\r", "\nb", "\r\n" and so on, so some pairs are cut in two. The accepted
    // range is 11 to 12, which only the six pieces ending at the fourth LF meet.
    QTest::newRow("CR LF split across pieces") << Bytes("a\r\nb\r\nc\r\nd\r\ne") << 2 << 11;
    // The 7 is "\n1\n2\n3\n". The last piece is short, so all 100011 bytes are handed out, still
    // under 101007.
    QTest::newRow("long first line") << QByteArray(100000, 'x') + "\n1\n2\n3\nrest" << 1000 << 100000 + 7;
    QTest::newRow("data ends first") << Bytes("[SETTINGS]\r\n200") << 5 << 15;
}

void TestSettingsFormat::asksForPiecesOnlyAsFarAsTheLinesReach()
{
    QFETCH(QByteArray, data);
    QFETCH(int, piece);
    QFETCH(int, needed);

    const std::string_view all(data.constData(), static_cast<std::size_t>(data.size()));
    std::size_t given = 0;
    SettingsLineReader pieces([&](std::string& buffer) {
        // False means the data has ended and nothing was appended; true always comes with at least
        // one new byte.
        if (given == all.size())
            return false;
        // substr shortens the last piece to what is left, so given never passes the end.
        const std::string_view next = all.substr(given, static_cast<std::size_t>(piece));
        buffer.append(next);
        given += next.size();
        return true;
    });
    SettingsLineReader whole(all);
    for (int line = 0; line < 4; ++line)
        QCOMPARE(ToBytes(pieces.NextLine()), ToBytes(whole.NextLine()));
    // Whole pieces: at most one piece past what the lines take.
    const auto neededBytes = static_cast<std::size_t>(needed);
    // With pieces of 1 this demands exactly 26 bytes; with pieces of 3, the ninth piece brings 27,
    // inside 26 to 28.
    QVERIFY2(given >= neededBytes && given < neededBytes + static_cast<std::size_t>(piece),
             qPrintable(QStringLiteral("asked for %1 bytes").arg(given)));
}

void TestSettingsFormat::writesFourLines_data()
{
    QTest::addColumn<std::int32_t>("top");
    QTest::addColumn<std::int32_t>("left");
    QTest::addColumn<std::int32_t>("position");
    QTest::addColumn<QByteArray>("bytes");

    // The minimum has no positive counterpart in 32 bits, so its row would expose a writer that
    // negates before printing digits.
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    QTest::newRow("designed place, 26 bytes")
        << 325 << 443 << 55 << Bytes("[SETTINGS]\r\n325\r\n443\r\n55\r\n");
    QTest::newRow("negative and zero") << -50 << -1 << 0 << Bytes("[SETTINGS]\r\n-50\r\n-1\r\n0\r\n");
    QTest::newRow("32-bit limits") << min << max << 10
                                   << Bytes("[SETTINGS]\r\n-2147483648\r\n2147483647\r\n10\r\n");
}

void TestSettingsFormat::writesFourLines()
{
    QFETCH(std::int32_t, top);
    QFETCH(std::int32_t, left);
    QFETCH(std::int32_t, position);
    QFETCH(QByteArray, bytes);

    QCOMPARE(ToBytes(SettingsFileText(top, left, position)), bytes);
}

QTEST_APPLESS_MAIN(TestSettingsFormat)
#include "tst_settings_format.moc"
