// Shared helpers of the core tests and probes (coreTestSupport.h), and a preference folder of
// their own for every program, so that none reads or writes the user's real "Init" preset.
#include "coreTestSupport.h"

#include "ComponentBase.h"
#include "bwFilter.h"

#include <Platform/PlatformTest.h>

#include <algorithm>

namespace
{

// At namespace scope, so the folder is in place before main runs a test and stays until the
// program ends.
const PlatformScopedPreferencesFolder preferences;

} // namespace

const std::string& testPreferencesFolder()
{
    return preferences.path();
}

std::unique_ptr<bwKQ> makeEffect()
{
    return std::make_unique<bwKQ>(nullptr);
}

AudioComponent equaliserComponent()
{
    // A function-local static registers the component once, on first use, and hands the same one
    // to every later caller.
    static const AudioComponent component = []
    {
        const AudioComponentDescription desc{kAudioUnitType_Effect, 0x62774B51 /* 'bwKQ' */,
                                             0x4272576C /* 'BrWl' */, 0, 0};
        return RegisterComponentEntry(&desc, &ComponentEntryPoint<bwKQ>::Dispatch, "Brimwell: bwKQ",
                                      0x00010302);
    }();
    return component;
}

// The base class is constructed first, so the unit exists when effectObject is asked for it. The
// unchecked cast relies on equaliserComponent being registered for bwKQ.
EqualiserUnit::EqualiserUnit(UInt32 inputs, UInt32 outputs, double rate)
    : TestAudioUnit(equaliserComponent(), inputs, outputs, rate),
      effect(static_cast<bwKQ*>(effectObject()))
{
}

void setReal(bwKQ& fx, int index, float real)
{
    // Goes straight to setParameter, so it needs no editor. For a discrete parameter the real
    // value is an index: 3 bands become 3/63.
    fx.setParameter(index, fx.toNormalized(index, real));
}

float hostStorage(bwKQ& fx, int index)
{
    // An unlikely start value, so a read that writes nothing stands out in a failed comparison.
    AudioUnitParameterValue value = -12345.0f;
    // The qualified call skips any override in bwKQ and reads the base class's storage, which
    // holds indices for discrete parameters.
    fx.AUBase::GetParameter(static_cast<AudioUnitParameterID>(index), kAudioUnitScope_Global, 0,
                            value);
    return value;
}

void setFormat(bwKQ& fx, double rate, int channels)
{
    const CAStreamBasicDescription format(rate, static_cast<UInt32>(channels));
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
    {
        const CAStreamBasicDescription previous = fx.GetStreamFormat(scope, 0);
        fx.ChangeStreamFormat(scope, 0, previous, format);
    }
}

EditorPosts drainEditor(bwKQ& fx)
{
    EditorPosts posts;
    // Draining empties the mailbox, so a second call reports only what came later. The set merges
    // repeated posts of one parameter.
    posts.updateAll =
        fx.editorMailbox().drain([&](VstInt32 index) { posts.parameters.insert(index); });
    return posts;
}

void render(bwKQ& fx, StereoBuffer& audio, int blockSize)
{
    for (int start = 0; start < audio.frames(); start += blockSize)
    {
        // The last block takes the remainder: 1000 frames in blocks of 512 run as 512 and 488. The
        // block size must be positive, or the loop would not advance.
        const int n = std::min(blockSize, audio.frames() - start);
        float* channels[2] = {audio.left.data() + start, audio.right.data() + start};
        fx.processReplacing(channels, channels, n);
    }
}

void renderMono(bwKQ& fx, std::vector<float>& audio, int blockSize)
{
    for (int start = 0; start < static_cast<int>(audio.size()); start += blockSize)
    {
        const int n = std::min(blockSize, static_cast<int>(audio.size()) - start);
        // Both channel pointers name the same samples, so input and output share one buffer.
        float* channels[2] = {audio.data() + start, audio.data() + start};
        fx.processReplacing(channels, channels, n);
    }
}

namespace
{
// Exactly representable in binary, so comparing with == is reliable, and within the filters' range
// of -40 to 40 dB.
constexpr double kMarkGain = -33.25;
}

// Sets the gain on the filters themselves, not through the parameters. A filter built later takes
// its band's stored gain and so lacks the mark.
void markLiveFilters(bwKQ& fx)
{
    fx.lockFilters("test mark");
    for (int k = 0; k < kNumBands; ++k)
        if (bwFilter* f = fx.liveFilter(k))
            f->setGain(kMarkGain);
    fx.unlockFilters("test mark");
}

int markedLiveFilters(bwKQ& fx)
{
    int marked = 0;
    fx.lockFilters("test count marks");
    for (int k = 0; k < kNumBands; ++k)
        if (bwFilter* f = fx.liveFilter(k))
            marked += f->gain() == kMarkGain;
    fx.unlockFilters("test count marks");
    return marked;
}

void makeTransparent(bwKQ& fx)
{
    setReal(fx, kOversample, 0.0f);
    setReal(fx, kClipType, 0.0f);
    setReal(fx, kMatchFftDelay, 0.0f);
    // All bands are bypassed, live or not, so raising the band count later adds only bypassed
    // filters.
    for (int k = 0; k < kNumBands; ++k)
        setReal(fx, bandParam(k, kBandBypass), 1.0f);
}
