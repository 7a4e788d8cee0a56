#include "texthex/dump_rebuild.h"

#include <algorithm>

namespace {

std::size_t NonSpaces(std::string_view text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
}

} // namespace

void DumpRebuild::Reset()
{
    marks_.clear();
    text_.clear();
    bad_.reset();
    lastAny_ = false;
    stop_ = 0;
    size_ = 0;
}

void DumpRebuild::Decode(std::size_t size, const Reader& read)
{
    Reset();
    marks_.push_back(Mark {0, 0, 0});
    DecodeRest(size, read);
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

void DumpRebuild::DecodeRest(std::size_t size, const Reader& read)
{
    size_ = size;
    bad_.reset();
    lastAny_ = false;
    text_.resize(marks_.back().out);
    std::size_t at = marks_.back().joined;
    while (at < size) {
        const std::string piece = ReadPiece(at, size, read);
        if (piece.empty())
            break;
        DecodeDumpInto(scratch_, piece);
        text_ += scratch_.text;
        const std::size_t cleaned = NonSpaces(piece);
        at += piece.size();
        if (scratch_.badGroup || cleaned % 2) {
            // The first bad pair, or a single character left at the end.
            bad_ = std::move(scratch_.badGroup);
            lastAny_ = scratch_.anyPair;
            stop_ = bad_ ? at : size;
            return;
        }
        marks_.push_back(Mark {at, marks_.back().cleaned + cleaned, text_.size()});
    }
    stop_ = size;
}

bool DumpRebuild::Update(const TextSpan& change, std::size_t size, const Reader& read)
{
    if (marks_.empty())
        return false;
    if (change.removed == 0 && change.added == 0 && size == size_)
        return true;
    // What the decode read before it stopped at a bad pair is all before the change.
    if (bad_ && change.start >= stop_) {
        size_ = size;
        return true;
    }
    const auto byJoined = [](const Mark& mark, std::size_t joined) { return mark.joined < joined; };
    // The last piece end at or before the change, and the first after it at or past its end.
    const auto a = std::prev(std::upper_bound(marks_.begin(), marks_.end(), change.start,
                                              [](std::size_t joined, const Mark& mark) { return joined < mark.joined; }));
    const auto b = std::lower_bound(std::next(a), marks_.end(), change.start + change.removed, byJoined);
    if (b != marks_.end()) {
        const Mark before = *a;
        const Mark after = *b;
        const std::size_t target = after.joined + change.added - change.removed;
        const std::string changed = read(before.joined, target - before.joined);
        const std::size_t cleaned = NonSpaces(changed);
        if (cleaned % 2 == 0) {
            DecodeDumpInto(scratch_, changed);
            if (!scratch_.badGroup) {
                // The pairs after the change are the old ones: only their places move.
                text_.replace(before.out, after.out - before.out, scratch_.text);
                for (auto mark = b; mark != marks_.end(); ++mark) {
                    mark->joined = mark->joined + change.added - change.removed;
                    mark->cleaned = mark->cleaned - after.cleaned + before.cleaned + cleaned;
                    mark->out = mark->out - after.out + before.out + scratch_.text.size();
                }
                marks_.erase(std::next(a), b);
                if (bad_)
                    stop_ = stop_ + change.added - change.removed;
                size_ = size;
                return true;
            }
        }
    }
    marks_.erase(std::next(a), marks_.end());
    DecodeRest(size, read);
    return true;
}
