#include "texthex/dump.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEF";

// One entry per byte: its two digits and the separator, padded to a store width the
// machine moves in one instruction. Each byte is then one fixed-size copy; the padding
// lands on the next entry's place (or on slack past the end) and is overwritten.
template <std::size_t Width>
using EncodeTable = std::array<std::array<char, Width>, 256>;

template <std::size_t Width>
constexpr EncodeTable<Width> MakeEncodeTable(std::string_view separator)
{
    EncodeTable<Width> table{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        table[byte][0] = kDigits[byte >> 4];
        table[byte][1] = kDigits[byte & 15];
        for (std::size_t i = 0; i < separator.size(); ++i)
            table[byte][2 + i] = separator[i];
    }
    return table;
}

constexpr auto kPlain = MakeEncodeTable<2>("");
constexpr auto kSpaced = MakeEncodeTable<4>(" ");
constexpr auto kWide = MakeEncodeTable<4>("00");
constexpr auto kSpacedWide = MakeEncodeTable<8>(" 00 ");

template <std::size_t Stride, std::size_t Width>
std::string Encode(std::string_view text, const EncodeTable<Width>& table)
{
    static_assert(Stride <= Width);
    const std::size_t size = text.size() * Stride;
    std::string dump(size + (Width - Stride), '\0');
    char* out = dump.data();
    for (const char c : text) {
        std::memcpy(out, table[static_cast<unsigned char>(c)].data(), Width);
        out += Stride;
    }
    dump.resize(size);
    return dump;
}

// The value of a hex digit, the high one already shifted into place, so that a pair is
// one OR of two look-ups. Any other byte sets kBad, which survives the OR: a whole run of
// pairs is checked with one test at its end instead of one branch per pair.
constexpr std::uint16_t kBad = 0x100;

constexpr std::array<std::uint16_t, 256> MakeDigitTable(unsigned shift)
{
    std::array<std::uint16_t, 256> table{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        if (byte >= '0' && byte <= '9')
            table[byte] = static_cast<std::uint16_t>((byte - '0') << shift);
        else if (byte >= 'A' && byte <= 'F')
            table[byte] = static_cast<std::uint16_t>((byte - 'A' + 10) << shift);
        else if (byte >= 'a' && byte <= 'f')
            table[byte] = static_cast<std::uint16_t>((byte - 'a' + 10) << shift);
        else
            table[byte] = kBad;
    }
    return table;
}

constexpr auto kHighDigit = MakeDigitTable(4);
constexpr auto kLowDigit = MakeDigitTable(0);

std::uint16_t PairValue(const unsigned char* pair)
{
    return kHighDigit[pair[0]] | kLowDigit[pair[1]];
}

// Removes the spaces of [in, in + size) into out, which may be in itself.
std::size_t CopyWithoutSpaces(const char* in, std::size_t size, char* out)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = in[i];
        out[kept] = c;
        kept += c != ' ';
    }
    return kept;
}

} // namespace

std::string EncodeDump(std::string_view text, bool includeSpaces, bool unicode)
{
    if (includeSpaces && unicode)
        return Encode<6>(text, kSpacedWide);
    if (unicode)
        return Encode<4>(text, kWide);
    if (includeSpaces)
        return Encode<3>(text, kSpaced);
    return Encode<2>(text, kPlain);
}

std::string RemoveSpaces(std::string_view joined)
{
    std::string cleaned(joined.size(), '\0');
    cleaned.resize(CopyWithoutSpaces(joined.data(), joined.size(), cleaned.data()));
    return cleaned;
}

void RemoveSpacesInPlace(std::string& text)
{
    text.resize(CopyWithoutSpaces(text.data(), text.size(), text.data()));
}

DecodedDump DecodeDump(std::string_view cleaned)
{
    // A run of pairs is decoded without looking at kBad; only a run that turns out to
    // hold a bad pair is done again pair by pair, to stop exactly at it.
    constexpr std::size_t kRun = 64;

    DecodedDump result;
    const std::size_t pairs = cleaned.size() / 2;
    result.text.resize(pairs);
    const auto* in = reinterpret_cast<const unsigned char*>(cleaned.data());
    char* out = result.text.data();
    std::size_t written = 0;
    std::size_t pair = 0;

    while (pair + kRun <= pairs) {
        std::uint16_t seen = 0;
        std::size_t next = written;
        for (std::size_t i = 0; i < kRun; ++i) {
            const std::uint16_t value = PairValue(in + 2 * (pair + i));
            seen |= value;
            out[next] = static_cast<char>(value);
            next += value != 0;
        }
        if (seen & kBad)
            break;
        written = next;
        pair += kRun;
    }
    for (; pair < pairs; ++pair) {
        const std::uint16_t value = PairValue(in + 2 * pair);
        if (value & kBad) {
            result.badGroup = std::string{'$', cleaned[2 * pair], cleaned[2 * pair + 1]};
            break;
        }
        out[written] = static_cast<char>(value);
        written += value != 0;
    }

    result.anyPair = pair > 0;
    result.text.resize(written);
    return result;
}
