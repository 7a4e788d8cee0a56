#include "rules/box_text.h"
#include "support/test_support.h"

#include <string_view>

#include <QByteArray>
#include <QByteArrayList>
#include <QTest>

namespace {

// "row 1" to "row <last>", one per line.
QByteArray Rows(int first, int last)
{
    QByteArrayList rows;
    for (int i = first; i <= last; ++i)
        rows << "row " + QByteArray::number(i);
    return rows.join('\n');
}

} // namespace

class TestBoxText : public QObject {
    Q_OBJECT

private slots:
    void keepsBeginningAndEnd_data();
    void keepsBeginningAndEnd();
};

// Each row: the text and what a box shows of it, spelled out by hand: at most 600
// characters and 10 rows from its start, the ellipsis (0x85), at most 300 characters and 5
// rows from its end; a text of up to 901 characters and 15 rows is shown whole. A word of
// more than 64 characters breaks after every 64.
void TestBoxText::keepsBeginningAndEnd_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("shown");

    const QByteArray tail("' is not a valid integer value.");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("a message of its own") << QByteArray("'abc' is not a valid integer value.")
                                          << QByteArray("'abc' is not a valid integer value.");
    const QByteArray longest = QByteArray("word ").repeated(173) + "abcd" + tail + ".";
    QTest::newRow("901 characters shown whole") << longest << longest;
    QTest::newRow("902 characters") << QByteArray("word ").repeated(173) + "abcde" + tail + "."
                                    << QByteArray("word ").repeated(120) + "\x85" + "rd " + QByteArray("word ").repeated(52)
                                           + "abcde" + tail + ".";
    // The quote and the digits are one word, the ellipsis in it.
    const QByteArray quoted = "'" + QByteArray(63, '7') + QByteArray("\n" + QByteArray(64, '7')).repeated(8) + "\n"
                              + QByteArray(24, '7') + "\x85" + QByteArray(39, '7') + QByteArray("\n" + QByteArray(64, '7')).repeated(3)
                              + "\n" + QByteArray(38, '7') + tail;
    QTest::newRow("870 digits quoted") << "'" + QByteArray(870, '7') + tail << quoted;
    QTest::newRow("16 MiB of digits quoted") << "'" + QByteArray(16 << 20, '7') + tail << quoted;
    QTest::newRow("15 rows shown whole") << Rows(1, 15) << Rows(1, 15);
    QTest::newRow("16 rows lose the eleventh") << Rows(1, 16) << Rows(1, 10) + "\x85" + Rows(12, 16);
    QTest::newRow("a name of 300 line breaks")
        << "Cannot create file \"" + QByteArray(300, '\n') + "\". File name too long"
        << "Cannot create file \"" + QByteArray(9, '\n') + "\x85" + QByteArray(4, '\n') + "\". File name too long";
    QTest::newRow("CR LF rows count once")
        << QByteArray("a\r\n").repeated(20) << QByteArray("a\r\n").repeated(9) + "a\x85" + QByteArray("a\r\n").repeated(4);
    // Long rows: the character bound comes first at the start, the row bound at the end.
    QTest::newRow("long rows, then short ones")
        << QByteArray("h ").repeated(500) + "\n" + Rows(1, 10) << QByteArray("h ").repeated(300) + "\x85" + Rows(6, 10);
    QTest::newRow("a word of 64 stays whole") << QByteArray(64, 'w') << QByteArray(64, 'w');
    QTest::newRow("a word of 65 breaks once") << QByteArray(65, 'w') << QByteArray(64, 'w') + "\nw";
    QTest::newRow("spaces and line breaks end words")
        << QByteArray(60, 'a') + " " + QByteArray(64, 'b') + "\n" + QByteArray(130, 'c')
        << QByteArray(60, 'a') + " " + QByteArray(64, 'b') + "\n" + QByteArray(64, 'c') + "\n" + QByteArray(64, 'c') + "\ncc";
    QTest::newRow("a long file name") << "Cannot create file \"/" + QByteArray(99, 'f') + "\". File name too long"
                                      << "Cannot create file \"/" + QByteArray(62, 'f') + "\n" + QByteArray(37, 'f')
                                             + "\". File name too long";
}

void TestBoxText::keepsBeginningAndEnd()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, shown);

    QCOMPARE(ToBytes(BoxText(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))), shown);
}

QTEST_APPLESS_MAIN(TestBoxText)
#include "tst_box_text.moc"
