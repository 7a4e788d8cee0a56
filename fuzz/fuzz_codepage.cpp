// The code page against its table written out afresh from the Windows-1252 index of the
// WHATWG Encoding Standard (the five unassigned bytes standing for their C1 controls):
// every byte goes to its character and back, every Unicode scalar value either is the
// character of a byte and gives that byte or gives "?" (all of them are checked once at
// start-up), and arbitrary UTF-16, lone and paired surrogates included, converts
// character by character with one "?" for each character outside the code page.

#include "rules/codepage.h"
#include "fuzz_check.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

struct Entry {
    unsigned char byte;
    char32_t scalar;
};

// Bytes 0x00-0x7F and 0xA0-0xFF are their own code points.
constexpr std::array<Entry, 32> kWindows1252High = {{
    {0x80, U'\u20AC'}, // EURO SIGN
    {0x81, U'\u0081'}, // unassigned: the C1 control
    {0x82, U'\u201A'}, // SINGLE LOW-9 QUOTATION MARK
    {0x83, U'\u0192'}, // LATIN SMALL LETTER F WITH HOOK
    {0x84, U'\u201E'}, // DOUBLE LOW-9 QUOTATION MARK
    {0x85, U'\u2026'}, // HORIZONTAL ELLIPSIS
    {0x86, U'\u2020'}, // DAGGER
    {0x87, U'\u2021'}, // DOUBLE DAGGER
    {0x88, U'\u02C6'}, // MODIFIER LETTER CIRCUMFLEX ACCENT
    {0x89, U'\u2030'}, // PER MILLE SIGN
    {0x8A, U'\u0160'}, // LATIN CAPITAL LETTER S WITH CARON
    {0x8B, U'\u2039'}, // SINGLE LEFT-POINTING ANGLE QUOTATION MARK
    {0x8C, U'\u0152'}, // LATIN CAPITAL LIGATURE OE
    {0x8D, U'\u008D'}, // unassigned: the C1 control
    {0x8E, U'\u017D'}, // LATIN CAPITAL LETTER Z WITH CARON
    {0x8F, U'\u008F'}, // unassigned: the C1 control
    {0x90, U'\u0090'}, // unassigned: the C1 control
    {0x91, U'\u2018'}, // LEFT SINGLE QUOTATION MARK
    {0x92, U'\u2019'}, // RIGHT SINGLE QUOTATION MARK
    {0x93, U'\u201C'}, // LEFT DOUBLE QUOTATION MARK
    {0x94, U'\u201D'}, // RIGHT DOUBLE QUOTATION MARK
    {0x95, U'\u2022'}, // BULLET
    {0x96, U'\u2013'}, // EN DASH
    {0x97, U'\u2014'}, // EM DASH
    {0x98, U'\u02DC'}, // SMALL TILDE
    {0x99, U'\u2122'}, // TRADE MARK SIGN
    {0x9A, U'\u0161'}, // LATIN SMALL LETTER S WITH CARON
    {0x9B, U'\u203A'}, // SINGLE RIGHT-POINTING ANGLE QUOTATION MARK
    {0x9C, U'\u0153'}, // LATIN SMALL LIGATURE OE
    {0x9D, U'\u009D'}, // unassigned: the C1 control
    {0x9E, U'\u017E'}, // LATIN SMALL LETTER Z WITH CARON
    {0x9F, U'\u0178'}, // LATIN CAPITAL LETTER Y WITH DIAERESIS
}};

struct Model {
    std::array<char32_t, 256> scalarOf{};
    // Indexed by a UTF-16 code unit outside the surrogates: its byte, or '?'.
    std::array<unsigned char, 0x10000> byteOf{};
};

Model MakeModel()
{
    Model model;
    for (unsigned byte = 0; byte < 256; ++byte)
        model.scalarOf[byte] = byte;
    for (const Entry& entry : kWindows1252High)
        model.scalarOf[entry.byte] = entry.scalar;
    model.byteOf.fill('?');
    for (unsigned byte = 0; byte < 256; ++byte)
        model.byteOf[model.scalarOf[byte]] = static_cast<unsigned char>(byte);
    return model;
}

const Model& TheModel()
{
    static const Model model = MakeModel();
    return model;
}

unsigned char ModelByte(char32_t scalar)
{
    return scalar < 0x10000 ? TheModel().byteOf[scalar] : '?';
}

bool IsHigh(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string ModelFromUtf16(std::u16string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            bytes += '?'; // beyond the BMP: no byte has such a character
            ++i;
        } else if (IsHigh(text[i]) || IsLow(text[i])) {
            bytes += '?'; // a lone half is no character at all
        } else {
            bytes += static_cast<char>(ModelByte(text[i]));
        }
    }
    return bytes;
}

void PrintUnits(const char* label, std::u16string_view text)
{
    std::fprintf(stderr, "  %s (%zu units):", label, text.size());
    for (const char16_t unit : text)
        std::fprintf(stderr, " %04X", static_cast<unsigned>(unit));
    std::fputc('\n', stderr);
}

// Every byte and every scalar value, once: there are few enough to try them all.
void CheckEveryCharacter()
{
    const Model& model = TheModel();
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char32_t scalar = CodePageToUnicode(static_cast<unsigned char>(byte));
        if (scalar != model.scalarOf[byte] || UnicodeToCodePage(scalar) != byte) {
            std::fprintf(stderr, "  byte %02X: U+%04X, back to %02X\n", byte, static_cast<unsigned>(scalar),
                         UnicodeToCodePage(scalar));
            Mismatch("a byte does not round-trip through its character");
        }
    }
    for (char32_t scalar = 0; scalar <= 0x10FFFF; ++scalar) {
        const unsigned char byte = UnicodeToCodePage(scalar);
        // Surrogate code points are no scalar values, and no byte stands for one.
        const bool surrogate = scalar >= 0xD800 && scalar <= 0xDFFF;
        const unsigned char expected = surrogate ? '?' : ModelByte(scalar);
        const bool itsOwnByte = model.scalarOf[byte] == scalar;
        if (byte != expected || !(itsOwnByte || byte == '?')) {
            std::fprintf(stderr, "  U+%04X gives %02X\n", static_cast<unsigned>(scalar), byte);
            Mismatch("a scalar value gives neither its byte nor '?'");
        }
    }
    for (const char32_t beyond : {char32_t{0x110000}, char32_t{0x7FFFFFFF}, char32_t{0xFFFFFFFF}}) {
        if (UnicodeToCodePage(beyond) != '?')
            Mismatch("a value beyond Unicode gives a byte");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CheckEveryCharacter();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    // The input as code page bytes: out to UTF-16 and back unchanged.
    const std::string_view bytes = InputText(data, size);
    const std::u16string wide = CodePageToUtf16(bytes);
    std::u16string expectedWide;
    for (const char ch : bytes)
        expectedWide += static_cast<char16_t>(TheModel().scalarOf[static_cast<unsigned char>(ch)]);
    if (wide != expectedWide) {
        PrintBytes("bytes", bytes);
        PrintUnits("UTF-16", wide);
        PrintUnits("expected", expectedWide);
        Mismatch("CodePageToUtf16");
    }
    if (Utf16ToCodePage(wide) != bytes) {
        PrintBytes("bytes", bytes);
        PrintBytes("back", Utf16ToCodePage(wide));
        Mismatch("bytes do not round-trip through UTF-16");
    }

    // The input as UTF-16 code units, low byte first; an odd last byte is left out.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    const std::string narrow = Utf16ToCodePage(units);
    if (narrow != ModelFromUtf16(units)) {
        PrintUnits("UTF-16", units);
        PrintBytes("bytes", narrow);
        PrintBytes("expected", ModelFromUtf16(units));
        Mismatch("Utf16ToCodePage");
    }
    return 0;
}
