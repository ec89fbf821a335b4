// oversampler_probe FACTOR [BLOCK]: reads base-rate doubles from standard input until its end,
// runs them through upsampleBlock and downsampleBlock of a new oversampler of FACTOR (1, 2
// or 4) in blocks of BLOCK frames (default 512), and writes the base-rate output as raw
// doubles. "oversampler_probe tables" writes the four coefficient tables instead
// (2x b, 2x a, 4x b, 4x a).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bwOversampler.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: oversampler_probe FACTOR [BLOCK] | tables\n");
        return 2;
    }
    if (std::strcmp(argv[1], "tables") == 0)
    {
        std::fwrite(kDecimator2xNumerator, sizeof(double), 15, stdout);
        std::fwrite(kDecimator2xDenominator, sizeof(double), 15, stdout);
        std::fwrite(kDecimator4xNumerator, sizeof(double), 17, stdout);
        std::fwrite(kDecimator4xDenominator, sizeof(double), 17, stdout);
        return 0;
    }
    const int factor = std::atoi(argv[1]);
    const int block = argc > 2 ? std::atoi(argv[2]) : 512;
    std::unique_ptr<bwOversampler> os;
    if (factor == 1)
        os = std::make_unique<bwOversampler>();
    else if (factor == 2)
        os = std::make_unique<bwOversampler2IIR>();
    else if (factor == 4)
        os = std::make_unique<bwOversampler4IIR>();
    if (!os || block < 1)
    {
        std::fprintf(stderr, "oversampler_probe: FACTOR must be 1, 2 or 4 and BLOCK positive\n");
        return 2;
    }
    std::vector<double> in(block), wide(static_cast<size_t>(block) * factor), out(block);
    for (;;)
    {
        const size_t got = std::fread(in.data(), sizeof(double), in.size(), stdin);
        if (got == 0)
            break;
        const int frames = static_cast<int>(got);
        os->upsampleBlock(in.data(), wide.data(), frames);
        os->downsampleBlock(wide.data(), out.data(), frames);
        std::fwrite(out.data(), sizeof(double), got, stdout);
    }
    return 0;
}
