// Parameter numbering of the equaliser and the meaning of its enumerated values.
//
// Indices 0 to 15 are the global settings; band slot k (0 to 63) owns the indices
// kFirstBandParam + kParamsPerBand * k + j, where j is a bwKQBandParam offset. The index of a
// parameter is also its Audio Unit parameter id and the tag of the editor controls that edit it.
#pragma once

enum bwKQParamId
{
    kOversample = 0,
    kFftDecay = 1,
    kNumFilters = 2,
    kViewMode = 3,
    kFilterView = 4,
    kFftPosition = 5,
    kFftRes = 6,
    kMatchFftDelay = 7,
    kClipType = 8,
    kStereoMode = 9,
    kDbRangeLow = 10,
    kDbRangeHigh = 11,
    kFreqRangeLow = 12,
    kFreqRangeHigh = 13,
    kNewAnalyzerFrame = 14,
    kEditorOpen = 15,

    kFirstBandParam = 16,
    kNumBands = 64,
    kParamsPerBand = 10,
    kNumParams = kFirstBandParam + kNumBands * kParamsPerBand, // 656
};

// Offset of a band parameter within its slot. Offset 7 has no parameter.
enum bwKQBandParam
{
    kBandType = 0,
    kBandBypass = 1,
    kBandFreq = 2,
    kBandGain = 3,
    kBandBandwidth = 4,
    kBandQ = 5,
    kBandStack = 6,
    kBandUnused = 7,
    kBandOnCh1 = 8,
    kBandOnCh2 = 9,
};

// The largest number of bands in use at once: the band count has the values 0 to 63, so slot 63
// keeps its parameters but is never built into a filter.
constexpr int kMaxBandsInUse = kNumBands - 1;

// Index of parameter j of band slot k.
constexpr int bandParam(int k, int j)
{
    return kFirstBandParam + kParamsPerBand * k + j;
}

// True for the indices of the band slots.
constexpr bool isBandParam(int index)
{
    return index >= kFirstBandParam && index < kNumParams;
}

// The band slot and the offset within it of a band-slot index (isBandParam).
constexpr int bandSlotOf(int index)
{
    return (index - kFirstBandParam) / kParamsPerBand;
}

constexpr int bandOffsetOf(int index)
{
    return (index - kFirstBandParam) % kParamsPerBand;
}

// True for the indices that have no parameter (offset 7 of every band slot).
constexpr bool isAbsentParam(int index)
{
    return isBandParam(index) && bandOffsetOf(index) == kBandUnused;
}

enum bwStereoMode
{
    kStereoLR = 0,
    kStereoMS = 1,
    kStereoMono = 2
};

// What the analysers see: the average, both channels, the first or the second channel.
enum bwViewMode
{
    kViewSum = 0,
    kViewBoth = 1,
    kViewFirst = 2,
    kViewSecond = 3
};

enum bwFftPosition
{
    kFftOff = 0,
    kFftIn = 1,
    kFftOut = 2
};
