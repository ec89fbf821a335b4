// Helpers shared by the equaliser core's tests: a fresh effect, values in real units, blocks
// of audio, and what the effect posted to the editor.
#pragma once

#include "bwKQ.h"
#include "testAudioUnit.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

// The temporary preference folder this program uses (removed when it ends).
const std::string& testPreferencesFolder();

// A new effect at 44100 Hz (the default output format), constructed directly, without a host.
std::unique_ptr<bwKQ> makeEffect();

// Sets a parameter to a real value through setParameter (the host's path).
void setReal(bwKQ& fx, int index, float real);

// The value the Audio Unit's parameter storage holds for an index.
float hostStorage(bwKQ& fx, int index);

// Sets the output element's format (and the input's) to rate and channels, as a host does
// before it initialises the unit.
void setFormat(bwKQ& fx, double rate, int channels);

// Everything posted to the editor since the last call: the parameter indices, and whether a
// full refresh was asked for.
struct EditorPosts
{
    std::set<int> parameters;
    bool updateAll = false;
};
EditorPosts drainEditor(bwKQ& fx);

// Two channels of float audio, processed in place through processReplacing in blocks.
struct StereoBuffer
{
    std::vector<float> left, right;
    explicit StereoBuffer(int frames) : left(frames, 0.0f), right(frames, 0.0f) {}
    int frames() const { return static_cast<int>(left.size()); }
};
void render(bwKQ& fx, StereoBuffer& audio, int blockSize = 512);
// One channel, as a mono host passes it (the same pointer twice on each side).
void renderMono(bwKQ& fx, std::vector<float>& audio, int blockSize = 512);

// The equaliser as an Audio Unit component, registered once per process.
AudioComponent equaliserComponent();

// One open unit of the equaliser, driven through the AudioUnit C calls as a host drives it.
class EqualiserUnit : public TestAudioUnit
{
public:
    EqualiserUnit(UInt32 inputs = 2, UInt32 outputs = 2, double rate = 44100.0);

    bwKQ* effect = nullptr;
};

// Marks every live filter (a gain no band parameter gives) and counts the marked ones: a
// filter that was rebuilt carries no mark. Addresses cannot tell, since a rebuilt filter may
// land where its predecessor was.
void markLiveFilters(bwKQ& fx);
int markedLiveFilters(bwKQ& fx);

// Every band of the current count bypassed, clipping off, oversampling 1x, no delay.
void makeTransparent(bwKQ& fx);
