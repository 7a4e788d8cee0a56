// The number parsers against a model of their grammar that trades speed for being plainly
// right: the text is cut into its parts by the grammar's own words, the digits counted
// after their leading zeros and summed in 128 bits, where no value of either width can
// overflow. Both widths, the exact message of every failure, the character checks, the
// two-digit group, and the output forms of every accepted value.

#include "convert/number_text.h"
#include "fuzz_check.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

using Int128 = __int128;

std::optional<int> HexDigit(char ch)
{
    static constexpr std::string_view kSmall = "0123456789abcdef";
    static constexpr std::string_view kCapital = "0123456789ABCDEF";
    if (const auto at = kSmall.find(ch); at != std::string_view::npos)
        return static_cast<int>(at);
    if (const auto at = kCapital.find(ch); at != std::string_view::npos)
        return static_cast<int>(at);
    return std::nullopt;
}

std::optional<int> DecimalDigit(char ch)
{
    static constexpr std::string_view kDigits = "0123456789";
    if (const auto at = kDigits.find(ch); at != std::string_view::npos)
        return static_cast<int>(at);
    return std::nullopt;
}

// spaces*  [ '-' | '+' ]  ( ('$' | 'x' | 'X' | "0x" | "0X") hexdigit+  |  digit+ )  end.
// Gives the signed result of the width, or nothing for a text the parser must reject.
std::optional<std::int64_t> ModelParse(std::string_view text, int width)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    bool negative = false;
    if (text.starts_with('-') || text.starts_with('+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    bool hex = false;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        hex = true;
        text.remove_prefix(2);
    } else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        hex = true;
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt; // a sign or prefix needs digits, and so does the empty text
    for (const char ch : text) {
        if (!(hex ? HexDigit(ch) : DecimalDigit(ch)))
            return std::nullopt; // anything after or between the digits
    }

    std::string_view significant = text;
    while (!significant.empty() && significant.front() == '0')
        significant.remove_prefix(1);

    const Int128 modulus = Int128{1} << width;
    const Int128 smallest = -(Int128{1} << (width - 1));
    const Int128 largest = (Int128{1} << (width - 1)) - 1;
    Int128 value = 0;
    if (hex) {
        if (significant.size() > static_cast<std::size_t>(width / 4))
            return std::nullopt;
        for (const char ch : significant)
            value = value * 16 + *HexDigit(ch);
        // The digits are an unsigned pattern; a '-' negates it modulo 2^width.
        if (negative)
            value = (modulus - value) % modulus;
        if (value > largest)
            value -= modulus;
    } else {
        // 20 digits are beyond 2^64 already; fewer fit 128 bits with room to spare.
        if (significant.size() > 20)
            return std::nullopt;
        for (const char ch : significant)
            value = value * 10 + *DecimalDigit(ch);
        if (negative)
            value = -value;
        if (value < smallest || value > largest)
            return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

std::string MessageFor(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid integer value";
}

// what() is a C string: a text holding a NUL can be compared only up to it.
std::string_view UpToNul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

void PrintValue(const char* label, std::optional<std::int64_t> value)
{
    if (value)
        std::fprintf(stderr, "  %s: %lld\n", label, static_cast<long long>(*value));
    else
        std::fprintf(stderr, "  %s: conversion error\n", label);
}

// Runs the parser and checks it against the model: the same value, or a ConversionError
// quoting exactly the text handed in.
template <typename Parse>
void CheckParse(const char* name, std::string_view text, std::optional<std::int64_t> expected, Parse parse)
{
    std::optional<std::int64_t> actual;
    try {
        actual = parse(text);
    } catch (const ConversionError& error) {
        const std::string message = MessageFor(text);
        if (std::string_view(error.what()) != UpToNul(message)) {
            PrintBytes("text", text);
            PrintBytes("message", error.what());
            PrintBytes("expected", message);
            Mismatch(name);
        }
    } catch (...) {
        PrintBytes("text", text);
        Mismatch("parser threw something other than ConversionError");
    }
    if (actual != expected) {
        PrintBytes("text", text);
        PrintValue("parser", actual);
        PrintValue("model", expected);
        Mismatch(name);
    }
}

bool ModelIsHexText(std::string_view text)
{
    for (const char ch : text) {
        if (std::string_view("0123456789ABCDEF-").find(ch) == std::string_view::npos)
            return false;
    }
    return true;
}

bool ModelIsDecText(std::string_view text)
{
    for (const char ch : text) {
        if (std::string_view("0123456789-").find(ch) == std::string_view::npos)
            return false;
    }
    return true;
}

void PrintGroupPlace(std::size_t position, Radix radix)
{
    std::fprintf(stderr, "  position %zu, radix %s\n", position, radix == Radix::Hex ? "hex" : "decimal");
}

void CheckGroup(std::string_view text, std::size_t position, Radix radix)
{
    // The group: "$" for hex, then the characters at position and position + 1, as many
    // of them as the text has; a position outside the text contributes none.
    std::string group = radix == Radix::Hex ? "$" : "";
    if (position >= 1 && position <= text.size())
        group += text.substr(position - 1, 2);
    const std::optional<std::int64_t> value = ModelParse(group, 32);

    std::optional<std::string> actual;
    try {
        actual = GroupToChar(text, position, radix);
    } catch (const ConversionError& error) {
        if (std::string_view(error.what()) != UpToNul(MessageFor(group))) {
            PrintBytes("text", text);
            PrintGroupPlace(position, radix);
            PrintBytes("message", error.what());
            PrintBytes("expected", MessageFor(group));
            Mismatch("GroupToChar failed with another message");
        }
    }
    const std::optional<std::string> expected =
        value ? std::optional(std::string(1, static_cast<char>(static_cast<std::uint8_t>(*value))))
              : std::nullopt;
    if (actual != expected) {
        PrintBytes("text", text);
        PrintGroupPlace(position, radix);
        PrintBytes("group", group);
        PrintBytes("result", actual.value_or("<conversion error>"));
        PrintBytes("expected", expected.value_or("<conversion error>"));
        Mismatch("GroupToChar");
    }
}

void CheckOutputForms(std::int64_t value)
{
    char dec[32];
    char hex[32];
    std::snprintf(dec, sizeof dec, "%lld", static_cast<long long>(value));
    std::snprintf(hex, sizeof hex, "%02llX", static_cast<unsigned long long>(value));
    if (IntToDecText(value) != dec || IntToHexText(value) != hex) {
        std::fprintf(stderr, "  value %lld: \"%s\" \"%s\"\n", static_cast<long long>(value),
                     IntToDecText(value).c_str(), IntToHexText(value).c_str());
        Mismatch("IntToDecText or IntToHexText");
    }
    if (TextToInt64(IntToDecText(value)) != value || TextToInt64("$" + IntToHexText(value)) != value) {
        std::fprintf(stderr, "  value %lld\n", static_cast<long long>(value));
        Mismatch("output form does not parse back");
    }
    if (IntToChar(value) != std::string(1, static_cast<char>(value & 0xFF)))
        Mismatch("IntToChar");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string_view text = InputText(data, size);

    const std::optional<std::int64_t> wide = ModelParse(text, 64);
    const auto parse64 = [](std::string_view t) -> std::int64_t { return TextToInt64(t); };
    const auto parse32 = [](std::string_view t) -> std::int64_t { return TextToInt32(t); };
    CheckParse("TextToInt64", text, wide, parse64);
    CheckParse("TextToInt32", text, ModelParse(text, 32), parse32);
    // The hex field hands the parser "$" and its text.
    const std::string prefixed = "$" + std::string(text);
    CheckParse("TextToInt64 after $", prefixed, ModelParse(prefixed, 64), parse64);
    if (wide)
        CheckOutputForms(*wide);

    if (IsHexText(text) != ModelIsHexText(text) || IsDecText(text) != ModelIsDecText(text)) {
        PrintBytes("text", text);
        Mismatch("IsHexText or IsDecText");
    }

    // The group at the start and at the end of the text, positions outside it (0 and past
    // the end) included: between them every position is alike, and each failing group
    // costs a thrown exception, the slowest thing under the sanitizers.
    for (std::size_t position = 0; position <= text.size() + 1; ++position) {
        if (position > 3 && position + 2 < text.size())
            position = text.size() - 2;
        CheckGroup(text, position, Radix::Hex);
        CheckGroup(text, position, Radix::Decimal);
    }
    return 0;
}
