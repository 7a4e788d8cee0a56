#pragma once

#include <cstddef>

// One change of a text told as a single replaced range: `removed` characters at `start` of
// the text before it became `added` characters. Several changes in a row merge into the one
// range that covers them all.
struct TextSpan {
    std::size_t start = 0;
    std::size_t removed = 0;
    std::size_t added = 0;
    bool operator==(const TextSpan&) const = default;
};

// The range that takes a text from before first to after second, second told in the
// positions of the text first left.
constexpr TextSpan MergeSpans(const TextSpan& first, const TextSpan& second)
{
    const std::size_t start = first.start < second.start ? first.start : second.start;
    const std::size_t firstEnd = first.start + first.added;
    const std::size_t secondEnd = second.start + second.removed;
    // The end of what either touched, in the positions between the two changes.
    const std::size_t end = firstEnd > secondEnd ? firstEnd : secondEnd;
    return TextSpan {start, end + first.removed - first.added - start, end + second.added - second.removed - start};
}
