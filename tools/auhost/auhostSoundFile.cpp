/*
 * Moves whole sounds between an open descriptor and one float array per channel, going through
 * libsndfile in interleaved chunks of 4096 frames. Reading splits each chunk into the channels and
 * writing weaves them together again. Both functions open a libsndfile handle that leaves the
 * descriptor to the caller, and a guard closes that handle on early returns. A failed read may
 * leave the output partly filled.
 */
#include "auhostSoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace
{

// Closes the handle when the scope ends; setting file to null hands that duty back to the
// function.
struct SndFileCloser
{
    SNDFILE* file;
    ~SndFileCloser()
    {
        if (file)
            sf_close(file);
    }
};

constexpr sf_count_t kChunkFrames = 4096;

} // namespace

bool readSoundFile(int fd, const std::string& path, SoundData& out, std::string& error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!file)
    {
        // With no handle to ask, the null argument fetches the error of the failed open.
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    SndFileCloser closer{file};
    if (info.channels < 1 || info.channels > 8)
    {
        error = path + ": " + std::to_string(info.channels) + " channels (1 to 8 supported)";
        return false;
    }
    if (!(info.samplerate >= 1000 && info.samplerate <= 768000))
    {
        error = path + ": sample rate " + std::to_string(info.samplerate) +
                " Hz (1000 to 768000 supported)";
        return false;
    }
    out.sampleRate = info.samplerate;
    // Replaces what `out` held before, so a reused SoundData does not get the new samples appended
    // to old ones.
    out.channels.assign(static_cast<std::size_t>(info.channels), {});
    std::vector<float> interleaved(static_cast<std::size_t>(kChunkFrames * info.channels));
    for (;;)
    {
        // Counts frames, not samples, so the buffer needs kChunkFrames times the channel count.
        const sf_count_t got = sf_readf_float(file, interleaved.data(), kChunkFrames);
        if (got < 0)
        {
            error = "cannot read " + path + ": " + sf_strerror(file);
            return false;
        }
        if (got == 0)
            break;
        // Samples of one frame lie side by side: in stereo, frame 2 of channel 1 is at 2 * 2 + 1 =
        // 5.
        for (sf_count_t f = 0; f < got; ++f)
        {
            for (int c = 0; c < info.channels; ++c)
            {
                // Passed on as they are, non-finite samples of a float file included: what the
                // effect makes of them is the effect's business.
                out.channels[static_cast<std::size_t>(c)].push_back(
                    interleaved[static_cast<std::size_t>(f * info.channels + c)]);
            }
        }
    }
    // A read of zero frames ends the loop at the end of the file but can also follow an error,
    // which the handle's status tells apart.
    if (const int status = sf_error(file); status != SF_ERR_NO_ERROR)
    {
        error = "cannot read " + path + ": " + sf_error_number(status);
        return false;
    }
    return true;
}

bool writeSoundFile(int fd, const std::string& path, const SoundData& data, std::string& error)
{
    const int numChannels = static_cast<int>(data.channels.size());
    if (numChannels < 1)
    {
        error = "no channels to write to " + path;
        return false;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(data.sampleRate));
    info.channels = numChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file)
    {
        error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    SndFileCloser closer{file};
    // Keep float samples as they are (no clipping or normalisation on write).
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    // Plain WAV: no PEAK chunk, which some readers do not know.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // The length of the first channel; the others must be at least as long, because the copy below
    // indexes them unchecked.
    const std::size_t frames = data.frames();
    std::vector<float> interleaved(static_cast<std::size_t>(kChunkFrames) * numChannels);
    for (std::size_t start = 0; start < frames; start += kChunkFrames)
    {
        // The last chunk is usually short: 10000 frames go out as 4096, 4096 and 1808.
        const std::size_t n = std::min<std::size_t>(kChunkFrames, frames - start);
        for (std::size_t f = 0; f < n; ++f)
            for (int c = 0; c < numChannels; ++c)
                interleaved[f * numChannels + c] =
                    data.channels[static_cast<std::size_t>(c)][start + f];
        // A short count means failure, for example on a full disk.
        if (sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(n)) !=
            static_cast<sf_count_t>(n))
        {
            error = "cannot write " + path + ": " + sf_strerror(file);
            return false;
        }
    }
    // Closing can still write to the file, so its result has to be checked, which the guard does
    // not do. The guard is disarmed first, or the handle would be closed twice.
    closer.file = nullptr;
    if (sf_close(file) != 0)
    {
        error = "cannot write " + path + ": closing failed";
        return false;
    }
    return true;
}
