// The parameter objects, built from the rows of the parameter table (bwKQParameterTable.h), and
// the read side of the parameter interface that the host adapter and the editor see.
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

// The rows count the values that the effect's own tables and the dsp types give meaning to.
static_assert(lastValueIndex(kNumFilters) == kMaxBandsInUse);
static_assert(lastValueIndex(kClipType) == kClipAsym);
static_assert(lastValueIndex(kFftDecay) + 1 == std::size(bwKQ::kDecayRates));
static_assert(lastValueIndex(kOversample) == 2 && lastValueIndex(kViewMode) == kViewSecond &&
              lastValueIndex(kFftPosition) == kFftOut &&
              lastValueIndex(kStereoMode) == kStereoMono);

// A real value as an index: truncated toward zero and clamped to lo..hi; a value that is not a
// number gives fallback.
int indexWithin(float real, int lo, int hi, int fallback)
{
    if (std::isnan(real))
        return fallback;
    if (real <= static_cast<float>(lo))
        return lo;
    if (real >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(real);
}

// Copies text into out, cut to fit size bytes with its terminator.
void copyText(char* out, std::size_t size, const char* text)
{
    if (size == 0)
        return;
    const std::size_t n = text ? strnlen(text, size - 1) : 0;
    std::memcpy(out, text ? text : "", n);
    out[n] = '\0';
}

// Stores the value texts of an indexed row in its parameter object.
void setValueTexts(const bwKQParamRow& row, bwPlugParamIndexed& p, const bwFilterFactory& types)
{
    for (int i = 0; i < row.numValues; ++i)
    {
        char text[16];
        switch (row.textSource)
        {
        case bwValueTexts::kNone:
            return;
        case bwValueTexts::kListed:
            p.setIndexText(i, row.texts[i]);
            break;
        case bwValueTexts::kFormatted:
            std::snprintf(text, sizeof text, row.textFormat, row.textNumbers[i] / row.textDivisor);
            p.setIndexText(i, text);
            break;
        case bwValueTexts::kClipTypes:
            p.setIndexText(i, bwClipper::typeName(i));
            break;
        case bwValueTexts::kFilterTypes:
            p.setIndexText(i, types.typeName(i));
            break;
        }
    }
}

// A continuous parameter object of class Param for a row.
template <class Param>
std::unique_ptr<bwPlugParam> makeContinuous(const bwKQParamRow& row, const char* name, float max,
                                            float realDefault)
{
    return std::make_unique<Param>(name, row.unit, realDefault, row.min, max, row.automatable);
}

// A parameter object for a row, with the name, the real maximum and the real default it has at
// the builder's sample rate.
std::unique_ptr<bwPlugParam> makeParameter(const bwKQParamRow& row, const char* name, float max,
                                           float realDefault)
{
    switch (row.paramClass)
    {
    case bwParamClass::kLinear:
        return makeContinuous<bwPlugParam>(row, name, max, realDefault);
    case bwParamClass::kExponential:
        return makeContinuous<bwPlugParamExponential>(row, name, max, realDefault);
    case bwParamClass::kQuadratic:
        return makeContinuous<bwPlugParamQuadratic>(row, name, max, realDefault);
    case bwParamClass::kBoolean:
        return makeContinuous<bwPlugParamBoolean>(row, name, max, realDefault);
    case bwParamClass::kIndexed:
        return std::make_unique<bwPlugParamIndexed>(
            name, row.unit, static_cast<int>(row.realDefault), row.numValues, row.automatable);
    }
    return nullptr;
}

} // namespace

void bwKQ::buildParameters()
{
    const float rate = sampleRate();
    for (int index = 0; index < kNumParams; ++index)
    {
        const bwKQParamRow* row = paramRow(index);
        if (!row)
            continue;
        char name[32];
        std::snprintf(name, sizeof name, row->name, isBandParam(index) ? bandSlotOf(index) : 0);
        parameters_[index] =
            makeParameter(*row, name, realMaxAt(*row, rate), realDefaultAt(*row, rate));
        if (row->paramClass == bwParamClass::kIndexed)
            setValueTexts(*row, static_cast<bwPlugParamIndexed&>(*parameters_[index]),
                          filterFactory_);
        numValuesOf_[index] = row->numValues;
        defaults_[index].store(parameters_[index]->defaultNormalized(), std::memory_order_relaxed);
    }
}

void bwKQ::storeNormalized(int index, float x)
{
    parameters_[index]->setNormalized(x);
    if (isBandParam(index))
    {
        const int offset = bandOffsetOf(index);
        if (offset == kBandBypass || offset == kBandOnCh1 || offset == kBandOnCh2)
            bandSwitchesStale_.store(true, std::memory_order_release);
    }
}

bool bwKQ::hasRateDependentRange(int index)
{
    const bwKQParamRow* row = paramRow(index);
    return row && row->maxRule != bwRateRule::kFixed;
}

float bwKQ::realOf(int index, float normalized) const
{
    const bwPlugParam* p = parameters_[index].get();
    if (hasRateDependentRange(index))
    {
        std::shared_lock lock(rangeMutex_);
        return p->toReal(normalized);
    }
    return p->toReal(normalized);
}

float bwKQ::normalizedOf(int index, float real) const
{
    const bwPlugParam* p = parameters_[index].get();
    if (hasRateDependentRange(index))
    {
        std::shared_lock lock(rangeMutex_);
        return p->toNormalized(real);
    }
    return p->toNormalized(real);
}

float bwKQ::exactNormalizedOf(int index, float real) const
{
    const bwPlugParam* p = parameters_[index].get();
    if (hasRateDependentRange(index))
    {
        std::shared_lock lock(rangeMutex_);
        return p->exactNormalized(real, 0.0f, 1.0f);
    }
    return p->exactNormalized(real, 0.0f, 1.0f);
}

void bwKQ::storeLoadedValue(int index, float v, float n)
{
    if (!hasRateDependentRange(index))
    {
        storeNormalized(index, n);
        return;
    }
    const float hostValue = storedHostValue(index);
    std::unique_lock lock(rangeMutex_);
    storeNormalized(index, n);
    loadedReals_[index] = LoadedReal{v, n, hostValue};
    loadedRealHeld_[index].store(true, std::memory_order_relaxed);
}

void bwKQ::forgetLoadedValue(int index)
{
    if (!hasRateDependentRange(index) || !loadedRealHeld_[index].load(std::memory_order_relaxed))
        return;
    std::unique_lock lock(rangeMutex_);
    loadedReals_[index] = LoadedReal{};
    loadedRealHeld_[index].store(false, std::memory_order_relaxed);
}

void bwKQ::setRateDependentMax(int index, float maximum)
{
    bwPlugParam& p = *parameters_[index];
    if (p.max() == maximum)
        return;
    LoadedReal& loaded = loadedReals_[index];
    // Unchanged since the load: the host restored a state before it set the rate it was made at.
    const bool asLoaded = std::isfinite(loaded.real) && p.normalized() == loaded.normalized;
    const float kept = p.value();
    p.setMax(maximum);
    if (!asLoaded)
        return;
    const float real = std::min(loaded.real, std::max(kept, maximum));
    if (real > kept)
    {
        // As a load at this rate stores it: the host's own value when it gives the same real one.
        float x = p.exactNormalized(real, 0.0f, 1.0f);
        if (loaded.hostValue >= 0.0f && loaded.hostValue <= 1.0f &&
            p.toReal(loaded.hostValue) == p.toReal(x))
            x = loaded.hostValue;
        p.setNormalized(x);
    }
    loaded.normalized = p.normalized();
}

int bwKQ::indexOf(int paramIndex) const
{
    const bwKQParamRow& row = rowOf(paramIndex);
    return indexWithin(realOf(paramIndex, normalizedValue(paramIndex)), 0, row.numValues - 1,
                       row.fallbackIndex);
}

int bwKQ::indexOrOutside(int paramIndex) const
{
    return indexOrOutside(paramIndex, normalizedValue(paramIndex));
}

int bwKQ::indexOrOutside(int paramIndex, float normalized) const
{
    const bwKQParamRow& row = rowOf(paramIndex);
    return indexWithin(realOf(paramIndex, normalized), -1, row.numValues, row.fallbackIndex);
}

double bwKQ::filterValue(int paramIndex) const
{
    // Inside 0..1 the value maps as it is; outside, the filter gets the end of the range, and a
    // value that is not a number gets the default.
    float x = normalizedValue(paramIndex);
    if (std::isnan(x))
        x = defaults_[paramIndex].load(std::memory_order_relaxed);
    if (x < 0.0f)
        x = 0.0f;
    if (x > 1.0f)
        x = 1.0f;
    const float r = realOf(paramIndex, x);
    return std::isfinite(r) ? static_cast<double>(r)
                            : static_cast<double>(parameters_[paramIndex]->min());
}

void bwKQ::setProgram(VstInt32) {}

float bwKQ::getParameter(VstInt32 index)
{
    return param(index) ? normalizedValue(index) : 0.0f;
}

float bwKQ::getParameterDefault(VstInt32 index)
{
    return param(index) ? defaults_[index].load(std::memory_order_relaxed) : 0.0f;
}

float bwKQ::getParameterReal(VstInt32 index)
{
    return param(index) ? currentReal(index) : 0.0f;
}

float bwKQ::getParameterDefaultReal(VstInt32 index)
{
    return param(index) ? realOf(index, defaults_[index].load(std::memory_order_relaxed)) : 0.0f;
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
    if (index == kViewMode && viewModeText(indexOrOutside(kViewMode, x), text, kDisplaySize))
        return;
    char buffer[bwPlugParam::kValueTextSize];
    if (hasRateDependentRange(index))
    {
        std::shared_lock lock(rangeMutex_);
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
    return param(index) ? numValuesOf_[index] : 0;
}

bool bwKQ::getParameterValueText(VstInt32 index, VstInt32 valueIndex, char* text)
{
    const bwPlugParam* p = param(index);
    if (!p || numValuesOf_[index] == 0)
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
    if (valueIndex < 0 || valueIndex > lastValueIndex(kViewMode))
        return false;
    const bool ms = midSideLabels_.load(std::memory_order_relaxed);
    copyText(text, size, ms ? kViewTextsMidSide[valueIndex] : rowOf(kViewMode).texts[valueIndex]);
    return true;
}
