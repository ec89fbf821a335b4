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

const char* const kBwKQWebAddress = "https://www.brimwell.com/bwKQ";

std::atomic<bool> bwKQ::newerVersionWarned{false};

bwKQ::bwKQ(AudioUnit instance)
    : AudioEffectX(instance, kEffectIdentity, kNumPrograms, kNumParams),
      workBuffers{bwArray<double>(512), bwArray<double>(512)}, ioBuffers{bwArray<double>(512),
                                                                         bwArray<double>(512)},
      viewMixBuffer(16)
{
    filtersMutex.setName("filters");
    processingMutex.setName("processing");
    analyzerMutex.setName("analyzer");

    numInputs = numOutputs = 2;
    supportsMono = true;

    for (auto& analyzer : analyzers)
    {
        analyzer = std::make_unique<bwAnalyzer>();
        const float rate = readOutputSampleRate();
        analyzer->setSampleRate(static_cast<double>(rate));
    }

    setDelayLength(0);

    const double rate = static_cast<double>(readOutputSampleRate());
    oversampledClipper = std::make_unique<bwClipper>(rate);
    outputClipper = std::make_unique<bwClipper>(rate);
    outputClipper->setType(kClipHard);
    outputClipper->setBiasAmplitude(0.0);

    filterFactory.addStandardTypes();

    curProgram = 0;
    readOutputSampleRate();

    buildParameters();

    setOversamplingMode(indexOrOutside(kOversample));

    // Every default with its side effect.
    for (int index = 0; index < kNumParams; ++index)
        if (param(index))
            setParameter(index, defaults[index].load(std::memory_order_relaxed));

    // The bank: programs 7 down to 0, so that program 0 ("Init") ends up current.
    bool noRefresh = false;
    for (int p = kNumPrograms - 1; p >= 0; --p)
    {
        loadFactoryPreset(p, &noRefresh);
        writeRecord(programs[p]);
    }

    resume();
    buildProgramNames();
}

bwKQ::~bwKQ()
{
    for (auto& analyzer : analyzers)
        analyzer.reset();
    for (auto& oversampler : oversamplers)
        oversampler.reset();
    oversampledClipper.reset();
    outputClipper.reset();
    clearFilterChain();
    for (auto& p : parameters)
        p.reset();
}

ComponentResult bwKQ::Initialize()
{
    const UInt32 channels = GetOutput(0)->GetStreamFormat().mChannelsPerFrame;
    {
        bwNamedLock lock(processingMutex, "initialize channels");
        const int count = channels == 1 ? 1 : 2;
        numIoChannels.store(count, std::memory_order_relaxed);
        numProcessChannels.store(count, std::memory_order_relaxed);
    }
    return AudioEffectX::Initialize();
}

void bwKQ::setSampleRate(float rate)
{
    if (!std::isfinite(rate) || rate <= 0.0f)
        return;
    sampleRate.store(rate, std::memory_order_relaxed);

    const float processingRate = static_cast<float>(factor.load(std::memory_order_relaxed)) * rate;
    {
        // The render path uses all of these; a block never sees half of the change.
        bwNamedLock processing(processingMutex, "set sample rate");
        for (auto& a : analyzers)
            a->setSampleRate(static_cast<double>(rate));
        {
            bwNamedLock filters(filtersMutex, "set sample rate filters");
            for (int k = 0; k < filterCount; ++k)
                if (filterChain[k])
                    filterChain[k]->setSampleRate(static_cast<double>(processingRate));
        }
        oversampledClipper->setSampleRate(static_cast<double>(processingRate));
        outputClipper->setSampleRate(static_cast<double>(rate));
    }

    {
        // New maxima keep every real value and real default (setMax re-normalises both); an
        // unchanged maximum leaves the normalised forms exactly as they are.
        std::unique_lock lock(rangeMutex);
        for (int index = 0; index < kNumParams; ++index)
        {
            const bwKQParamRow* row = paramRow(index);
            if (!row ||
                (row->maxRule == bwRateRule::kFixed && row->defaultRule == bwRateRule::kFixed))
                continue;
            bwPlugParam* p = parameters[index].get();
            const float maximum = realMaxAt(*row, rate);
            if (p->max() != maximum)
                p->setMax(maximum);
            if (row->defaultRule != bwRateRule::kFixed)
                p->setDefault(realDefaultAt(*row, rate));
            defaults[index].store(p->defaultNormalized(), std::memory_order_relaxed);
        }
    }
    storeHostValues();

    notifyEditorUpdateAll();
}

VstInt32 bwKQ::getGetTailSize()
{
    const float rate = readOutputSampleRate();
    return static_cast<VstInt32>(static_cast<double>(rate) * 0.5);
}

VstInt32 bwKQ::getVendorVersion()
{
    return static_cast<VstInt32>(kBwKQVersion);
}
