// The dump codec against the literal steps of the Hex2String page: the spaces removed,
// then pair by pair while the pair's first position is before the end, each pair turned
// into its character by the number parser ("$" and the pair), appended unless it is a
// NUL, stopping at the first pair the parser rejects. And every encoded dump decodes
// back to its text.

#include "convert/number_text.h"
#include "fuzz_check.h"
#include "texthex/dump.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

DecodedDump ReferenceDecode(std::string_view joined)
{
    std::string cleaned;
    for (const char ch : joined) {
        if (ch != ' ')
            cleaned += ch;
    }
    DecodedDump decoded;
    for (std::size_t position = 1; position < cleaned.size(); position += 2) {
        const std::string group = "$" + cleaned.substr(position - 1, 2);
        std::string character;
        try {
            character = GroupToChar(cleaned, position, Radix::Hex);
        } catch (const ConversionError& error) {
            // what() is a C string: a group holding a NUL compares up to it.
            const std::string message = "'" + group + "' is not a valid integer value";
            if (std::string_view(error.what()) != message.substr(0, message.find('\0'))) {
                PrintBytes("group", group);
                PrintBytes("message", error.what());
                Mismatch("GroupToChar quotes something other than its group");
            }
            decoded.badGroup = group;
            break;
        }
        decoded.anyPair = true;
        if (character != std::string(1, '\0'))
            decoded.text += character;
    }
    return decoded;
}

void CheckDecoded(const char* what, std::string_view joined, const DecodedDump& actual,
                  const DecodedDump& expected)
{
    if (actual.text == expected.text && actual.anyPair == expected.anyPair
        && actual.badGroup == expected.badGroup)
        return;
    PrintBytes("dump", joined);
    PrintBytes("decoded", actual.text);
    PrintBytes("expected", expected.text);
    std::fprintf(stderr, "  any pair: %d, expected %d\n", actual.anyPair, expected.anyPair);
    PrintBytes("bad group", actual.badGroup.value_or("<none>"));
    PrintBytes("expected", expected.badGroup.value_or("<none>"));
    Mismatch(what);
}

std::string ReferenceEncode(std::string_view text, bool includeSpaces, bool unicode)
{
    const std::string separator = std::string(includeSpaces ? " " : "") + (unicode ? "00" : "")
                                  + (includeSpaces && unicode ? " " : "");
    std::string dump;
    for (const char ch : text) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(ch));
        dump += digits;
        dump += separator;
    }
    return dump;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const std::string_view input = InputText(data, size);

    // The input as a dump, decoded afresh and into storage that held another result.
    const DecodedDump expected = ReferenceDecode(input);
    CheckDecoded("DecodeDump", input, DecodeDump(input), expected);
    DecodedDump reused = DecodeDump(input.substr(size / 3));
    reused.anyPair = !reused.anyPair;
    reused.badGroup = "$zz";
    DecodeDumpInto(reused, input);
    CheckDecoded("DecodeDumpInto over an old result", input, reused, expected);

    std::string textWithoutNul;
    for (const char ch : input) {
        if (ch != '\0')
            textWithoutNul += ch;
    }
    // The input as text, encoded as the String2Hex page writes it and decoded back; one
    // of the four separators per input, chosen by its first byte, because the reference
    // decode is slow and the fuzzer varies that byte as readily as any other.
    const bool includeSpaces = size > 0 && (data[0] & 1) != 0;
    const bool unicode = size > 0 && (data[0] & 2) != 0;
    const std::string dump = EncodeDump(input, includeSpaces, unicode);
    if (dump != ReferenceEncode(input, includeSpaces, unicode)) {
        PrintBytes("text", input);
        PrintBytes("dump", dump);
        PrintBytes("expected", ReferenceEncode(input, includeSpaces, unicode));
        Mismatch("EncodeDump");
    }
    // Kept from the previous input, so that its storage is longer or shorter than needed.
    static std::string reusedDump;
    EncodeDumpInto(reusedDump, input, includeSpaces, unicode);
    if (reusedDump != dump)
        Mismatch("EncodeDumpInto differs from EncodeDump");
    DecodedDump roundTrip;
    roundTrip.text = textWithoutNul;
    roundTrip.anyPair = !input.empty();
    CheckDecoded("encode then decode", dump, DecodeDump(dump), roundTrip);

    // A long well-formed run that turns into whatever the input holds, so that the fast
    // paths meet every kind of break.
    const std::string mixed = EncodeDump(input.substr(0, size / 2), includeSpaces, unicode)
                              + std::string(input.substr(size / 2));
    CheckDecoded("DecodeDump of a good run then the input", mixed, DecodeDump(mixed), ReferenceDecode(mixed));
    return 0;
}
