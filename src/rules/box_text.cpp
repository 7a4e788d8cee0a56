#include "rules/box_text.h"

#include <algorithm>
#include <cstddef>

namespace {

// At most 900 characters in 15 rows: even wrapped at a box's narrowest, well within a small
// screen. The head takes two thirds of both, the tail the rest.
constexpr std::size_t kHeadChars = 600;
constexpr std::size_t kHeadRows = 10;
constexpr std::size_t kTailChars = 300;
constexpr std::size_t kTailRows = 5;
constexpr char kEllipsis = '\x85';
// Some 450 pixels of digits in the box's font, 700 of capital Ws: within any box's width.
constexpr std::size_t kLongestWord = 64;

std::string BreakLongWords(std::string_view text)
{
    std::string broken;
    broken.reserve(text.size() + text.size() / kLongestWord);
    std::size_t word = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\n') {
            word = 0;
        } else if (word == kLongestWord) {
            broken += '\n';
            word = 1;
        } else {
            ++word;
        }
        broken += c;
    }
    return broken;
}

} // namespace

std::string BoxText(std::string_view text)
{
    const auto rows = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (text.size() <= kHeadChars + 1 + kTailChars && rows <= kHeadRows + kTailRows)
        return BreakLongWords(text);

    std::size_t head = std::min(text.size(), kHeadChars);
    for (std::size_t i = 0, breaks = 0; i < head; ++i) {
        if (text[i] == '\n' && ++breaks == kHeadRows)
            head = i > 0 && text[i - 1] == '\r' ? i - 1 : i; // the ellipsis ends the last row kept
    }
    std::size_t tail = std::min(text.size() - head, kTailChars);
    for (std::size_t i = 0, breaks = 0; i < tail; ++i) {
        if (text[text.size() - 1 - i] == '\n' && ++breaks == kTailRows)
            tail = i;
    }
    std::string shown;
    shown.reserve(head + 1 + tail);
    shown.append(text.substr(0, head));
    shown += kEllipsis;
    shown.append(text.substr(text.size() - tail));
    return BreakLongWords(shown);
}
