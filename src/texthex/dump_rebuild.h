#pragma once

#include "rules/text_span.h"
#include "texthex/dump.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The decode of a dump kept from one change of the dump to the next, so that the next
// costs what it changed. Its results are those of DecodeDump over the whole joined text.
//
// The text is decoded a piece at a time, each piece ending where a pair ends, and each
// piece's end is remembered with how many characters that are not spaces and how many
// decoded bytes lie before it. A change then decodes again only from the last such place
// before it. Where the change keeps the pairing after it (an even number of characters
// that are not spaces came and went) the pieces after the change decode as before and are
// taken over, shifted; where it does not (one digit typed), everything after the change is
// paired anew and decoded at the codec's speed.
class DumpRebuild {
public:
    // count characters of the joined text from position from on; fewer at its end.
    using Reader = std::function<std::string(std::size_t from, std::size_t count)>;

    // Decodes the whole joined text, size characters long.
    void Decode(std::size_t size, const Reader& read);
    // Decodes again after change, a change of the joined text last decoded, into a text of
    // size characters. false when there was no decode before: then nothing is done.
    bool Update(const TextSpan& change, std::size_t size, const Reader& read);
    // Forgets the decode.
    void Reset();
    bool Valid() const { return !marks_.empty(); }

    // DecodeDump's results for the text last decoded.
    const std::string& Text() const { return text_; }
    bool AnyPair() const { return lastAny_ || (!marks_.empty() && marks_.back().cleaned > 0); }
    const std::optional<std::string>& BadGroup() const { return bad_; }

    // The decoded length a piece aims at; smaller in tests, to cross many piece ends.
    void SetPieceLength(std::size_t length) { piece_ = length < 2 ? 2 : length; }

private:
    // The end of a piece: joined characters before it, those of them that are not spaces
    // (always even: a pair ends there) and the decoded bytes before it.
    struct Mark {
        std::size_t joined;
        std::size_t cleaned;
        std::size_t out;
    };

    // Decodes from marks_.back() to the end of a text of size characters.
    void DecodeRest(std::size_t size, const Reader& read);
    // The next piece from position from, ending where a pair ends or at the text's end.
    std::string ReadPiece(std::size_t from, std::size_t size, const Reader& read) const;

    std::vector<Mark> marks_;
    std::string text_;
    // Where the decode stopped: the end of the piece that held the first bad pair or the
    // text's end; whether that last piece decoded a pair.
    std::size_t stop_ = 0;
    bool lastAny_ = false;
    std::optional<std::string> bad_;
    std::size_t size_ = 0;
    std::size_t piece_ = 64 * 1024;
    DecodedDump scratch_;
};
