#include "rules/codepage.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Bytes 0x80-0x9F; the rest of the code page is Latin-1 and maps to itself.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The byte of every UTF-16 unit, '?' where the page has none (surrogates included): text
// of random bytes is one unit in eight from the high controls, whose search would be the
// whole cost of a pasted text.
const std::array<unsigned char, 0x10000>& UnitBytes()
{
    static const std::array<unsigned char, 0x10000> bytes = [] {
        std::array<unsigned char, 0x10000> table;
        table.fill('?');
        for (unsigned byte = 0; byte < 0x100; ++byte)
            table[CodePageToUnicode(static_cast<unsigned char>(byte))] = static_cast<unsigned char>(byte);
        return table;
    }();
    return bytes;
}

// Whether eight UTF-16 units from units on are all ASCII.
bool AllAscii8(const char16_t* units)
{
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, units, sizeof a);
    std::memcpy(&b, units + 4, sizeof b);
    return ((a | b) & 0xFF80FF80FF80FF80u) == 0;
}

} // namespace

char32_t CodePageToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighControls[byte - 0x80];
    return byte;
}

unsigned char UnicodeToCodePage(char32_t scalar)
{
    if (scalar < 0x80 || (scalar >= 0xA0 && scalar <= 0xFF))
        return static_cast<unsigned char>(scalar);
    if (scalar >= 0x10000 || IsSurrogate(static_cast<char16_t>(scalar)))
        return '?';
    return UnitBytes()[scalar];
}

std::u16string CodePageToUtf16(std::string_view bytes)
{
    std::u16string text(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text[i] = static_cast<char16_t>(CodePageToUnicode(static_cast<unsigned char>(bytes[i])));
    return text;
}

std::string Utf16ToCodePage(std::u16string_view text)
{
    std::string bytes(text.size(), '\0');
    bytes.resize(Utf16ToCodePageInto(text, bytes.data()));
    return bytes;
}

std::size_t Utf16ToCodePageInto(std::u16string_view text, char* const into)
{
    // Written through a pointer: a memo's megabytes are read this way per keystroke.
    const std::array<unsigned char, 0x10000>& unitBytes = UnitBytes();
    char* out = into;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // ASCII eight units at a time: most text is, and the narrowing loop vectorises.
        while (i + 8 <= text.size() && AllAscii8(text.data() + i)) {
            for (std::size_t k = 0; k < 8; ++k)
                out[k] = static_cast<char>(text[i + k]);
            out += 8;
            i += 8;
        }
        if (i == text.size())
            break;
        const char16_t unit = text[i];
        // A pair is one character outside the code page; a lone half is no character.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        *out++ = static_cast<char>(unitBytes[unit]);
    }
    return static_cast<std::size_t>(out - into);
}
