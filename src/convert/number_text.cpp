#include "convert/number_text.h"

#include <array>
#include <limits>
#include <optional>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// The hex digit's value, or -1. Takes the byte as unsigned so that codes 128-255 can
// never alias an ASCII digit.
int HexDigitValue(unsigned char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    const unsigned char upper = ch & 0xDF;
    if (upper >= 'A' && upper <= 'F')
        return upper - 'A' + 10;
    return -1;
}

// Everything both widths share: the bit pattern of the result in the low `bits` bits,
// or nothing when the text is not number text or its value does not fit.
std::optional<std::uint64_t> ParseBits(std::string_view text, unsigned bits)
{
    const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    std::size_t i = 0;
    const std::size_t n = text.size();

    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    const std::string_view digits = text.substr(i);
    if (digits.empty())
        return std::nullopt;

    std::uint64_t value = 0;
    if (hex) {
        // Hex gives a bit pattern, so the only limit is the digit count; leading zeros
        // carry no bits and do not count.
        const unsigned maxSignificant = bits / 4;
        unsigned significant = 0;
        for (const char ch : digits) {
            const int digit = HexDigitValue(static_cast<unsigned char>(ch));
            if (digit < 0)
                return std::nullopt;
            if ((value | static_cast<unsigned>(digit)) != 0 && ++significant > maxSignificant)
                return std::nullopt;
            value = value << 4 | static_cast<unsigned>(digit);
        }
        // The sign works on the pattern modulo 2^bits: "-$80000000" stays the 32-bit minimum.
        return (negative ? 0 - value : value) & mask;
    }

    // Decimal is a signed quantity: the magnitude may reach 2^(bits-1) only when negative.
    const std::uint64_t limit = (std::uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
    for (const char ch : digits) {
        const unsigned digit = static_cast<unsigned char>(ch) - unsigned{'0'};
        if (digit > 9)
            return std::nullopt;
        if (value > (limit - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return (negative ? 0 - value : value) & mask;
}

} // namespace

ConversionError::ConversionError(std::string_view text)
{
    static constexpr std::string_view kTail = "' is not a valid integer value";
    message_.reserve(1 + text.size() + kTail.size());
    message_ += '\'';
    message_ += text;
    message_ += kTail;
}

bool IsHexText(std::string_view text)
{
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool ok = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'F') || byte == '-';
        if (!ok)
            return false;
    }
    return true;
}

bool IsDecText(std::string_view text)
{
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (!((byte >= '0' && byte <= '9') || byte == '-'))
            return false;
    }
    return true;
}

std::int64_t TextToInt64(std::string_view text)
{
    const std::optional<std::uint64_t> bits = ParseBits(text, 64);
    if (!bits)
        throw ConversionError(text);
    return static_cast<std::int64_t>(*bits);
}

std::int32_t TextToInt32(std::string_view text)
{
    const std::optional<std::uint64_t> bits = ParseBits(text, 32);
    if (!bits)
        throw ConversionError(text);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*bits));
}

std::string IntToDecText(std::int64_t value)
{
    // Negate in unsigned arithmetic: the 64-bit minimum has no positive counterpart.
    const bool negative = value < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value)
                                       : static_cast<std::uint64_t>(value);
    std::array<char, 20> buffer;
    auto first = buffer.end();
    do {
        *--first = kDigits[magnitude % 10];
        magnitude /= 10;
    } while (magnitude != 0);

    std::string result;
    result.reserve(static_cast<std::size_t>(buffer.end() - first) + (negative ? 1 : 0));
    if (negative)
        result += '-';
    result.append(first, buffer.end());
    return result;
}

std::string IntToHexText(std::int64_t value)
{
    auto pattern = static_cast<std::uint64_t>(value);
    std::array<char, 16> buffer;
    auto first = buffer.end();
    do {
        *--first = kDigits[pattern & 0xF];
        pattern >>= 4;
    } while (pattern != 0);
    // Character codes always show as two digits.
    if (buffer.end() - first < 2)
        *--first = '0';
    return std::string(first, buffer.end());
}

std::string IntToChar(std::int64_t value)
{
    return std::string(1, static_cast<char>(static_cast<unsigned char>(value & 0xFF)));
}

std::string GroupToChar(std::string_view text, std::size_t position, Radix radix)
{
    // A position outside the text (0 included) leaves the group without digits, so the
    // parse fails with the conversion error instead of reading past the end.
    std::array<char, 3> buffer;
    std::size_t length = 0;
    if (radix == Radix::Hex)
        buffer[length++] = '$';
    if (position >= 1 && position <= text.size()) {
        for (const char ch : text.substr(position - 1, 2))
            buffer[length++] = ch;
    }
    return IntToChar(TextToInt32(std::string_view(buffer.data(), length)));
}
