// Small helpers shared by the filter suites.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bwBiquadFilter.h"
#include "bwFilterFactory.h"
#include "bwGainFilter.h"
#include "bwSinglePoleFilter.h"

namespace filter_testing
{
// A block of several channels of samples with the pointer table processBlock takes.
struct Block
{
    std::vector<std::vector<double>> samples;
    std::vector<double*> pointers;

    Block(int channels, int frames, uint32_t seed = 1)
        : samples(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)))
    {
        for (auto& channel : samples)
        {
            for (double& v : channel)
            {
                seed = seed * 1664525u + 1013904223u;
                v = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
            }
            pointers.push_back(channel.data());
        }
    }
    Block(const Block& other) : samples(other.samples)
    {
        for (auto& channel : samples)
            pointers.push_back(channel.data());
    }
    double** data() { return pointers.data(); }
    int channels() const { return static_cast<int>(samples.size()); }
    int frames() const { return samples.empty() ? 0 : static_cast<int>(samples[0].size()); }
    // Bitwise equality, so that -0.0 and 0.0 or two NaNs are told apart as the bits are.
    bool sameBits(const Block& other) const
    {
        if (samples.size() != other.samples.size())
            return false;
        for (size_t c = 0; c < samples.size(); ++c)
            if (samples[c].size() != other.samples[c].size() ||
                std::memcmp(samples[c].data(), other.samples[c].data(),
                            samples[c].size() * sizeof(double)) != 0)
                return false;
        return true;
    }
};

// A factory holding the ten standard prototypes, shared by a suite.
inline bwFilterFactory& standardFactory()
{
    static bwFilterFactory factory;
    static const bool filled = (factory.addStandardTypes(), true);
    (void)filled;
    return factory;
}

// A band filter of a type, built the way the filter bank builds one.
inline std::unique_ptr<bwFilter> makeBand(int type, double rate, int channels, int stack, double f,
                                          double g, double q, double bw)
{
    std::unique_ptr<bwFilter> filter(standardFactory().create(type));
    filter->setup(rate, channels);
    filter->setStack(stack);
    filter->setParams(f, g, q, bw);
    return filter;
}
} // namespace filter_testing
