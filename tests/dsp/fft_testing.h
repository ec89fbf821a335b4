// Helpers of the realFft tests: caller-owned tables and random blocks.
#pragma once

#include <random>
#include <vector>

#include "realFft.h"

// Caller-owned tables for blocks up to maxN, with cleared counts.
struct FftTables
{
    explicit FftTables(int maxN) : work(realFftWorkEntries(maxN), 0), trig(maxN / 2 + 1, 0.0) {}
    // realFft as the product calls it, or in the given form.
    void run(std::vector<double>& a)
    {
        realFft(static_cast<int>(a.size()), 1, a.data(), work.data(), trig.data());
    }
    void run(RealFftPath path, std::vector<double>& a)
    {
        realFftOn(path, static_cast<int>(a.size()), 1, a.data(), work.data(), trig.data());
    }
    std::vector<int> work;
    std::vector<double> trig;
};

// n samples uniform in [-1, 1).
inline std::vector<double> randomBlock(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(n);
    for (double& v : x)
        v = dist(rng);
    return x;
}
