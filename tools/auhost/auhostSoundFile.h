// Sound files for the test host: any file libsndfile reads, held in memory as one float array
// per channel; written as WAV with 32-bit float samples.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct SoundData
{
    double sampleRate = 44100.0;
    std::vector<std::vector<float>> channels;

    std::size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Reads the whole sound file open at fd (left open), named path in messages. Returns false with
// a message in `error` when it cannot be read.
bool readSoundFile(int fd, const std::string& path, SoundData& out, std::string& error);

// Writes `data` as a 32-bit float WAV file to the empty file open at fd (left open), named path
// in messages. Returns false with a message in `error` when it cannot be written.
bool writeSoundFile(int fd, const std::string& path, const SoundData& data, std::string& error);
