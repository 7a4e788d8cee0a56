/*
 * Checks that four lines of settings are read and written as expected, byte for byte. A reader
 * keeps its place between NextLine calls, so the cases call it in line order; it works either on a
 * whole text or on a callback that appends further pieces to its buffer. One case runs both kinds
 * side by side and also measures how much data the callback had to hand out.
 */
#include "rules/settings_format.h"
#include "rules_test.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

TEST_CASE("readsFirstFourLines")
{
    struct Row {
        const char* name;
        std::string data;
        // Four entries in each row, even for shorter data: past the end NextLine must go on
        // returning empty strings.
        std::vector<std::string> lines;
    };
    const std::vector<std::string> written{"[SETTINGS]", "325", "443", "55"};
    // Literals are split after \x1a because a hex escape swallows all hex digits that follow:
    // "\x1a5" would be one escape, not Ctrl-Z and a 5. In these rows LF alone ends a line and a CR
    // vanishes wherever it stands, so "3\r25" reads as 325.
    const Row rows[] = {
        {"CR LF", "[SETTINGS]\r\n325\r\n443\r\n55\r\n", written},
        {"LF only", "[SETTINGS]\n325\n443\n55\n", written},
        {"no final line end", "[SETTINGS]\r\n325\r\n443\r\n55", written},
        {"lone CR inside a line is dropped", "[SETTINGS]\r\n3\r25\r\n443\r\n55\r\n", written},
        {"CR CR LF", "[SETTINGS]\r\n325\r\r\n443\r\n55\r\n", written},
        {"lone CR at the end", "[SETTINGS]\r\n325\r\n443\r\n55\r", written},
        {"CR after LF starts no line", "[SETTINGS]\n\r325\n\r443\n55", written},
        {"Ctrl-Z mid-line skips the rest of that line only",
         "[SETTINGS]\r\n32\x1a" "5\r9\x1a!\r\n443\r\n55\r\n", {"[SETTINGS]", "32", "443", "55"}},
        {"Ctrl-Z at a line start", "[SETTINGS]\r\n\x1a" "325\r\n443\r\n55\r\n",
         {"[SETTINGS]", "", "443", "55"}},
        {"Ctrl-Z in the last line without line end", "[SETTINGS]\r\n325\r\n443\r\n5\x1a" "5",
         {"[SETTINGS]", "325", "443", "5"}},
        {"empty file", "", {"", "", "", ""}},
        {"three lines only", "[SETTINGS]\r\n200\r\n100\r\n", {"[SETTINGS]", "200", "100", ""}},
        {"one line end only", "\r\n", {"", "", "", ""}},
        {"empty lines are lines", "\n\n200\n", {"", "", "200", ""}},
        {"leading space kept", "[SETTINGS]\r\n 200\r\n100\r\n20\r\n", {"[SETTINGS]", " 200", "100", "20"}},
        {"trailing space and tab kept", "[SETTINGS]\r\n200 \r\n100\t\r\n20\r\n",
         {"[SETTINGS]", "200 ", "100\t", "20"}},
        {"lines after the fourth ignored", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n", {"a", "b", "c", "d"}},
        {"NUL and high bytes kept", Bytes("\xff\x80\r\n1\0" "2\r\n\x1b\r\n$C8"),
         {"\xff\x80", Bytes("1\0" "2"), "\x1b", "$C8"}},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        SettingsLineReader reader{std::string_view(row.data)};
        for (const std::string& expected : row.lines)
            CHECK(reader.NextLine() == expected);
    }
}

// Each row: the data, handed out in pieces of the given size, and how much of it four lines
// take; the lines read are those of the whole data at once.
TEST_CASE("asksForPiecesOnlyAsFarAsTheLinesReach")
{
    struct Row {
        const char* name;
        std::string data;
        std::size_t piece;
        std::size_t needed;
    };
    const std::string written = "[SETTINGS]\r\n325\r\n443\r\n55\r\nafter\r\nmore\r\n";
    // The offset just behind the fourth line end: 12 + 5 + 5 + 4 = 26.
    const std::size_t fourLines = written.find("after");
    const Row rows[] = {
        {"byte by byte stops at the fourth line end", written, 1, fourLines},
        {"pieces of 3", written, 3, fourLines},
        {"one piece holds it all", written, 4096, written.size()},
        {"CR LF split across pieces", "a\r\nb\r\nc\r\nd\r\ne", 2, 11},
        {"long first line", std::string(100000, 'x') + "\n1\n2\n3\nrest", 1000, 100000 + 7},
        {"data ends first", "[SETTINGS]\r\n200", 5, 15},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        const std::string_view all(row.data);
        std::size_t given = 0;
        // The callback's contract is to append to the buffer and return true, or to return false
        // once nothing is left. given is captured by reference, so it counts what the reader has
        // asked for.
        SettingsLineReader pieces([&](std::string& buffer) {
            if (given == all.size())
                return false;
            const std::string_view next = all.substr(given, row.piece);
            buffer.append(next);
            given += next.size();
            return true;
        });
        SettingsLineReader whole(all);
        for (int line = 0; line < 4; ++line)
            CHECK(pieces.NextLine() == whole.NextLine());
        // Whole pieces: at most one piece past what the lines take.
        INFO("asked for ", given, " bytes");
        CHECK(given >= row.needed);
        // The bound is strict: with pieces of 1 the reader must stop at exactly 26 bytes, and with
        // pieces of 3 at 27. Reading one piece ahead would fail here.
        CHECK(given < row.needed + row.piece);
    }
}

TEST_CASE("writesFourLines")
{
    struct Row {
        const char* name;
        std::int32_t top;
        std::int32_t left;
        std::int32_t position;
        std::string bytes;
    };
    // The minimum has no positive counterpart in 32 bits, so a writer that negates before printing
    // digits would overflow on it.
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const Row rows[] = {
        {"designed place, 26 bytes", 325, 443, 55, "[SETTINGS]\r\n325\r\n443\r\n55\r\n"},
        {"negative and zero", -50, -1, 0, "[SETTINGS]\r\n-50\r\n-1\r\n0\r\n"},
        {"32-bit limits", min, max, 10, "[SETTINGS]\r\n-2147483648\r\n2147483647\r\n10\r\n"},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        CHECK(SettingsFileText(row.top, row.left, row.position) == row.bytes);
    }
}
