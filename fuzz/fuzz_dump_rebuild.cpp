// The kept decode of the Hex2String page against DecodeDump of the whole text: the input is
// a starting dump and a list of edits to it; after each edit (or each run of edits merged
// into one range, as the memo reports several changes between two decodes) the kept decode
// must give the same bytes, the same "a pair was decoded" and the same first bad pair as a
// decode of the whole text.
//
// The input, byte by byte:
//   settings: bits 0-4 the piece length less 2 (pieces so short that edits cross many of
//             their ends), bit 5 the library's own piece length instead, bit 7 raw bytes
//             instead of the dump alphabet below;
//   length n, then n bytes: the starting text;
//   edits, each: kind, start (two bytes, modulo the text's length + 1), removed (one byte,
//             times 16 when kind bit 3 is set, cut at the text's end), then by kind & 3:
//             0: length n and n bytes, put in place of the removed ones;
//             1: a copy of the text at (two bytes) of (one byte, times 8 when kind bit 4 is
//                set) characters, as a paste of what the dump already holds;
//             2: length n and n bytes, put in as their dump (kind bit 5 spaces, bit 6
//                "00"), the well-formed runs a paste brings;
//             3: nothing: a deletion.
//             Kind bit 2: this edit and the next are told to the decode as one range.
// In the dump alphabet a byte stands for one of digits of both cases, spaces, and the
// characters no pair may hold: a sign, a tab, a line break, a NUL and a letter past F.

#include "fuzz_check.h"
#include "rules/text_span.h"
#include "texthex/dump.h"
#include "texthex/dump_rebuild.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFabcdef     G-\t\n";
static_assert(sizeof kAlphabet - 1 == 31);

class Input {
public:
    Input(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    unsigned Byte() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned Word() { return Byte() << 8 | Byte(); }
    std::string Bytes(std::size_t count, bool raw)
    {
        std::string bytes;
        for (std::size_t i = 0; i < count && !AtEnd(); ++i) {
            const unsigned byte = Byte();
            bytes += raw ? char(byte) : byte % 32 == 31 ? '\0' : kAlphabet[byte % 32];
        }
        return bytes;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void Check(const char* what, const std::string& joined, const DumpRebuild& kept)
{
    const DecodedDump whole = DecodeDump(joined);
    if (kept.Text() == whole.text && kept.AnyPair() == whole.anyPair && kept.BadGroup() == whole.badGroup)
        return;
    PrintBytes("dump", joined);
    PrintBytes("kept", kept.Text());
    PrintBytes("whole", whole.text);
    std::fprintf(stderr, "  any pair: kept %d, whole %d\n", kept.AnyPair(), whole.anyPair);
    PrintBytes("kept bad group", kept.BadGroup().value_or("<none>"));
    PrintBytes("whole bad group", whole.badGroup.value_or("<none>"));
    Mismatch(what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    Input input(data, size);
    const unsigned settings = input.Byte();
    const bool raw = settings & 0x80;
    std::string joined = input.Bytes(input.Byte(), raw);

    // The memo hands out fewer characters at the end, and none past it.
    const DumpRebuild::Reader read = [&joined](std::size_t from, std::size_t count) {
        if (from > joined.size()) {
            std::fprintf(stderr, "  read at %zu of a text of %zu\n", from, joined.size());
            Mismatch("the decode read past the end of the text");
        }
        return joined.substr(from, count);
    };
    DumpRebuild kept;
    if (!(settings & 0x20))
        kept.SetPieceLength(2 + (settings & 31));
    kept.Decode(joined.size(), read);
    Check("Decode", joined, kept);

    std::optional<TextSpan> pending;
    while (!input.AtEnd()) {
        const unsigned kind = input.Byte();
        const std::size_t start = input.Word() % (joined.size() + 1);
        const std::size_t removed = std::min<std::size_t>(input.Byte() * (kind & 8 ? 16 : 1), joined.size() - start);
        std::string added;
        switch (kind & 3) {
        case 0:
            added = input.Bytes(input.Byte(), raw);
            break;
        case 1: {
            const std::size_t from = input.Word() % (joined.size() + 1);
            added = joined.substr(from, input.Byte() * (kind & 16 ? 8 : 1));
            break;
        }
        case 2:
            added = EncodeDump(input.Bytes(input.Byte(), true), kind & 32, kind & 64);
            break;
        }
        joined.replace(start, removed, added);
        const TextSpan change {start, removed, added.size()};
        pending = pending ? MergeSpans(*pending, change) : change;
        if (kind & 4 && !input.AtEnd())
            continue;
        if (!kept.Update(*pending, joined.size(), read))
            Mismatch("Update after a decode refused");
        pending.reset();
        Check("Update", joined, kept);
    }
    return 0;
}
