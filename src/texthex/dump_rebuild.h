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
// The characters that are not spaces pair up from the first; pairing them from the second
// instead gives the other pairing, and a change that brings or takes away an odd number of
// them turns the pairs after it from one pairing into the other. So both pairings are
// decoded and kept, each a piece at a time, each piece ending where one of its pairs ends,
// and each piece's end is remembered with how many characters that are not spaces and how
// many decoded bytes lie before it. A change decodes again only from the last piece end
// before it up to the first after it, in each pairing; what follows is the decode of the
// same pairing or of the other one, taken over as it is, moved.
class DumpRebuild {
public:
    // count characters of the joined text from position from on; fewer at its end.
    using Reader = std::function<std::string(std::size_t from, std::size_t count)>;

    // Decodes the whole joined text, size characters long.
    void Decode(std::size_t size, const Reader& read);
    // Decodes again after change, a change of the joined text last decoded, into a text of
    // size characters. false when there was no decode before: then nothing is done.
    bool Update(const TextSpan& change, std::size_t size, const Reader& read);
    bool Valid() const { return pairings_[0].valid; }

    // DecodeDump's results for the text last decoded.
    const std::string& Text() const { return pairings_[0].text; }
    bool AnyPair() const { return pairings_[0].AnyPair(); }
    const std::optional<std::string>& BadGroup() const { return pairings_[0].bad; }

    // The length a piece aims at; smaller in tests, to cross many piece ends.
    void SetPieceLength(std::size_t length) { piece_ = length < 2 ? 2 : length; }

private:
    // A piece's end: joined characters before it, those of them that are not spaces, and
    // the bytes its pairing decoded before it.
    struct Mark {
        std::size_t joined;
        std::size_t cleaned;
        std::size_t out;
    };
    // One pairing's decode: its marks (the first where its pairs begin), what it decoded,
    // where it stopped (the end of the piece that held its first bad pair, or the text's
    // end) and whether that last piece decoded a pair.
    struct Pairing {
        bool valid = false;
        std::vector<Mark> marks;
        std::string text;
        std::size_t stop = 0;
        bool lastAny = false;
        std::optional<std::string> bad;
        bool AnyPair() const { return lastAny || (!marks.empty() && marks.back().cleaned > marks.front().cleaned); }
    };

    void DecodeRest(Pairing& pairing, std::size_t size, const Reader& read);
    // The pairing from the second character that is not a space, decoded from scratch.
    void DecodeSecond(std::size_t size, const Reader& read);
    bool DecodeSpan(std::string_view text, const Mark& begin, std::vector<Mark>& marks, std::string& out);
    std::string ReadPiece(std::size_t from, std::size_t size, const Reader& read) const;

    Pairing pairings_[2];
    std::size_t size_ = 0;
    std::size_t piece_ = 64 * 1024;
    DecodedDump scratch_;
    std::string saved_;
};
