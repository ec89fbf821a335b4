/*
 * Converts between the host rate and a 1, 2 or 4 times higher rate: samples are repeated on the
 * way up, and filtered and thinned out on the way down. The public block calls hand one channel or
 * a pair to the virtual holdFrames and decimateFrames, where the IIR classes pick a loop by
 * factor(). The decimator state carries over from call to call, so blocks must arrive in stream
 * order, and reset begins a new stream. Single-sample and block calls share that state, so the
 * arithmetic of decimate and decimateBlock has to stay identical; a change to one belongs in the
 * other.
 */
#include "bwOversampler.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "bwDoublePair.h"

// Fifteen values for an order of 14: index k weighs the input k oversampled samples back.
const double kDecimator2xNumerator[15] = {
    0.00053221444647824, 0.0024754351132539, 0.0078153378239562, 0.017792134795579,
    0.032543427518109,   0.048999740833875,  0.062282697214734,  0.067366083638149,
    0.062282697214734,   0.048999740833875,  0.032543427518109,  0.017792134795579,
    0.0078153378239562,  0.0024754351132539, 0.00053221444647824};

// The leading 1.0 is a0. The decimators take it as given and start their feedback at index 1, so a
// replacement set must be normalised to it.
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
// in one section); returns the output of the first. The plain form, a group at a time.
template <int N, int F>
inline double decimate(const double* in, double* state, const double* b, const double* a)
{
    // A local copy of the state, written back after the group, lets the compiler keep it in
    // registers without regard to what in or state may alias.
    double s[N];
    std::memcpy(s, state, sizeof s);
    double first = 0.0;
    for (int f = 0; f < F; ++f)
    {
        const double x = in[f];
        // Next to 1e-18 a value such as 1e-40 is lost in rounding, so the subtraction leaves 0,
        // while 1.0 passes unchanged. This keeps a fading signal from circulating in the feedback
        // as ever smaller numbers. Floating-point options that reassociate sums would cancel the
        // two steps and lose the effect.
        const double y = (b[0] * x + s[0] + kFlush) - kFlush;
        // Must run upward: s[i] takes the old s[i + 1], which the next round overwrites.
        for (int i = 0; i < N - 1; ++i)
            s[i] = b[i + 1] * x - a[i + 1] * y + s[i + 1];
        s[N - 1] = b[N] * x - a[N] * y;
        // The outputs after the first are dropped, yet their samples must still run through the
        // filter to move the state on.
        if (f == 0)
            first = y;
    }
    std::memcpy(state, s, sizeof s);
    return first;
}

// The samples and decimator state of one channel, as plain doubles.
struct OneChannel
{
    using Value = double;
    const double* in;
    double* out;
    double* state;

    // load counts oversampled samples, store counts base-rate frames, and word and keep address
    // the state. TwoChannels offers the same four calls, so decimateBlock is written once for
    // both.
    Value load(int j) const { return in[j]; }
    void store(int i, Value v) const { out[i] = v; }
    Value word(int k) const { return state[k]; }
    void keep(int k, Value v) const { state[k] = v; }
};

// The samples and decimator states of two channels, one lane each.
struct TwoChannels
{
    using Value = bwDoublePair;
    const double *in0, *in1;
    double *out0, *out1;
    double *state0, *state1;

    // A lane belongs to one channel throughout, so the two signals do not mix.
    Value load(int j) const { return {in0[j], in1[j]}; }
    void store(int i, Value v) const { v.store(out0[i], out1[i]); }
    Value word(int k) const { return {state0[k], state1[k]}; }
    void keep(int k, Value v) const { v.store(state0[k], state1[k]); }
};

// frames groups of F oversampled samples of one channel or two through the order-N decimator,
// each group's first output flushed once more: the plain form's operations in its order, a
// whole block at a time with the state (and, for two channels, the coefficient pairs) in
// locals the compiler can keep in registers. One loop over the oversampled samples rather than
// one per group: unrolled groups let the compiler start the products of later samples early,
// which costs more registers than there are.
template <int N, int F, class Channels>
void decimateBlock(const Channels& ch, const double* b, const double* a, int frames)
{
    using V = typename Channels::Value;
    V bv[N + 1], av[N + 1], s[N];
    for (int k = 0; k <= N; ++k)
    {
        bv[k] = V(b[k]);
        av[k] = V(a[k]);
    }
    for (int k = 0; k < N; ++k)
        s[k] = ch.word(k);
    const V flush(kFlush);
    // With no frames the loop is skipped and the state goes back as it came.
    for (int j = 0; j < frames * F; ++j)
    {
        const V x = ch.load(j);
        const V y = (bv[0] * x + s[0] + flush) - flush;
#pragma GCC unroll 16
        // The same upward order as in decimate, for the same reason: s[k + 1] must still hold its
        // value from the previous sample.
        for (int k = 0; k < N - 1; ++k)
            s[k] = bv[k + 1] * x - av[k + 1] * y + s[k + 1];
        s[N - 1] = bv[N] * x - av[N] * y;
        // With F = 4, samples 0, 4 and 8 give frames 0, 1 and 2. The written index does not pass
        // the one just read, which is why a channel's output may replace its input.
        if (j % F == 0)
            ch.store(j / F, (y + flush) - flush);
    }
    for (int k = 0; k < N; ++k)
        ch.keep(k, s[k]);
}

// Each of frames samples F times, of one channel or (in1 not null) of two in one pass.
template <int F>
void holdBlock(const double* in0, const double* in1, double* out0, double* out1, int frames)
{
    static_assert(F % 2 == 0, "the hold writes pairs of samples");
    if (in1 == nullptr)
    {
        // Needs separate buffers: at F = 2 frame 0 fills out0[0] and out0[1], which in place would
        // destroy the input of frame 1 before it is read.
        for (int i = 0; i < frames; ++i)
        {
            const bwDoublePair x(in0[i]);
#pragma GCC unroll 2
            for (int f = 0; f < F; f += 2)
                x.storeTo(out0 + i * F + f);
        }
        return;
    }
    for (int i = 0; i < frames; ++i)
    {
        const bwDoublePair x(in0[i]);
        const bwDoublePair y(in1[i]);
#pragma GCC unroll 2
        for (int f = 0; f < F; f += 2)
        {
            x.storeTo(out0 + i * F + f);
            y.storeTo(out1 + i * F + f);
        }
    }
}

// Whether two oversamplers can run as one pair: two objects of one kind whose buffers do not
// meet across the channels. Any other pair runs channel after channel.
bool runsAsPair(const bwOversampler& first, const bwOversampler& second, const double* in0,
                const double* in1, const double* out0, const double* out1)
{
    // If out0 were in1, a joint pass would mix first-channel results into input the second has
    // partly read. One channel after the other gives a defined result: the second then reads the
    // finished output of the first.
    const bool crossed = out0 == in1 || out1 == in0 || out0 == out1;
    // One object used twice has a single state, which two lanes would load together and overwrite
    // in turn. The dynamic types must match because the loops of the first object serve both
    // channels and cast the second to their own class.
    return &first != &second && typeid(first) == typeid(second) && !crossed;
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
    // The null second selects the one-channel loop, which leaves the null in1 and out1 untouched.
    holdFrames(nullptr, in, nullptr, out, nullptr, frames);
}

void bwOversampler::downsampleBlock(const double* in, double* out, int frames)
{
    decimateFrames(nullptr, in, nullptr, out, nullptr, frames);
}

void bwOversampler::upsamplePair(bwOversampler& first, bwOversampler& second, const double* in0,
                                 const double* in1, double* out0, double* out1, int frames)
{
    if (!runsAsPair(first, second, in0, in1, out0, out1))
    {
        first.upsampleBlock(in0, out0, frames);
        second.upsampleBlock(in1, out1, frames);
        return;
    }
    // Dispatches on first alone; runsAsPair has established that second is of the same class and
    // so has the same factor.
    first.holdFrames(&second, in0, in1, out0, out1, frames);
}

void bwOversampler::downsamplePair(bwOversampler& first, bwOversampler& second, const double* in0,
                                   const double* in1, double* out0, double* out1, int frames)
{
    // The fallback processes the first channel completely before the second, so the states advance
    // exactly as in two separate block calls.
    if (!runsAsPair(first, second, in0, in1, out0, out1))
    {
        first.downsampleBlock(in0, out0, frames);
        second.downsampleBlock(in1, out1, frames);
        return;
    }
    first.decimateFrames(&second, in0, in1, out0, out1, frames);
}

void bwOversampler::upsampleBlockPlain(const double* in, double* out, int frames)
{
    // The stride between frames in the oversampled buffer: at factor 4, frame 3 starts at index
    // 12.
    const int f = factor();
    for (int i = 0; i < frames; ++i)
        upsample(in[i], out + i * f);
}

void bwOversampler::downsampleBlockPlain(const double* in, double* out, int frames)
{
    const int f = factor();
    // downsample at 1x returns its input untouched, so without this flush the plain form would
    // differ there from the block loop.
    for (int i = 0; i < frames; ++i)
        out[i] = (downsample(in + i * f) + kFlush) - kFlush;
}

void bwOversampler::holdFrames(bwOversampler* second, const double* in0, const double* in1,
                               double* out0, double* out1, int frames)
{
    // A negative count converted to size_t would ask memmove for an enormous length.
    if (frames <= 0)
        return;
    std::memmove(out0, in0, sizeof(double) * static_cast<size_t>(frames));
    if (second != nullptr)
        std::memmove(out1, in1, sizeof(double) * static_cast<size_t>(frames));
}

void bwOversampler::decimateFrames(bwOversampler* second, const double* in0, const double* in1,
                                   double* out0, double* out1, int frames)
{
    // Two samples of a channel per vector; the flush is the whole conversion at 1x.
    const bwDoublePair flush(kFlush);
    // There is no state at 1x, so the channels can simply follow one another, each with vectors of
    // two neighbouring frames.
    for (int c = 0; c < (second != nullptr ? 2 : 1); ++c)
    {
        const double* in = c == 0 ? in0 : in1;
        double* out = c == 0 ? out0 : out1;
        int i = 0;
        for (; i + 1 < frames; i += 2)
            ((bwDoublePair::load(in + i) + flush) - flush).storeTo(out + i);
        // Picks up the last frame of an odd count: of 5 frames, the pairs cover 0 to 3 and this
        // handles 4, with the same arithmetic.
        for (; i < frames; ++i)
            out[i] = (in[i] + kFlush) - kFlush;
    }
}

// ---- bwOversamplerIIR --------------------------------------------------------------------------

bwOversamplerIIR::bwOversamplerIIR()
{
    // All bits zero is 0.0 for a double, so clearing bytes clears the values.
    std::memset(state_, 0, sizeof state_);
}

bwOversamplerIIR::~bwOversamplerIIR() = default;

void bwOversamplerIIR::reset()
{
    std::memset(state_, 0, sizeof state_);
}

bool bwOversamplerIIR::hasFiniteState() const
{
    // Checks the whole array, although the decimators use 14 or 16 elements; the rest keep their
    // 0. A NaN here feeds back into later outputs, so it does not fade by itself.
    for (const double s : state_)
        if (!std::isfinite(s))
            return false;
    return true;
}

void bwOversamplerIIR::holdFrames(bwOversampler* second, const double* in0, const double* in1,
                                  double* out0, double* out1, int frames)
{
    // holdBlock decides between one and two channels by this pointer, whereas the callers signal
    // it by second, so the one is derived from the other.
    const double* pair = second != nullptr ? in1 : nullptr;
    // Turns the run-time factor into a template argument, which gives the inner loops a fixed
    // length to unroll.
    switch (factor())
    {
    case 2:
        holdBlock<2>(in0, pair, out0, out1, frames);
        return;
    case 4:
        holdBlock<4>(in0, pair, out0, out1, frames);
        return;
    default:
        bwOversampler::holdFrames(second, in0, in1, out0, out1, frames);
        return;
    }
}

void bwOversamplerIIR::decimateFrames(bwOversampler* second, const double* in0, const double* in1,
                                      double* out0, double* out1, int frames)
{
    // Order and factor arrive as integral_constant objects, so their values are part of the
    // argument types and can serve as template arguments inside the lambda.
    auto run = [&](auto order, auto factor, const double* b, const double* a)
    {
        constexpr int N = decltype(order)::value, F = decltype(factor)::value;
        // The cast below relies on second being of this same class, which the pair calls check
        // before they get here.
        if (second == nullptr)
            decimateBlock<N, F>(OneChannel{in0, out0, state_}, b, a, frames);
        else
            decimateBlock<N, F>(TwoChannels{in0, in1, out0, out1, state_,
                                            static_cast<bwOversamplerIIR*>(second)->state_},
                                b, a, frames);
    };
    switch (factor())
    {
    case 2:
        run(std::integral_constant<int, 14>{}, std::integral_constant<int, 2>{},
            kDecimator2xNumerator, kDecimator2xDenominator);
        return;
    case 4:
        run(std::integral_constant<int, 16>{}, std::integral_constant<int, 4>{},
            kDecimator4xNumerator, kDecimator4xDenominator);
        return;
    default:
        // A factor without a decimator of its own gets the 1x loops, which leave state_ alone.
        bwOversampler::decimateFrames(second, in0, in1, out0, out1, frames);
        return;
    }
}

// ---- bwOversampler2IIR -------------------------------------------------------------------------

void bwOversampler2IIR::upsample(double x, double* out)
{
    out[0] = x;
    out[1] = x;
}

double bwOversampler2IIR::downsample(const double* in)
{
    // Both samples of the group move the state on; the result is the output for in[0]. The order
    // given here must fit the two coefficient arrays, which hold order + 1 values.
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
    // Returns the output for in[0], while in[1] to in[3] affect later results through the state.
    return decimate<16, 4>(in, state_, kDecimator4xNumerator, kDecimator4xDenominator);
}

int bwOversampler4IIR::factor() const
{
    return 4;
}
