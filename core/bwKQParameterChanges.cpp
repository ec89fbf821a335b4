// Parameter changes: what a new value of each parameter does to the running effect, the
// re-synchronisation `resume`, and edits in real units from the editor.
#include "bwKQ.h"

#include "bwAnalyzer.h"
#include "bwClipper.h"
#include "bwPlugParam.h"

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

void bwKQ::setParameter(VstInt32 index, float value)
{
    if (param(index))
    {
        storeNormalized(index, value);
        if (index >= kFirstBandParam)
        {
            const int k = (index - kFirstBandParam) / kParamsPerBand;
            const int j = (index - kFirstBandParam) % kParamsPerBand;
            switch (j)
            {
            case kBandType:
                setFilterType(k, indexOf(index, 0, kNumFilterTypes - 1, 0));
                break;
            case kBandFreq:
            case kBandGain:
            case kBandBandwidth:
            case kBandQ:
            case kBandStack:
                applyBandValue(k, j);
                break;
            default:
                // Bypass and the channel switches are read by every block.
                break;
            }
        }
        else
        {
            switch (index)
            {
            case kOversample:
                // Out-of-range modes are reported and keep the current oversamplers.
                setOversamplingMode(indexOf(kOversample, -1, 3, -1));
                break;
            case kFftDecay:
            {
                // The analysers take their decay and restarts from any thread.
                const float rate = kDecayRates[indexOf(kFftDecay, 0, 3, 2)];
                analyzers[0]->setDecayRate(rate);
                analyzers[1]->setDecayRate(rate);
                break;
            }
            case kNumFilters:
                setBandCount(indexOf(kNumFilters, 0, kMaxBandsInUse, 0));
                break;
            case kViewMode:
            case kEditorOpen:
                analyzers[0]->reset();
                analyzers[1]->reset();
                break;
            case kFftRes:
            {
                const int size = indexOf(kFftRes, 0, 3, 1);
                {
                    bwNamedLock lock(analyzerMutex, "setParam analyzer res");
                    analyzers[0]->setFftSize(kAnalysisSizes[size]);
                    analyzers[1]->setFftSize(kAnalysisSizes[size]);
                }
                requestDelayClear();
                if (getParameterReal(kMatchFftDelay) > 0.0f)
                    setDelayLength(kAnalysisSizes[size] / 2);
                break;
            }
            case kMatchFftDelay:
                if (currentReal(kMatchFftDelay) > 0.0f)
                    setDelayLength(kAnalysisSizes[indexOf(kFftRes, 0, 3, 1)] / 2);
                else
                    setDelayLength(0);
                break;
            case kClipType:
                // An atomic store, taken up by the next block; the output clipper stays "Hard".
                oversampledClipper->setType(indexOf(kClipType, 0, 3, 0));
                break;
            case kStereoMode:
            {
                const int mode = indexOf(kStereoMode, 0, 2, 0);
                {
                    bwNamedLock lock(processingMutex, "stereo mode");
                    numProcessChannels.store(
                        mode == kStereoMono ? 1 : numIoChannels.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
                }
                midSideLabels.store(mode == kStereoMS, std::memory_order_relaxed);
                notifyEditorUpdateAll();
                break;
            }
            default:
                // Filter view, FFT position, the display ranges and the new-frame flag are read
                // where they are used.
                break;
            }
        }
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
        bwNamedLock lock(processingMutex, "resume clippers");
        oversampledClipper->reset();
        outputClipper->reset();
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
