#pragma once

#include <optional>
#include <string>
#include <string_view>

// The byte dump of the String2Hex and Hex2String pages. Text is bytes of the program's
// single-byte code page. Both directions are one pass over the text without a branch per
// byte on the common shapes, so a pasted dump of many MiB costs a few copies of it.

// Every byte as two capital hex digits, each followed by the separator: nothing, " ",
// "00" or " 00 " for (includeSpaces, unicode) = (no, no), (yes, no), (no, yes), (yes, yes).
// The separator follows the last byte too.
std::string EncodeDump(std::string_view text, bool includeSpaces, bool unicode);
// The same into dump, reusing its storage: a caller that keeps its buffer between calls
// pays for fresh memory (and the page faults of a large dump) only when the dump grows.
// text must not lie inside dump.
void EncodeDumpInto(std::string& dump, std::string_view text, bool includeSpaces, bool unicode);

// What decoding a dump pair by pair into the output field leaves behind.
struct DecodedDump {
    // The decoded bytes up to the first bad pair, without the NULs (the field cannot
    // hold them, so a "00" pair leaves no trace in it).
    std::string text;
    // At least one pair was decoded, a "00" pair included: each decoded pair is a write
    // into the output field, and the page must know whether any write happened.
    bool anyPair = false;
    // The group text of the first bad pair, "$" and its two characters (e.g. "$4G"),
    // exactly as the number parser would quote it in its conversion error.
    std::optional<std::string> badGroup;
};

// Decodes the memo's joined text. Spaces (code 32) do not count: the pairs are characters
// 1-2, 3-4, ... of the text with its spaces removed, and a last single character is
// ignored. A pair is good when both characters are hex digits 0-9, A-F or a-f (a tab,
// a sign or a line break is not); decoding stops at the first pair that is not.
DecodedDump DecodeDump(std::string_view joined);
// The same into decoded, reusing the storage of its text; joined must not lie inside it.
void DecodeDumpInto(DecodedDump& decoded, std::string_view joined);
