#include "bwOversampler.h"

#include <cmath>
#include <cstring>

const double kDecimator2xNumerator[15] = {
    0.00053221444647824, 0.0024754351132539, 0.0078153378239562, 0.017792134795579,
    0.032543427518109,   0.048999740833875,  0.062282697214734,  0.067366083638149,
    0.062282697214734,   0.048999740833875,  0.032543427518109,  0.017792134795579,
    0.0078153378239562,  0.0024754351132539, 0.00053221444647824};

const double kDecimator2xDenominator[15] = {1.0,
                                            -4.5555043118053,
                                            13.685221639382,
                                            -29.159832733175,
                                            49.20577830688,
                                            -67.299390861976,
                                            76.584834007182,
                                            -72.958669747268,
                                            58.372601151317,
                                            -38.966598605163,
                                            21.411908524424,
                                            -9.4317976560957,
                                            3.1772931162663,
                                            -0.74413674582528,
                                            0.095315582532825};

const double kDecimator4xNumerator[17] = {
    1.5582379399342e-05, -9.6712280514833e-05, 0.00032933732297232, -0.00075572875782856,
    0.0013036821407604,  -0.0017837759373788,  0.0020541010188078,  -0.0021196574358767,
    0.0021192176571232,  -0.0021196574358767,  0.0020541010188078,  -0.0017837759373788,
    0.0013036821407604,  -0.00075572875782856, 0.00032933732297232, -9.6712280514833e-05,
    1.5582379399342e-05};

const double kDecimator4xDenominator[17] = {1.0,
                                            -12.460179809719,
                                            74.873364867815,
                                            -287.41409871627,
                                            787.63918329923,
                                            -1632.0281388793,
                                            2642.5458679411,
                                            -3408.3770875302,
                                            3537.3324128565,
                                            -2962.793353683,
                                            1995.674151937,
                                            -1069.589834454,
                                            447.17389968897,
                                            -141.00844505101,
                                            31.638423884533,
                                            -4.5151129824693,
                                            0.30895965448768};

namespace
{
// Adding and subtracting this turns every magnitude below about 1e-34 into exactly 0.
constexpr double kFlush = 1e-18;

// One group of F oversampled samples through the order-N decimator (transposed direct form II
// in one section); returns the output of the first. The state is worked on in a local copy so
// the compiler can keep it in registers.
template <int N, int F>
inline double decimate(const double* in, double* state, const double* b, const double* a)
{
    double s[N];
    std::memcpy(s, state, sizeof s);
    double first = 0.0;
#pragma GCC unroll 4
    for (int f = 0; f < F; ++f)
    {
        const double x = in[f];
        const double y = (b[0] * x + s[0] + kFlush) - kFlush;
#pragma GCC unroll 16
        for (int i = 0; i < N - 1; ++i)
            s[i] = b[i + 1] * x - a[i + 1] * y + s[i + 1];
        s[N - 1] = b[N] * x - a[N] * y;
        if (f == 0)
            first = y;
    }
    std::memcpy(state, s, sizeof s);
    return first;
}
} // namespace

// ---- bwOversampler (1x) ------------------------------------------------------------------------

bwOversampler::~bwOversampler() = default;

void bwOversampler::upsample(double x, double* out)
{
    out[0] = x;
}

double bwOversampler::downsample(const double* in)
{
    return in[0];
}

void bwOversampler::reset() {}

int bwOversampler::factor() const
{
    return 1;
}

bool bwOversampler::hasFiniteState() const
{
    return true;
}

void bwOversampler::upsampleBlock(const double* in, double* out, int frames)
{
    const int f = factor();
    for (int i = 0; i < frames; ++i)
        upsample(in[i], out + i * f);
}

void bwOversampler::downsampleBlock(const double* in, double* out, int frames)
{
    const int f = factor();
    for (int i = 0; i < frames; ++i)
        out[i] = (downsample(in + i * f) + kFlush) - kFlush;
}

// ---- bwOversamplerIIR --------------------------------------------------------------------------

bwOversamplerIIR::bwOversamplerIIR()
{
    std::memset(state_, 0, sizeof state_);
}

bwOversamplerIIR::~bwOversamplerIIR() = default;

void bwOversamplerIIR::reset()
{
    std::memset(state_, 0, sizeof state_);
}

bool bwOversamplerIIR::hasFiniteState() const
{
    for (const double s : state_)
        if (!std::isfinite(s))
            return false;
    return true;
}

// ---- bwOversampler2IIR -------------------------------------------------------------------------

void bwOversampler2IIR::upsample(double x, double* out)
{
    out[0] = x;
    out[1] = x;
}

double bwOversampler2IIR::downsample(const double* in)
{
    return decimate<14, 2>(in, state_, kDecimator2xNumerator, kDecimator2xDenominator);
}

int bwOversampler2IIR::factor() const
{
    return 2;
}

// ---- bwOversampler4IIR -------------------------------------------------------------------------

void bwOversampler4IIR::upsample(double x, double* out)
{
    out[0] = x;
    out[1] = x;
    out[2] = x;
    out[3] = x;
}

double bwOversampler4IIR::downsample(const double* in)
{
    return decimate<16, 4>(in, state_, kDecimator4xNumerator, kDecimator4xDenominator);
}

int bwOversampler4IIR::factor() const
{
    return 4;
}
