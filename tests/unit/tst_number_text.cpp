/*
 * Checks the conversion between text and integers in both directions: the character tests, the
 * parsers to 64 and 32 bits, the decimal, hex and single-byte output, and the reading of a
 * two-character group out of a longer text. Hand-written tables pin the grammar and the edges, and
 * a loop over generated values compares the same functions with printf and charconv. Qt Test calls
 * a slot once for each row that its _data slot added. Parse failures are judged by the exact
 * message of the ConversionError, which quotes the rejected text.
 */
#include "convert/number_text.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QtTest>

namespace {

constexpr qint64 kMin64 = std::numeric_limits<qint64>::min();
constexpr qint64 kMax64 = std::numeric_limits<qint64>::max();

// The view owns nothing, so the array must outlive it. The size is passed along so that bytes
// after a NUL still reach the function under test.
std::string_view View(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Takes the length from the string, because IntToChar of 0 or 256 is expected to give one NUL
// byte, which a C string conversion would lose.
QByteArray Bytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The text is quoted as it was handed to the parser, spaces, sign and prefix included; an empty
// text leaves two quotes with nothing between them.
QByteArray MessageFor(const QByteArray& text)
{
    return "'" + text + "' is not a valid integer value";
}

// Runs a parse that must fail and returns what() of its ConversionError, or a marker when
// it succeeded or threw something else. what() is a C string, so the caller compares
// texts holding a NUL only up to that NUL.
template <typename Parse>
QByteArray FailureOf(Parse parse)
{
    try {
        const auto value = parse();
        // This marker and the one below do not begin with a quote, so they can never equal a text
        // from MessageFor. The cast lets one line print the results of both parser widths.
        return "accepted as " + QByteArray::number(static_cast<qlonglong>(value));
    } catch (const ConversionError& error) {
        return QByteArray(error.what());
    } catch (...) {
        return "threw something other than ConversionError";
    }
}

// Oracles that share no code with the converter.
std::string PrintfDec(std::int64_t value)
{
    // The longest result, -9223372036854775808, takes 20 characters and the closing NUL.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    return buffer;
}

std::string PrintfHex(std::uint64_t pattern)
{
    char buffer[32];
    // At least two digits, in capitals, and no cut at the top: 5 gives 05, 255 gives FF, 256 gives
    // 100.
    std::snprintf(buffer, sizeof buffer, "%02llX", static_cast<unsigned long long>(pattern));
    return buffer;
}

// Gives a value only if the whole text is a number that fits Int. from_chars stops quietly at the
// first character it can't use, so the end pointer is checked as well as the error; a value out of
// range comes back as an error.
template <typename Int>
std::optional<Int> FromChars(const std::string& text)
{
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Powers of two and their neighbours, both signs, the limits of both widths, and a fixed
// seeded random set spread over all magnitudes.
std::vector<std::uint64_t> InterestingPatterns()
{
    std::vector<std::uint64_t> patterns = {0, 1, 9, 10, 99, 100, 255, 256, 999, 1000};
    for (unsigned shift = 0; shift < 64; ++shift) {
        // The one must be 64 bits wide before the shift, or shifts past the width of int would be
        // undefined. Below, 0 - p is negation modulo 2^64: for p = 1 it gives the pattern of -1.
        const std::uint64_t power = std::uint64_t{1} << shift;
        for (const std::uint64_t p : {power - 1, power, power + 1})
            patterns.insert(patterns.end(), {p, 0 - p});
    }
    std::uint64_t ten = 1;
    // The last power stored is 10^18. The final multiplication still makes 10^19, which fits in 64
    // unsigned bits.
    for (int i = 0; i < 19; ++i, ten *= 10)
        patterns.insert(patterns.end(), {ten - 1, ten, 0 - ten});
    std::mt19937_64 random(20240611);
    // Dropping 0 to 63 low bits spreads the values over all lengths. Without the shift nearly all
    // of them would be close to 2^64, and few would fit in 32 bits.
    for (int i = 0; i < 2000; ++i)
        patterns.push_back(random() >> (random() % 64));
    return patterns;
}

} // namespace

class TestNumberText : public QObject {
    Q_OBJECT

private:
    // These two are kept out of the slots section, since Qt Test would run a private slot as a
    // test of its own.
    void addGrammarRows();
    void addWidthRows(bool wide);

private slots:
    void checks_data();
    void checks();
    // addGrammarRows declares the columns that addWidthRows fills, so it has to be called first.
    // The flag selects the results expected of the 64-bit parser.
    void textToInt64_data() { addGrammarRows(); addWidthRows(true); }
    void textToInt64();
    void textToInt32_data() { addGrammarRows(); addWidthRows(false); }
    void textToInt32();
    void output_data();
    void output();
    void againstOracles();
    void groupToChar_data();
    void groupToChar();
};

void TestNumberText::checks_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("dec");

    // The checks look at characters only and say nothing about a number being there: empty text
    // and scattered minus signs pass here, while the parser tables below expect both "" and "1-2"
    // to fail.
    QTest::newRow("empty") << QByteArray() << true << true;
    QTest::newRow("all decimal digits") << QByteArray("0123456789") << true << true;
    QTest::newRow("capital A-F") << QByteArray("ABCDEF") << true << false;
    QTest::newRow("minus anywhere, repeated") << QByteArray("-1--2-") << true << true;
    // Small hex letters fail this check although the parsers take them after a prefix, as in the
    // $ff row.
    QTest::newRow("small a") << QByteArray("1a") << false << false;
    QTest::newRow("small f") << QByteArray("f") << false << false;
    // This row and the next three hold the characters directly outside the ranges 0-9 and A-F,
    // where a comparison off by one would show.
    QTest::newRow("slash before 0") << QByteArray("/") << false << false;
    QTest::newRow("colon after 9") << QByteArray(":") << false << false;
    QTest::newRow("at before A") << QByteArray("@") << false << false;
    QTest::newRow("G after F") << QByteArray("G") << false << false;
    QTest::newRow("plus") << QByteArray("+1") << false << false;
    QTest::newRow("space") << QByteArray("1 ") << false << false;
    QTest::newRow("dollar prefix") << QByteArray("$41") << false << false;
    // The explicit length keeps the NUL in the array; the constructor from a C string would stop
    // before it and leave a plain "1".
    QTest::newRow("NUL after digit") << QByteArray("1\0", 2) << false << false;
    QTest::newRow("byte 0xB1 (0x31 with top bit)") << QByteArray("\xB1") << false << false;
    QTest::newRow("byte 0xC1 (0x41 with top bit)") << QByteArray("\xC1") << false << false;
    QTest::newRow("byte 0xFF") << QByteArray("\xFF") << false << false;
}

void TestNumberText::checks()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, hex);
    QFETCH(bool, dec);
    QCOMPARE(IsHexText(View(text)), hex);
    QCOMPARE(IsDecText(View(text)), dec);
}

// Rows whose outcome is the same in both widths.
void TestNumberText::addGrammarRows()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("value");

    const auto ok = [](const char* name, const QByteArray& text, qint64 value) {
        QTest::newRow(name) << text << true << value;
    };
    // The 0 only fills the column; the tests do not read the value of a row marked invalid.
    const auto bad = [](const char* name, const QByteArray& text) {
        QTest::newRow(name) << text << false << qint64{0};
    };

    ok("$41", "$41", 65);
    // Digits count as one number, high digit first: 0x41 * 256 + 0x42 = 65 * 256 + 66 = 16706.
    ok("$4142", "$4142", 16706);
    ok("$00", "$00", 0);
    ok("$ff small", "$ff", 255);
    ok("$aBcD mixed case", "$aBcD", 0xABCD);
    ok("x1F", "x1F", 31);
    ok("X1F", "X1F", 31);
    ok("0x1F", "0x1F", 31);
    ok("0X1f", "0X1f", 31);
    // The sign belongs before the prefix; the same sign after it is among the failing rows.
    ok("-$10", "-$10", -16);
    ok("+$10", "+$10", 16);
    ok("-0x10", "-0x10", -16);
    ok("0", "0", 0);
    ok("-0", "-0", 0);
    ok("+5", "+5", 5);
    ok("007", "007", 7);
    // Longer than any number either width can hold, yet valid: the limit is on the value, not on
    // the count of characters.
    ok("20 chars of leading zeros", "00000000000000000001", 1);
    ok("minus then 19 zeros", "-0000000000000000001", -1);
    ok("leading spaces", "  12", 12);
    ok("spaces before sign", "  -12", -12);
    ok("spaces before prefix", " $C", 12);

    bad("empty", "");
    bad("spaces only", "   ");
    bad("minus alone", "-");
    bad("plus alone", "+");
    bad("$ alone", "$");
    bad("x alone", "x");
    bad("0x alone", "0x");
    bad("-$ alone", "-$");
    bad("$-", "$-");
    bad("sign after prefix", "$-5");
    bad("plus after prefix", "$+5");
    bad("sign after hex digit", "$1-2");
    bad("sign after digit", "1-2");
    bad("two minus", "--5");
    bad("plus minus", "+-5");
    bad("space after sign", "- 5");
    bad("space after prefix", "$ 5");
    // Spaces are skipped only at the front, and a tab is not taken for a space even there.
    bad("trailing space", "12 ");
    bad("leading tab", "\t12");
    bad("hex letter in decimal", "0A");
    bad("G in hex", "$4G");
    bad("two prefixes", "$0x1");
    bad("$ then x", "$x1");
    bad("0$ prefix", "0$1");
    bad("-0x without digits", "-0x");
    bad("NUL after digits", QByteArray("12\0", 3));
    // The literal is split because "\012" would be read as a single octal escape, a line feed,
    // instead of a NUL followed by 12.
    bad("NUL before digits", QByteArray("\0" "12", 3));
    bad("byte 0xB1 as digit", "\xB1");
    bad("byte 0xE1 as small a", "$\xE1");
    bad("byte 0xC1 as A", "$\xC1");
}

void TestNumberText::addWidthRows(bool wide)
{
    // Rows that pass wide as valid carry the 64-bit value, which goes unread when the 32-bit
    // parser is expected to refuse the text.
    const auto row = [](const char* name, const QByteArray& text, bool valid, qint64 value) {
        QTest::newRow(name) << text << valid << value;
    };
    // Decimal range edges and hex digit counts for the width under test; the other
    // width's edges are here too, to show where each one stops.
    row("2147483647", "2147483647", true, 2147483647);
    row("-2147483648", "-2147483648", true, -2147483648LL);
    row("2147483648", "2147483648", wide, 2147483648LL);
    row("-2147483649", "-2147483649", wide, -2147483649LL);
    row("9223372036854775807", "9223372036854775807", wide, kMax64);
    row("-9223372036854775808", "-9223372036854775808", wide, kMin64);
    row("9223372036854775808", "9223372036854775808", false, 0);
    row("-9223372036854775809", "-9223372036854775809", false, 0);
    // Has as many digits as the largest signed value and still fits in 64 unsigned bits, so
    // neither a digit count nor a test for unsigned overflow would refuse it.
    row("9999999999999999999", "9999999999999999999", false, 0);
    // This is 2^64, which arithmetic without an overflow test would turn into a valid-looking 0.
    row("18446744073709551616 (wraps to 0)", "18446744073709551616", false, 0);
    row("$000000000001", "$000000000001", true, 1);
    row("$7FFFFFFF", "$7FFFFFFF", true, 0x7FFFFFFF);
    // Hex digits give a bit pattern, not a magnitude: eight F fill all 32 bits and mean -1 there,
    // but 4294967295 in 64 bits.
    row("$FFFFFFFF", "$FFFFFFFF", true, wide ? 0xFFFFFFFFLL : -1);
    row("$80000000", "$80000000", true, wide ? 0x80000000LL : -2147483648LL);
    // The minus negates the pattern within the width. In 32 bits that is -(-1) = 1; in 64 bits it
    // is -4294967295.
    row("-$FFFFFFFF", "-$FFFFFFFF", true, wide ? -0xFFFFFFFFLL : 1);
    // Both widths agree here: negating 0x80000000 in 32 bits gives the same pattern back, which is
    // -2147483648.
    row("-$80000000", "-$80000000", true, -2147483648LL);
    row("$100000000 (9 digits)", "$100000000", wide, 0x100000000LL);
    row("x10", "x10", true, 16);
    row("0x10", "0x10", true, 16);
    row("$7FFFFFFFFFFFFFFF", "$7FFFFFFFFFFFFFFF", wide, kMax64);
    row("$8000000000000000", "$8000000000000000", wide, kMin64);
    row("$FFFFFFFFFFFFFFFF", "$FFFFFFFFFFFFFFFF", wide, -1);
    // Leading zeros do not count towards the 16 digits allowed; the next row has 17 that do count.
    row("$0FFFFFFFFFFFFFFFF (17, lead zero)", "$0FFFFFFFFFFFFFFFF", wide, -1);
    row("$10000000000000000 (17 digits)", "$10000000000000000", false, 0);
    row("-$8000000000000000", "-$8000000000000000", wide, kMin64);
    row("-$FFFFFFFFFFFFFFFF", "-$FFFFFFFFFFFFFFFF", wide, 1);
    row("32 zeros then $1", "$" + QByteArray(32, '0') + "1", true, 1);
}

void TestNumberText::textToInt64()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(qint64, value);
    if (valid) {
        QCOMPARE(TextToInt64(View(text)), value);
    } else {
        // QByteArray(const char*) stops at a NUL, as what() does.
        QCOMPARE(FailureOf([&] { return TextToInt64(View(text)); }),
                 QByteArray(MessageFor(text).constData()));
    }
}

void TestNumberText::textToInt32()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(qint64, value);
    if (valid) {
        // Widened to the type of the column, so that one table can serve both parsers.
        QCOMPARE(qint64{TextToInt32(View(text))}, value);
    } else {
        QCOMPARE(FailureOf([&] { return TextToInt32(View(text)); }),
                 QByteArray(MessageFor(text).constData()));
    }
}

void TestNumberText::output_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QByteArray>("dec");
    QTest::addColumn<QByteArray>("hex");
    // The byte expected from IntToChar, which is the low eight bits of the value: 321 = 256 + 65
    // gives 65, and -5 gives 256 - 5 = 251.
    QTest::addColumn<int>("code");

    QTest::newRow("0") << qint64{0} << QByteArray("0") << QByteArray("00") << 0;
    QTest::newRow("5") << qint64{5} << QByteArray("5") << QByteArray("05") << 5;
    QTest::newRow("10") << qint64{10} << QByteArray("10") << QByteArray("0A") << 10;
    QTest::newRow("65") << qint64{65} << QByteArray("65") << QByteArray("41") << 65;
    QTest::newRow("255") << qint64{255} << QByteArray("255") << QByteArray("FF") << 255;
    QTest::newRow("256") << qint64{256} << QByteArray("256") << QByteArray("100") << 0;
    QTest::newRow("321") << qint64{321} << QByteArray("321") << QByteArray("141") << 65;
    QTest::newRow("4095") << qint64{4095} << QByteArray("4095") << QByteArray("FFF") << 255;
    QTest::newRow("16706") << qint64{16706} << QByteArray("16706") << QByteArray("4142") << 66;
    // A negative value is written in hex as its full 64-bit pattern, without a minus sign.
    QTest::newRow("-1") << qint64{-1} << QByteArray("-1") << QByteArray("FFFFFFFFFFFFFFFF") << 255;
    QTest::newRow("-5") << qint64{-5} << QByteArray("-5") << QByteArray("FFFFFFFFFFFFFFFB") << 251;
    QTest::newRow("-256") << qint64{-256} << QByteArray("-256") << QByteArray("FFFFFFFFFFFFFF00") << 0;
    QTest::newRow("int64 max") << kMax64 << QByteArray("9223372036854775807")
                               << QByteArray("7FFFFFFFFFFFFFFF") << 255;
    QTest::newRow("int64 min") << kMin64 << QByteArray("-9223372036854775808")
                               << QByteArray("8000000000000000") << 0;
}

void TestNumberText::output()
{
    QFETCH(qint64, value);
    QFETCH(QByteArray, dec);
    QFETCH(QByteArray, hex);
    QFETCH(int, code);
    QCOMPARE(Bytes(IntToDecText(value)), dec);
    QCOMPARE(Bytes(IntToHexText(value)), hex);
    QCOMPARE(Bytes(IntToChar(value)), QByteArray(1, static_cast<char>(code)));
}

// Output against printf and the parsers against from_chars, over the interesting values
// as patterns, decimal texts with both signs (most of them out of range for one width or
// both), and hex texts with both signs.
void TestNumberText::againstOracles()
{
    // QCOMPARE returns from the slot on a mismatch, so the first pattern that fails ends the loop.
    for (const std::uint64_t pattern : InterestingPatterns()) {
        const auto value = static_cast<std::int64_t>(pattern);
        const std::string dec = PrintfDec(value);
        const std::string hex = PrintfHex(pattern);

        QCOMPARE(Bytes(IntToDecText(value)), Bytes(dec));
        QCOMPARE(Bytes(IntToHexText(value)), Bytes(hex));
        QCOMPARE(TextToInt64(IntToDecText(value)), value);
        // IntToHexText writes no prefix, and without one the parser would read the digits as
        // decimal.
        QCOMPARE(TextToInt64("$" + IntToHexText(value)), value);

        // The largest pattern has 20 digits. to_chars writes no closing NUL, so the string is
        // built from the returned end.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, pattern).ptr;
        const std::string magnitude(digits, end);
        // The pattern is read as unsigned here, so the sign can decide the outcome:
        // 9223372036854775808 is too large for 64 bits, but with a minus it is the lowest value.
        for (const std::string& text : {magnitude, "-" + magnitude}) {
            const QByteArray row = QByteArray::fromStdString(text);
            const std::optional<std::int64_t> wide = FromChars<std::int64_t>(text);
            const std::optional<std::int32_t> narrow = FromChars<std::int32_t>(text);
            if (wide)
                QCOMPARE(TextToInt64(text), *wide);
            else
                QCOMPARE(FailureOf([&] { return TextToInt64(text); }), MessageFor(row));
            if (narrow)
                QCOMPARE(TextToInt32(text), *narrow);
            else
                QCOMPARE(FailureOf([&] { return TextToInt32(text); }), MessageFor(row));
        }

        const bool fits32 = pattern <= 0xFFFFFFFFu;
        const auto low32 = static_cast<std::uint32_t>(pattern);
        const std::string plusHex = "$" + hex;
        const std::string minusHex = "-$" + hex;
        // Unsigned subtraction wraps where signed negation of the lowest value would overflow; a
        // pattern of all ones gives 1.
        QCOMPARE(TextToInt64(minusHex), static_cast<std::int64_t>(0 - pattern));
        // Patterns up to 0xFFFFFFFF print as at most eight hex digits, which is what the 32-bit
        // parser takes.
        if (fits32) {
            QCOMPARE(TextToInt32(plusHex), static_cast<std::int32_t>(low32));
            QCOMPARE(TextToInt32(minusHex), static_cast<std::int32_t>(0 - low32));
        } else {
            // A sign does not lift the digit limit.
            for (const std::string& text : {plusHex, minusHex}) {
                QCOMPARE(FailureOf([&] { return TextToInt32(text); }),
                         MessageFor(QByteArray::fromStdString(text)));
            }
        }
    }
}

void TestNumberText::groupToChar_data()
{
    QTest::addColumn<QByteArray>("text");
    // Counts characters from 1, not groups.
    QTest::addColumn<quint64>("position");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<int>("code"); // -1: fails, naming the group
    QTest::addColumn<QByteArray>("group"); // the text the parser is handed

    const auto row = [](const char* name, const QByteArray& text, quint64 position, bool hex,
                        int code, const QByteArray& group) {
        QTest::newRow(name) << text << position << hex << code << group;
    };
    row("hex 4142 at 1", "4142", 1, true, 'A', "$41");
    row("hex 4142 at 3", "4142", 3, true, 'B', "$42");
    // A group may start at any character: position 2 of 4142 takes "14", which is 0x14 = 20.
    row("hex 4142 at 2 straddles", "4142", 2, true, 0x14, "$14");
    row("hex single char", "4", 1, true, 4, "$4");
    // At the end of the text the group is cut to the one character left.
    row("hex last char of odd text", "414", 3, true, 4, "$4");
    row("hex small letters", "6a", 1, true, 'j', "$6a");
    row("hex ff", "ff", 1, true, 255, "$ff");
    row("hex 00", "00", 1, true, 0, "$00");
    row("hex G fails", "4G", 1, true, -1, "$4G");
    // The group follows the $ that is put before it, so its minus comes after a prefix and fails.
    // In decimal the same "-5" is a valid number and gives byte 251.
    row("hex minus fails", "-5", 1, true, -1, "$-5");
    row("hex space fails", " 5", 1, true, -1, "$ 5");
    row("dec 6566 at 3", "6566", 3, false, 'B', "66");
    row("dec 99", "99", 1, false, 99, "99");
    row("dec -5", "-5", 1, false, 251, "-5");
    row("dec -0", "-0", 1, false, 0, "-0");
    row("dec -9", "-9", 1, false, 247, "-9");
    row("dec single char", "7", 1, false, 7, "7");
    row("dec A fails", "1A", 1, false, -1, "1A");
    // A position outside the text gives an empty group, and the parser then refuses the bare
    // prefix, or the empty text in decimal. Position 0 is treated alike.
    row("hex past end", "41", 3, true, -1, "$");
    row("dec past end", "41", 3, false, -1, "");
    row("hex position 0", "41", 0, true, -1, "$");
    row("hex empty text", "", 1, true, -1, "$");
    // Adding the group length to this position would wrap round to 1, so an end worked out that
    // way would seem to lie inside the text.
    row("hex huge position", "41", std::numeric_limits<quint64>::max(), true, -1, "$");
}

void TestNumberText::groupToChar()
{
    QFETCH(QByteArray, text);
    QFETCH(quint64, position);
    QFETCH(bool, hex);
    QFETCH(int, code);
    QFETCH(QByteArray, group);

    // A copy of exactly the text's bytes, so a read past its end is seen by sanitizers.
    const std::string owned = text.toStdString();
    const Radix radix = hex ? Radix::Hex : Radix::Decimal;
    const auto call = [&] { return GroupToChar(owned, static_cast<std::size_t>(position), radix); };
    if (code >= 0) {
        QCOMPARE(Bytes(call()), QByteArray(1, static_cast<char>(code)));
    } else {
        // FailureOf does not fit here, as it casts the result to an integer and GroupToChar
        // returns text.
        try {
            call();
            QFAIL("accepted");
        } catch (const ConversionError& error) {
            QCOMPARE(QByteArray(error.what()), MessageFor(group));
        }
    }
}

// No application object is created; nothing tested here needs an event loop.
QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_number_text.moc"
