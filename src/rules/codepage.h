#pragma once

#include <string>
#include <string_view>

// The program's single-byte code page: Windows-1252 as the WHATWG Encoding Standard
// defines it, with the five unassigned bytes standing for the C1 controls of the same
// value, so that all 256 bytes map one to one onto Unicode and back.

// The Unicode scalar value of a byte.
char32_t CodePageToUnicode(unsigned char byte);
// The byte of a Unicode scalar value, or '?' where the code page has none.
unsigned char UnicodeToCodePage(char32_t scalar);

// Whole texts, for the one place where program text meets the toolkit's UTF-16 strings.
// A lone surrogate or a scalar outside the code page becomes one '?'.
std::u16string CodePageToUtf16(std::string_view bytes);
std::string Utf16ToCodePage(std::u16string_view text);
// The same into out, which has room for text.size() bytes; returns the bytes written.
std::size_t Utf16ToCodePageInto(std::u16string_view text, char* out);
