#pragma once

#include <optional>
#include <string>
#include <string_view>

// The byte dump of the String2Hex and Hex2String pages. Text is bytes of the program's
// single-byte code page. Both directions run in one pass over the text, so a pasted dump
// of many MiB costs no more than copying it a few times.

// Every byte as two capital hex digits, each followed by the separator: nothing, " ",
// "00" or " 00 " for (includeSpaces, unicode) = (no, no), (yes, no), (no, yes), (yes, yes).
// The separator follows the last byte too.
std::string EncodeDump(std::string_view text, bool includeSpaces, bool unicode);

// The dump with every space (code 32) taken out; tabs and every other byte stay.
std::string RemoveSpaces(std::string_view joined);
// The same, reusing the text's own storage.
void RemoveSpacesInPlace(std::string& text);

// What decoding a cleaned dump pair by pair into the output field leaves behind.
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

// Decodes positions 1-2, 3-4, ... of a dump that has had its spaces removed; a last
// single character is ignored. A pair is good when both characters are hex digits
// 0-9, A-F or a-f; decoding stops at the first pair that is not.
DecodedDump DecodeDump(std::string_view cleaned);
