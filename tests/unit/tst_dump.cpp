#include "texthex/dump.h"
#include "convert/number_text.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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

// A dump whose pair number `badPair` (from 0) is "4G" and all others "41", each pair
// followed by the separator.
QByteArray DumpWithBadPair(int pairs, int badPair, const QByteArray& separator)
{
    QByteArray dump;
    for (int i = 0; i < pairs; ++i)
        dump += (i == badPair ? "4G" : "41") + separator;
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
    void decode_data();
    void decode();
    void roundTripEveryByte_data();
    void roundTripEveryByte();
    void pairsAgreeWithNumberParser();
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
    std::string reused(40, '#');
    EncodeDumpInto(reused, View(text), includeSpaces, unicode);
    QCOMPARE(Bytes(reused), dump);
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

    // Every byte, then a few again so that the text does not end on a whole group.
    std::string text;
    QByteArray expected;
    for (int i = 0; i < 256 + 7; ++i) {
        const int byte = i % 256;
        text += static_cast<char>(byte);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(byte));
        expected += digits;
        expected += separator;
    }
    QCOMPARE(Bytes(EncodeDump(text, includeSpaces, unicode)), expected);
}

void TestDump::decode_data()
{
    QTest::addColumn<QByteArray>("joined");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("anyPair");
    QTest::addColumn<QByteArray>("badGroup"); // empty: no bad pair

    QTest::newRow("capital digits") << QByteArray("414243") << QByteArray("ABC") << true << QByteArray();
    QTest::newRow("small and mixed digits") << QByteArray("6a6B") << QByteArray("jk") << true << QByteArray();
    QTest::newRow("one space after each pair") << QByteArray("41 42 43 ") << QByteArray("ABC") << true << QByteArray();
    QTest::newRow("spaces anywhere") << QByteArray("  4 14  2 4 3") << QByteArray("ABC") << true << QByteArray();
    QTest::newRow("odd length drops the last digit") << QByteArray("414") << QByteArray("A") << true << QByteArray();
    QTest::newRow("lone digit after a space") << QByteArray("41 4") << QByteArray("A") << true << QByteArray();
    QTest::newRow("NUL pairs vanish") << QByteArray("4100420043") << QByteArray("ABC") << true << QByteArray();
    QTest::newRow("spaced NUL pairs vanish") << QByteArray("41 00 42 00 ") << QByteArray("AB") << true << QByteArray();
    QTest::newRow("one NUL pair still counts") << QByteArray("00") << QByteArray() << true << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray() << false << QByteArray();
    QTest::newRow("spaces only") << QByteArray("   ") << QByteArray() << false << QByteArray();
    QTest::newRow("one digit is no pair") << QByteArray("4") << QByteArray() << false << QByteArray();
    QTest::newRow("one digit among spaces") << QByteArray("  4 ") << QByteArray() << false << QByteArray();
    QTest::newRow("high bytes") << QByteArray("80FF7F20") << QByteArray("\x80\xFF\x7F\x20") << true << QByteArray();
    QTest::newRow("designed dump")
        << QByteArray("456E74657220737472696E67206865726521" "2121") << QByteArray("Enter string here!!!") << true
        << QByteArray();

    QTest::newRow("bad pair first") << QByteArray("4G4142") << QByteArray() << false << QByteArray("$4G");
    QTest::newRow("bad pair middle") << QByteArray("414G42") << QByteArray("A") << true << QByteArray("$4G");
    QTest::newRow("bad pair last") << QByteArray("41424G") << QByteArray("AB") << true << QByteArray("$4G");
    QTest::newRow("bad pair, spaced") << QByteArray("41 4G 42") << QByteArray("A") << true << QByteArray("$4G");
    QTest::newRow("bad pair split by spaces") << QByteArray("41 4  G42") << QByteArray("A") << true << QByteArray("$4G");
    QTest::newRow("bad pair after NUL pairs only") << QByteArray("00004G") << QByteArray() << true << QByteArray("$4G");
    QTest::newRow("bad last digit is ignored") << QByteArray("41G") << QByteArray("A") << true << QByteArray();
    QTest::newRow("tab in first place") << QByteArray("41\t142") << QByteArray("A") << true << QByteArray("$\t1");
    QTest::newRow("tab in second place") << QByteArray("4\t42") << QByteArray() << false << QByteArray("$4\t");
    QTest::newRow("line break") << QByteArray("41\r\n42") << QByteArray("A") << true << QByteArray("$\r\n");
    QTest::newRow("no-break space") << QByteArray("41\xA0" "1") << QByteArray("A") << true << QByteArray("$\xA0" "1");
    QTest::newRow("minus") << QByteArray("41-142") << QByteArray("A") << true << QByteArray("$-1");
    QTest::newRow("plus") << QByteArray("41+1") << QByteArray("A") << true << QByteArray("$+1");
    QTest::newRow("x is no digit") << QByteArray("x1") << QByteArray() << false << QByteArray("$x1");
    QTest::newRow("0x prefix is no pair") << QByteArray("0x41") << QByteArray() << false << QByteArray("$0x");
    QTest::newRow("letter past F") << QByteArray("4g") << QByteArray() << false << QByteArray("$4g");
    QTest::newRow("high byte") << QByteArray("4\xC6") << QByteArray() << false << QByteArray("$4\xC6");

    // Long dumps, past any run the decoder takes in one stretch.
    for (const QByteArray& separator : {QByteArray(), QByteArray(" ")}) {
        const QByteArray shape = separator.isEmpty() ? "dense" : "spaced";
        for (const int bad : {0, 1, 63, 64, 200, 299}) {
            QTest::addRow("300 pairs %s, bad at %d", shape.constData(), bad)
                << DumpWithBadPair(300, bad, separator) << QByteArray(bad, 'A') << (bad > 0) << QByteArray("$4G");
        }
        QTest::addRow("300 pairs %s, none bad", shape.constData())
            << DumpWithBadPair(300, -1, separator) << QByteArray(300, 'A') << true << QByteArray();
        QTest::addRow("300 pairs %s, every other one NUL", shape.constData())
            << ("41" + separator + "00" + separator).repeated(150) << QByteArray(150, 'A') << true << QByteArray();
        QTest::addRow("300 pairs %s, a few NULs", shape.constData())
            << (("41" + separator).repeated(36) + "00" + separator).repeated(8) + ("42" + separator).repeated(4)
            << QByteArray(36 * 8, 'A') + "BBBB" << true << QByteArray();
    }
}

void TestDump::decode()
{
    QFETCH(QByteArray, joined);
    QFETCH(QByteArray, text);
    QFETCH(bool, anyPair);
    QFETCH(QByteArray, badGroup);

    const DecodedDump decoded = DecodeDump(View(joined));
    QCOMPARE(Bytes(decoded.text), text);
    QCOMPARE(decoded.anyPair, anyPair);
    QCOMPARE(decoded.badGroup.has_value(), !badGroup.isEmpty());
    if (decoded.badGroup)
        QCOMPARE(Bytes(*decoded.badGroup), badGroup);
}

// The page's own dumps read back: the "00" after each byte of the Unicode option is a NUL
// pair and leaves nothing.
void TestDump::roundTripEveryByte_data()
{
    encodeEveryByte_data();
}

void TestDump::roundTripEveryByte()
{
    QFETCH(bool, includeSpaces);
    QFETCH(bool, unicode);

    std::string text;
    for (int i = 1; i < 256 + 50; ++i)
        text += static_cast<char>(i % 255 + 1);

    const DecodedDump decoded = DecodeDump(EncodeDump(text, includeSpaces, unicode));
    QCOMPARE(Bytes(decoded.text), Bytes(text));
    QVERIFY(decoded.anyPair);
    QVERIFY(!decoded.badGroup);
}

// Every pair of two bytes, neither a space, against what the page's steps do with it:
// GroupToChar on "$" and the pair. Decoded to the same character (none for a NUL), or
// refused with the pair's group text, which makes the parser's own message.
void TestDump::pairsAgreeWithNumberParser()
{
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            if (first == ' ' || second == ' ')
                continue;
            const std::string pair{static_cast<char>(first), static_cast<char>(second)};
            std::optional<std::string> character;
            std::string message;
            try {
                character = GroupToChar(pair, 1, Radix::Hex);
            } catch (const ConversionError& error) {
                message = error.what();
            }

            const DecodedDump decoded = DecodeDump(pair);
            const QByteArray context = "pair: " + Bytes(pair).toPercentEncoding();
            if (character) {
                QVERIFY2(decoded.anyPair && !decoded.badGroup, context.constData());
                QVERIFY2(decoded.text == (*character == std::string(1, '\0') ? "" : *character), context.constData());
            } else {
                QVERIFY2(!decoded.anyPair && decoded.badGroup && decoded.text.empty(), context.constData());
                QVERIFY2(*decoded.badGroup == "$" + pair, context.constData());
                QVERIFY2(ConversionError(*decoded.badGroup).what() == message, context.constData());
            }
        }
    }
}

// Seeded random dumps against the literal steps. The short ones mix every kind of
// character; the long ones are mostly good pairs, dense or one space after each, with rare
// slips (a bad character, a missing or doubled space, a lone digit that shifts the
// pairing), so that bad pairs and changes of shape land anywhere in a long run.
// The decoding goes through the reusing form, one result for all dumps.
void TestDump::decodeMatchesLiteralSteps_data()
{
    QTest::addColumn<QByteArray>("alphabet");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<bool>("spaced");
    QTest::addColumn<int>("slipPerMille");

    QTest::newRow("short, any character") << QByteArray("0123456789abcdefABCDEFG- \tx\xC6") << 24 << false << 0;
    QTest::newRow("long dense, rare slips") << QByteArray("0123456789abcdefABCDEF") << 700 << false << 3;
    QTest::newRow("long spaced, rare slips") << QByteArray("0123456789abcdefABCDEF") << 1000 << true << 15;
}

void TestDump::decodeMatchesLiteralSteps()
{
    QFETCH(QByteArray, alphabet);
    QFETCH(int, maxLength);
    QFETCH(bool, spaced);
    QFETCH(int, slipPerMille);

    const std::string_view bad = "G- \tx\xC6";
    std::mt19937 random(20240611);
    auto below = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    auto character = [&] {
        if (below(1000) < slipPerMille)
            return bad[static_cast<std::size_t>(below(static_cast<int>(bad.size())))];
        return alphabet[below(static_cast<int>(alphabet.size()))];
    };

    DecodedDump decoded;
    for (int round = 0; round < 3000; ++round) {
        std::string dump;
        const int size = below(maxLength + 1);
        while (static_cast<int>(dump.size()) < size) {
            if (below(10) == 0)
                dump += "00";
            else
                dump += {character(), character()};
            if (!spaced)
                continue;
            const int slip = below(1000) < slipPerMille ? below(3) : -1;
            if (slip == 0)
                dump += "  ";
            else if (slip == 1)
                dump += character();
            else if (slip != 2)
                dump += ' ';
        }

        const LiteralOutcome literal = DecodeLiterally(dump);
        // An exact-size copy: a read past the end is outside the allocation (and seen by a
        // sanitizer) instead of on a string's terminator.
        const std::vector<char> exact(dump.begin(), dump.end());
        DecodeDumpInto(decoded, std::string_view(exact.data(), exact.size()));
        const QByteArray context = "dump: " + Bytes(dump).toPercentEncoding();
        QVERIFY2(decoded.text == literal.field, context.constData());
        QVERIFY2(decoded.anyPair == (literal.writes > 0), context.constData());
        QVERIFY2(decoded.badGroup == literal.error, context.constData());
    }
}

QTEST_APPLESS_MAIN(TestDump)
#include "tst_dump.moc"
