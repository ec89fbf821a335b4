#include "bwIntervalSet.h"

#include <algorithm>

void intervalAdd(bwIntervalSet& set, const float span[2])
{
    const float start = span[0], end = span[1];
    if (!(start < end))
        return;
    std::vector<float>& b = set.boundaries;
    // Covered by an existing span (s, e): the start when s <= start < e, the end when
    // s < end <= e. A start at an existing end (or an end at an existing start) is not
    // covered, so touching spans stay apart.
    bool startCovered = false, endCovered = false;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
    {
        if (b[i] <= start && start < b[i + 1])
            startCovered = true;
        if (b[i] < end && end <= b[i + 1])
            endCovered = true;
    }
    // Boundaries strictly between start and end are swallowed by the new span.
    b.erase(std::remove_if(b.begin(), b.end(), [&](float v) { return start < v && v < end; }),
            b.end());
    if (!startCovered)
        b.insert(std::upper_bound(b.begin(), b.end(), start), start);
    if (!endCovered)
        b.insert(std::lower_bound(b.begin(), b.end(), end), end);
}

float intervalGapAfter(bwIntervalSet& set, const float& width, const float& x)
{
    const std::vector<float>& b = set.boundaries;
    if (b.empty())
        return x;
    for (size_t i = 1; i + 1 < b.size(); i += 2)
        if (b[i] >= x && b[i + 1] - b[i] >= width)
            return b[i];
    return b.back();
}

float intervalGapBefore(bwIntervalSet& set, const float& width, const float& x)
{
    const std::vector<float>& b = set.boundaries;
    if (b.empty())
        return x;
    for (size_t i = b.size() - 2; i >= 2; i -= 2)
        if (b[i] <= x && b[i] - b[i - 1] >= width)
            return b[i];
    return b.front();
}
