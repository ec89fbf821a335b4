// bwIntervalSet: occupied spans on a line, for finding free room (the band information panel
// looks for a vertical gap beside its node).
#pragma once

#include <vector>

// Ascending boundaries read alternately as the start and the end of disjoint occupied spans
// (start, end, start, end, ...). Spans that only touch stay apart (a gap of width 0 between).
struct bwIntervalSet
{
    std::vector<float> boundaries;
};

// Adds the span (span[0], span[1]), merging it with every span it overlaps; nothing when the
// start is not below the end (an empty, inverted or NaN span).
void intervalAdd(bwIntervalSet& set, const float span[2]);

// Walking upwards, the first end boundary at or after x followed by a gap of at least width
// before the next start; the last boundary when there is none (x for an empty set).
float intervalGapAfter(bwIntervalSet& set, const float& width, const float& x);

// Walking downwards, the first start boundary (not the lowest) at or before x preceded by a gap
// of at least width after the end before it; the lowest boundary when there is none (x for an
// empty set).
float intervalGapBefore(bwIntervalSet& set, const float& width, const float& x);
