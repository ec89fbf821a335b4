// bwFilterType: the number of a band's filter type, the index into the filter factory.
#pragma once

#include <cstdint>

typedef int32_t bwFilterType;

// In the order the factory registers its prototypes.
enum : bwFilterType
{
    kFilterTypeMasterGain = 0, // "Master Gain"
    kFilterTypePeaking = 1,    // "Peaking EQ"
    kFilterType1PLowpass = 2,  // "1P Lowpass"
    kFilterType1PHighpass = 3, // "1P Highpass"
    kFilterType2PLowpass = 4,  // "2P Lowpass"
    kFilterType2PHighpass = 5, // "2P Highpass"
    kFilterTypeBandreject = 6, // "Bandreject"
    kFilterTypeBandpass = 7,   // "Bandpass"
    kFilterTypeLowShelf = 8,   // "Low Shelf"
    kFilterTypeHighShelf = 9,  // "High Shelf"
    kNumFilterTypes = 10
};
