/*
 * Holds the band parameters and the default behaviour that filter families override. Parameter
 * changes funnel into the virtual updateCoefficients, which does nothing here, as do reset and
 * tick, while processSample returns its input; a family supplies the actual filtering. Block
 * processing falls back to a per-sample loop over those virtual calls.
 */
#include "bwFilter.h"

#include <atomic>

namespace
{
// The serial of the next filter built.
std::atomic<uint64_t> gNextSerial{1};
} // namespace

// Relaxed order is enough for the serial: the atomic increment alone makes the numbers distinct,
// and no other data is published through it.
bwFilter::bwFilter()
    : rampActive_(false), frequency_(1000.0), gain_(6.0), q_(0.71), bandwidth_(1.0),
      sampleRate_(44100.0), stack_(1), serial_(gNextSerial.fetch_add(1, std::memory_order_relaxed))
{
}

bwFilter::~bwFilter() = default;

void bwFilter::setup(const double& rate, const int& channels)
{
    // setChannels clears the state, setSampleRate starts ramps from wherever they stand, reset
    // snaps them onto the new targets, and the final update finds nothing changed and only
    // marks the ramps active.
    setChannels(channels);
    setSampleRate(rate);
    reset();
    updateCoefficients();
}

void bwFilter::setSampleRate(const double& rate)
{
    // Unlike the parameter setters, this has no equality test, so an unchanged rate also
    // recomputes the coefficients.
    sampleRate_ = rate;
    updateCoefficients();
}

void bwFilter::processBlock(double** in, double** out, const int& channels, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        // One tick per frame, ahead of the channel loop, gives all channels of a frame the same
        // coefficients; ticking per channel would run the ramps too fast.
        tick();
        for (int c = 0; c < channels; ++c)
            out[c][i] = processSample(in[c][i], c);
    }
}

void bwFilter::setFrequency(const double& hz)
{
    if (hz == frequency_)
        return;
    frequency_ = hz;
    updateCoefficients();
}

void bwFilter::setGain(const double& db)
{
    if (db == gain_)
        return;
    gain_ = db;
    updateCoefficients();
}

void bwFilter::setBandwidth(const double& octaves)
{
    if (octaves == bandwidth_)
        return;
    bandwidth_ = octaves;
    updateCoefficients();
}

void bwFilter::setQ(const double& q)
{
    if (q == q_)
        return;
    q_ = q;
    updateCoefficients();
}

void bwFilter::setStack(const int& count)
{
    if (count == stack_)
        return;
    stack_ = count;
    // The count is stored first so the update sees it, and reset comes last so that it snaps the
    // ramps onto the targets just computed.
    noteChange();
    updateCoefficients();
    reset();
}

void bwFilter::setRampLength(const int&) {}

bwFilter* bwFilter::newInstance() const
{
    return nullptr;
}

const char* bwFilter::typeName() const
{
    return nullptr;
}

bwFilterFlags bwFilter::flags() const
{
    return 0;
}

void bwFilter::reset() {}

void bwFilter::updateCoefficients() {}

void bwFilter::response(float*, const int&) const {}

void bwFilter::tick() {}

double bwFilter::processSample(const double& x, const int&)
{
    return x;
}

bool bwFilter::hasFiniteState() const
{
    return true;
}

void bwFilter::setParams(const double& frequency, const double& gain, const double& q,
                         const double& bandwidth)
{
    // One differing value is enough to store all four, with a single recompute instead of up to
    // four through the separate setters. A NaN argument never compares equal, so it forces a
    // recompute on every call.
    if (frequency == frequency_ && gain == gain_ && q == q_ && bandwidth == bandwidth_)
        return;
    frequency_ = frequency;
    gain_ = gain;
    q_ = q;
    bandwidth_ = bandwidth;
    updateCoefficients();
}
