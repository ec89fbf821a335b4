// The parameter table: the 592 parameter objects of the 656 parameter numbers, and the read
// side of the parameter interface that the host adapter and the editor see.
#include "bwKQ.h"

#include "bwClipper.h"
#include "bwPlugParam.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace
{

// Text sizes of the AudioEffectX interface: names 24 bytes, labels 64, display texts 128.
constexpr std::size_t kNameSize = 24;
constexpr std::size_t kLabelSize = 64;
constexpr std::size_t kDisplaySize = 128;

// The view-mode texts: one constant set per stereo coding, switched, never freed.
const char* const kViewTextsLR[4] = {"L+R", "L&R", "L", "R"};
const char* const kViewTextsMS[4] = {"M+S", "M&S", "M", "S"};

// Copies text into out, cut to fit size bytes with its terminator.
void copyText(char* out, std::size_t size, const char* text)
{
    if (size == 0)
        return;
    const std::size_t n = text ? strnlen(text, size - 1) : 0;
    std::memcpy(out, text ? text : "", n);
    out[n] = '\0';
}

} // namespace

void bwKQ::buildParameters()
{
    const float rate = sampleRate.load(std::memory_order_relaxed);
    const float freqMax = 0.48f * rate;
    float freqHighDefault = rate / 44100.0f * 21000.0f;
    if (freqHighDefault > 30000.0f)
        freqHighDefault = 30000.0f;

    auto indexed = [this](int index, const char* name, const char* unit, int defaultIndex,
                          int count, bool automatable)
    {
        auto p = std::make_unique<bwPlugParamIndexed>(name, unit, defaultIndex, count, automatable);
        bwPlugParamIndexed* raw = p.get();
        parameters[index] = std::move(p);
        return raw;
    };
    auto texts = [](bwPlugParamIndexed* p, std::initializer_list<const char*> list)
    {
        int i = 0;
        for (const char* t : list)
            p->setIndexText(i++, t);
    };

    texts(indexed(kOversample, "Oversample", "", 1, 3, false), {"1x", "2x", "4x"});
    texts(indexed(kViewMode, "View Mode", "", 0, 4, false), {"L+R", "L&R", "L", "R"});
    {
        bwPlugParamIndexed* p = indexed(kFilterView, "Filter View", "", 2, 3, false);
        const int ranges[3] = {10, 20, 40};
        for (int i = 0; i < 3; ++i)
        {
            char text[16];
            std::snprintf(text, sizeof text, "%ddB", ranges[i]);
            p->setIndexText(i, text);
        }
    }
    texts(indexed(kFftPosition, "FFT Position", "", 2, 3, false), {"Off", "In", "Out"});
    {
        bwPlugParamIndexed* p = indexed(kFftRes, "FFT Res", "smp", 1, 4, false);
        for (int i = 0; i < 4; ++i)
        {
            char text[16];
            std::snprintf(text, sizeof text, "%dk", kAnalysisSizes[i] / 1000);
            p->setIndexText(i, text);
        }
    }
    {
        bwPlugParamIndexed* p = indexed(kClipType, "Clip Type", "", 0, 4, false);
        for (int i = 0; i < 4; ++i)
            p->setIndexText(i, bwClipper::typeName(i));
    }
    for (int index : {kEditorOpen, kNewAnalyzerFrame, kMatchFftDelay})
    {
        const char* name = index == kMatchFftDelay ? "Match FFT Delay" : "-";
        parameters[index] = std::make_unique<bwPlugParamBoolean>(name, "", 0.0f, 0.0f, 1.0f, false);
    }
    texts(indexed(kStereoMode, "Stereo Mode", "", 0, 3, false), {"L-R", "M-S", "Mono"});
    indexed(kNumFilters, "-", "", 1, kNumBands, false);
    texts(indexed(kFftDecay, "FFT Decay", "", 2, 4, false), {"Frz", "Slow", "Med", "Fast"});
    parameters[kDbRangeLow] =
        std::make_unique<bwPlugParam>("-", "dB", -80.0f, -120.0f, 30.0f, false);
    parameters[kDbRangeHigh] =
        std::make_unique<bwPlugParam>("-", "dB", 0.0f, -120.0f, 30.0f, false);
    parameters[kFreqRangeLow] =
        std::make_unique<bwPlugParamExponential>("-", "Hz", 40.0f, 20.0f, freqMax, true);
    parameters[kFreqRangeHigh] =
        std::make_unique<bwPlugParamExponential>("-", "Hz", freqHighDefault, 20.0f, freqMax, true);

    for (int k = 0; k < kNumBands; ++k)
    {
        char name[32];
        auto named = [&](const char* format)
        {
            std::snprintf(name, sizeof name, format, k);
            return name;
        };
        parameters[bandParam(k, kBandBypass)] =
            std::make_unique<bwPlugParamBoolean>(named("F%d Bypass"), "", 0.0f, 0.0f, 1.0f, true);
        parameters[bandParam(k, kBandFreq)] = std::make_unique<bwPlugParamExponential>(
            named("F%d Freq"), "Hz", 2000.0f, 20.0f, freqMax, true);
        parameters[bandParam(k, kBandGain)] =
            std::make_unique<bwPlugParam>(named("F%d Gain"), "dB", 0.0f, -40.0f, 40.0f, true);
        parameters[bandParam(k, kBandQ)] =
            std::make_unique<bwPlugParamExponential>(named("F%d Q"), "", 0.71f, 0.01f, 40.0f, true);
        parameters[bandParam(k, kBandBandwidth)] = std::make_unique<bwPlugParamQuadratic>(
            named("F%d Bandwidth"), "8va", 1.0f, 0.01f, 8.0f, true);
        texts(indexed(bandParam(k, kBandStack), named("F%d Stack"), "", 0, 4, true),
              {"1x", "2x", "3x", "4x"});
        parameters[bandParam(k, kBandOnCh1)] =
            std::make_unique<bwPlugParamBoolean>(named("F%d On Ch1"), "", 1.0f, 0.0f, 1.0f, true);
        parameters[bandParam(k, kBandOnCh2)] =
            std::make_unique<bwPlugParamBoolean>(named("F%d On Ch2"), "", 1.0f, 0.0f, 1.0f, true);
        bwPlugParamIndexed* type =
            indexed(bandParam(k, kBandType), "-", "", 0, filterFactory.count(), false);
        for (int t = 0; t < filterFactory.count(); ++t)
            type->setIndexText(t, filterFactory.typeName(t));
    }

    for (int i = 0; i < kNumParams; ++i)
    {
        const bwPlugParam* p = parameters[i].get();
        numValuesOf[i] = dynamic_cast<const bwPlugParamIndexed*>(p) ? p->numValues() : 0;
        defaults[i].store(p ? p->defaultNormalized() : 0.0f, std::memory_order_relaxed);
    }
}

bool bwKQ::hasRateDependentRange(int index)
{
    return index == kFreqRangeLow || index == kFreqRangeHigh ||
           (index >= kFirstBandParam && index < kNumParams &&
            (index - kFirstBandParam) % kParamsPerBand == kBandFreq);
}

float bwKQ::realOf(int index, float normalized) const
{
    const bwPlugParam* p = parameters[index].get();
    if (hasRateDependentRange(index))
    {
        std::shared_lock lock(rangeMutex);
        return p->toReal(normalized);
    }
    return p->toReal(normalized);
}

float bwKQ::normalizedOf(int index, float real) const
{
    const bwPlugParam* p = parameters[index].get();
    if (hasRateDependentRange(index))
    {
        std::shared_lock lock(rangeMutex);
        return p->toNormalized(real);
    }
    return p->toNormalized(real);
}

float bwKQ::exactNormalizedOf(int index, float real) const
{
    const bwPlugParam* p = parameters[index].get();
    if (hasRateDependentRange(index))
    {
        std::shared_lock lock(rangeMutex);
        return p->exactNormalized(real, 0.0f, 1.0f);
    }
    return p->exactNormalized(real, 0.0f, 1.0f);
}

int bwKQ::indexOf(int paramIndex, int lo, int hi, int fallback) const
{
    return indexOfValue(paramIndex, normalizedValue(paramIndex), lo, hi, fallback);
}

int bwKQ::indexOfValue(int paramIndex, float normalized, int lo, int hi, int fallback) const
{
    const float r = realOf(paramIndex, normalized);
    if (std::isnan(r))
        return fallback;
    if (r <= static_cast<float>(lo))
        return lo;
    if (r >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(r);
}

double bwKQ::filterValue(int paramIndex) const
{
    // Inside 0..1 the value maps as it is; outside, the filter gets the end of the range, and a
    // value that is not a number gets the default.
    float x = normalizedValue(paramIndex);
    if (std::isnan(x))
        x = defaults[paramIndex].load(std::memory_order_relaxed);
    if (x < 0.0f)
        x = 0.0f;
    if (x > 1.0f)
        x = 1.0f;
    const float r = realOf(paramIndex, x);
    return std::isfinite(r) ? static_cast<double>(r)
                            : static_cast<double>(parameters[paramIndex]->min());
}

void bwKQ::setProgram(VstInt32) {}

float bwKQ::getParameter(VstInt32 index)
{
    return param(index) ? normalizedValue(index) : 0.0f;
}

float bwKQ::getParameterDefault(VstInt32 index)
{
    return param(index) ? defaults[index].load(std::memory_order_relaxed) : 0.0f;
}

float bwKQ::getParameterReal(VstInt32 index)
{
    return param(index) ? currentReal(index) : 0.0f;
}

float bwKQ::getParameterDefaultReal(VstInt32 index)
{
    return param(index) ? realOf(index, defaults[index].load(std::memory_order_relaxed)) : 0.0f;
}

float bwKQ::toNormalized(const int& index, const float& real)
{
    return param(index) ? normalizedOf(index, real) : real;
}

void bwKQ::getParameterName(VstInt32 index, char* text)
{
    const bwPlugParam* p = param(index);
    copyText(text, kNameSize, p ? p->name() : "-");
}

void bwKQ::getParameterLabel(VstInt32 index, char* label)
{
    const bwPlugParam* p = param(index);
    copyText(label, kLabelSize, p ? p->unit() : "");
}

void bwKQ::getParameterDisplay(VstInt32 index, char* text)
{
    if (!param(index))
        return;
    getParameterDisplayForValue(index, normalizedValue(index), text);
}

void bwKQ::getParameterDisplayForValue(VstInt32 index, float x, char* text)
{
    // Formats the text the parameter would show at x without setting anything, so a host's
    // query for another value never touches the running effect.
    const bwPlugParam* p = param(index);
    if (!p)
        return;
    if (index == kViewMode &&
        viewModeText(indexOfValue(kViewMode, x, -1, 4, -1), text, kDisplaySize))
        return;
    char buffer[bwPlugParam::kValueTextSize];
    if (hasRateDependentRange(index))
    {
        std::shared_lock lock(rangeMutex);
        p->formatText(x, buffer, sizeof buffer);
    }
    else
    {
        p->formatText(x, buffer, sizeof buffer);
    }
    copyText(text, kDisplaySize, buffer);
}

bool bwKQ::canParameterBeAutomated(VstInt32 index)
{
    if (index < 0 || index >= kNumParams)
        return true;
    const bwPlugParam* p = param(index);
    return p ? p->automatable() : false;
}

VstInt32 bwKQ::getParameterNumValues(VstInt32 index)
{
    return param(index) ? numValuesOf[index] : 0;
}

bool bwKQ::getParameterValueText(VstInt32 index, VstInt32 valueIndex, char* text)
{
    const bwPlugParam* p = param(index);
    if (!p || numValuesOf[index] == 0)
        return false;
    if (index == kViewMode && viewModeText(valueIndex, text, kDisplaySize))
        return true;
    // The text the parameter shows at that index, formatted into a buffer of our own.
    char buffer[bwPlugParam::kIndexTextSize];
    p->formatText(p->toNormalized(static_cast<float>(valueIndex)), buffer, sizeof buffer);
    copyText(text, kDisplaySize, buffer);
    return true;
}

bool bwKQ::viewModeText(int valueIndex, char* text, std::size_t size) const
{
    if (valueIndex < 0 || valueIndex > 3)
        return false;
    const bool ms = midSideLabels.load(std::memory_order_relaxed);
    copyText(text, size, (ms ? kViewTextsMS : kViewTextsLR)[valueIndex]);
    return true;
}
