// The parameter table: numbering, names, units, ranges, defaults, value texts, the answers for
// absent and out-of-range indices, and the ranges that follow the sample rate.
#include "coreTestSupport.h"

#include "bwClipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Checks the parameter table from two sides: against literal rows written out here, and against
// the rows that paramRow returns. The fixture builds a new effect for each test and wraps the text
// getters, so that a buffer left alone can be told from an empty text. Values pass through
// toNormalized, setParameter and getParameterReal to test the mappings both ways. Changing the
// sample rate or the stereo mode on the same effect then shows which ranges, defaults and texts
// move with it.
class CoreParameterTable : public ::testing::Test
{
protected:
    std::unique_ptr<bwKQ> fx_ = makeEffect();

    std::string name(int index)
    {
        // The seed text survives if the getter writes nothing, which the tests for absent indices
        // rely on.
        char text[24] = "untouched";
        fx_->getParameterName(index, text);
        return text;
    }
    std::string label(int index)
    {
        char text[64] = "untouched";
        fx_->getParameterLabel(index, text);
        return text;
    }
    std::string display(int index)
    {
        char text[128] = "untouched";
        fx_->getParameterDisplay(index, text);
        return text;
    }
    // ok receives the getter's return value where a test wants it. The text is returned even when
    // the getter reports false.
    std::string valueText(int index, int value, bool* ok = nullptr)
    {
        char text[128] = "untouched";
        const bool result = fx_->getParameterValueText(index, value, text);
        if (ok)
            *ok = result;
        return text;
    }
};

struct GlobalRow
{
    int index;
    const char* name;
    const char* unit;
    // For kNumFilters this is 64 because the count runs from 0 to 63 inclusive.
    int numValues; // 0 for continuous and boolean parameters
    float realDefault;
    bool automatable;
    // Expected texts, in value order from 0, except for kNumFilters, where each text is itself the
    // value. Empty where the parameter has no value texts.
    std::vector<const char*> texts;
};

TEST_F(CoreParameterTable, GlobalParametersHaveTheirNamesUnitsDefaultsAndTexts)
{
    const GlobalRow rows[] = {
        {kOversample, "Oversample", "", 3, 1, false, {"1x", "2x", "4x"}},
        {kFftDecay, "FFT Decay", "", 4, 2, false, {"Frz", "Slow", "Med", "Fast"}},
        {kNumFilters, "-", "", 64, 1, false, {"0", "1", "63"}},
        {kViewMode, "View Mode", "", 4, 0, false, {"L+R", "L&R", "L", "R"}},
        {kFilterView, "Filter View", "", 3, 2, false, {"10dB", "20dB", "40dB"}},
        {kFftPosition, "FFT Position", "", 3, 2, false, {"Off", "In", "Out"}},
        {kFftRes, "FFT Res", "smp", 4, 1, false, {"4k", "8k", "16k", "32k"}},
        {kMatchFftDelay, "Match FFT Delay", "", 0, 0, false, {}},
        {kClipType, "Clip Type", "", 4, 0, false, {"Off", "Hard", "Soft", "Asym"}},
        {kStereoMode, "Stereo Mode", "", 3, 0, false, {"L-R", "M-S", "Mono"}},
        {kDbRangeLow, "-", "dB", 0, -80, false, {}},
        {kDbRangeHigh, "-", "dB", 0, 0, false, {}},
        {kFreqRangeLow, "-", "Hz", 0, 40, true, {}},
        {kFreqRangeHigh, "-", "Hz", 0, 21000, true, {}},
        {kNewAnalyzerFrame, "-", "", 0, 0, false, {}},
        {kEditorOpen, "-", "", 0, 0, false, {}},
    };
    for (const GlobalRow& row : rows)
    {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(name(row.index), row.name);
        EXPECT_EQ(label(row.index), row.unit);
        EXPECT_EQ(fx_->getParameterNumValues(row.index), row.numValues);
        // Relative tolerance: a default of 0 must match exactly, while 21000 may be off by 0.021.
        EXPECT_EQ(fx_->canParameterBeAutomated(row.index), row.automatable);
        // A new effect holds program 0 "Init": every parameter at its default.
        EXPECT_NEAR(fx_->getParameterReal(row.index), row.realDefault,
                    std::fabs(row.realDefault) * 1e-6f);
        for (size_t i = 0; i < row.texts.size(); ++i)
        {
            // The filter count lists samples of its 64 values, so "63" has to be asked for as
            // value 63 and not as its position 2.
            const int value =
                row.index == kNumFilters ? std::atoi(row.texts[i]) : static_cast<int>(i);
            bool ok = false;
            EXPECT_EQ(valueText(row.index, value, &ok), row.texts[i]);
            EXPECT_TRUE(ok);
        }
    }
}

TEST_F(CoreParameterTable, BandSlotsHaveTheirNamesUnitsAndDefaults)
{
    struct BandRow
    {
        int offset;
        const char* format;
        const char* unit;
        int numValues;
        float realDefault;
        bool automatable;
    };
    const BandRow rows[] = {
        {kBandType, "-", "", 10, 0, false},
        {kBandBypass, "F%d Bypass", "", 0, 0, true},
        {kBandFreq, "F%d Freq", "Hz", 0, 2000, true},
        {kBandGain, "F%d Gain", "dB", 0, 0, true},
        {kBandBandwidth, "F%d Bandwidth", "8va", 0, 1, true},
        {kBandQ, "F%d Q", "", 0, 0.71f, true},
        {kBandStack, "F%d Stack", "", 4, 0, true},
        {kBandOnCh1, "F%d On Ch1", "", 0, 1, true},
        {kBandOnCh2, "F%d On Ch2", "", 0, 1, true},
    };
    // The first slot, one in the middle and the last. A slot's parameters start at 16 + 10 x k, so
    // slot 17 starts at 186.
    for (int k : {0, 17, 63})
    {
        for (const BandRow& row : rows)
        {
            const int index = bandParam(k, row.offset);
            SCOPED_TRACE(index);
            char expected[32];
            // The type row's format is "-" and takes no number. snprintf ignores the surplus
            // argument, so one call serves all rows.
            std::snprintf(expected, sizeof expected, row.format, k);
            EXPECT_EQ(name(index), expected);
            EXPECT_EQ(label(index), row.unit);
            EXPECT_EQ(fx_->getParameterNumValues(index), row.numValues);
            EXPECT_EQ(fx_->canParameterBeAutomated(index), row.automatable);
            // The defaults in this table are zero or positive, so the product can serve as a
            // tolerance without fabs.
            EXPECT_NEAR(fx_->getParameterReal(index), row.realDefault, row.realDefault * 1e-5f);
        }
    }
    const char* types[] = {"Master Gain", "Peaking EQ", "1P Lowpass", "1P Highpass", "2P Lowpass",
                           "2P Highpass", "Bandreject", "Bandpass",   "Low Shelf",   "High Shelf"};
    for (int t = 0; t < 10; ++t)
        EXPECT_EQ(valueText(bandParam(3, kBandType), t), types[t]);
    EXPECT_EQ(valueText(bandParam(3, kBandStack), 3), "4x");
    // The bandwidth default is the quadratic mapping of 1 octave, not the linear one.
    EXPECT_FLOAT_EQ(fx_->getParameterDefault(bandParam(0, kBandBandwidth)),
                    std::sqrt((1.0f - 0.01f) / (8.0f - 0.01f)));
}

// The real value that a class maps to 0.5 between min and max (the indexed and Boolean classes
// have none: they are checked at their steps).
float midpointOf(bwParamClass c, float min, float max)
{
    switch (c)
    {
    case bwParamClass::kLinear:
        return 0.5f * (min + max);
    case bwParamClass::kExponential:
        return std::sqrt(min * max);
    case bwParamClass::kQuadratic:
        return min + 0.25f * (max - min);
    default:
        // NAN marks a class without a midpoint. The caller deals with Boolean and indexed rows in
        // cases of their own before it comes here.
        return NAN;
    }
}

TEST_F(CoreParameterTable, EveryParameterIsBuiltAsItsRowSaysAtEverySampleRate)
{
    // One effect goes through all three rates, up and then down, so a range left over from the
    // previous rate would show.
    for (float rate : {44100.0f, 96000.0f, 22050.0f})
    {
        fx_->setSampleRate(rate);
        for (int index = 0; index < kNumParams; ++index)
        {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " parameter " << index);
            const bwKQParamRow* row = paramRow(index);
            // A missing row and an absent index must agree in both directions. The check is fatal,
            // so the first mismatch ends the whole test.
            ASSERT_EQ(row == nullptr, isAbsentParam(index));
            if (!row)
                continue;
            char expectedName[32];
            // Global names contain no slot number. They get 0 as an argument that the format does
            // not use.
            std::snprintf(expectedName, sizeof expectedName, row->name,
                          isBandParam(index) ? bandSlotOf(index) : 0);
            EXPECT_EQ(name(index), expectedName);
            EXPECT_EQ(label(index), row->unit);
            EXPECT_EQ(fx_->canParameterBeAutomated(index), row->automatable);
            const bool isIndexed = row->paramClass == bwParamClass::kIndexed;
            // Continuous and Boolean parameters report 0 values, whatever their row holds in
            // numValues.
            EXPECT_EQ(fx_->getParameterNumValues(index), isIndexed ? row->numValues : 0);

            // The upper end is worked out for the rate because frequency ranges grow with it. The
            // lower end comes straight from the row.
            const float max = realMaxAt(*row, rate);
            EXPECT_NEAR(fx_->toNormalized(index, row->min), 0.0f, 1e-6f);
            EXPECT_NEAR(fx_->toNormalized(index, max), 1.0f, 1e-6f);
            const float realDefault = realDefaultAt(*row, rate);
            EXPECT_NEAR(fx_->getParameterDefaultReal(index), realDefault,
                        std::fabs(realDefault) * 1e-5f);
            switch (row->paramClass)
            {
            case bwParamClass::kBoolean:
                // Any real value other than 0 should count as on, so 0.3 must not be passed
                // through as it is or rounded down to 0.
                EXPECT_EQ(fx_->toNormalized(index, 0.3f), 1.0f);
                break;
            case bwParamClass::kIndexed:
                // Fractions are cut off, not rounded: 1.7 becomes step 1. With three values that
                // is 1 / 2 = 0.5, where rounding would give 2 / 2 = 1.
                EXPECT_FLOAT_EQ(fx_->toNormalized(index, 1.7f), 1.0f / (row->numValues - 1));
                break;
            default:
                EXPECT_NEAR(fx_->toNormalized(index, midpointOf(row->paramClass, row->min, max)),
                            0.5f, 1e-5f);
                break;
            }
        }
    }
}

TEST_F(CoreParameterTable, ContinuousParametersMapTheMiddleOfTheirRangeByTheirClass)
{
    // The real value at the normalised 0.5: linear the mean of the ends, exponential their
    // geometric mean, quadratic a quarter of the way up.
    const std::pair<int, float> middles[] = {
        {kDbRangeLow, -45.0f},
        {kDbRangeHigh, -45.0f},
        {kFreqRangeLow, std::sqrt(20.0f * 21168.0f)},
        {kFreqRangeHigh, std::sqrt(20.0f * 21168.0f)},
        {bandParam(9, kBandFreq), std::sqrt(20.0f * 21168.0f)},
        {bandParam(9, kBandGain), 0.0f},
        {bandParam(9, kBandBandwidth), 0.01f + 0.25f * 7.99f},
        {bandParam(9, kBandQ), std::sqrt(0.01f * 40.0f)},
    };
    for (auto [index, middle] : middles)
    {
        SCOPED_TRACE(index);
        fx_->setParameter(index, 0.5f);
        // The fixed 1e-5 keeps a usable tolerance for the band gain, whose middle is 0.
        EXPECT_NEAR(fx_->getParameterReal(index), middle, 1e-4f * std::fabs(middle) + 1e-5f);
    }
}

TEST_F(CoreParameterTable, IndexedParametersShowTheTextsTheirRowsGiveThem)
{
    for (int index = 0; index < kNumParams; ++index)
    {
        const bwKQParamRow* row = paramRow(index);
        if (!row || row->paramClass != bwParamClass::kIndexed)
            continue;
        for (int v = 0; v < row->numValues; ++v)
        {
            SCOPED_TRACE(testing::Message() << "parameter " << index << " value " << v);
            char expected[32] = "";
            // Each source of texts is worked out here in its own way, so a row with the wrong
            // source or list fails. Clipper and filter type names are taken from the code that
            // owns them, so this checks the link and not the wording.
            switch (row->textSource)
            {
            case bwValueTexts::kNone:
                std::snprintf(expected, sizeof expected, "%d", v);
                break;
            case bwValueTexts::kListed:
                std::snprintf(expected, sizeof expected, "%s", row->texts[v]);
                break;
            case bwValueTexts::kFormatted:
                // The number printed is the row's entry divided by its divisor, so the row can
                // hold the full quantity and show a scaled one.
                std::snprintf(expected, sizeof expected, row->textFormat,
                              row->textNumbers[v] / row->textDivisor);
                break;
            case bwValueTexts::kClipTypes:
                std::snprintf(expected, sizeof expected, "%s", bwClipper::typeName(v));
                break;
            case bwValueTexts::kFilterTypes:
                fx_->getFilterTypeName(v, expected);
                break;
            }
            EXPECT_EQ(valueText(index, v), expected);
        }
    }
}

TEST_F(CoreParameterTable, AbsentAndOutOfRangeIndicesGiveFixedAnswers)
{
    // 23 and 653 are the unused offset 7 in the first and the last band slot. The other three lie
    // outside the table, on both sides and right at its end.
    for (int index : {23, 16 + 10 * 63 + 7, 700, -1, static_cast<int>(kNumParams)})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(name(index), "-");
        EXPECT_EQ(label(index), "");
        EXPECT_EQ(display(index), "untouched");
        EXPECT_EQ(fx_->getParameter(index), 0.0f);
        EXPECT_EQ(fx_->getParameterDefault(index), 0.0f);
        EXPECT_EQ(fx_->getParameterReal(index), 0.0f);
        EXPECT_EQ(fx_->getParameterNumValues(index), 0);
        bool ok = true;
        EXPECT_EQ(valueText(index, 0, &ok), "untouched");
        EXPECT_FALSE(ok);
        // Without a mapping the real value comes back unchanged, and is not cut to the range from
        // 0 to 1.
        EXPECT_EQ(fx_->toNormalized(index, 5.0f), 5.0f);
    }
    // The two kinds of missing index differ here: a gap inside the table answers false, an index
    // outside it true.
    EXPECT_FALSE(fx_->canParameterBeAutomated(23));
    EXPECT_TRUE(fx_->canParameterBeAutomated(700));
    EXPECT_TRUE(fx_->canParameterBeAutomated(-1));
}

TEST_F(CoreParameterTable, NumberOfValuesAndValueTexts)
{
    // Plain numbers instead of the constants pin the numbering itself: if an enumerator moved,
    // tests that use its name would move along with it.
    const std::pair<int, int> counts[] = {{0, 3}, {1, 4},  {2, 64}, {16, 10}, {22, 4},
                                          {7, 0}, {10, 0}, {14, 0}, {18, 0}};
    for (auto [index, n] : counts)
        EXPECT_EQ(fx_->getParameterNumValues(index), n) << index;
    bool ok = false;
    EXPECT_EQ(valueText(kFftRes, 2, &ok), "16k");
    EXPECT_TRUE(ok);
    EXPECT_EQ(valueText(kMatchFftDelay, 0, &ok), "untouched");
    EXPECT_FALSE(ok);
    // An index without a text of its own shows its number.
    EXPECT_EQ(valueText(kOversample, 7, &ok), "7");
    EXPECT_EQ(valueText(kFftRes, 9, &ok), "9 smp");
}

TEST_F(CoreParameterTable, DisplayTextsOfTheCurrentValues)
{
    setReal(*fx_, kNumFilters, 2.0f);
    EXPECT_EQ(display(kNumFilters), "2");
    EXPECT_EQ(label(kFftRes), "smp");
    EXPECT_EQ(display(kFftRes), "8k");
    EXPECT_EQ(display(bandParam(0, kBandFreq)), "2000.00");
    EXPECT_EQ(display(kDbRangeLow), "-80.0000");
}

TEST_F(CoreParameterTable, NormalisedDefaults)
{
    // An indexed value v of n is stored as v / (n - 1): 1 of 3 gives 0.5, 2 of 3 gives 1, and 1 of
    // 64 gives 1 / 63.
    EXPECT_FLOAT_EQ(fx_->getParameterDefault(kOversample), 0.5f);
    EXPECT_FLOAT_EQ(fx_->getParameterDefault(kFilterView), 1.0f);
    EXPECT_FLOAT_EQ(fx_->getParameterDefault(kNumFilters), 1.0f / 63.0f);
    EXPECT_FLOAT_EQ(fx_->getParameterDefault(bandParam(0, kBandOnCh1)), 1.0f);
}

TEST_F(CoreParameterTable, MappingsAreNotClamped)
{
    // 64 is one above the highest filter count. The gain runs from -40 to 40 dB, so -50 gives (-50
    // + 40) / 80 = -0.125. Callers that need a value from 0 to 1 must limit it themselves.
    EXPECT_FLOAT_EQ(fx_->toNormalized(kNumFilters, 64.0f), 64.0f / 63.0f);
    EXPECT_FLOAT_EQ(fx_->toNormalized(bandParam(0, kBandGain), -50.0f), -0.125f);
}

TEST_F(CoreParameterTable, ViewModeTextsFollowTheStereoCoding)
{
    setReal(*fx_, kStereoMode, 1.0f);
    const char* ms[] = {"M+S", "M&S", "M", "S"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(valueText(kViewMode, i), ms[i]);
    EXPECT_EQ(display(kViewMode), "M+S");
    // Mono uses the left and right texts, not a set of its own.
    setReal(*fx_, kStereoMode, 2.0f);
    EXPECT_EQ(valueText(kViewMode, 0), "L+R");
    // Goes through M-S once more, so that the switch to L-R starts from the other set of texts.
    setReal(*fx_, kStereoMode, 1.0f);
    setReal(*fx_, kStereoMode, 0.0f);
    const char* lr[] = {"L+R", "L&R", "L", "R"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(valueText(kViewMode, i), lr[i]);
}

TEST_F(CoreParameterTable, FrequencyRangesFollowTheSampleRate)
{
    EXPECT_FLOAT_EQ(fx_->toNormalized(kFreqRangeHigh, 0.48f * 44100.0f), 1.0f);
    // A band frequency above the coming maximum keeps its real value.
    setReal(*fx_, bandParam(5, kBandFreq), 40000.0f);
    fx_->setSampleRate(96000.0f);
    EXPECT_NEAR(fx_->toNormalized(bandParam(5, kBandFreq), 46080.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(fx_->toNormalized(kFreqRangeLow, 46080.0f), 1.0f, 1e-6f);
    // 96000 / 2.1 would be about 45714, so the default is held at 30000 here, while at 48000 the
    // division applies.
    EXPECT_NEAR(fx_->getParameterDefaultReal(kFreqRangeHigh), 30000.0f, 0.05f);
    EXPECT_NEAR(fx_->getParameterReal(bandParam(5, kBandFreq)), 40000.0f, 0.05f);
    fx_->setSampleRate(48000.0f);
    EXPECT_NEAR(fx_->getParameterDefaultReal(kFreqRangeHigh), 22857.14f, 0.05f);
    EXPECT_NEAR(fx_->getParameterReal(bandParam(5, kBandFreq)), 40000.0f, 0.05f);
    // The top is now 23040 Hz and 40000 lies above it. The range is exponential from 20 Hz, so the
    // stored value is ln(2000) / ln(1152), about 1.08.
    EXPECT_GT(fx_->getParameter(bandParam(5, kBandFreq)), 1.0f);
}

} // namespace
