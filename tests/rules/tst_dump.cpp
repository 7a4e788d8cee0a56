#include "texthex/dump.h"
#include "convert/number_text.h"
#include "rules_test.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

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
std::string DumpWithBadPair(int pairs, int badPair, const std::string& separator)
{
    std::string dump;
    for (int i = 0; i < pairs; ++i)
        dump += (i == badPair ? "4G" : "41") + separator;
    return dump;
}

struct SeparatorRow {
    const char* name;
    bool includeSpaces;
    bool unicode;
    std::string separator;
};

const SeparatorRow kSeparators[] = {
    {"plain", false, false, ""},
    {"spaces", true, false, " "},
    {"unicode", false, true, "00"},
    {"spaces and unicode", true, true, " 00 "},
};

} // namespace

TEST_CASE("encode")
{
    struct Row {
        const char* name;
        std::string text;
        bool includeSpaces;
        bool unicode;
        std::string dump;
    };
    const Row rows[] = {
        {"AB, spaces", "AB", true, false, "41 42 "},
        {"AB, plain", "AB", false, false, "4142"},
        {"AB, unicode", "AB", false, true, "41004200"},
        {"AB, spaces and unicode", "AB", true, true, "41 00 42 00 "},
        {"empty, spaces", "", true, false, ""},
        {"empty, spaces and unicode", "", true, true, ""},
        {"NUL, space, DEL, 0x80, 0xFF", Bytes("\x00\x20\x7F\x80\xFF"), true, false, "00 20 7F 80 FF "},
        {"0xFF, unicode", "\xFF", false, true, "FF00"},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        CHECK(EncodeDump(row.text, row.includeSpaces, row.unicode) == row.dump);
        std::string reused(40, '#');
        EncodeDumpInto(reused, row.text, row.includeSpaces, row.unicode);
        CHECK(reused == row.dump);
    }
}

// Every byte against printf's own hex digits, for each separator.
TEST_CASE("encodeEveryByte")
{
    for (const SeparatorRow& row : kSeparators) {
        INFO("row: ", row.name);
        // Every byte, then a few again so that the text does not end on a whole group.
        std::string text;
        std::string expected;
        for (int i = 0; i < 256 + 7; ++i) {
            const int byte = i % 256;
            text += static_cast<char>(byte);
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(byte));
            expected += digits;
            expected += row.separator;
        }
        CHECK(EncodeDump(text, row.includeSpaces, row.unicode) == expected);
    }
}

TEST_CASE("decode")
{
    struct Row {
        std::string name;
        std::string joined;
        std::string text;
        bool anyPair;
        std::string badGroup; // empty: no bad pair
    };
    std::vector<Row> rows = {
        {"capital digits", "414243", "ABC", true, ""},
        {"small and mixed digits", "6a6B", "jk", true, ""},
        {"one space after each pair", "41 42 43 ", "ABC", true, ""},
        {"spaces anywhere", "  4 14  2 4 3", "ABC", true, ""},
        {"odd length drops the last digit", "414", "A", true, ""},
        {"lone digit after a space", "41 4", "A", true, ""},
        {"NUL pairs vanish", "4100420043", "ABC", true, ""},
        {"spaced NUL pairs vanish", "41 00 42 00 ", "AB", true, ""},
        {"one NUL pair still counts", "00", "", true, ""},
        {"empty", "", "", false, ""},
        {"spaces only", "   ", "", false, ""},
        {"one digit is no pair", "4", "", false, ""},
        {"one digit among spaces", "  4 ", "", false, ""},
        {"high bytes", "80FF7F20", "\x80\xFF\x7F\x20", true, ""},
        {"designed dump", "456E74657220737472696E67206865726521" "2121", "Enter string here!!!", true, ""},

        {"bad pair first", "4G4142", "", false, "$4G"},
        {"bad pair middle", "414G42", "A", true, "$4G"},
        {"bad pair last", "41424G", "AB", true, "$4G"},
        {"bad pair, spaced", "41 4G 42", "A", true, "$4G"},
        {"bad pair split by spaces", "41 4  G42", "A", true, "$4G"},
        {"bad pair after NUL pairs only", "00004G", "", true, "$4G"},
        {"bad last digit is ignored", "41G", "A", true, ""},
        {"tab in first place", "41\t142", "A", true, "$\t1"},
        {"tab in second place", "4\t42", "", false, "$4\t"},
        {"line break", "41\r\n42", "A", true, "$\r\n"},
        {"no-break space", "41\xA0" "1", "A", true, "$\xA0" "1"},
        {"minus", "41-142", "A", true, "$-1"},
        {"plus", "41+1", "A", true, "$+1"},
        {"x is no digit", "x1", "", false, "$x1"},
        {"0x prefix is no pair", "0x41", "", false, "$0x"},
        {"letter past F", "4g", "", false, "$4g"},
        {"high byte", "4\xC6", "", false, "$4\xC6"},
    };
    // Long dumps, past any run the decoder takes in one stretch.
    for (const std::string separator : {"", " "}) {
        const std::string shape = separator.empty() ? "dense" : "spaced";
        for (const int bad : {0, 1, 63, 64, 200, 299}) {
            rows.push_back({"300 pairs " + shape + ", bad at " + std::to_string(bad),
                            DumpWithBadPair(300, bad, separator), std::string(bad, 'A'), bad > 0, "$4G"});
        }
        rows.push_back({"300 pairs " + shape + ", none bad", DumpWithBadPair(300, -1, separator),
                        std::string(300, 'A'), true, ""});
        rows.push_back({"300 pairs " + shape + ", every other one NUL",
                        Repeated("41" + separator + "00" + separator, 150), std::string(150, 'A'), true, ""});
        rows.push_back({"300 pairs " + shape + ", a few NULs",
                        Repeated(Repeated("41" + separator, 36) + "00" + separator, 8)
                            + Repeated("42" + separator, 4),
                        std::string(36 * 8, 'A') + "BBBB", true, ""});
    }

    for (const Row& row : rows) {
        INFO("row: ", row.name);
        const DecodedDump decoded = DecodeDump(row.joined);
        CHECK(decoded.text == row.text);
        CHECK(decoded.anyPair == row.anyPair);
        CHECK(decoded.badGroup.has_value() == !row.badGroup.empty());
        if (decoded.badGroup)
            CHECK(*decoded.badGroup == row.badGroup);
    }
}

// The page's own dumps read back: the "00" after each byte of the Unicode option is a NUL
// pair and leaves nothing.
TEST_CASE("roundTripEveryByte")
{
    std::string text;
    for (int i = 1; i < 256 + 50; ++i)
        text += static_cast<char>(i % 255 + 1);
    for (const SeparatorRow& row : kSeparators) {
        INFO("row: ", row.name);
        const DecodedDump decoded = DecodeDump(EncodeDump(text, row.includeSpaces, row.unicode));
        CHECK(decoded.text == text);
        CHECK(decoded.anyPair);
        CHECK(!decoded.badGroup);
    }
}

// Every pair of two bytes, neither a space, against what the page's steps do with it:
// GroupToChar on "$" and the pair. Decoded to the same character (none for a NUL), or
// refused with the pair's group text, which makes the parser's own message.
TEST_CASE("pairsAgreeWithNumberParser")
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
            INFO("pair: ", Escaped(pair));
            if (character) {
                REQUIRE((decoded.anyPair && !decoded.badGroup));
                REQUIRE(decoded.text == (*character == std::string(1, '\0') ? "" : *character));
            } else {
                REQUIRE((!decoded.anyPair && decoded.badGroup && decoded.text.empty()));
                REQUIRE(*decoded.badGroup == "$" + pair);
                REQUIRE(ConversionError(*decoded.badGroup).what() == message);
            }
        }
    }
}

// Seeded random dumps against the literal steps. The short ones mix every kind of
// character; the long ones are mostly good pairs, dense or one space after each, with rare
// slips (a bad character, a missing or doubled space, a lone digit that shifts the
// pairing), so that bad pairs and changes of shape land anywhere in a long run.
// The decoding goes through the reusing form, one result for all dumps.
TEST_CASE("decodeMatchesLiteralSteps")
{
    struct Row {
        const char* name;
        std::string alphabet;
        int maxLength;
        bool spaced;
        int slipPerMille;
    };
    const Row rows[] = {
        {"short, any character", "0123456789abcdefABCDEFG- \tx\xC6", 24, false, 0},
        {"long dense, rare slips", "0123456789abcdefABCDEF", 700, false, 3},
        {"long spaced, rare slips", "0123456789abcdefABCDEF", 1000, true, 15},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        const std::string_view bad = "G- \tx\xC6";
        std::mt19937 random(20240611);
        auto below = [&random](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
        auto character = [&] {
            if (below(1000) < row.slipPerMille)
                return bad[static_cast<std::size_t>(below(static_cast<int>(bad.size())))];
            return row.alphabet[static_cast<std::size_t>(below(static_cast<int>(row.alphabet.size())))];
        };

        DecodedDump decoded;
        for (int round = 0; round < 3000; ++round) {
            std::string dump;
            const int size = below(row.maxLength + 1);
            while (static_cast<int>(dump.size()) < size) {
                if (below(10) == 0)
                    dump += "00";
                else
                    dump += {character(), character()};
                if (!row.spaced)
                    continue;
                const int slip = below(1000) < row.slipPerMille ? below(3) : -1;
                if (slip == 0)
                    dump += "  ";
                else if (slip == 1)
                    dump += character();
                else if (slip != 2)
                    dump += ' ';
            }

            const LiteralOutcome literal = DecodeLiterally(dump);
            // An exact-size copy: a read past the end is outside the allocation (and seen by
            // a sanitizer) instead of on a string's terminator.
            const std::vector<char> exact(dump.begin(), dump.end());
            DecodeDumpInto(decoded, std::string_view(exact.data(), exact.size()));
            INFO("dump: ", Escaped(dump));
            REQUIRE(decoded.text == literal.field);
            REQUIRE(decoded.anyPair == (literal.writes > 0));
            REQUIRE(decoded.badGroup == literal.error);
        }
    }
}
