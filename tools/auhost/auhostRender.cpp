/*
 * Plays a sound through an audio unit block by block and decides while rendering where the output
 * ends. The UnitRenderer constructor hangs an InputFeed on the unit, so each AudioUnitRender call
 * in renderNext makes the unit pull its input through the callback. The feed counts the frames it
 * has handed out in its own position, apart from the renderer's done_. After each block, render
 * copies the samples out and passes them to RenderTail::follow, which may bring the end forward
 * and so stop the loop. Frames rendered beyond that end are cut off last.
 */
#include "auhostRender.h"

#include "auhostUnit.h"

#include <AudioToolbox/AudioToolbox.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{

// A bar on standard error while it is a terminal, redrawn at each new percent.
class Progress
{
public:
    Progress() : shown_(isatty(STDERR_FILENO) == 1) {}
    ~Progress()
    {
        // A bar left short of 100, as when a render throws, gets its line break here so that the
        // next message starts on a line of its own. At 100 update has already written it, and -1
        // means nothing was drawn.
        if (shown_ && last_ >= 0 && last_ < 100)
            std::fputc('\n', stderr);
    }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(std::size_t done, std::size_t total)
    {
        if (!shown_)
            return;
        // An empty total counts as finished instead of dividing by zero.
        const int percent = total ? static_cast<int>(done * 100 / total) : 100;
        if (percent == last_)
            return;
        last_ = percent;
        // Each of the 20 cells stands for 5 percent: 47 gives 9 marks, cut from the string by the
        // precision, and 11 spaces from padding an empty string.
        const int filled = percent / 5;
        std::fprintf(stderr, "\rrendering [%.*s%*s] %3d%%", filled, "####################",
                     20 - filled, "", percent);
        if (percent >= 100)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    bool shown_;
    int last_ = -1;
};

} // namespace

OSStatus UnitRenderer::InputFeed::callback(void* refCon, AudioUnitRenderActionFlags* flags,
                                           const AudioTimeStamp*, UInt32, UInt32 frames,
                                           AudioBufferList* ioData)
{
    auto* self = static_cast<InputFeed*>(refCon);
    if (!ioData || ioData->mNumberBuffers < static_cast<UInt32>(self->channels))
        return -1;
    const std::size_t total = self->sound->frames();
    // Judged at the first frame of the pull, so a block that straddles the end is not flagged
    // silent. With 1000 frames in all and position 900, a pull of 512 gets 100 samples and 412
    // zeros.
    const bool silent = self->position >= total;
    for (int c = 0; c < self->channels; ++c)
    {
        AudioBuffer& buffer = ioData->mBuffers[c];
        // A null pointer asks the callback to supply the memory. The scratch vector belongs to the
        // feed, so the samples are still there when the unit reads them after the return.
        if (!buffer.mData)
        {
            self->scratch[c].resize(frames);
            buffer.mData = self->scratch[c].data();
        }
        buffer.mDataByteSize = frames * sizeof(float);
        auto* out = static_cast<float*>(buffer.mData);
        const auto& source =
            self->sound->channels[std::min<std::size_t>(c, self->sound->channels.size() - 1)];
        for (UInt32 i = 0; i < frames; ++i)
        {
            const std::size_t f = self->position + i;
            out[i] = f < total ? source[f] : 0.0f;
        }
    }
    if (silent && flags)
        *flags |= kAudioUnitRenderAction_OutputIsSilence;
    // Moved once, after the channel loop, so that all channels read the same stretch of the file.
    self->position += frames;
    return noErr;
}

UnitRenderer::UnitRenderer(AudioUnit unit, const SoundData& input, int inputs, int outputs,
                           std::vector<unsigned> sizes)
    : unit_(unit), outputs_(outputs), blockSizes_(std::move(sizes)),
      listStorage_(AudioBufferListSizeForBuffers(outputs))
{
    if (blockSizes_.empty())
        blockSizes_.push_back(512);
    const UInt32 maxBlock = *std::max_element(blockSizes_.begin(), blockSizes_.end());
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice,
                               kAudioUnitScope_Global, 0, &maxBlock, sizeof maxBlock),
          "setting the largest block to " + std::to_string(maxBlock));
    // Sized for the largest block, so any size of the cycle fits.
    blockBuffers_.assign(static_cast<std::size_t>(outputs), std::vector<float>(maxBlock));
    // The unit keeps the address of feed_ from here on, so this object has to stay where it is;
    // copying is deleted.
    feed_.sound = &input;
    feed_.channels = inputs;
    feed_.scratch.resize(static_cast<std::size_t>(inputs));
    AURenderCallbackStruct callback{&InputFeed::callback, &feed_};
    check(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                               &callback, sizeof callback),
          "connecting the input");
}

const AudioBufferList& UnitRenderer::renderNext(UInt32 maxFrames, UInt32& frames)
{
    // Sizes 64 and 512 give blocks of 64, 512, 64 and so on, until maxFrames cuts the last one.
    frames = std::min<UInt32>(blockSizes_[blocks_ % blockSizes_.size()], maxFrames);
    auto* list = reinterpret_cast<AudioBufferList*>(listStorage_.data());
    list->mNumberBuffers = static_cast<UInt32>(outputs_);
    for (int c = 0; c < outputs_; ++c)
    {
        // Filled in again for every block, because a unit may point mData at buffers of its own
        // while rendering.
        list->mBuffers[c].mNumberChannels = 1;
        list->mBuffers[c].mDataByteSize = frames * sizeof(float);
        list->mBuffers[c].mData = blockBuffers_[c].data();
    }
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp time{};
    time.mFlags = kAudioTimeStampSampleTimeValid;
    // The running frame count gives the unit an unbroken timeline across blocks of different
    // sizes.
    time.mSampleTime = static_cast<Float64>(done_);
    check(AudioUnitRender(unit_, &flags, &time, 0, frames, list),
          "rendering frames " + std::to_string(done_) + " to " + std::to_string(done_ + frames));
    done_ += frames;
    ++blocks_;
    return *list;
}

void UnitRenderer::render(RenderTail tail, SoundData* output)
{
    Progress progress;
    while (done_ < tail.end())
    {
        const std::size_t start = done_;
        UInt32 frames = 0;
        const AudioBufferList& list = renderNext(
            static_cast<UInt32>(std::min<std::size_t>(tail.end() - done_, 0xFFFFFFFFu)), frames);
        if (output)
            for (int c = 0; c < outputs_; ++c)
            {
                // Read through the list and not from blockBuffers_, since the unit may have
                // replaced the pointers.
                const auto* samples = static_cast<const float*>(list.mBuffers[c].mData);
                output->channels[c].insert(output->channels[c].end(), samples, samples + frames);
            }
        tail.follow(list, outputs_, start, frames);
        progress.update(std::min(done_, tail.end()), tail.end());
    }
    // The end may lie inside the last block: if it is found at 1300 and rendering has reached
    // 1536, the 236 extra frames are dropped.
    if (output)
        for (auto& channel : output->channels)
            channel.resize(tail.end());
}

RenderTail::RenderTail(std::size_t inputFrames, double rate, std::optional<double> exactSeconds,
                       double reportedSeconds)
    : inputFrames_(inputFrames)
{
    auto frames = [rate](double seconds)
    { return static_cast<std::size_t>(std::llround(std::max(seconds, 0.0) * rate)); };
    if (exactSeconds)
    {
        // quietNeeded_ stays 0 here, so the quiet condition in follow always holds and the length
        // alone decides.
        least_ = most_ = frames(*exactSeconds);
        return;
    }
    most_ = frames(30.0);
    // A reported time above 30 s is cut to the maximum, so least_ never exceeds most_.
    least_ = std::min(frames(reportedSeconds), most_);
    quietNeeded_ = frames(0.1);
}

void RenderTail::follow(const AudioBufferList& block, int channels, std::size_t start,
                        std::size_t frames)
{
    if (ended_)
        return;
    for (std::size_t i = 0; i < frames; ++i)
    {
        const std::size_t frame = start + i;
        // Silence within the input does not count towards the quiet run.
        if (frame < inputFrames_)
            continue;
        bool quiet = true;
        // One loud channel breaks the run for all, and so does a NaN, which fails the comparison.
        for (int c = 0; c < channels; ++c)
            quiet = quiet &&
                    std::fabs(static_cast<const float*>(block.mBuffers[c].mData)[i]) < kQuietLevel;
        quietRun_ = quiet ? quietRun_ + 1 : 0;
        // The left side counts the frames after the input, this one included. At 48000 Hz with
        // 1000 input frames, 0.05 s reported and silence from there on, least_ is 2400 but the run
        // needs 4800, so frame 5799 sets the end to 5800.
        if (frame + 1 - inputFrames_ >= least_ && quietRun_ >= quietNeeded_)
        {
            ended_ = true;
            end_ = frame + 1;
            return;
        }
    }
}
