// Parameter changes: what a new value of each parameter does to the running effect, the
// re-synchronisation `resume`, and edits in real units from the editor.
#include "bwKQ.h"

#include "bwAnalyzer.h"
#include "bwClipper.h"
#include "bwPlugParam.h"

#include <array>
#include <cmath>

namespace
{

// The resumes running on this thread, innermost first; a resume of an effect already on the
// list returns at once. Per thread, so that a resume on one thread never swallows another's.
struct ResumeFrame
{
    const bwKQ* effect;
    const ResumeFrame* outer;
};
thread_local const ResumeFrame* resumesOnThisThread = nullptr;

bool resumeRunsOnThisThread(const bwKQ* effect)
{
    for (const ResumeFrame* f = resumesOnThisThread; f; f = f->outer)
        if (f->effect == effect)
            return true;
    return false;
}

} // namespace

bwKQ::ChangeHandler bwKQ::changeHandler(int index)
{
    // The parameters without a handler are only stored: filter view, FFT position, the display
    // ranges and the new-frame flag are read where they are used, a band's bypass and channel
    // switches by the next block after a store of any of them (storeNormalized).
    static constexpr auto kGlobalHandlers = []
    {
        std::array<ChangeHandler, kFirstBandParam> h{};
        h[kOversample] = &bwKQ::onOversample;
        h[kFftDecay] = &bwKQ::onFftDecay;
        h[kNumFilters] = &bwKQ::onBandCount;
        h[kViewMode] = &bwKQ::onAnalyzerRestart;
        h[kFftRes] = &bwKQ::onFftRes;
        h[kMatchFftDelay] = &bwKQ::onMatchFftDelay;
        h[kClipType] = &bwKQ::onClipType;
        h[kStereoMode] = &bwKQ::onStereoMode;
        h[kEditorOpen] = &bwKQ::onAnalyzerRestart;
        return h;
    }();
    static constexpr auto kBandHandlers = []
    {
        std::array<ChangeHandler, kParamsPerBand> h{};
        h[kBandType] = &bwKQ::onBandType;
        h[kBandFreq] = &bwKQ::onBandValue;
        h[kBandGain] = &bwKQ::onBandValue;
        h[kBandBandwidth] = &bwKQ::onBandValue;
        h[kBandQ] = &bwKQ::onBandValue;
        h[kBandStack] = &bwKQ::onBandValue;
        return h;
    }();
    return isBandParam(index) ? kBandHandlers[bandOffsetOf(index)] : kGlobalHandlers[index];
}

void bwKQ::onOversample(int)
{
    // Out-of-range modes are reported and keep the current oversamplers.
    setOversamplingMode(indexOrOutside(kOversample));
}

void bwKQ::onFftDecay(int)
{
    // The analysers take their decay and restarts from any thread.
    const float rate = kDecayRates[indexOf(kFftDecay)];
    analyzers_[0]->setDecayRate(rate);
    analyzers_[1]->setDecayRate(rate);
}

void bwKQ::onBandCount(int)
{
    setBandCount(indexOf(kNumFilters));
}

void bwKQ::onAnalyzerRestart(int)
{
    analyzers_[0]->reset();
    analyzers_[1]->reset();
}

void bwKQ::onFftRes(int)
{
    const int size = indexOf(kFftRes);
    {
        bwNamedLock lock(analyzerMutex_, "setParam analyzer res");
        analyzers_[0]->setFftSize(kAnalysisSizes[size]);
        analyzers_[1]->setFftSize(kAnalysisSizes[size]);
    }
    requestDelayClear();
    if (getParameterReal(kMatchFftDelay) > 0.0f)
        setDelayLength(kAnalysisSizes[size] / 2);
}

void bwKQ::onMatchFftDelay(int)
{
    if (currentReal(kMatchFftDelay) > 0.0f)
        setDelayLength(kAnalysisSizes[indexOf(kFftRes)] / 2);
    else
        setDelayLength(0);
}

void bwKQ::onClipType(int)
{
    // An atomic store, taken up by the next block; the output clipper stays "Hard".
    oversampledClipper_->setType(indexOf(kClipType));
}

void bwKQ::onStereoMode(int)
{
    const int mode = indexOf(kStereoMode);
    {
        bwNamedLock lock(processingMutex_, "stereo mode");
        numProcessChannels_.store(
            mode == kStereoMono ? 1 : numIoChannels_.load(std::memory_order_relaxed),
            std::memory_order_relaxed);
    }
    midSideLabels_.store(mode == kStereoMS, std::memory_order_relaxed);
    notifyEditorUpdateAll();
}

void bwKQ::onBandType(int index)
{
    setFilterType(bandSlotOf(index), indexOf(index));
}

void bwKQ::onBandValue(int index)
{
    applyBandValue(bandSlotOf(index), bandOffsetOf(index));
}

void bwKQ::setParameter(VstInt32 index, float value)
{
    if (param(index))
    {
        // A new value (not the re-application of the one held) replaces what a load gave.
        if (value != normalizedValue(index))
            forgetLoadedValue(index);
        storeNormalized(index, value);
        if (const ChangeHandler handler = changeHandler(index))
            (this->*handler)(index);
    }

    // The Audio Unit's storage holds what the host sees: an index for a discrete parameter.
    storeHostValue(index, value);
    notifyEditorParameter(index);
}

void bwKQ::storeHostValues()
{
    // The ids without a parameter keep what the host stored there: they hold no value of ours.
    for (int index = 0; index < kNumParams; ++index)
        if (param(index))
            storeHostValue(index, normalizedValue(index));
}

void bwKQ::resume()
{
    if (resumeRunsOnThisThread(this))
        return;
    const ResumeFrame frame{this, resumesOnThisThread};
    resumesOnThisThread = &frame;

    recreateFilters();
    // Every global parameter but the band count, which the rebuilt chain already follows.
    for (int index = 0; index < kFirstBandParam; ++index)
    {
        if (index == kNumFilters)
            continue;
        if (param(index))
            setParameter(index, normalizedValue(index));
    }
    {
        bwNamedLock lock(processingMutex_, "resume clippers");
        oversampledClipper_->reset();
        outputClipper_->reset();
    }
    notifyEditorUpdateAll();

    resumesOnThisThread = frame.outer;
}

void bwKQ::suspend() {}

void bwKQ::setParameterReal(VstInt32 index, float real)
{
    float n = param(index) ? normalizedOf(index, real) : real;
    // NaN compares false both ways and would pass; it goes to 0.
    if (!(n >= 0.0f))
        n = 0.0f;
    if (n > 1.0f)
        n = 1.0f;
    setParameterAutomated(index, n);
}
