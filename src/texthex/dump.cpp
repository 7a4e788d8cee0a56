#include "texthex/dump.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <utility>

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEF";
constexpr bool kLittleEndian = std::endian::native == std::endian::little;
static_assert(kLittleEndian || std::endian::native == std::endian::big);

// Encoding. Each byte becomes a chunk, its two digits and the separator (at most six
// characters), kept as a 64-bit word whose bytes in memory are the chunk's characters.
// A group of bytes whose chunks fill whole words is then a few look-ups, shifts and
// 8-byte stores: one store per character would be the bottleneck.
using ChunkTable = std::array<std::uint64_t, 256>;

constexpr ChunkTable MakeChunkTable(std::string_view separator)
{
    ChunkTable table{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        std::array<char, 8> chunk{};
        chunk[0] = kDigits[byte >> 4];
        chunk[1] = kDigits[byte & 15];
        for (std::size_t i = 0; i < separator.size(); ++i)
            chunk[2 + i] = separator[i];
        table[byte] = std::bit_cast<std::uint64_t>(chunk);
    }
    return table;
}

constexpr ChunkTable kPlain = MakeChunkTable("");
constexpr ChunkTable kSpaced = MakeChunkTable(" ");
constexpr ChunkTable kWide = MakeChunkTable("00");
constexpr ChunkTable kSpacedWide = MakeChunkTable(" 00 ");

// The word with its characters moved Offset places later in memory (earlier when
// negative); characters moved past either end are dropped.
template <int Offset>
constexpr std::uint64_t Move(std::uint64_t word)
{
    constexpr int distance = Offset < 0 ? -Offset : Offset;
    if constexpr (distance >= 8)
        return 0;
    else if constexpr ((Offset >= 0) == kLittleEndian)
        return word << (8 * distance);
    else
        return word >> (8 * distance);
}

template <std::size_t... Byte>
std::array<std::uint64_t, sizeof...(Byte)> LoadChunks(const ChunkTable& table, const unsigned char* in,
                                                      std::index_sequence<Byte...>)
{
    return {table[in[Byte]]...};
}

// Word number Word of a group: every chunk that reaches into it, moved into place.
template <std::size_t Stride, std::size_t Word, std::size_t Group, std::size_t... Byte>
std::uint64_t GroupWord(const std::array<std::uint64_t, Group>& chunks, std::index_sequence<Byte...>)
{
    return (Move<static_cast<int>(Byte * Stride) - static_cast<int>(8 * Word)>(chunks[Byte]) | ...);
}

void StoreWord(char* out, std::uint64_t word)
{
    std::memcpy(out, &word, sizeof word);
}

template <std::size_t Stride, std::size_t Group, std::size_t... Word>
void StoreGroup(char* out, const std::array<std::uint64_t, Group>& chunks, std::index_sequence<Word...>)
{
    (StoreWord(out + 8 * Word, GroupWord<Stride, Word>(chunks, std::make_index_sequence<Group>{})), ...);
}

template <std::size_t Stride>
void Encode(std::string_view text, const ChunkTable& table, std::string& dump)
{
    constexpr std::size_t kGroup = std::lcm(Stride, std::size_t{8}) / Stride;
    constexpr std::size_t kWords = kGroup * Stride / 8;

    dump.resize(text.size() * Stride);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    char* out = dump.data();
    std::size_t i = 0;
    for (; i + kGroup <= text.size(); i += kGroup, out += kGroup * Stride)
        StoreGroup<Stride>(out, LoadChunks(table, in + i, std::make_index_sequence<kGroup>{}),
                           std::make_index_sequence<kWords>{});
    for (; i < text.size(); ++i, out += Stride)
        std::memcpy(out, &table[in[i]], Stride);
}

// Decoding. One look-up per pair: the table is indexed by the pair's two bytes as one
// 16-bit load reads them, and gives the byte value or kBad (any byte that is not a hex
// digit, a space included, makes the pair bad). The value 0 carries kNul as well, so that
// one OR over a run of pairs tells whether it holds a bad pair or a NUL.
constexpr std::uint16_t kBad = 0x100;
constexpr std::uint16_t kNul = 0x200;
using PairTable = std::array<std::uint16_t, 65536>;

constexpr int DigitValue(unsigned c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    return -1;
}

constexpr unsigned PairKey(unsigned char first, unsigned char second)
{
    return kLittleEndian ? first | second << 8 : first << 8 | second;
}

constexpr PairTable MakePairTable()
{
    PairTable table{};
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            const int high = DigitValue(first);
            const int low = DigitValue(second);
            std::uint16_t value = kBad;
            if (high >= 0 && low >= 0)
                value = high == 0 && low == 0 ? kNul : static_cast<std::uint16_t>(high << 4 | low);
            table[PairKey(static_cast<unsigned char>(first), static_cast<unsigned char>(second))] = value;
        }
    }
    return table;
}

// Built on first use: as a compile-time constant its 65536 entries strain some compilers.
const PairTable& Pairs()
{
    static const PairTable table = MakePairTable();
    return table;
}

std::uint16_t PairAt(const PairTable& pairs, const unsigned char* at)
{
    std::uint16_t key;
    std::memcpy(&key, at, sizeof key);
    return pairs[key];
}

// Pairs are decoded kRun at a time, and a run is checked once, at its end.
constexpr std::size_t kRun = 16;

// One run of pairs Step bytes apart (2: dense, 3: one space after each), written from
// out[written] on. Gives the OR of their table values, with kBad also for a separator
// that is not a space. Without Compact every byte is written at its place, NULs too, and
// written moves by kRun; with it, NULs are left out as they come, which costs a little on
// each pair and pays where NULs are frequent (a dump of two-byte code units).
template <std::size_t Step, bool Compact>
std::uint16_t DecodeRun(const PairTable& pairs, const unsigned char* in, char* out, std::size_t& written)
{
    std::uint16_t seen = 0;
    unsigned separators = 0;
    std::size_t next = written;
    for (std::size_t k = 0; k < kRun; ++k) {
        const std::uint16_t value = PairAt(pairs, in + Step * k);
        seen |= value;
        if constexpr (Step == 3)
            separators |= in[Step * k + 2] ^ ' ';
        out[next] = static_cast<char>(value);
        next += Compact ? (value & kNul) == 0 : 1;
    }
    written = next;
    return separators ? kBad : seen;
}

constexpr std::integral_constant<std::size_t, 2> kDenseRun;
constexpr std::integral_constant<std::size_t, 3> kSpacedRun;

// Takes the NULs out of the run just written at out[from]; gives the new end.
std::size_t CloseUp(char* out, std::size_t from)
{
    std::size_t kept = from;
    for (std::size_t k = 0; k < kRun; ++k) {
        const char c = out[from + k];
        out[kept] = c;
        kept += c != 0;
    }
    return kept;
}

} // namespace

std::string EncodeDump(std::string_view text, bool includeSpaces, bool unicode)
{
    std::string dump;
    EncodeDumpInto(dump, text, includeSpaces, unicode);
    return dump;
}

void EncodeDumpInto(std::string& dump, std::string_view text, bool includeSpaces, bool unicode)
{
    if (includeSpaces && unicode)
        Encode<6>(text, kSpacedWide, dump);
    else if (unicode)
        Encode<4>(text, kWide, dump);
    else if (includeSpaces)
        Encode<3>(text, kSpaced, dump);
    else
        Encode<2>(text, kPlain, dump);
}

DecodedDump DecodeDump(std::string_view joined)
{
    DecodedDump decoded;
    DecodeDumpInto(decoded, joined);
    return decoded;
}

void DecodeDumpInto(DecodedDump& decoded, std::string_view joined)
{
    const PairTable& pairs = Pairs();
    const auto* in = reinterpret_cast<const unsigned char*>(joined.data());
    const std::size_t size = joined.size();

    decoded.text.resize(size / 2);
    decoded.badGroup.reset();
    char* out = decoded.text.data();
    std::size_t written = 0;
    bool anyPair = false;

    // A dump comes in two shapes, one space after every pair ("41 42 ", as the String2Hex
    // page writes it) and none ("4142"), and both run straight through here. A pair that
    // holds a space is bad to the table, so a run fails where the shape changes as where a
    // pair is bad; the general steps below then take the pairs one at a time, skipping any
    // spaces, and find the first bad pair. A failed run's bytes are written over by the
    // pairs that follow. NULs cannot stay (the output field could not keep them): a run
    // that holds one is closed up, and the runs after it leave NULs out as they go until
    // a run comes without one.
    std::size_t i = 0;
    bool compact = false;
    auto run = [&](auto step) {
        constexpr std::size_t Step = decltype(step)::value;
        std::size_t next = written;
        const std::uint16_t seen = compact ? DecodeRun<Step, true>(pairs, in + i, out, next)
                                           : DecodeRun<Step, false>(pairs, in + i, out, next);
        if (seen & kBad)
            return false;
        if (!compact && (seen & kNul))
            next = CloseUp(out, written);
        written = next;
        compact = (seen & kNul) != 0;
        i += Step * kRun;
        anyPair = true;
        return true;
    };
    for (bool done = false; !done;) {
        while (i + 3 * kRun <= size && in[i + 2] == ' ' && run(kSpacedRun)) {
        }
        while (i + 2 * kRun <= size && run(kDenseRun)) {
        }

        // kRun general steps take the next run's worth of pairs, past the place where the
        // run failed, so that a ragged dump costs at most one failed run every kRun pairs.
        for (std::size_t step = 0; step < kRun && !done; ++step) {
            while (i < size && in[i] == ' ')
                ++i;
            std::size_t second = i + 1;
            while (second < size && in[second] == ' ')
                ++second;
            if (second >= size) {
                done = true; // no pair left: at most one character
                break;
            }
            const std::uint16_t value = pairs[PairKey(in[i], in[second])];
            if (value & kBad) {
                decoded.badGroup = std::string{'$', joined[i], joined[second]};
                done = true;
                break;
            }
            out[written] = static_cast<char>(value);
            written += (value & kNul) == 0;
            anyPair = true;
            i = second + 1;
        }
    }

    decoded.anyPair = anyPair;
    decoded.text.resize(written);
}
