// Prints the equaliser's input and output (left channel) for a block of noise with every band
// bypassed and clipping off: `core_chain_probe MODE FRAMES` with MODE the "Oversample" index.
// One line per frame: input output.
#include "coreTestSupport.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: core_chain_probe MODE FRAMES\n");
        return 2;
    }
    const int mode = std::atoi(argv[1]);
    const int frames = std::atoi(argv[2]);
    auto fx = makeEffect();
    makeTransparent(*fx);
    setReal(*fx, kOversample, static_cast<float>(mode));
    StereoBuffer audio(frames);
    unsigned seed = 5;
    for (int i = 0; i < frames; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        audio.left[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        audio.right[i] = -audio.left[i];
    }
    const StereoBuffer input = audio;
    render(*fx, audio, 300);
    for (int i = 0; i < frames; ++i)
        std::printf("%.9g %.9g\n", input.left[i], audio.left[i]);
    return 0;
}
