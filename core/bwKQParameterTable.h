// The parameter table as data: class, name, unit, range, default, automatable flag and value
// texts of every parameter, one row per global parameter and one per band-slot offset.
//
// The effect builds its parameter objects from these rows, clamps every index it takes from a
// parameter to the row's values, and re-ranges the rows that follow the sample rate; the editor
// takes its clamps and the filter-curve scale from them. Everything here is constant and may be
// read from any thread.
#pragma once

#include "bwFilterType.h"
#include "bwKQParamIds.h"

#include <array>
#include <cstdint>

// The class of a parameter object: how it maps normalised values to real ones.
enum class bwParamClass : std::uint8_t
{
    kLinear,      // bwPlugParam
    kExponential, // bwPlugParamExponential
    kQuadratic,   // bwPlugParamQuadratic
    kBoolean,     // bwPlugParamBoolean
    kIndexed,     // bwPlugParamIndexed: the values 0 .. numValues - 1
};

// Where the value texts of an indexed parameter come from.
enum class bwValueTexts : std::uint8_t
{
    kNone,        // no stored texts: each value shows its number
    kListed,      // the row's texts, in value order
    kFormatted,   // the row's textFormat applied to textNumbers[i] / textDivisor
    kClipTypes,   // bwClipper::typeName of each value
    kFilterTypes, // the filter factory's type name of each value
};

// A real maximum or default that follows the sample rate.
enum class bwRateRule : std::uint8_t
{
    kFixed,
    kFrequencyMax,         // 0.48 x the sample rate
    kFrequencyHighDefault, // the sample rate / 44100 x 21000, at most 30000
};

// One row of the table. Numbers are real values (32-bit floats); an indexed row's range is 0 to
// numValues - 1 and its default a value index.
struct bwKQParamRow
{
    // A global row: the parameter index. A band row: the offset within every band slot.
    int index;
    bwParamClass paramClass;
    // A band row's name is a format with %d for the slot number ("F%d Gain").
    const char* name;
    const char* unit;
    float min;
    // The maximum when maxRule is kFixed.
    float max;
    // The default when defaultRule is kFixed.
    float realDefault;
    bool automatable;
    bwRateRule maxRule = bwRateRule::kFixed;
    bwRateRule defaultRule = bwRateRule::kFixed;

    // Indexed rows only (numValues is 0 for the others).
    int numValues = 0;
    // The value index that a value that is not a number reads as; -1 for the rows whose
    // readers treat such a value as outside the values (indexOrOutside).
    int fallbackIndex = 0;
    bwValueTexts textSource = bwValueTexts::kNone;
    std::array<const char*, 4> texts{};
    const std::int32_t* textNumbers = nullptr;
    const char* textFormat = nullptr;
    std::int32_t textDivisor = 1;
};

// Analysis sizes of "FFT Res", by value index; its texts show them in thousands ("8k").
inline constexpr std::int32_t kAnalysisSizes[4] = {4096, 8192, 16384, 32768};
// Half the height of the filter-curve scale in dB (plus and minus), of "Filter View" by value
// index; its texts show them ("20dB").
inline constexpr std::int32_t kCurveHalfRanges[3] = {10, 20, 40};
// The "View Mode" texts while the stereo mode is "M-S" (the row holds the left-right ones).
inline constexpr const char* kViewTextsMidSide[4] = {"M+S", "M&S", "M", "S"};

namespace bwKQParamRows
{

constexpr bwKQParamRow linear(int index, const char* name, const char* unit, float min, float max,
                              float realDefault, bool automatable)
{
    return {index, bwParamClass::kLinear, name, unit, min, max, realDefault, automatable};
}

constexpr bwKQParamRow quadratic(int index, const char* name, const char* unit, float min,
                                 float max, float realDefault, bool automatable)
{
    return {index, bwParamClass::kQuadratic, name, unit, min, max, realDefault, automatable};
}

constexpr bwKQParamRow exponential(int index, const char* name, const char* unit, float min,
                                   float max, float realDefault, bool automatable)
{
    return {index, bwParamClass::kExponential, name, unit, min, max, realDefault, automatable};
}

// An automatable frequency from 20 Hz to 0.48 x the sample rate.
constexpr bwKQParamRow frequency(int index, const char* name, float realDefault,
                                 bwRateRule defaultRule = bwRateRule::kFixed)
{
    bwKQParamRow row = exponential(index, name, "Hz", 20.0f, 0.0f, realDefault, true);
    row.maxRule = bwRateRule::kFrequencyMax;
    row.defaultRule = defaultRule;
    return row;
}

constexpr bwKQParamRow boolean(int index, const char* name, float realDefault, bool automatable)
{
    return {index, bwParamClass::kBoolean, name, "", 0.0f, 1.0f, realDefault, automatable};
}

constexpr bwKQParamRow indexed(int index, const char* name, const char* unit, int numValues,
                               int defaultIndex, bool automatable, int fallbackIndex,
                               bwValueTexts textSource = bwValueTexts::kNone,
                               std::array<const char*, 4> texts = {})
{
    bwKQParamRow row{index,
                     bwParamClass::kIndexed,
                     name,
                     unit,
                     0.0f,
                     static_cast<float>(numValues - 1),
                     static_cast<float>(defaultIndex),
                     automatable};
    row.numValues = numValues;
    row.fallbackIndex = fallbackIndex;
    row.textSource = textSource;
    row.texts = texts;
    return row;
}

// An indexed row whose texts are format applied to numbers[i] / divisor.
template <int N>
constexpr bwKQParamRow formatted(int index, const char* name, const char* unit, int defaultIndex,
                                 int fallbackIndex, const std::int32_t (&numbers)[N],
                                 const char* format, std::int32_t divisor = 1)
{
    bwKQParamRow row =
        indexed(index, name, unit, N, defaultIndex, false, fallbackIndex, bwValueTexts::kFormatted);
    row.textNumbers = numbers;
    row.textFormat = format;
    row.textDivisor = divisor;
    return row;
}

constexpr bwValueTexts kListed = bwValueTexts::kListed;

// The global parameters, in index order. The indexed rows read: index, name, unit, number of
// values, default index, automatable, fallback index, texts.
inline constexpr bwKQParamRow kGlobal[kFirstBandParam] = {
    indexed(kOversample, "Oversample", "", 3, 1, false, -1, kListed, {"1x", "2x", "4x"}),
    indexed(kFftDecay, "FFT Decay", "", 4, 2, false, 2, kListed, {"Frz", "Slow", "Med", "Fast"}),
    indexed(kNumFilters, "-", "", kMaxBandsInUse + 1, 1, false, 0),
    indexed(kViewMode, "View Mode", "", 4, 0, false, -1, kListed, {"L+R", "L&R", "L", "R"}),
    formatted(kFilterView, "Filter View", "", 2, 0, kCurveHalfRanges, "%ddB"),
    indexed(kFftPosition, "FFT Position", "", 3, 2, false, kFftOff, kListed, {"Off", "In", "Out"}),
    formatted(kFftRes, "FFT Res", "smp", 1, 1, kAnalysisSizes, "%dk", 1000),
    boolean(kMatchFftDelay, "Match FFT Delay", 0.0f, false),
    indexed(kClipType, "Clip Type", "", 4, 0, false, 0, bwValueTexts::kClipTypes),
    indexed(kStereoMode, "Stereo Mode", "", 3, 0, false, 0, kListed, {"L-R", "M-S", "Mono"}),
    linear(kDbRangeLow, "-", "dB", -120.0f, 30.0f, -80.0f, false),
    linear(kDbRangeHigh, "-", "dB", -120.0f, 30.0f, 0.0f, false),
    frequency(kFreqRangeLow, "-", 40.0f),
    // The default is 21000 Hz at 44100 Hz.
    frequency(kFreqRangeHigh, "-", 21000.0f, bwRateRule::kFrequencyHighDefault),
    boolean(kNewAnalyzerFrame, "-", 0.0f, false),
    boolean(kEditorOpen, "-", 0.0f, false),
};

// The parameters of every band slot, in offset order; offset kBandUnused has none.
inline constexpr bwKQParamRow kBand[kParamsPerBand - 1] = {
    indexed(kBandType, "-", "", kNumFilterTypes, 0, false, 0, bwValueTexts::kFilterTypes),
    boolean(kBandBypass, "F%d Bypass", 0.0f, true),
    frequency(kBandFreq, "F%d Freq", 2000.0f),
    linear(kBandGain, "F%d Gain", "dB", -40.0f, 40.0f, 0.0f, true),
    quadratic(kBandBandwidth, "F%d Bandwidth", "8va", 0.01f, 8.0f, 1.0f, true),
    exponential(kBandQ, "F%d Q", "", 0.01f, 40.0f, 0.71f, true),
    indexed(kBandStack, "F%d Stack", "", 4, 0, true, 0, kListed, {"1x", "2x", "3x", "4x"}),
    boolean(kBandOnCh1, "F%d On Ch1", 1.0f, true),
    boolean(kBandOnCh2, "F%d On Ch2", 1.0f, true),
};

// The position in kBand of the row of each band offset; -1 for kBandUnused. (Positions rather
// than addresses: an address compared with null is no constant expression in every build.)
inline constexpr std::array<int, kParamsPerBand> kBandRowAt = []
{
    std::array<int, kParamsPerBand> at{};
    at.fill(-1);
    for (int i = 0; i < static_cast<int>(std::size(kBand)); ++i)
        at[kBand[i].index] = i;
    return at;
}();

// True when an indexed row has at least two values and, where it lists its texts, one text for
// each value.
constexpr bool hasItsValues(const bwKQParamRow& row)
{
    if ((row.paramClass == bwParamClass::kIndexed) != (row.numValues >= 2))
        return false;
    if (row.textSource == bwValueTexts::kListed)
        for (int v = 0; v < static_cast<int>(row.texts.size()); ++v)
            if ((row.texts[v] != nullptr) != (v < row.numValues))
                return false;
    return true;
}

// True when every global row stands at its own index, every band offset but kBandUnused has
// one row, and every row has its values.
constexpr bool isComplete()
{
    for (int i = 0; i < kFirstBandParam; ++i)
        if (kGlobal[i].index != i || !hasItsValues(kGlobal[i]))
            return false;
    for (int j = 0; j < kParamsPerBand; ++j)
        if ((kBandRowAt[j] < 0) != (j == kBandUnused))
            return false;
    for (const bwKQParamRow& row : kBand)
        if (!hasItsValues(row))
            return false;
    return true;
}
static_assert(isComplete());

} // namespace bwKQParamRows

// The row of an index that has a parameter (inside 0 .. kNumParams - 1 and not absent).
constexpr const bwKQParamRow& rowOf(int index)
{
    return isBandParam(index) ? bwKQParamRows::kBand[bwKQParamRows::kBandRowAt[bandOffsetOf(index)]]
                              : bwKQParamRows::kGlobal[index];
}

// The row of a parameter index; null for an index without a parameter (band offset
// kBandUnused, or outside 0 .. kNumParams - 1).
constexpr const bwKQParamRow* paramRow(int index)
{
    if (index < 0 || index >= kNumParams || isAbsentParam(index))
        return nullptr;
    return &rowOf(index);
}

// The largest value index of an indexed parameter.
constexpr int lastValueIndex(int index)
{
    return rowOf(index).numValues - 1;
}

// The real maximum and default of a row at a sample rate (Hz).
constexpr float realMaxAt(const bwKQParamRow& row, float sampleRate)
{
    return row.maxRule == bwRateRule::kFrequencyMax ? 0.48f * sampleRate : row.max;
}

constexpr float realDefaultAt(const bwKQParamRow& row, float sampleRate)
{
    if (row.defaultRule != bwRateRule::kFrequencyHighDefault)
        return row.realDefault;
    const float d = sampleRate / 44100.0f * 21000.0f;
    return d > 30000.0f ? 30000.0f : d;
}
