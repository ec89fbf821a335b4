// Programs: the record writer and reader (with the conversion of older records), the two chunk
// forms, program names, the factory presets and the user's "Init" preset.
#include "bwKQ.h"

#include "bwKQFactoryPresets.h"
#include "bwPlugParam.h"
#include "bwPlatformHelpers.h"

#include "bwKQIdentity.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// The preference that holds the user's "Init" record, in the product's domain.
constexpr const char* kPreferenceApp = kBwKQProductName;
constexpr const char* kInitPresetKey = "Init";

// Level windows of the old "Filter View" values, by index: plus and minus 10, 20 or 40 dB.
constexpr float kOldViewRanges[3] = {10.0f, 20.0f, 40.0f};

// The chunks handed out belong to the calling thread: a host thread saving a document and the
// main thread storing "Init" never fill the same memory.
thread_local std::vector<bwKQProgram> chunkOfThisThread;

} // namespace

void bwKQ::writeRecord(bwKQProgram& record)
{
    float reals[kNumParams];
    for (int i = 0; i < kNumParams; ++i)
        reals[i] = getParameterReal(i);
    char name[kProgramNameLength + 1];
    getProgramName(name);
    record.write(name, reals);
}

VstInt32 bwKQ::getChunk(void** data, bool isPreset)
{
    if (data == nullptr)
        return 0;
    try
    {
        if (isPreset)
        {
            chunkOfThisThread.resize(1);
            writeRecord(chunkOfThisThread[0]);
            *data = chunkOfThisThread.data();
            return kProgramRecordSize;
        }
        chunkOfThisThread.resize(kNumPrograms);
        bwKQProgram current;
        writeRecord(current);
        {
            std::lock_guard lock(programMutex_);
            programs_[getProgram()] = current;
            std::memcpy(chunkOfThisThread.data(), programs_, sizeof programs_);
        }
        *data = chunkOfThisThread.data();
        return kBankChunkSize;
    }
    catch (const std::bad_alloc&)
    {
        // No memory for the chunk: nothing is handed out.
        *data = nullptr;
        return 0;
    }
}

VstInt32 bwKQ::setChunk(void* data, VstInt32 size, bool isPreset)
{
    bwKQProgram record;
    bool load = false;
    if (data != nullptr)
    {
        std::lock_guard lock(programMutex_);
        if (isPreset && size == kProgramRecordSize)
        {
            std::memcpy(&programs_[getProgram()], data, kProgramRecordSize);
            load = true;
        }
        else if (!isPreset && size == kBankChunkSize)
        {
            std::memcpy(programs_, data, kBankChunkSize);
            load = true;
        }
        if (load)
            record = programs_[getProgram()];
    }
    if (load)
        loadProgram(&record);
    resume();
    return 0;
}

VstInt32 bwKQ::chunkSize(bool isPreset)
{
    return isPreset ? kProgramRecordSize : kBankChunkSize;
}

void bwKQ::applyProgramValue(int index, float v)
{
    if (!param(index))
        return;
    if (!std::isfinite(v))
    {
        storeLoadedValue(index, v, defaults_[index].load(std::memory_order_relaxed));
        return;
    }
    float n = exactNormalizedOf(index, v);
    if (!(n >= 0.0f))
        n = 0.0f; // NaN from the mapping counts as the bottom
    if (n > 1.0f)
        n = 1.0f;
    // Of the normalised values that give this real value, the one the Audio Unit's storage
    // holds wins: a restored state keeps the host's own values as well as the real ones.
    if (numValuesOf_[index] == 0)
    {
        const float stored = storedHostValue(index);
        if (stored >= 0.0f && stored <= 1.0f && stored != n &&
            realOf(index, stored) == realOf(index, n))
            n = stored;
    }
    storeLoadedValue(index, v, n);
}

void bwKQ::loadProgram(const bwKQProgram* record)
{
    const std::int32_t version = record->versionNumber();
    if (version > static_cast<std::int32_t>(kProgramVersion) && !newerVersionWarned.exchange(true))
    {
        const std::string message =
            std::string("bwKQ is trying to load settings saved from a more recent version of "
                        "bwKQ.\nPlease visit ") +
            kBwKQWebAddress +
            " to update bwKQ to the latest version.\n\nLoading will still be attempted but the "
            "results might be erratic.";
        showAlert(0, message.c_str(), "Warning!", 2);
    }

    char name[kProgramNameLength + 1];
    record->copyName(name);
    setProgramName(name);

    // The old window, once both of its values are read (a flag each, so that no stored value
    // can pass for "not read").
    std::optional<float> range;
    std::optional<float> centre;
    for (int i = 0; i < kNumParams; ++i)
    {
        float v = record->value(i);
        if (version >= 3)
        {
            applyProgramValue(i, v);
            continue;
        }
        switch (i)
        {
        case kFilterView:
        {
            // NaN goes to the bottom, like every other value below 0.
            if (!(v >= 0.0f))
                v = 0.0f;
            if (v > 2.0f)
                v = 2.0f;
            range = kOldViewRanges[static_cast<int>(v)];
            applyProgramValue(i, v);
            break;
        }
        case kFftRes:
            v -= 1.0f;
            if (!(v >= 0.0f))
                v = 0.0f;
            applyProgramValue(i, v);
            break;
        case kStereoMode:
            if (version < 2)
                v = v != 0.0f ? 2.0f : 0.0f;
            applyProgramValue(i, v);
            break;
        case kDbRangeLow:
            centre = v;
            break;
        case kDbRangeHigh:
        case kFreqRangeLow:
        case kFreqRangeHigh:
            break;
        default:
            applyProgramValue(i, v);
            break;
        }
        if (range && centre && i >= kDbRangeLow && i <= kFreqRangeHigh)
        {
            applyOldLevelWindow(*centre, *range);
            storeNormalized(kFreqRangeLow, defaults_[kFreqRangeLow].load());
            storeNormalized(kFreqRangeHigh, defaults_[kFreqRangeHigh].load());
        }
    }
    storeHostValues();
}

void bwKQ::applyOldLevelWindow(float centre, float range)
{
    float low = centre - range;
    float high = centre + range;
    if (!std::isfinite(low) || !std::isfinite(high))
    {
        storeNormalized(kDbRangeLow, defaults_[kDbRangeLow].load());
        storeNormalized(kDbRangeHigh, defaults_[kDbRangeHigh].load());
        return;
    }
    // Both ends share the level range. A window beyond one of its ends opens from that end, so
    // the low end stays below the high end and the editor can draw its levels.
    const float bottom = parameters_[kDbRangeLow]->min();
    const float top = parameters_[kDbRangeLow]->max();
    low = std::clamp(low, bottom, top);
    high = std::clamp(high, bottom, top);
    if (low >= top)
        low = top - 2.0f * range;
    if (high <= bottom)
        high = bottom + 2.0f * range;
    applyProgramValue(kDbRangeLow, low);
    applyProgramValue(kDbRangeHigh, high);
}

void bwKQ::getProgramName(char* name)
{
    std::lock_guard lock(programMutex_);
    std::memcpy(name, programName_, sizeof programName_);
}

void bwKQ::setProgramName(char* name)
{
    setProgramName(static_cast<const char*>(name));
}

void bwKQ::setProgramName(const char* name)
{
    if (name == nullptr)
        return;
    std::lock_guard lock(programMutex_);
    std::size_t n = 0;
    while (n < kProgramNameLength && name[n] != '\0')
        ++n;
    std::memcpy(programName_, name, n);
    programName_[n] = '\0';
    programs_[getProgram()].setName(programName_);
}

bool bwKQ::getProgramNameIndexed(VstInt32, VstInt32 index, char* text)
{
    if (index < 0 || index >= kNumPrograms)
        return false;
    std::lock_guard lock(programMutex_);
    programs_[index].copyName(text);
    return true;
}

void bwKQ::loadFactoryPreset(VstInt32 index, bool* refresh)
{
    for (int i = 0; i < kNumParams; ++i)
        if (param(i))
            storeNormalized(i, defaults_[i].load(std::memory_order_relaxed));

    // A negative index, like one above 7, only resets.
    if (index >= 0 && index < kNumPrograms)
    {
        const bwKQFactoryPreset& preset = kFactoryPresets[index];
        setProgramName(preset.name);
        for (int b = 0; b < preset.numBands; ++b)
        {
            const bwKQPresetBand& band = preset.bands[b];
            addPresetFilter(band.type, false, band.frequency, band.gain, band.bandwidth, band.q,
                            band.stackIndex, band.onCh1, band.onCh2);
        }
        for (int v = 0; v < preset.numValues; ++v)
            storeNormalized(preset.values[v].index,
                            exactNormalizedOf(preset.values[v].index, preset.values[v].real));
        if (index == 0)
        {
            bwKQProgram record;
            if (readInitPreset(record))
                loadProgram(&record);
        }
    }
    storeHostValues();

    if (refresh != nullptr && *refresh)
        resume();
}

void bwKQ::addPresetFilter(const int& type, const bool& bypass, const float& frequency,
                           const float& gain, const float& bandwidth, const float& q,
                           const int& stackIndex, const bool& onCh1, const bool& onCh2)
{
    const int n = indexOf(kNumFilters);
    auto set = [&](int offset, float real)
    {
        const int index = bandParam(n, offset);
        storeNormalized(index, exactNormalizedOf(index, real));
    };
    set(kBandType, static_cast<float>(type));
    set(kBandBypass, bypass ? 1.0f : 0.0f);
    set(kBandFreq, frequency);
    set(kBandGain, gain);
    set(kBandBandwidth, bandwidth);
    set(kBandQ, q);
    set(kBandStack, static_cast<float>(stackIndex));
    set(kBandOnCh1, onCh1 ? 1.0f : 0.0f);
    set(kBandOnCh2, onCh2 ? 1.0f : 0.0f);
    // With 63 bands in use the count stays at 63.
    const int count = n + 1 > kMaxBandsInUse ? kMaxBandsInUse : n + 1;
    storeNormalized(kNumFilters, exactNormalizedOf(kNumFilters, static_cast<float>(count)));
}

void bwKQ::saveInitPreset()
{
    void* data = nullptr;
    const VstInt32 size = getChunk(&data, true);
    if (size > 0 && data != nullptr)
        setPreferenceData(kPreferenceApp, kInitPresetKey, data, size);
}

bool bwKQ::readInitPreset(bwKQProgram& record)
{
    // A value that is not data, or not exactly one record long, is ignored.
    unsigned char buffer[kProgramRecordSize];
    const int32_t read = getPreferenceData(kPreferenceApp, kInitPresetKey, buffer, sizeof buffer);
    if (read != kProgramRecordSize)
        return false;
    std::memcpy(&record, buffer, sizeof record);
    return true;
}
