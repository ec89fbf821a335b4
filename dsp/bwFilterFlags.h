// bwFilterFlags: the capability word a filter type reports.
#pragma once

#include <cstdint>

// Constant per filter type; tells the editor which parameters the type uses and how its band
// handle is drawn, and tells stackCount whether the type may cascade sections.
typedef int32_t bwFilterFlags;

enum : bwFilterFlags
{
    kFilterUsesBandwidth = 0x1,
    kFilterUsesQ = 0x2,
    kFilterUsesGain = 0x4,
    kFilterStackable = 0x8,
    // No frequency, no curve of its own; the handle sits at a fixed horizontal place.
    kFilterMasterGain = 0x8000,
    // Guide lines from the band's handle to an edge of the curve view.
    kFilterGuideLeft = 0x10000,
    kFilterGuideRight = 0x20000,
    kFilterGuideTop = 0x40000,
    kFilterGuideBottom = 0x80000,
    // Marks of the two-pole high and low pass; nothing reads them.
    kFilterHighPassMark = 0x100000,
    kFilterLowPassMark = 0x200000,
};
