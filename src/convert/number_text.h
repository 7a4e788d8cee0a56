#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// Number text: every text the program reads as a number goes through TextToInt64 or
// TextToInt32, and every number it shows comes from the IntTo... functions. Text is bytes
// of the program's single-byte code page.

// The one failure of the parsers: "'<text>' is not a valid integer value", quoting the
// whole text handed in.
class ConversionError : public std::exception {
public:
    explicit ConversionError(std::string_view text);
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

enum class Radix { Hex, Decimal };

// True when every byte is 0-9, A-F or '-' (the empty text included). Small letters fail.
bool IsHexText(std::string_view text);
// True when every byte is 0-9 or '-' (the empty text included).
bool IsDecText(std::string_view text);

// Grammar shared by both widths:
//   spaces*  [ '-' | '+' ]  ( ('$' | 'x' | 'X' | "0x" | "0X") hexdigit+  |  digit+ )
// and nothing after the last digit. Only spaces (code 32) are skipped, never a tab.
// Decimal values must fit the width. Hex allows at most 16 (64-bit) or 8 (32-bit)
// significant digits; the digits are the unsigned bit pattern, and a '-' negates it
// modulo 2^width. Anything else throws ConversionError.
std::int64_t TextToInt64(std::string_view text);
std::int32_t TextToInt32(std::string_view text);

// "-" and the magnitude for negative values, no leading zeros, no '+'.
std::string IntToDecText(std::int64_t value);
// The 64-bit pattern in capital hex digits, padded to at least two digits.
std::string IntToHexText(std::int64_t value);
// One character: the value's low 8 bits (code 0 included).
std::string IntToChar(std::int64_t value);
// The character of the two-character group at position (counted from 1) of text:
// "$" + the group for Radix::Hex, the group alone for Radix::Decimal, parsed with
// TextToInt32. At the last character the group is that character alone.
std::string GroupToChar(std::string_view text, std::size_t position, Radix radix);
