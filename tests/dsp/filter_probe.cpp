// Prints, as one JSON document, what the band filters compute for a table of settings: the
// coefficient targets, the display response over a frequency grid and the processed output of
// a two-channel test signal. filter_ref.py checks all of it against scipy.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bwBiquadFilter.h"
#include "bwFilterFactory.h"
#include "bwGainFilter.h"
#include "bwSinglePoleFilter.h"

namespace
{
struct Settings
{
    double fs, f, g, q, bw;
    int stack;
};

// Rates, frequencies (up to 0.48 of the rate, and one above 0.49 for the limited design),
// gains, Q, bandwidths and stack counts spread over what the band parameters allow.
const Settings kSettings[] = {
    {44100, 1000, 6, 0.71, 1, 1},   {44100, 100, -12, 2.0, 0.5, 2}, {48000, 8000, 15, 0.5, 2.5, 3},
    {96000, 30, -3, 4.0, 0.2, 4},   {44100, 20000, 9, 1.2, 1.5, 1}, {44100, 21168, -9, 0.71, 1, 2},
    {176400, 12000, 0, 0.71, 1, 1}, {44100, 5000, 0, 3.0, 0.7, 3},  {88200, 250, 24, 10.0, 3.0, 2},
    {44100, 23040, 6, 0.71, 1, 1},
};

const int kFrames = 1024;
const int kBlocks[] = {1, 63, 512, 37, 411};

void printNumber(double v)
{
    if (std::isnan(v))
        std::printf("NaN");
    else if (std::isinf(v))
        std::printf(v > 0 ? "Infinity" : "-Infinity");
    else
        std::printf("%.17g", v);
}

template <typename T> void printList(const char* key, const T* v, int n, bool last = false)
{
    std::printf("\"%s\":[", key);
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
            std::printf(",");
        printNumber(static_cast<double>(v[i]));
    }
    std::printf("]%s", last ? "" : ",");
}

// Noise on channel 0, an impulse followed by a decaying sine on channel 1.
void makeSignal(std::vector<double>& left, std::vector<double>& right)
{
    uint32_t seed = 12345u;
    for (int i = 0; i < kFrames; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        left[i] = (static_cast<double>(seed >> 8) / 8388608.0) - 1.0;
        right[i] = (i == 0 ? 1.0 : 0.0) + 0.5 * std::sin(0.05 * i) * std::exp(-0.002 * i);
    }
}

// Log-spaced display points from 5 Hz to just under half the rate, plus the centre frequency.
std::vector<float> makeGrid(double fs, double f)
{
    std::vector<float> grid;
    const int n = 120;
    for (int i = 0; i < n; ++i)
        grid.push_back(static_cast<float>(5.0 * std::pow(0.4999 * fs / 5.0, i / double(n - 1))));
    grid.push_back(static_cast<float>(f));
    grid.push_back(0.0f);
    return grid;
}

void printCase(bwFilterFactory& factory, int type, const Settings& s, bool& first)
{
    std::unique_ptr<bwFilter> filter(factory.create(type));
    // Stack and parameters first, then setup: the filter then runs at once with the exact
    // coefficients of these settings.
    filter->setStack(s.stack);
    filter->setParams(s.f, s.g, s.q, s.bw);
    filter->setup(s.fs, 2);

    std::vector<double> left(kFrames), right(kFrames);
    makeSignal(left, right);
    std::vector<double> outLeft(left), outRight(right);
    // In place, in blocks of changing sizes.
    int done = 0;
    for (int b = 0; done < kFrames; ++b)
    {
        int n = kBlocks[b % 5];
        if (n > kFrames - done)
            n = kFrames - done;
        double* io[2] = {outLeft.data() + done, outRight.data() + done};
        filter->processBlock(io, io, 2, n);
        done += n;
    }

    std::vector<float> grid = makeGrid(s.fs, s.f);
    std::vector<float> resp(grid);
    filter->response(resp.data(), static_cast<int>(resp.size()));

    std::printf("%s{\"type\":%d,\"name\":\"%s\",", first ? "" : ",\n", type, filter->typeName());
    first = false;
    std::printf("\"fs\":%.17g,\"f\":%.17g,\"g\":%.17g,\"q\":%.17g,\"bw\":%.17g,\"stack\":%d,", s.fs,
                s.f, s.g, s.q, s.bw, s.stack);
    std::printf("\"stored_f\":%.17g,\"sections\":%d,", filter->frequency(), filter->sectionCount());
    if (auto* bq = dynamic_cast<bwBiquadFilter*>(filter.get()))
    {
        const bwBiquadCoefficients t = bq->targets();
        const double b[3] = {t.b0, t.b1, t.b2};
        const double a[3] = {1.0, t.a1, t.a2};
        printList("b", b, 3);
        printList("a", a, 3);
    }
    else if (auto* sp = dynamic_cast<bwSinglePoleFilter*>(filter.get()))
    {
        const bwSinglePoleCoefficients t = sp->targets();
        const double b[2] = {t.b0, t.b1};
        const double a[2] = {1.0, t.a1};
        printList("b", b, 2);
        printList("a", a, 2);
    }
    else if (auto* gf = dynamic_cast<bwGainFilter*>(filter.get()))
    {
        const double factor = gf->ramp().target;
        printList("factor", &factor, 1);
    }
    printList("freqs", grid.data(), static_cast<int>(grid.size()));
    printList("resp", resp.data(), static_cast<int>(resp.size()));
    printList("x0", left.data(), kFrames);
    printList("x1", right.data(), kFrames);
    printList("y0", outLeft.data(), kFrames);
    printList("y1", outRight.data(), kFrames, true);
    std::printf("}");
}
} // namespace

int main()
{
    bwFilterFactory factory;
    factory.addStandardTypes();
    bool first = true;
    std::printf("[");
    for (int type = 0; type < factory.count(); ++type)
        for (const Settings& s : kSettings)
            printCase(factory, type, s, first);
    std::printf("]\n");
    return 0;
}
