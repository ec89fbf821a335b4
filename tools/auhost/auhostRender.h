// Playing a sound file through the effect the way a host's render thread does: the unit pulls
// its input from the file (silence after its end) and is rendered in blocks of the given sizes.
#pragma once

#include "auhostSoundFile.h"

#include <AudioUnit/AudioUnit.h>

#include <cstddef>
#include <vector>

class UnitRenderer
{
public:
    // Connects the unit's input to `input` (a file with fewer channels than the unit's inputs
    // repeats its last channel) and sets the largest block. Call before initialising the unit;
    // `input` and the unit must outlive this object. Throws HostError.
    UnitRenderer(AudioUnit unit, const SoundData& input, int inputs, int outputs,
                 std::vector<unsigned> blockSizes);
    UnitRenderer(const UnitRenderer&) = delete;
    UnitRenderer& operator=(const UnitRenderer&) = delete;

    // Renders the next block: the next size of the cycle, at most maxFrames. Returns the unit's
    // output buffers, valid until the next call; frames is set to the frames rendered.
    const AudioBufferList& renderNext(UInt32 maxFrames, UInt32& frames);
    // Frames rendered so far.
    std::size_t position() const { return done; }

    // Renders totalFrames frames from the start, copying them into output's channels when
    // output is not null (each channel at least totalFrames long). Shows the progress on
    // standard error when that is a terminal. Throws HostError.
    void render(std::size_t totalFrames, SoundData* output);

private:
    // Feeds the unit's input from the sound file, silence after its end.
    struct InputFeed
    {
        const SoundData* sound = nullptr;
        int channels = 0;
        std::size_t position = 0; // frame of the file the next pull starts at
        std::vector<std::vector<float>> scratch;

        static OSStatus callback(void* refCon, AudioUnitRenderActionFlags* flags,
                                 const AudioTimeStamp*, UInt32, UInt32 frames,
                                 AudioBufferList* ioData);
    };

    AudioUnit unit;
    int outputs;
    std::vector<unsigned> blockSizes;
    InputFeed feed;
    std::vector<std::vector<float>> blockBuffers;
    std::vector<unsigned char> listStorage;
    std::size_t done = 0;
    std::size_t blocks = 0;
};
