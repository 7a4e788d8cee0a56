#pragma once

// Helpers every benchmark may use: the standard library only, so that the ones that link
// neither Qt nor the window can include it too.

#include <algorithm>
#include <cstddef>
#include <vector>

// The middle figure, or the mean of the two middle ones: one slow round moves it little.
inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
