// Playing a sound file through the effect the way a host's render thread does: the unit pulls
// its input from the file (silence after its end) and is rendered in blocks of the given sizes.
#pragma once

#include "auhostSoundFile.h"

#include <AudioUnit/AudioUnit.h>

#include <cstddef>
#include <optional>
#include <vector>

// Where a render ends after the input: exactly a given number of seconds on, or by default once
// the output has stayed below -120 dBFS for 0.1 s, at least the reported latency plus tail and at
// most 30 s after the input. The end is found frame by frame, so it does not depend on the block
// sizes.
class RenderTail
{
public:
    RenderTail(std::size_t inputFrames, double rate, std::optional<double> exactSeconds,
               double reportedSeconds);
    // A render of exactly the input's frames.
    explicit RenderTail(std::size_t inputFrames)
        : inputFrames_(inputFrames), ended_(true), end_(inputFrames)
    {
    }

    // The last frame of the render so far (exclusive); shrinks when the end is found.
    std::size_t end() const { return ended_ ? end_ : inputFrames_ + most_; }

    // Follows the frames of a rendered block that starts at frame `start`; sets the end when
    // the render ends inside it.
    void follow(const AudioBufferList& block, int channels, std::size_t start, std::size_t frames);

private:
    static constexpr float kQuietLevel = 1e-6f; // -120 dBFS
    std::size_t inputFrames_;
    std::size_t least_ = 0;
    std::size_t most_ = 0;
    std::size_t quietNeeded_ = 0;
    std::size_t quietRun_ = 0;
    bool ended_ = false;
    std::size_t end_ = 0;
};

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
    std::size_t position() const { return done_; }

    // Renders from the start until the tail's end, appending the frames to output's channels
    // when output is not null (which then hold exactly the frames up to that end). Shows the
    // progress on standard error when that is a terminal. Throws HostError.
    void render(RenderTail tail, SoundData* output);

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

    AudioUnit unit_;
    int outputs_;
    std::vector<unsigned> blockSizes_;
    InputFeed feed_;
    std::vector<std::vector<float>> blockBuffers_;
    std::vector<unsigned char> listStorage_;
    std::size_t done_ = 0;
    std::size_t blocks_ = 0;
};
