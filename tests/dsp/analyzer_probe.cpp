// analyzer_probe RATE SIZE DECAY BLOCK: feeds the doubles of standard input to a new analyser
// (sample rate RATE, analysis size SIZE, decay rate DECAY) in blocks of BLOCK samples, then
// writes the SIZE/2 held peaks (raw floats) followed by four int32: samples since the last
// transform, samples since the last peak update, the write position and the new-frame flag.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bwAnalyzer.h"

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: analyzer_probe RATE SIZE DECAY BLOCK\n");
        return 2;
    }
    const double rate = std::atof(argv[1]);
    const int size = std::atoi(argv[2]);
    const float decay = static_cast<float>(std::atof(argv[3]));
    const int block = std::atoi(argv[4]);
    if (block < 1)
        return 2;
    bwAnalyzer analyzer;
    analyzer.setSampleRate(rate);
    analyzer.setFftSize(size);
    analyzer.setDecayRate(decay);
    std::vector<double> in(block);
    for (;;)
    {
        const size_t got = std::fread(in.data(), sizeof(double), in.size(), stdin);
        if (got == 0)
            break;
        analyzer.feed(in.data(), static_cast<int>(got));
    }
    std::vector<float> peaks(size / 2);
    for (int k = 0; k < size / 2; ++k)
        peaks[k] = analyzer.peak(k);
    std::fwrite(peaks.data(), sizeof(float), peaks.size(), stdout);
    const int32_t tail[4] = {analyzer.samplesSinceTransform(), analyzer.samplesSincePeakUpdate(),
                             analyzer.writePos(), analyzer.takeNewFrame(false) ? 1 : 0};
    std::fwrite(tail, sizeof(int32_t), 4, stdout);
    return 0;
}
