#include "texthex/dump.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QtTest>

namespace {

QByteArray Bytes(std::string_view text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::string_view View(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The Hex2String page done the slow way, one step after the other: remove the spaces,
// then for each pair parse "$" + pair, append the character to the field's text and write
// it back into a field that cannot hold a NUL. The parse is std::from_chars on an unsigned
// value, which accepts exactly hex digits of either case: no sign, prefix or white space.
struct LiteralOutcome {
    std::string field;
    int writes = 0;
    std::optional<std::string> error;
};

LiteralOutcome DecodeLiterally(std::string dump)
{
    std::erase(dump, ' ');
    LiteralOutcome outcome;
    for (std::size_t first = 0; first + 1 < dump.size(); first += 2) {
        const char* pair = dump.data() + first;
        unsigned value = 0;
        const auto [end, error] = std::from_chars(pair, pair + 2, value, 16);
        if (error != std::errc{} || end != pair + 2) {
            outcome.error = "$" + dump.substr(first, 2);
            break;
        }
        std::string written = outcome.field + static_cast<char>(value);
        outcome.field = written.substr(0, written.find('\0'));
        ++outcome.writes;
    }
    return outcome;
}

// A dump whose pair number `badPair` (from 0) is "4G" and all others "41"; long enough
// to reach past the decoder's first runs of pairs.
QByteArray DumpWithBadPair(int pairs, int badPair)
{
    QByteArray dump;
    for (int i = 0; i < pairs; ++i)
        dump += i == badPair ? "4G" : "41";
    return dump;
}

} // namespace

class TestDump : public QObject {
    Q_OBJECT

private slots:
    void encode_data();
    void encode();
    void encodeEveryByte_data();
    void encodeEveryByte();
    void removeSpaces_data();
    void removeSpaces();
    void decode_data();
    void decode();
    void roundTripEveryByte();
    void decodeMatchesLiteralSteps_data();
    void decodeMatchesLiteralSteps();
};

void TestDump::encode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("includeSpaces");
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<QByteArray>("dump");

    QTest::newRow("AB, spaces") << QByteArray("AB") << true << false << QByteArray("41 42 ");
    QTest::newRow("AB, plain") << QByteArray("AB") << false << false << QByteArray("4142");
    QTest::newRow("AB, unicode") << QByteArray("AB") << false << true << QByteArray("41004200");
    QTest::newRow("AB, spaces and unicode") << QByteArray("AB") << true << true << QByteArray("41 00 42 00 ");
    QTest::newRow("empty, spaces") << QByteArray() << true << false << QByteArray();
    QTest::newRow("empty, spaces and unicode") << QByteArray() << true << true << QByteArray();
    QTest::newRow("NUL, space, DEL, 0x80, 0xFF")
        << QByteArray("\x00\x20\x7F\x80\xFF", 5) << true << false << QByteArray("00 20 7F 80 FF ");
    QTest::newRow("0xFF, unicode") << QByteArray("\xFF") << false << true << QByteArray("FF00");
}

void TestDump::encode()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, includeSpaces);
    QFETCH(bool, unicode);
    QFETCH(QByteArray, dump);

    QCOMPARE(Bytes(EncodeDump(View(text), includeSpaces, unicode)), dump);
}

// Every byte against printf's own hex digits, for each separator.
void TestDump::encodeEveryByte_data()
{
    QTest::addColumn<bool>("includeSpaces");
    QTest::addColumn<bool>("unicode");
    QTest::addColumn<QByteArray>("separator");

    QTest::newRow("plain") << false << false << QByteArray();
    QTest::newRow("spaces") << true << false << QByteArray(" ");
    QTest::newRow("unicode") << false << true << QByteArray("00");
    QTest::newRow("spaces and unicode") << true << true << QByteArray(" 00 ");
}

void TestDump::encodeEveryByte()
{
    QFETCH(bool, includeSpaces);
    QFETCH(bool, unicode);
    QFETCH(QByteArray, separator);

    std::string text;
    QByteArray expected;
    for (int byte = 0; byte < 256; ++byte) {
        text += static_cast<char>(byte);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(byte));
        expected += digits;
        expected += separator;
    }
    QCOMPARE(Bytes(EncodeDump(text, includeSpaces, unicode)), expected);
}

void TestDump::removeSpaces_data()
{
    QTest::addColumn<QByteArray>("joined");
    QTest::addColumn<QByteArray>("cleaned");

    QTest::newRow("spaced dump") << QByteArray("41 42 43 ") << QByteArray("414243");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("spaces only") << QByteArray("   ") << QByteArray();
    QTest::newRow("leading and repeated spaces") << QByteArray("  4  1") << QByteArray("41");
    QTest::newRow("tab, CR, LF, no-break space stay")
        << QByteArray("4\t 1\r\n\xA0") << QByteArray("4\t1\r\n\xA0");
}

void TestDump::removeSpaces()
{
    QFETCH(QByteArray, joined);
    QFETCH(QByteArray, cleaned);

    QCOMPARE(Bytes(RemoveSpaces(View(joined))), cleaned);
    std::string inPlace = joined.toStdString();
    RemoveSpacesInPlace(inPlace);
    QCOMPARE(Bytes(inPlace), cleaned);
}

void TestDump::decode_data()
{
    QTest::addColumn<QByteArray>("cleaned");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("anyPair");
    QTest::addColumn<QByteArray>("badGroup"); // empty: no bad pair

    QTest::newRow("capital digits") << QByteArray("414243") << QByteArray("ABC") << true << QByteArray();
    QTest::newRow("small and mixed digits") << QByteArray("6a6B") << QByteArray("jk") << true << QByteArray();
    QTest::newRow("spaced dump once cleaned")
        << Bytes(RemoveSpaces("41 42 43")) << QByteArray("ABC") << true << QByteArray();
    QTest::newRow("odd length drops the last digit") << QByteArray("414") << QByteArray("A") << true << QByteArray();
    QTest::newRow("NUL pairs vanish") << QByteArray("4100420043") << QByteArray("ABC") << true << QByteArray();
    QTest::newRow("one NUL pair still counts") << QByteArray("00") << QByteArray() << true << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray() << false << QByteArray();
    QTest::newRow("one digit is no pair") << QByteArray("4") << QByteArray() << false << QByteArray();
    QTest::newRow("high bytes") << QByteArray("80FF7F20") << QByteArray("\x80\xFF\x7F\x20") << true << QByteArray();
    QTest::newRow("designed dump")
        << QByteArray("456E74657220737472696E67206865726521" "2121") << QByteArray("Enter string here!!!") << true
        << QByteArray();

    QTest::newRow("bad pair first") << QByteArray("4G4142") << QByteArray() << false << QByteArray("$4G");
    QTest::newRow("bad pair middle") << QByteArray("414G42") << QByteArray("A") << true << QByteArray("$4G");
    QTest::newRow("bad pair last") << QByteArray("41424G") << QByteArray("AB") << true << QByteArray("$4G");
    QTest::newRow("bad pair after NUL pairs only") << QByteArray("00004G") << QByteArray() << true << QByteArray("$4G");
    QTest::newRow("bad pair then odd digit") << QByteArray("41G") << QByteArray("A") << true << QByteArray();
    QTest::newRow("tab in first place") << QByteArray("41\t142") << QByteArray("A") << true << QByteArray("$\t1");
    QTest::newRow("tab in second place") << QByteArray("4\t42") << QByteArray() << false << QByteArray("$4\t");
    QTest::newRow("minus") << QByteArray("41-142") << QByteArray("A") << true << QByteArray("$-1");
    QTest::newRow("plus") << QByteArray("41+1") << QByteArray("A") << true << QByteArray("$+1");
    QTest::newRow("space not skipped") << QByteArray("4 41") << QByteArray() << false << QByteArray("$4 ");
    QTest::newRow("x is no digit") << QByteArray("x1") << QByteArray() << false << QByteArray("$x1");
    QTest::newRow("0x prefix is no pair") << QByteArray("0x41") << QByteArray() << false << QByteArray("$0x");
    QTest::newRow("letter past F") << QByteArray("4g") << QByteArray() << false << QByteArray("$4g");
    QTest::newRow("high byte") << QByteArray("4\xC6") << QByteArray() << false << QByteArray("$4\xC6");

    // Long dumps: a bad pair at the start, the end and the inside of the decoder's runs.
    QTest::newRow("300 pairs, bad at 0") << DumpWithBadPair(300, 0) << QByteArray() << false << QByteArray("$4G");
    QTest::newRow("300 pairs, bad at 63") << DumpWithBadPair(300, 63) << QByteArray(63, 'A') << true << QByteArray("$4G");
    QTest::newRow("300 pairs, bad at 64") << DumpWithBadPair(300, 64) << QByteArray(64, 'A') << true << QByteArray("$4G");
    QTest::newRow("300 pairs, bad at 200") << DumpWithBadPair(300, 200) << QByteArray(200, 'A') << true << QByteArray("$4G");
    QTest::newRow("300 pairs, bad at 299") << DumpWithBadPair(300, 299) << QByteArray(299, 'A') << true << QByteArray("$4G");
    QTest::newRow("300 pairs, none bad") << DumpWithBadPair(300, -1) << QByteArray(300, 'A') << true << QByteArray();
}

void TestDump::decode()
{
    QFETCH(QByteArray, cleaned);
    QFETCH(QByteArray, text);
    QFETCH(bool, anyPair);
    QFETCH(QByteArray, badGroup);

    const DecodedDump decoded = DecodeDump(View(cleaned));
    QCOMPARE(Bytes(decoded.text), text);
    QCOMPARE(decoded.anyPair, anyPair);
    QCOMPARE(decoded.badGroup.has_value(), !badGroup.isEmpty());
    if (decoded.badGroup)
        QCOMPARE(Bytes(*decoded.badGroup), badGroup);
}

void TestDump::roundTripEveryByte()
{
    std::string text;
    for (int byte = 1; byte < 256; ++byte)
        text += static_cast<char>(byte);

    const DecodedDump decoded = DecodeDump(EncodeDump(text, false, false));
    QCOMPARE(Bytes(decoded.text), Bytes(text));
    QVERIFY(!decoded.badGroup);
}

// Seeded random dumps, cleaned and decoded, against the literal steps. The short ones mix
// every kind of character; the long ones are mostly good pairs with a rare bad character,
// so that bad pairs land anywhere in and across the decoder's runs.
void TestDump::decodeMatchesLiteralSteps_data()
{
    QTest::addColumn<QByteArray>("alphabet");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("badPerMille");

    QTest::newRow("short, any character") << QByteArray("0123456789abcdefABCDEFG- \tx\xC6") << 24 << 0;
    QTest::newRow("long, rare bad character") << QByteArray("0123456789abcdefABCDEF") << 700 << 2;
}

void TestDump::decodeMatchesLiteralSteps()
{
    QFETCH(QByteArray, alphabet);
    QFETCH(int, maxLength);
    QFETCH(int, badPerMille);

    const std::string bad = "G- \tx\xC6";
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
    std::uniform_int_distribution<int> perMille(0, 999);
    std::uniform_int_distribution<int> pickBad(0, static_cast<int>(bad.size()) - 1);
    std::uniform_int_distribution<int> zeroPair(0, 9);

    for (int round = 0; round < 3000; ++round) {
        std::string dump;
        const int size = length(random);
        while (static_cast<int>(dump.size()) < size) {
            if (perMille(random) < badPerMille)
                dump += bad[static_cast<std::size_t>(pickBad(random))];
            else if (zeroPair(random) == 0)
                dump += "00";
            else
                dump += alphabet[pick(random)];
        }

        const LiteralOutcome literal = DecodeLiterally(dump);
        const DecodedDump decoded = DecodeDump(RemoveSpaces(dump));
        const QByteArray context = "dump: " + Bytes(dump).toPercentEncoding();
        QVERIFY2(decoded.text == literal.field, context.constData());
        QVERIFY2(decoded.anyPair == (literal.writes > 0), context.constData());
        QVERIFY2(decoded.badGroup == literal.error, context.constData());
    }
}

QTEST_APPLESS_MAIN(TestDump)
#include "tst_dump.moc"
