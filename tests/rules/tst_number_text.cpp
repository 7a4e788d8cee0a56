/*
 * Exercises the conversions between integers and text in two ways: fixed tables of inputs with
 * their expected results, and independent library routines run over a wide set of 64-bit patterns.
 * Table rows carry a name that INFO attaches to a failing check. For the integer parsers,
 * FailureOf turns the outcome of a refused text into a string, so that acceptance, a foreign
 * exception and a wrong message all show up in one comparison with MessageFor. Both parser widths
 * draw on ParseRows, whose flag switches the rows that differ between 32 and 64 bits.
 */
#include "convert/number_text.h"
#include "rules_test.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// The text is quoted whole, with its spaces, sign and prefix, so a parser that reports a trimmed
// or half-read text fails the comparison: for "$-5" the message must hold '$-5', not '-5'.
std::string MessageFor(const std::string& text)
{
    return "'" + text + "' is not a valid integer value";
}

// Runs a parse that must fail and returns what() of its ConversionError, or a marker when
// it succeeded or threw something else. what() is a C string, so the caller compares
// texts holding a NUL only up to that NUL.
template <typename Parse>
std::string FailureOf(Parse parse)
{
    try {
        const auto value = parse();
        return "accepted as " + std::to_string(static_cast<long long>(value));
    } catch (const ConversionError& error) {
        return error.what();
    } catch (...) {
        return "threw something other than ConversionError";
    }
}

// Oracles that share no code with the converter.
std::string PrintfDec(std::int64_t value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    return buffer;
}

std::string PrintfHex(std::uint64_t pattern)
{
    char buffer[32];
    // At least two digits, so 5 gives 05 and 0 gives 00, but longer values are not padded to an
    // even count: 256 gives 100.
    std::snprintf(buffer, sizeof buffer, "%02llX", static_cast<unsigned long long>(pattern));
    return buffer;
}

template <typename Int>
std::optional<Int> FromChars(const std::string& text)
{
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports success when it stops at a character it cannot use, so the end must be
    // checked too: "12 " would otherwise count as 12. A value outside Int arrives here as an error
    // and becomes nullopt, which the caller takes as a text the parser must refuse.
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
        const std::uint64_t power = std::uint64_t{1} << shift;
        // Shift 0 gives 0, 1 and 2; shift 63 gives the signed minimum and its neighbours. 0 - p is
        // unsigned, so it wraps into the two's complement pattern of the negative: for p = 1 it is
        // 64 one bits, that is -1.
        for (const std::uint64_t p : {power - 1, power, power + 1})
            patterns.insert(patterns.end(), {p, 0 - p});
    }
    std::uint64_t ten = 1;
    for (int i = 0; i < 19; ++i, ten *= 10)
        patterns.insert(patterns.end(), {ten - 1, ten, 0 - ten});
    std::mt19937_64 random(20240611);
    // Shifting by 0 to 63 bits gives short numbers as fair a share as long ones; unshifted, about
    // half the values would use all 64 bits. C++17 evaluates the left operand first, so the
    // sequence does not depend on the compiler.
    for (int i = 0; i < 2000; ++i)
        patterns.push_back(random() >> (random() % 64));
    return patterns;
}

struct ParseRow {
    const char* name;
    std::string text;
    bool valid;
    // 64 bits wide for both parsers, and read only when valid is set. A refused text is checked by
    // its message instead.
    std::int64_t value;
};

// Rows whose outcome is the same in both widths.
std::vector<ParseRow> GrammarRows()
{
    std::vector<ParseRow> rows;
    const auto ok = [&](const char* name, const std::string& text, std::int64_t value) {
        rows.push_back({name, text, true, value});
    };
    const auto bad = [&](const char* name, const std::string& text) {
        rows.push_back({name, text, false, 0});
    };

    ok("$41", "$41", 65);
    ok("$4142", "$4142", 16706);
    ok("$00", "$00", 0);
    // Small hex letters parse, although IsHexText refuses them; the two do not accept the same
    // texts.
    ok("$ff small", "$ff", 255);
    ok("$aBcD mixed case", "$aBcD", 0xABCD);
    ok("x1F", "x1F", 31);
    ok("X1F", "X1F", 31);
    ok("0x1F", "0x1F", 31);
    ok("0X1f", "0X1f", 31);
    ok("-$10", "-$10", -16);
    ok("+$10", "+$10", 16);
    ok("-0x10", "-0x10", -16);
    ok("0", "0", 0);
    ok("-0", "-0", 0);
    ok("+5", "+5", 5);
    ok("007", "007", 7);
    ok("20 chars of leading zeros", "00000000000000000001", 1);
    ok("minus then 19 zeros", "-0000000000000000001", -1);
    // Spaces are skipped at the front only. After the sign, after the prefix or at the end they
    // make the text invalid, and a tab does so even at the front.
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
    bad("trailing space", "12 ");
    bad("leading tab", "\t12");
    bad("hex letter in decimal", "0A");
    bad("G in hex", "$4G");
    bad("two prefixes", "$0x1");
    bad("$ then x", "$x1");
    bad("0$ prefix", "0$1");
    bad("-0x without digits", "-0x");
    // Bytes keeps the NUL that a std::string built from a plain char pointer would stop at, which
    // would turn this row into a valid 12.
    bad("NUL after digits", Bytes("12\0"));
    // The literal is split because \012 would be read as one octal escape, a line feed.
    bad("NUL before digits", Bytes("\0" "12"));
    // These three are the digit 1, a and A with the top bit set. A digit test that masks the byte
    // to 7 bits would take them.
    bad("byte 0xB1 as digit", "\xB1");
    bad("byte 0xE1 as small a", "$\xE1");
    bad("byte 0xC1 as A", "$\xC1");
    return rows;
}

// Decimal range edges and hex digit counts for the width under test; the other width's
// edges are here too, to show where each one stops.
std::vector<ParseRow> WidthRows(bool wide)
{
    std::vector<ParseRow> rows;
    const auto row = [&](const char* name, const std::string& text, bool valid, std::int64_t value) {
        rows.push_back({name, text, valid, value});
    };
    row("2147483647", "2147483647", true, 2147483647);
    row("-2147483648", "-2147483648", true, -2147483648LL);
    row("2147483648", "2147483648", wide, 2147483648LL);
    row("-2147483649", "-2147483649", wide, -2147483649LL);
    row("9223372036854775807", "9223372036854775807", wide, kMax64);
    row("-9223372036854775808", "-9223372036854775808", wide, kMin64);
    row("9223372036854775808", "9223372036854775808", false, 0);
    row("-9223372036854775809", "-9223372036854775809", false, 0);
    row("9999999999999999999", "9999999999999999999", false, 0);
    // This is 2^64. A 64-bit accumulator would come round to 0 here, so a range check on the final
    // sum alone would miss it.
    row("18446744073709551616 (wraps to 0)", "18446744073709551616", false, 0);
    row("$000000000001", "$000000000001", true, 1);
    row("$7FFFFFFF", "$7FFFFFFF", true, 0x7FFFFFFF);
    // Hex digits give the bit pattern of the target width: eight F are -1 in 32 bits and
    // 4294967295 in 64. A minus sign negates that result, so -$FFFFFFFF is 1 in 32 bits.
    row("$FFFFFFFF", "$FFFFFFFF", true, wide ? 0xFFFFFFFFLL : -1);
    row("$80000000", "$80000000", true, wide ? 0x80000000LL : -2147483648LL);
    row("-$FFFFFFFF", "-$FFFFFFFF", true, wide ? -0xFFFFFFFFLL : 1);
    // Both widths agree by different routes. In 32 bits the pattern is the minimum, whose negation
    // wraps back to itself; in 64 bits it is plainly 2147483648 negated.
    row("-$80000000", "-$80000000", true, -2147483648LL);
    row("$100000000 (9 digits)", "$100000000", wide, 0x100000000LL);
    row("x10", "x10", true, 16);
    row("0x10", "0x10", true, 16);
    row("$7FFFFFFFFFFFFFFF", "$7FFFFFFFFFFFFFFF", wide, kMax64);
    row("$8000000000000000", "$8000000000000000", wide, kMin64);
    row("$FFFFFFFFFFFFFFFF", "$FFFFFFFFFFFFFFFF", wide, -1);
    // Leading zeros do not count towards the limit of 16 digits, or 8 in 32 bits.
    row("$0FFFFFFFFFFFFFFFF (17, lead zero)", "$0FFFFFFFFFFFFFFFF", wide, -1);
    row("$10000000000000000 (17 digits)", "$10000000000000000", false, 0);
    row("-$8000000000000000", "-$8000000000000000", wide, kMin64);
    row("-$FFFFFFFFFFFFFFFF", "-$FFFFFFFFFFFFFFFF", wide, 1);
    row("32 zeros then $1", "$" + std::string(32, '0') + "1", true, 1);
    return rows;
}

std::vector<ParseRow> ParseRows(bool wide)
{
    std::vector<ParseRow> rows = GrammarRows();
    const std::vector<ParseRow> width = WidthRows(wide);
    rows.insert(rows.end(), width.begin(), width.end());
    return rows;
}

} // namespace

// Both checks look at characters alone: an empty text and scattered minus signs pass, so a true
// result does not mean that the text can be parsed. "-1--2-" passes here, while the parsers refuse
// "1-2".
TEST_CASE("checks")
{
    struct Row {
        const char* name;
        std::string text;
        bool hex;
        bool dec;
    };
    // The characters / : @ and G are the direct neighbours of the ranges 0-9 and A-F, so a
    // comparison that is off by one shows up here.
    const Row rows[] = {
        {"empty", "", true, true},
        {"all decimal digits", "0123456789", true, true},
        {"capital A-F", "ABCDEF", true, false},
        {"minus anywhere, repeated", "-1--2-", true, true},
        {"small a", "1a", false, false},
        {"small f", "f", false, false},
        {"slash before 0", "/", false, false},
        {"colon after 9", ":", false, false},
        {"at before A", "@", false, false},
        {"G after F", "G", false, false},
        {"plus", "+1", false, false},
        {"space", "1 ", false, false},
        {"dollar prefix", "$41", false, false},
        {"NUL after digit", Bytes("1\0"), false, false},
        {"byte 0xB1 (0x31 with top bit)", "\xB1", false, false},
        {"byte 0xC1 (0x41 with top bit)", "\xC1", false, false},
        {"byte 0xFF", "\xFF", false, false},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        CHECK(IsHexText(row.text) == row.hex);
        CHECK(IsDecText(row.text) == row.dec);
    }
}

TEST_CASE("textToInt64")
{
    for (const ParseRow& row : ParseRows(true)) {
        INFO("row: ", row.name);
        if (row.valid)
            CHECK(TextToInt64(row.text) == row.value);
        else // what() stops at a NUL.
            CHECK(FailureOf([&] { return TextToInt64(row.text); }) == MessageFor(row.text).c_str());
    }
}

TEST_CASE("textToInt32")
{
    for (const ParseRow& row : ParseRows(false)) {
        INFO("row: ", row.name);
        if (row.valid)
            CHECK(std::int64_t{TextToInt32(row.text)} == row.value);
        else
            CHECK(FailureOf([&] { return TextToInt32(row.text); }) == MessageFor(row.text).c_str());
    }
}

TEST_CASE("output")
{
    struct Row {
        const char* name;
        std::int64_t value;
        std::string dec;
        std::string hex;
        // The low byte of value as 0 to 255: 321 - 256 = 65, and -5 gives 256 - 5 = 251.
        int code;
    };
    const Row rows[] = {
        {"0", 0, "0", "00", 0},
        {"5", 5, "5", "05", 5},
        {"10", 10, "10", "0A", 10},
        {"65", 65, "65", "41", 65},
        {"255", 255, "255", "FF", 255},
        {"256", 256, "256", "100", 0},
        {"321", 321, "321", "141", 65},
        {"4095", 4095, "4095", "FFF", 255},
        {"16706", 16706, "16706", "4142", 66},
        {"-1", -1, "-1", "FFFFFFFFFFFFFFFF", 255},
        {"-5", -5, "-5", "FFFFFFFFFFFFFFFB", 251},
        {"-256", -256, "-256", "FFFFFFFFFFFFFF00", 0},
        {"int64 max", kMax64, "9223372036854775807", "7FFFFFFFFFFFFFFF", 255},
        {"int64 min", kMin64, "-9223372036854775808", "8000000000000000", 0},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        CHECK(IntToDecText(row.value) == row.dec);
        CHECK(IntToHexText(row.value) == row.hex);
        CHECK(IntToChar(row.value) == std::string(1, static_cast<char>(row.code)));
    }
}

// Output against printf and the parsers against from_chars, over the interesting values
// as patterns, decimal texts with both signs (most of them out of range for one width or
// both), and hex texts with both signs.
TEST_CASE("againstOracles")
{
    for (const std::uint64_t pattern : InterestingPatterns()) {
        INFO("pattern: ", pattern);
        const auto value = static_cast<std::int64_t>(pattern);
        const std::string dec = PrintfDec(value);
        const std::string hex = PrintfHex(pattern);

        REQUIRE(IntToDecText(value) == dec);
        REQUIRE(IntToHexText(value) == hex);
        REQUIRE(TextToInt64(IntToDecText(value)) == value);
        REQUIRE(TextToInt64("$" + IntToHexText(value)) == value);

        char digits[24];
        // to_chars writes no NUL, so the string is built from the range up to end. The longest
        // pattern has 20 digits.
        const auto end = std::to_chars(digits, digits + sizeof digits, pattern).ptr;
        const std::string magnitude(digits, end);
        // The two signs can differ in outcome: for the pattern 2^63 the plain magnitude is too
        // large for 64 bits, while the negative one is exactly the minimum.
        for (const std::string& text : {magnitude, "-" + magnitude}) {
            const std::optional<std::int64_t> wide = FromChars<std::int64_t>(text);
            const std::optional<std::int32_t> narrow = FromChars<std::int32_t>(text);
            if (wide)
                REQUIRE(TextToInt64(text) == *wide);
            else
                REQUIRE(FailureOf([&] { return TextToInt64(text); }) == MessageFor(text));
            if (narrow)
                REQUIRE(TextToInt32(text) == *narrow);
            else
                REQUIRE(FailureOf([&] { return TextToInt32(text); }) == MessageFor(text));
        }

        const bool fits32 = pattern <= 0xFFFFFFFFu;
        const auto low32 = static_cast<std::uint32_t>(pattern);
        const std::string plusHex = "$" + hex;
        const std::string minusHex = "-$" + hex;
        REQUIRE(TextToInt64(minusHex) == static_cast<std::int64_t>(0 - pattern));
        if (fits32) {
            REQUIRE(TextToInt32(plusHex) == static_cast<std::int32_t>(low32));
            REQUIRE(TextToInt32(minusHex) == static_cast<std::int32_t>(0 - low32));
        } else {
            // A sign does not lift the digit limit.
            for (const std::string& text : {plusHex, minusHex})
                REQUIRE(FailureOf([&] { return TextToInt32(text); }) == MessageFor(text));
        }
    }
}

// Positions count from 1. A group is the two characters from there, or one where the text ends,
// and a hex group gets a $ in front before it is parsed: "4142" at 2 gives "$14", which is 20.
// With no character at the position the group is empty, and the error names "$" or an empty text.
// A minus works in a decimal group but fails in a hex one, where it would follow the prefix.
TEST_CASE("groupToChar")
{
    struct Row {
        const char* name;
        std::string text;
        std::uint64_t position;
        bool hex;
        int code; // -1: fails, naming the group
        std::string group; // the text the parser is handed
    };
    const Row rows[] = {
        {"hex 4142 at 1", "4142", 1, true, 'A', "$41"},
        {"hex 4142 at 3", "4142", 3, true, 'B', "$42"},
        {"hex 4142 at 2 straddles", "4142", 2, true, 0x14, "$14"},
        {"hex single char", "4", 1, true, 4, "$4"},
        {"hex last char of odd text", "414", 3, true, 4, "$4"},
        {"hex small letters", "6a", 1, true, 'j', "$6a"},
        {"hex ff", "ff", 1, true, 255, "$ff"},
        {"hex 00", "00", 1, true, 0, "$00"},
        {"hex G fails", "4G", 1, true, -1, "$4G"},
        {"hex minus fails", "-5", 1, true, -1, "$-5"},
        {"hex space fails", " 5", 1, true, -1, "$ 5"},
        {"dec 6566 at 3", "6566", 3, false, 'B', "66"},
        {"dec 99", "99", 1, false, 99, "99"},
        {"dec -5", "-5", 1, false, 251, "-5"},
        {"dec -0", "-0", 1, false, 0, "-0"},
        {"dec -9", "-9", 1, false, 247, "-9"},
        {"dec single char", "7", 1, false, 7, "7"},
        {"dec A fails", "1A", 1, false, -1, "1A"},
        {"hex past end", "41", 3, true, -1, "$"},
        {"dec past end", "41", 3, false, -1, ""},
        {"hex position 0", "41", 0, true, -1, "$"},
        {"hex empty text", "", 1, true, -1, "$"},
        {"hex huge position", "41", std::numeric_limits<std::uint64_t>::max(), true, -1, "$"},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        // The row's own string holds exactly the text's bytes, so a read past its end is
        // seen by the sanitizers.
        const Radix radix = row.hex ? Radix::Hex : Radix::Decimal;
        // Where size_t has 32 bits the cast cuts the huge position, but all ones stay all ones, so
        // it is still the largest value.
        const auto call = [&] { return GroupToChar(row.text, static_cast<std::size_t>(row.position), radix); };
        if (row.code >= 0) {
            CHECK(call() == std::string(1, static_cast<char>(row.code)));
        } else {
            // Caught by hand because the result of GroupToChar is text, which FailureOf could not
            // cast to long long.
            try {
                call();
                FAIL_CHECK("accepted");
            } catch (const ConversionError& error) {
                CHECK(std::string(error.what()) == MessageFor(row.group));
            }
        }
    }
}
