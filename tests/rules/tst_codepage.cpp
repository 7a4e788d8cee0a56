#include "rules/codepage.h"
#include "rules_test.h"

#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

// index-windows-1252 of the WHATWG Encoding Standard, pointers 0 to 31 (bytes 0x80 to
// 0x9F); the five it leaves to the C1 controls are theirs.
constexpr char32_t kStandardHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t Standard(int byte)
{
    return byte >= 0x80 && byte <= 0x9F ? kStandardHigh[byte - 0x80] : static_cast<char32_t>(byte);
}

std::string EveryByte()
{
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes += static_cast<char>(byte);
    return bytes;
}

} // namespace

TEST_CASE("mapsEveryByteAsTheStandardAndBack")
{
    for (int byte = 0; byte < 256; ++byte) {
        INFO("byte: ", byte);
        CHECK(CodePageToUnicode(static_cast<unsigned char>(byte)) == Standard(byte));
        CHECK(UnicodeToCodePage(Standard(byte)) == byte);
    }
    const std::u16string text = CodePageToUtf16(EveryByte());
    REQUIRE(text.size() == 256);
    for (int byte = 0; byte < 256; ++byte) {
        INFO("byte: ", byte);
        CHECK(text[static_cast<std::size_t>(byte)] == Standard(byte));
    }
    CHECK(Utf16ToCodePage(text) == EveryByte());
}

TEST_CASE("turnsWhatItCannotHoldIntoQuestionMarks")
{
    struct Row {
        const char* name;
        std::u16string text;
        std::string bytes;
    };
    const Row rows[] = {
        {"Latin-2 letter", u"\u0101x", "?x"},
        {"the euro sign's neighbour", u"\u20AD", "?"},
        {"replacement character", u"\uFFFD", "?"},
        {"C1 control the standard maps elsewhere", u"\u0080", "?"},
        {"a pair is one character", u"a\U0001F600b", "a?b"},
        {"lone high surrogate", std::u16string{u'a', char16_t(0xD83D), u'b'}, "a?b"},
        {"lone low surrogate", std::u16string{char16_t(0xDE00), u'b'}, "?b"},
        {"high surrogate at the end", std::u16string{u'a', char16_t(0xD83D)}, "a?"},
    };
    for (const Row& row : rows) {
        INFO("row: ", row.name);
        CHECK(Utf16ToCodePage(row.text) == row.bytes);
    }
}

// Long texts are read in blocks of ASCII: whatever else stands at any place in a block,
// or a pair across its edge, comes out as it does alone.
TEST_CASE("readsAsciiRunsAndWhatBreaksThemAlike")
{
    struct Other {
        const char* name;
        std::u16string units;
        std::string bytes;
    };
    const Other others[] = {
        {"Latin-1 letter", u"\u00E9", "\xE9"},
        {"euro sign", u"\u20AC", "\x80"},
        {"C1 control the standard maps elsewhere", u"\u0080", "?"},
        {"outside the code page", u"\u0101", "?"},
        {"a pair", u"\U0001F600", "?"},
        {"lone high surrogate", std::u16string{char16_t(0xD83D)}, "?"},
        {"DEL, the last ASCII", u"\u007F", "\x7F"},
    };
    for (const Other& other : others) {
        for (std::size_t before = 0; before < 20; ++before) {
            INFO(other.name, " after ", before, " ASCII units");
            std::u16string text;
            std::string bytes;
            for (std::size_t i = 0; i < before; ++i) {
                text += static_cast<char16_t>(u'a' + i % 26);
                bytes += static_cast<char>('a' + i % 26);
            }
            text += other.units + u"0123456789ABCDEFG";
            bytes += other.bytes + "0123456789ABCDEFG";
            CHECK(Utf16ToCodePage(text) == bytes);
        }
    }
}

#ifdef _WIN32
// The system's own Windows-1252 agrees on every byte, the five unassigned ones included:
// a file name means the same file to both.
TEST_CASE("agreesWithTheSystemsCodePage1252")
{
    const std::string bytes = EveryByte();
    wchar_t wide[256];
    REQUIRE(MultiByteToWideChar(1252, 0, bytes.data(), 256, wide, 256) == 256);
    const std::u16string ours = CodePageToUtf16(bytes);
    for (int byte = 0; byte < 256; ++byte) {
        INFO("byte: ", byte);
        CHECK(static_cast<char16_t>(wide[byte]) == ours[static_cast<std::size_t>(byte)]);
    }
}
#endif
