// The effect object as a whole: construction, destruction, initialisation, the sample rate,
// tail and version.
#include "bwKQ.h"

#include "bwAnalyzer.h"
#include "bwClipper.h"
#include "bwFilter.h"
#include "bwOversampler.h"
#include "bwPlugParam.h"

#include "bwKQIdentity.h"

#include <cmath>
#include <mutex>

namespace
{

// The equaliser as the host layer names it: its bundle, its view component, its version.
constexpr AudioEffectIdentity kEffectIdentity{kBwKQBundleIdentifier, kBwKQSubtype,
                                              kBwKQManufacturer, kBwKQVersion};

} // namespace

const char* const kBwKQWebAddress = kBwKQWebPage;

// Static, so all instances in the process share the one flag.
std::atomic<bool> bwKQ::newerVersionWarned{false};

// The order of the steps matters. Analysers and clippers must exist before the defaults go through
// setParameter, whose handlers use them without a null check, and the parameters must exist before
// the presets are loaded into them.
bwKQ::bwKQ(AudioUnit instance)
    : AudioEffectX(instance, kEffectIdentity, kNumPrograms, kNumParams),
      workBuffers_{bwArray<double>(512), bwArray<double>(512)}, ioBuffers_{bwArray<double>(512),
                                                                           bwArray<double>(512)},
      viewMixBuffer_(16)
{
    filtersMutex_.setName("filters");
    processingMutex_.setName("processing");
    analyzerMutex_.setName("analyzer");

    setNumInputs(2);
    setNumOutputs(2);
    setSupportsMono(true);

    for (auto& analyzer : analyzers_)
    {
        analyzer = std::make_unique<bwAnalyzer>();
        const float rate = readOutputSampleRate();
        analyzer->setSampleRate(static_cast<double>(rate));
    }

    // No delay matches the default of "Match FFT Delay", which is off.
    setDelayLength(0);

    const double rate = static_cast<double>(readOutputSampleRate());
    // Both clippers start at the output rate; setSampleRate later gives the first one the rate
    // times the oversampling factor.
    oversampledClipper_ = std::make_unique<bwClipper>(rate);
    outputClipper_ = std::make_unique<bwClipper>(rate);
    // Set once here, as onClipType changes only the oversampled clipper.
    outputClipper_->setType(kClipHard);
    outputClipper_->setBiasAmplitude(0.0);

    // Must come before buildParameters, because the band type's value texts are the factory's type
    // names.
    filterFactory_.addStandardTypes();

    // The qualified call runs the base version, as neither the parameters nor the bank exist yet.
    AudioEffectX::setProgram(0);
    readOutputSampleRate();

    buildParameters();

    setOversamplingMode(indexOrOutside(kOversample));

    // Every default with its side effect.
    for (int index = 0; index < kNumParams; ++index)
        if (param(index))
            setParameter(index, defaults_[index].load(std::memory_order_relaxed));

    // The bank: programs 7 down to 0, so that program 0 ("Init") ends up current.
    bool noRefresh = false;
    for (int p = kNumPrograms - 1; p >= 0; --p)
    {
        loadFactoryPreset(p, &noRefresh);
        // Each record is written before the next turn loads another preset over the same
        // parameters.
        writeRecord(programs_[p]);
    }

    // Rebuilds the filter chain from the final values, sends the global parameters but the band
    // count through their handlers again and resets the clippers.
    resume();
    buildProgramNames();
}

// The explicit resets fix the order of release, with the parameters last. clearFilterChain takes
// no lock itself, so no other thread may still be using the effect.
bwKQ::~bwKQ()
{
    for (auto& analyzer : analyzers_)
        analyzer.reset();
    for (auto& oversampler : oversamplers_)
        oversampler.reset();
    oversampledClipper_.reset();
    outputClipper_.reset();
    clearFilterChain();
    for (auto& p : parameters_)
        p.reset();
}

ComponentResult bwKQ::Initialize()
{
    // One channel means mono; any other count is treated as two, so 6 also gives 2.
    const UInt32 channels = GetOutput(0)->GetStreamFormat().mChannelsPerFrame;
    {
        bwNamedLock lock(processingMutex_, "initialize channels");
        const int count = channels == 1 ? 1 : 2;
        numIoChannels_.store(count, std::memory_order_relaxed);
        numProcessChannels_.store(count, std::memory_order_relaxed);
    }
    // Called last, so the channel counts are already stored when the base class initialises.
    return AudioEffectX::Initialize();
}

void bwKQ::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    AudioEffectX::setSampleRate(rate);

    const float processingRate = static_cast<float>(factor_.load(std::memory_order_relaxed)) * rate;
    {
        // The render path uses all of these; a block never sees half of the change.
        bwNamedLock processing(processingMutex_, "set sample rate");
        for (auto& a : analyzers_)
            a->setSampleRate(static_cast<double>(rate));
        {
            bwNamedLock filters(filtersMutex_, "set sample rate filters");
            for (int k = 0; k < filterCount_; ++k)
                if (filterChain_[k])
                    filterChain_[k]->setSampleRate(static_cast<double>(processingRate));
        }
        oversampledClipper_->setSampleRate(static_cast<double>(processingRate));
        outputClipper_->setSampleRate(static_cast<double>(rate));
    }

    {
        // New maxima keep every real value and real default (setMax re-normalises both), and
        // give back a loaded value that the old range clamped; an unchanged maximum leaves the
        // normalised forms exactly as they are.
        std::unique_lock lock(rangeMutex_);
        for (int index = 0; index < kNumParams; ++index)
        {
            const bwKQParamRow* row = paramRow(index);
            if (!row ||
                (row->maxRule == bwRateRule::kFixed && row->defaultRule == bwRateRule::kFixed))
                continue;
            bwPlugParam* p = parameters_[index].get();
            const float maximum = realMaxAt(*row, rate);
            setRateDependentMax(index, maximum);
            if (row->defaultRule != bwRateRule::kFixed)
                p->setDefault(realDefaultAt(*row, rate));
            defaults_[index].store(p->defaultNormalized(), std::memory_order_relaxed);
        }
    }
    storeHostValues();

    notifyEditorUpdateAll();
}

VstInt32 bwKQ::getGetTailSize()
{
    const float rate = readOutputSampleRate();
    // Half a second in samples, with the fraction cut off: 44100 Hz gives 22050.
    return static_cast<VstInt32>(static_cast<double>(rate) * 0.5);
}

VstInt32 bwKQ::getVendorVersion()
{
    return static_cast<VstInt32>(kBwKQVersion);
}
