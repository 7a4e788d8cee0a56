#include "rules/box_text.h"
#include "rules_test.h"

#include <string>
#include <string_view>

namespace {

// "row 1" to "row <last>", one per line.
std::string Rows(int first, int last)
{
    std::string rows;
    for (int i = first; i <= last; ++i)
        rows += (i == first ? "row " : "\nrow ") + std::to_string(i);
    return rows;
}

} // namespace

// Each row: the text and what a box shows of it, spelled out by hand: at most 600
// characters and 10 rows from its start, the ellipsis (0x85), at most 300 characters and 5
// rows from its end; a text of up to 901 characters and 15 rows is shown whole. A word of
// more than 64 characters breaks after every 64.
TEST_CASE("keepsBeginningAndEnd")
{
    struct Row {
        const char* name;
        std::string text;
        std::string shown;
    };
    const std::string tail("' is not a valid integer value.");
    const std::string longest = Repeated("word ", 173) + "abcd" + tail + ".";
    // The quote and the digits are one word, the ellipsis in it.
    const std::string quoted = "'" + std::string(63, '7') + Repeated("\n" + std::string(64, '7'), 8) + "\n"
                               + std::string(24, '7') + "\x85" + std::string(39, '7')
                               + Repeated("\n" + std::string(64, '7'), 3) + "\n" + std::string(38, '7') + tail;
    const Row rows[] = {
        {"empty", "", ""},
        {"a message of its own", "'abc' is not a valid integer value.", "'abc' is not a valid integer value."},
        {"901 characters shown whole", longest, longest},
        {"902 characters", Repeated("word ", 173) + "abcde" + tail + ".",
         Repeated("word ", 120) + "\x85" + "rd " + Repeated("word ", 52) + "abcde" + tail + "."},
        {"870 digits quoted", "'" + std::string(870, '7') + tail, quoted},
        {"16 MiB of digits quoted", "'" + std::string(16 << 20, '7') + tail, quoted},
        {"15 rows shown whole", Rows(1, 15), Rows(1, 15)},
        {"16 rows lose the eleventh", Rows(1, 16), Rows(1, 10) + "\x85" + Rows(12, 16)},
        {"a name of 300 line breaks", "Cannot create file \"" + std::string(300, '\n') + "\". File name too long",
         "Cannot create file \"" + std::string(9, '\n') + "\x85" + std::string(4, '\n') + "\". File name too long"},
        {"CR LF rows count once", Repeated("a\r\n", 20), Repeated("a\r\n", 9) + "a\x85" + Repeated("a\r\n", 4)},
        // Long rows: the character bound comes first at the start, the row bound at the end.
        {"long rows, then short ones", Repeated("h ", 500) + "\n" + Rows(1, 10),
         Repeated("h ", 300) + "\x85" + Rows(6, 10)},
        {"a word of 64 stays whole", std::string(64, 'w'), std::string(64, 'w')},
        {"a word of 65 breaks once", std::string(65, 'w'), std::string(64, 'w') + "\nw"},
        {"spaces and line breaks end words",
         std::string(60, 'a') + " " + std::string(64, 'b') + "\n" + std::string(130, 'c'),
         std::string(60, 'a') + " " + std::string(64, 'b') + "\n" + std::string(64, 'c') + "\n"
             + std::string(64, 'c') + "\ncc"},
        {"a long file name", "Cannot create file \"/" + std::string(99, 'f') + "\". File name too long",
         "Cannot create file \"/" + std::string(62, 'f') + "\n" + std::string(37, 'f') + "\". File name too long"},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        const std::string shown = BoxText(row.text);
        INFO("shown: ", Escaped(shown));
        CHECK(shown == row.shown);
    }
}
