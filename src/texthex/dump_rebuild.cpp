#include "texthex/dump_rebuild.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

std::size_t NonSpaces(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
}

// A decode that came out much shorter than the room it was given (a bad pair early on, a
// dump cut short or emptied) lets the room go: the next decode reserves what it needs.
void ReleaseSlack(std::string& decoded)
{
    constexpr std::size_t kSlack = 1 << 20;
    if (decoded.capacity() - decoded.size() > kSlack && decoded.capacity() > 2 * decoded.size())
        decoded.shrink_to_fit();
}

} // namespace

// Decodes text, which starts and ends where pairs do, piece by piece from the mark begin:
// the decoded bytes into out, the ends of the pieces before text's end into marks. false at
// a bad pair.
bool DumpRebuild::DecodeSpan(std::string_view text, const Mark& begin, std::vector<Mark>& marks, std::string& out)
{
    out.clear();
    Mark at = begin;
    for (std::size_t offset = 0; offset < text.size();) {
        std::size_t length = std::min(piece_, text.size() - offset);
        std::size_t cleaned = NonSpaces(text.substr(offset, length));
        if (cleaned % 2) {
            const std::size_t second = text.find_first_not_of(' ', offset + length);
            length = second == std::string_view::npos ? text.size() - offset : second + 1 - offset;
            cleaned = NonSpaces(text.substr(offset, length));
        }
        DecodeDumpInto(scratch_, text.substr(offset, length));
        if (scratch_.badGroup)
            return false;
        out += scratch_.text;
        offset += length;
        at = Mark {at.joined + length, at.cleaned + cleaned, at.out + scratch_.text.size()};
        if (offset < text.size())
            marks.push_back(at);
    }
    return true;
}

void DumpRebuild::Decode(std::size_t size, const Reader& read)
{
    // Each pairing reads the text a piece at a time: a pasted dump of many MiB is not held
    // a second time, as bytes, beside the memo's own text.
    size_ = size;
    Pairing& first = pairings_[0];
    first.valid = true;
    first.marks.assign(1, Mark {0, 0, 0});
    DecodeRest(first, size_, read);
    DecodeSecond(size_, read);
}

void DumpRebuild::DecodeSecond(std::size_t size, const Reader& read)
{
    Pairing& second = pairings_[1];
    // Exchanged, not assigned: an empty decode assigned would keep the room of the old one.
    std::exchange(second, Pairing {});
    for (std::size_t at = 0; at < size;) {
        const std::string piece = read(at, std::min(piece_, size - at));
        if (piece.empty())
            break;
        const std::size_t first = piece.find_first_not_of(' ');
        if (first != std::string::npos) {
            second.valid = true;
            second.marks.assign(1, Mark {at + first + 1, 1, 0});
            DecodeRest(second, size, read);
            return;
        }
        at += piece.size();
    }
}

std::string DumpRebuild::ReadPiece(std::size_t from, std::size_t size, const Reader& read) const
{
    std::string piece = read(from, std::min(piece_, size - from));
    if (NonSpaces(piece) % 2 == 0)
        return piece;
    // On to the second character of the pair the piece broke, past any spaces.
    for (std::size_t at = from + piece.size(); at < size;) {
        const std::string more = read(at, std::min<std::size_t>(64, size - at));
        if (more.empty())
            break;
        const std::size_t second = more.find_first_not_of(' ');
        if (second != std::string::npos) {
            piece.append(more, 0, second + 1);
            break;
        }
        piece += more;
        at += more.size();
    }
    return piece;
}

void DumpRebuild::DecodeRest(Pairing& pairing, std::size_t size, const Reader& read)
{
    pairing.bad.reset();
    pairing.lastAny = false;
    pairing.text.resize(pairing.marks.back().out);
    std::size_t at = pairing.marks.back().joined;
    // Room for a pair in every two characters left: grown by doubling, a decode of many MiB
    // would be copied on the way and held twice at the last step. Room never written to
    // takes no memory.
    if (at < size)
        pairing.text.reserve(pairing.text.size() + (size - at) / 2);
    while (at < size) {
        const std::string piece = ReadPiece(at, size, read);
        if (piece.empty())
            break;
        DecodeDumpInto(scratch_, piece);
        pairing.text += scratch_.text;
        const std::size_t cleaned = NonSpaces(piece);
        at += piece.size();
        if (scratch_.badGroup || cleaned % 2) {
            // The first bad pair, or a single character left at the end.
            pairing.bad = std::move(scratch_.badGroup);
            pairing.lastAny = scratch_.anyPair;
            pairing.stop = pairing.bad ? at : size;
            ReleaseSlack(pairing.text);
            return;
        }
        pairing.marks.push_back(Mark {at, pairing.marks.back().cleaned + cleaned, pairing.text.size()});
    }
    pairing.stop = size;
    ReleaseSlack(pairing.text);
}

bool DumpRebuild::Update(const TextSpan& change, std::size_t size, const Reader& read)
{
    if (!Valid())
        return false;
    if (change.removed == 0 && change.added == 0 && size == size_)
        return true;
    const auto stoppedBefore = [&](const Pairing& p) { return !p.valid || (p.bad && change.start >= p.stop); };
    // Both decodes stopped at a bad pair before the change: nothing they read changed.
    if (pairings_[0].bad && stoppedBefore(pairings_[0]) && stoppedBefore(pairings_[1])) {
        size_ = size;
        return true;
    }
    const std::size_t removedEnd = change.start + change.removed;
    const auto moved = [&](std::size_t joined) { return joined + change.added - change.removed; };

    // In each pairing: the last mark at or before the change (kept, and where decoding
    // starts again), and the first after it at or past the removed range's end (whose
    // pairs, and all after, are the old ones).
    struct Old {
        std::ptrdiff_t kept = -1; // -1: none, the pairing starts again
        std::ptrdiff_t next = -1; // -1: none
    };
    // A pairing that begins after the change keeps no mark, but its marks past the change
    // still end pairs of the new text: a character put in before the second pairing's
    // start turns it into the first.
    Old old[2];
    for (int e = 0; e < 2; ++e) {
        const Pairing& p = pairings_[e];
        if (!p.valid)
            continue;
        auto after = p.marks.begin();
        if (p.marks.front().joined <= change.start) {
            const auto kept = std::prev(std::upper_bound(p.marks.begin(), p.marks.end(), change.start,
                                                         [](std::size_t joined, const Mark& m) { return joined < m.joined; }));
            old[e].kept = kept - p.marks.begin();
            after = std::next(kept);
        }
        const auto next = std::lower_bound(after, p.marks.end(), removedEnd,
                                           [](const Mark& m, std::size_t joined) { return m.joined < joined; });
        if (next != p.marks.end())
            old[e].next = next - p.marks.begin();
    }

    // The changed part of the new text: from the first place decoding starts again to the
    // last old mark it must reach, moved.
    // The first pairing always keeps a mark; where the second keeps none, the text before
    // the change held no character but spaces.
    std::size_t start = pairings_[0].marks[std::size_t(old[0].kept)].joined;
    std::size_t startCleaned = pairings_[0].marks[std::size_t(old[0].kept)].cleaned;
    if (old[1].kept >= 0 && pairings_[1].marks[std::size_t(old[1].kept)].joined < start) {
        start = pairings_[1].marks[std::size_t(old[1].kept)].joined;
        startCleaned = pairings_[1].marks[std::size_t(old[1].kept)].cleaned;
    }
    std::size_t end = start;
    for (int e = 0; e < 2; ++e)
        if (old[e].next >= 0)
            end = std::max(end, moved(pairings_[e].marks[std::size_t(old[e].next)].joined));
    const std::string changed = read(start, end - start);
    const auto cleanedAt = [&](std::size_t joined) { return startCleaned + NonSpaces(std::string_view(changed).substr(0, joined - start)); };

    // Each new pairing: where it starts again, and the old mark (of either pairing) whose
    // place in the new text ends one of its pairs.
    struct New {
        Mark begin {};
        bool begins = false;
        int from = -1; // the old pairing it takes over from, -1: decoded to the end
        std::size_t next = 0;
        std::size_t nextCleaned = 0;
        std::string decoded;
        std::vector<Mark> inside;
    };
    New fresh[2];
    bool secondAgain = false;
    for (int e = 0; e < 2; ++e) {
        New& n = fresh[e];
        if (old[e].kept >= 0) {
            n.begin = pairings_[e].marks[std::size_t(old[e].kept)];
            n.begins = true;
        } else if (e == 1) {
            // The second pairing begins after the first character that is not a space.
            const std::size_t first = changed.find_first_not_of(' ');
            if (first != std::string::npos) {
                n.begin = Mark {start + first + 1, 1, 0};
                n.begins = true;
            } else {
                secondAgain = true;
            }
        } else {
            n.begin = Mark {0, 0, 0};
            n.begins = true;
        }
        if (!n.begins)
            continue;
        for (int o = 0; o < 2; ++o) {
            if (old[o].next < 0)
                continue;
            const Mark& m = pairings_[o].marks[std::size_t(old[o].next)];
            const std::size_t place = moved(m.joined);
            if (place < n.begin.joined || cleanedAt(place) % 2 != std::size_t(e))
                continue;
            if (!DecodeSpan(std::string_view(changed).substr(n.begin.joined - start, place - n.begin.joined), n.begin,
                            n.inside, n.decoded))
                break;
            n.from = o;
            n.next = std::size_t(old[o].next);
            n.nextCleaned = cleanedAt(place);
            break;
        }
    }

    // The old decodes taken over by the other pairing are set aside before either changes.
    std::vector<Mark> marks[2];
    for (int e = 0; e < 2; ++e) {
        const New& n = fresh[e];
        if (!n.begins)
            continue;
        if (old[e].kept >= 0)
            marks[e].assign(pairings_[e].marks.begin(), pairings_[e].marks.begin() + old[e].kept + 1);
        else
            marks[e].assign(1, n.begin);
        if (n.from < 0)
            continue;
        marks[e].insert(marks[e].end(), n.inside.begin(), n.inside.end());
        const Pairing& o = pairings_[n.from];
        const Mark& m = o.marks[n.next];
        const std::size_t out = n.begin.out + n.decoded.size();
        for (auto it = o.marks.begin() + std::ptrdiff_t(n.next); it != o.marks.end(); ++it)
            marks[e].push_back(Mark {moved(it->joined), it->cleaned - m.cleaned + n.nextCleaned, it->out - m.out + out});
    }
    // Where the pairings trade places (an odd count of characters put in or taken out), each
    // text is the other's tail behind a new head. With the heads shorter than a tail, the
    // texts are exchanged and only the heads written in: a tail moves in place instead of
    // being copied out and back.
    const bool traded = fresh[0].from == 1 && fresh[1].from == 0;
    const bool inPlace = traded
            && fresh[0].begin.out + fresh[1].begin.out < pairings_[0].text.size() - pairings_[0].marks[fresh[1].next].out;
    if (fresh[1].from == 0 && !inPlace)
        saved_.assign(pairings_[0].text, pairings_[0].marks[fresh[1].next].out);
    Pairing next[2];
    for (int e = 0; e < 2; ++e) {
        const New& n = fresh[e];
        if (n.from >= 0) {
            const Pairing& o = pairings_[n.from];
            next[e].bad = o.bad;
            next[e].lastAny = o.lastAny;
            next[e].stop = o.bad ? moved(o.stop) : size;
        }
    }
    if (inPlace) {
        Pairing& a = pairings_[0];
        Pairing& b = pairings_[1];
        const std::size_t cutA = b.marks[fresh[0].next].out;
        const std::size_t cutB = a.marks[fresh[1].next].out;
        std::string headA = a.text.substr(0, fresh[0].begin.out) + fresh[0].decoded;
        std::string headB = b.text.substr(0, fresh[1].begin.out) + fresh[1].decoded;
        std::swap(a.text, b.text);
        a.text.replace(0, cutA, headA);
        b.text.replace(0, cutB, headB);
    }
    for (int e = 0; e < 2 && !inPlace; ++e) {
        const New& n = fresh[e];
        Pairing& p = pairings_[e];
        if (!n.begins) {
            std::exchange(p, Pairing {});
            continue;
        }
        if (n.from == e) {
            p.text.replace(n.begin.out, p.marks[n.next].out - n.begin.out, n.decoded);
        } else {
            p.text.resize(n.begin.out);
            p.text += n.decoded;
            if (n.from == 1)
                p.text.append(pairings_[1].text, pairings_[1].marks[n.next].out);
            else if (n.from == 0)
                p.text += saved_;
        }
    }
    for (int e = 0; e < 2; ++e) {
        Pairing& p = pairings_[e];
        if (!fresh[e].begins)
            continue;
        p.valid = true;
        p.marks = std::move(marks[e]);
        if (fresh[e].from >= 0) {
            p.bad = std::move(next[e].bad);
            p.lastAny = next[e].lastAny;
            p.stop = next[e].stop;
        } else {
            DecodeRest(p, size, read);
        }
    }
    if (secondAgain)
        DecodeSecond(size, read);
    // A decode taken over with most of it cut out keeps the room it had.
    for (Pairing& p : pairings_)
        ReleaseSlack(p.text);
    size_ = size;
    return true;
}
