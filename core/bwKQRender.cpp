// The render path: one block of host audio through stereo coding, the analyser taps,
// oversampling, the band filters, the clip stages and the matching delay; and the two
// operations that reshape the chain from outside a block (oversampling mode, delay length).
#include "bwKQ.h"

#include "bwAnalyzer.h"
#include "bwClipper.h"
#include "bwFilter.h"
#include "bwOversampler.h"
#include "bwPlugParam.h"

#include <Accelerate/Accelerate.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{

// Frames per call of the oversampled clip stage: the clipper's initial bias buffer.
constexpr int kClipPiece = 512;

// Grows a render buffer; false when memory ran out (the buffer is left as it was).
bool growBuffer(bwArray<double>& buffer, int frames)
{
    try
    {
        buffer.grow(frames);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

// Holds "processing" for one block; the place names tell a failing lock from a failing unlock.
class BlockLock
{
public:
    explicit BlockLock(bwNamedMutex& mutex) : mutex_(mutex)
    {
        mutex_.lock("processDoubleReplacing Begin");
    }
    ~BlockLock() { mutex_.unlock("processDoubleReplacing end"); }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

private:
    bwNamedMutex& mutex_;
};

} // namespace

void bwKQ::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    const int n = frames > 0 ? frames : 0;
    const int io = numIoChannels.load(std::memory_order_relaxed);
    bool ok = true;
    for (int c = 0; c < io; ++c)
        ok = growBuffer(ioBuffers[c], n) && ok;
    if (!ok)
    {
        // Without room for the block the output is silence rather than stale memory.
        for (int c = 0; c < io; ++c)
            std::fill(outputs[c], outputs[c] + n, 0.0f);
        return;
    }
    for (int c = 0; c < io; ++c)
        vDSP_vspdp(inputs[c], 1, ioBuffers[c].data(), 1, n);
    double* pair[2] = {ioBuffers[0].data(), io == 1 ? ioBuffers[0].data() : ioBuffers[1].data()};
    processDoubleReplacing(pair, pair, n);
    for (int c = 0; c < io; ++c)
        vDSP_vdpsp(pair[c], 1, outputs[c], 1, n);
}

void bwKQ::processDoubleReplacing(double** in, double** out, VstInt32 frames)
{
    const int n = frames > 0 ? frames : 0;
    const BlockLock processing(processingMutex);

    const int P = numProcessChannels.load(std::memory_order_relaxed);
    const int IO = numIoChannels.load(std::memory_order_relaxed);
    const int f = factor.load(std::memory_order_relaxed);
    const int m = f * n;

    // Work buffers hold the block at the largest factor, so that switching the factor for a
    // block length already seen allocates nothing.
    bool ok = true;
    for (int c = 0; c < P; ++c)
        ok = growBuffer(workBuffers[c], 4 * n) && ok;
    ok = ok && growBuffer(viewMixBuffer, n);
    if (!ok)
    {
        for (int c = 0; c < IO; ++c)
            std::fill(out[c], out[c] + n, 0.0);
        return;
    }

    adoptDelayRequest();
    if (P == 2 && lastBlockChannels == 1)
    {
        // Leaving one-channel processing: the second channel starts from silence.
        std::fill(delayLines[1].data(), delayLines[1].data() + delayLines[1].count(), 0.0);
        if (oversamplers[1])
            oversamplers[1]->reset();
    }
    lastBlockChannels = P;

    const bool ms = indexOf(kStereoMode, 0, 2, 0) == kStereoMS;
    if (P == 1 && IO == 2)
    {
        for (int i = 0; i < n; ++i)
            in[0][i] = (in[0][i] + in[1][i]) * 0.5;
    }
    else if (P == 2 && ms)
    {
        for (int i = 0; i < n; ++i)
        {
            const double l = in[0][i];
            const double r = in[1][i];
            in[0][i] = l + r;
            in[1][i] = l - r;
        }
    }

    const int pos = indexOf(kFftPosition, 0, 2, kFftOff);
    const bool open = currentReal(kEditorOpen) != 0.0f;
    const int viewMode = indexOf(kViewMode, -1, 4, -1);

    if (pos == kFftIn && open)
    {
        bwNamedLock analyzer(analyzerMutex, "processDouble analyzer input");
        feedAnalyzers(viewMode, in[0], in[1], n);
    }

    for (int c = 0; c < P; ++c)
    {
        if (oversamplers[c])
            oversamplers[c]->upsampleBlock(in[c], workBuffers[c].data(), n);
        else
            std::copy(in[c], in[c] + n, workBuffers[c].data());
    }

    {
        bwNamedLock filters(filtersMutex, "processDouble filters");
        double* work[2] = {workBuffers[0].data(), workBuffers[1].data()};
        runBandStage(work, P, m);
    }

    const bool clip = indexOf(kClipType, 0, 3, 0) > 0;
    if (clip)
    {
        // In pieces the clipper's bias buffer already holds, so that no factor or block length
        // makes it grow on this thread; the bias sine and the DC blocker run on across pieces.
        for (int start = 0; start < m; start += kClipPiece)
        {
            const int length = std::min(kClipPiece, m - start);
            double* work[2] = {workBuffers[0].data() + start,
                               P == 2 ? workBuffers[1].data() + start : nullptr};
            oversampledClipper->process(work, work, P, length);
        }
    }

    for (int c = 0; c < P; ++c)
    {
        if (oversamplers[c])
            oversamplers[c]->downsampleBlock(workBuffers[c].data(), out[c], n);
        else
            std::copy(workBuffers[c].data(), workBuffers[c].data() + n, out[c]);
    }

    if (pos == kFftOut && open)
    {
        bwNamedLock analyzer(analyzerMutex, "processDouble analyzer output");
        feedAnalyzers(viewMode, out[0], out[1], n);
    }

    const int L = delayLength;
    if (L > 0 && n > 0)
    {
        const int start = delayWriteIndex < L ? delayWriteIndex : 0;
        int j = start;
        for (int c = 0; c < P; ++c)
        {
            double* ring = delayLines[c].data();
            double* x = out[c];
            j = start;
            for (int i = 0; i < n; ++i)
            {
                const double y = ring[j];
                ring[j] = x[i];
                x[i] = y;
                if (++j == L)
                    j = 0;
            }
        }
        delayWriteIndex = j;
    }

    if (P == 2 && ms)
    {
        for (int i = 0; i < n; ++i)
        {
            const double mid = out[0][i];
            const double side = out[1][i];
            out[0][i] = (mid + side) * 0.5;
            out[1][i] = (mid - side) * 0.5;
        }
    }

    if (clip)
        outputClipper->process(out, out, P, n);

    if (P == 1 && IO == 2 && out[1] != out[0])
        std::copy(out[0], out[0] + n, out[1]);
}

void bwKQ::runBandStage(double** work, int channels, int frames)
{
    for (int k = 0; k < filterCount; ++k)
        bandRoutes[k] = bandRoute(k, channels);
    bandChain.process(bandRoutes.data(), filterCount, work, channels, frames);
}

bwChainBand bwKQ::bandRoute(int k, int channels) const
{
    bwFilter* filter = filterChain[k].get();
    // A bypass value that is not exactly 0 (NaN included) bypasses the band.
    if (!filter || !(currentReal(bandParam(k, kBandBypass)) == 0.0f))
        return {};
    // One processing channel: the band runs on it whatever its switches say.
    if (channels == 1)
        return {filter, 0, 1};
    const bool on1 = currentReal(bandParam(k, kBandOnCh1)) != 0.0f;
    const bool on2 = currentReal(bandParam(k, kBandOnCh2)) != 0.0f;
    if (on1)
        return {filter, 0, on2 ? 2 : 1};
    // Channel 1 alone runs with the filter's channel-0 state.
    if (on2)
        return {filter, 1, 1};
    return {};
}

void bwKQ::feedAnalyzers(int viewMode, const double* a, const double* b, const int& frames)
{
    const int P = numProcessChannels.load(std::memory_order_relaxed);
    bool fresh = false;
    if (P == 1)
    {
        analyzers[0]->feed(a, frames);
        fresh = analyzers[0]->takeNewFrame(true);
    }
    else
    {
        switch (viewMode)
        {
        case kViewSum:
        {
            double* mix = viewMixBuffer.data();
            for (int i = 0; i < frames; ++i)
                mix[i] = (a[i] + b[i]) * 0.5;
            analyzers[0]->feed(mix, frames);
            fresh = analyzers[0]->takeNewFrame(true);
            break;
        }
        case kViewBoth:
        {
            analyzers[0]->feed(a, frames);
            analyzers[1]->feed(b, frames);
            // Both are polled, so neither keeps a stale flag.
            const bool first = analyzers[0]->takeNewFrame(true);
            const bool second = analyzers[1]->takeNewFrame(true);
            fresh = first || second;
            break;
        }
        case kViewFirst:
            analyzers[0]->feed(a, frames);
            fresh = analyzers[0]->takeNewFrame(true);
            break;
        case kViewSecond:
            analyzers[0]->feed(b, frames);
            fresh = analyzers[0]->takeNewFrame(true);
            break;
        default:
            return;
        }
    }
    if (fresh && getParameter(kNewAnalyzerFrame) == 0.0f)
        setParameter(kNewAnalyzerFrame, 1.0f);
}

void bwKQ::setDelayLength(const int& samples)
{
    const int length = std::clamp(samples, 0, kMaxDelayLength);
    setInitialDelay(length);
    ioChanged();
    publishDelayRequest(length);
}

void bwKQ::requestDelayClear()
{
    // A new generation with the same length: the rings restart from silence.
    publishDelayRequest(-1);
}

void bwKQ::publishDelayRequest(int length)
{
    std::uint64_t request = delayRequest.load(std::memory_order_relaxed);
    std::uint64_t next;
    do
    {
        const std::uint64_t low =
            length < 0 ? (request & 0xffffffffu) : static_cast<std::uint32_t>(length);
        next = (((request >> 32) + 1) << 32) | low;
    } while (!delayRequest.compare_exchange_weak(request, next, std::memory_order_release,
                                                 std::memory_order_relaxed));
}

int bwKQ::requestedDelayLength() const
{
    return static_cast<int>(delayRequest.load(std::memory_order_acquire) & 0xffffffffu);
}

void bwKQ::adoptDelayRequest()
{
    const std::uint64_t request = delayRequest.load(std::memory_order_acquire);
    const std::uint32_t generation = static_cast<std::uint32_t>(request >> 32);
    if (generation == adoptedDelayGeneration)
        return;
    adoptedDelayGeneration = generation;
    delayLength = static_cast<std::int32_t>(request & 0xffffffffu);
    delayWriteIndex = 0;
    for (auto& ring : delayLines)
        std::fill(ring.data(), ring.data() + ring.count(), 0.0);
}

void bwKQ::setOversamplingMode(const int& mode)
{
    {
        bwNamedLock lock(processingMutex, "set oversampler mode");
        if (mode < 0 || mode > 2)
        {
            // An undefined mode keeps the oversamplers in use.
            for (int c = 0; c < 2; ++c)
                std::printf("Fatal Error. bwKQ entering undefined oversampling mode\n");
            std::fflush(stdout);
        }
        else
        {
            for (int c = 0; c < 2; ++c)
            {
                std::unique_ptr<bwOversampler> replacement;
                switch (mode)
                {
                case 0:
                    replacement = std::make_unique<bwOversampler>();
                    break;
                case 1:
                    replacement = std::make_unique<bwOversampler2IIR>();
                    break;
                default:
                    replacement = std::make_unique<bwOversampler4IIR>();
                    break;
                }
                oversamplers[c].swap(replacement);
            }
            factor.store(oversamplers[0]->factor(), std::memory_order_relaxed);
        }
    }
    setSampleRate(readOutputSampleRate());
    resume();
}

bwAnalyzer* bwKQ::getAnalyzer(const int& channel)
{
    return channel == 0 || channel == 1 ? analyzers[channel].get() : nullptr;
}
