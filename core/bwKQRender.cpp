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
#include <cmath>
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

// Non-finite samples become silence, one by one: how the input is taken.
void zeroNonFinite(double* const* channels, int count, int frames)
{
    for (int c = 0; c < count; ++c)
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite(channels[c][i]))
                channels[c][i] = 0.0;
}

// A block of channels holding a non-finite sample becomes silence as a whole: how the output
// of a stage that overflowed is taken. True when it did.
template <class T> bool silenceIfNotFinite(T* const* channels, int count, int frames)
{
    bool finite = true;
    for (int c = 0; c < count && finite; ++c)
        for (int i = 0; i < frames && finite; ++i)
            finite = std::isfinite(channels[c][i]);
    if (finite)
        return false;
    for (int c = 0; c < count; ++c)
        std::fill(channels[c], channels[c] + frames, T(0));
    return true;
}

// Stereo coding of one frame, in place: left and right into mid and side, and back. Mid and side
// carry twice the level of a half-sum; the decoding halves them again.
void encodeMidSide(double& a, double& b)
{
    const double l = a;
    const double r = b;
    a = l + r;
    b = l - r;
}

void decodeMidSide(double& a, double& b)
{
    const double mid = a;
    const double side = b;
    a = (mid + side) * 0.5;
    b = (mid - side) * 0.5;
}

double monoFold(double l, double r)
{
    return (l + r) * 0.5;
}

} // namespace

void bwKQ::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    const int n = frames > 0 ? frames : 0;
    const int io = numIoChannels_.load(std::memory_order_relaxed);
    bool ok = true;
    for (int c = 0; c < io; ++c)
        ok = growBuffer(ioBuffers_[c], n) && ok;
    if (!ok)
    {
        // Without room for the block the output is silence rather than stale memory.
        for (int c = 0; c < io; ++c)
            std::fill(outputs[c], outputs[c] + n, 0.0f);
        return;
    }
    for (int c = 0; c < io; ++c)
        vDSP_vspdp(inputs[c], 1, ioBuffers_[c].data(), 1, n);
    double* pair[2] = {ioBuffers_[0].data(), io == 1 ? ioBuffers_[0].data() : ioBuffers_[1].data()};
    processDoubleReplacing(pair, pair, n);
    for (int c = 0; c < io; ++c)
        vDSP_vdpsp(pair[c], 1, outputs[c], 1, n);
    // A result beyond the range of floats would reach the host as infinity.
    silenceIfNotFinite(outputs, io, n);
}

void bwKQ::setBlockSize(VstInt32 frames)
{
    AudioEffectX::setBlockSize(frames);
    const int n = std::max<VstInt32>(frames, 1);
    bwNamedLock processing(processingMutex_, "set block size");
    for (auto& buffer : ioBuffers_)
        buffer.grow(n);
    // The work buffers hold the block at the largest factor (see processDoubleReplacing).
    for (auto& buffer : workBuffers_)
        buffer.grow(4 * n);
    viewMixBuffer_.grow(n);
}

bool bwKQ::setBypass(bool onOff)
{
    bypassed_.store(onOff, std::memory_order_relaxed);
    return true;
}

void bwKQ::processDoubleReplacing(double** in, double** out, VstInt32 frames)
{
    const int n = frames > 0 ? frames : 0;
    const BlockLock processing(processingMutex_);

    const int P = numProcessChannels_.load(std::memory_order_relaxed);
    const int IO = numIoChannels_.load(std::memory_order_relaxed);
    const int m = factor_.load(std::memory_order_relaxed) * n;
    if (!growWorkBuffers(P, n))
    {
        for (int c = 0; c < IO; ++c)
            std::fill(out[c], out[c] + n, 0.0);
        return;
    }

    delayLine_.adoptRequest();
    const bool ms = indexOf(kStereoMode) == kStereoMS;
    followCodingChange(P, ms);
    zeroNonFinite(in, IO, n);
    if (bypassed_.load(std::memory_order_relaxed))
    {
        delayLine_.playDry(in, out, IO, n);
        lastBlockBypassed_ = true;
        return;
    }
    if (lastBlockBypassed_)
        resumeDelayFromDryInput(P, IO, ms);
    lastBlockBypassed_ = false;
    delayLine_.keepDry(in, IO, n);

    encodeInput(in, P, IO, ms, n);
    const AnalyzerTap tap = readAnalyzerTap();
    if (tap.position == kFftIn)
        feedAnalyzerTap(tap, in, n, "processDouble analyzer input");
    upsampleInto(in, P, n);
    runBandFilters(P, m);
    const bool clip = runClipStage(P, m);
    downsampleInto(out, P, n);
    if (tap.position == kFftOut)
        feedAnalyzerTap(tap, out, n, "processDouble analyzer output");
    // Everything written into the rings has passed the guards above, so they stay finite.
    delayLine_.delay(out, P, n);
    decodeOutput(out, P, IO, ms, clip, n);
}

bool bwKQ::growWorkBuffers(int P, int n)
{
    // Work buffers hold the block at the largest factor, so that switching the factor for a
    // block length already seen allocates nothing.
    bool ok = true;
    for (int c = 0; c < P; ++c)
        ok = growBuffer(workBuffers_[c], 4 * n) && ok;
    return ok && growBuffer(viewMixBuffer_, n);
}

void bwKQ::encodeInput(double** in, int P, int IO, bool ms, int n)
{
    if (P == 1 && IO == 2)
    {
        for (int i = 0; i < n; ++i)
            in[0][i] = monoFold(in[0][i], in[1][i]);
    }
    else if (P == 2 && ms)
    {
        for (int i = 0; i < n; ++i)
            encodeMidSide(in[0][i], in[1][i]);
    }
}

bwKQ::AnalyzerTap bwKQ::readAnalyzerTap() const
{
    AnalyzerTap tap;
    tap.position = indexOf(kFftPosition);
    const bool open = currentReal(kEditorOpen) != 0.0f;
    tap.viewMode = indexOrOutside(kViewMode);
    // A closed editor shows no analyser, so neither tap is fed.
    if (!open)
        tap.position = -1;
    return tap;
}

void bwKQ::feedAnalyzerTap(const AnalyzerTap& tap, double* const* channels, int n,
                           const char* place)
{
    bwNamedLock analyzer(analyzerMutex_, place);
    feedAnalyzers(tap.viewMode, channels[0], channels[1], n);
}

bool bwKQ::runClipStage(int P, int m)
{
    const bool clip = indexOf(kClipType) > 0;
    if (clip)
        runOversampledClipper(P, m);
    return clip;
}

void bwKQ::decodeOutput(double** out, int P, int IO, bool ms, bool clip, int n)
{
    if (P == 2 && ms)
    {
        for (int i = 0; i < n; ++i)
            decodeMidSide(out[0][i], out[1][i]);
    }

    if (clip)
        outputClipper_->process(out, out, P, n);

    if (P == 1 && IO == 2 && out[1] != out[0])
        std::copy(out[0], out[0] + n, out[1]);

    // Mid-side decoding of two huge channels can still overflow.
    silenceIfNotFinite(out, IO, n);
}

bwKQ::ChannelCoding bwKQ::codingOf(int P, bool ms)
{
    if (P == 1)
        return ChannelCoding::kMono;
    return ms ? ChannelCoding::kMidSide : ChannelCoding::kLeftRight;
}

void bwKQ::followCodingChange(int P, bool ms)
{
    const ChannelCoding coding = codingOf(P, ms);
    if (coding != lastBlockCoding_)
        recodeMatchingDelay(lastBlockCoding_, coding);
    // The second decimator last heard the audio from before one-channel processing.
    if (P == 2 && lastBlockCoding_ == ChannelCoding::kMono && oversamplers_[1])
        oversamplers_[1]->reset();
    lastBlockCoding_ = coding;
}

void bwKQ::storeDelayFrame(int j, double l, double r, ChannelCoding coding)
{
    double* ring0 = delayLine_.matchingRing(0);
    double* ring1 = delayLine_.matchingRing(1);
    if (coding == ChannelCoding::kMono)
    {
        ring0[j] = monoFold(l, r);
        return;
    }
    if (coding == ChannelCoding::kMidSide)
        encodeMidSide(l, r);
    ring0[j] = l;
    ring1[j] = r;
}

void bwKQ::recodeMatchingDelay(ChannelCoding from, ChannelCoding to)
{
    const double* ring0 = delayLine_.matchingRing(0);
    const double* ring1 = delayLine_.matchingRing(1);
    for (int j = 0; j < delayLine_.length(); ++j)
    {
        // Back to left and right as the old coding carried them (mono on both), then coded anew.
        double l = ring0[j];
        double r = from == ChannelCoding::kMono ? ring0[j] : ring1[j];
        if (from == ChannelCoding::kMidSide)
            decodeMidSide(l, r);
        storeDelayFrame(j, l, r, to);
    }
}

void bwKQ::resumeDelayFromDryInput(int P, int IO, bool ms)
{
    const ChannelCoding coding = codingOf(P, ms);
    const double* l = delayLine_.dryRing(0);
    const double* r = delayLine_.dryRing(IO == 2 ? 1 : 0);
    for (int j = 0; j < delayLine_.length(); ++j)
        storeDelayFrame(j, l[j], r[j], coding);
}

void bwKQ::runBandFilters(int P, int m)
{
    bwNamedLock filters(filtersMutex_, "processDouble filters");
    double* work[2] = {workBuffers_[0].data(), workBuffers_[1].data()};
    runBandStage(work, P, m);
    // Only a band that ran can have lost its finite state.
    if (!bandChain_.statesFinite())
        for (int k = 0; k < filterCount_; ++k)
            if (filterChain_[k] && !filterChain_[k]->hasFiniteState())
                filterChain_[k]->reset();
    silenceIfNotFinite(work, P, m);
}

void bwKQ::runOversampledClipper(int P, int m)
{
    // In pieces the clipper's bias buffer already holds, so that no factor or block length
    // makes it grow on this thread; the bias sine and the DC blocker run on across pieces.
    for (int start = 0; start < m; start += kClipPiece)
    {
        const int length = std::min(kClipPiece, m - start);
        double* work[2] = {workBuffers_[0].data() + start,
                           P == 2 ? workBuffers_[1].data() + start : nullptr};
        oversampledClipper_->process(work, work, P, length);
    }
    // Its input is finite and its curves bounded, so only a broken DC blocker can spoil it.
    if (!oversampledClipper_->hasFiniteState())
    {
        oversampledClipper_->reset();
        double* work[2] = {workBuffers_[0].data(), workBuffers_[1].data()};
        for (int c = 0; c < P; ++c)
            std::fill(work[c], work[c] + m, 0.0);
    }
}

void bwKQ::upsampleInto(double** in, int P, int n)
{
    // Two channels go through their oversamplers in one pass, with the same samples.
    if (P == 2 && oversamplers_[0] && oversamplers_[1])
    {
        bwOversampler::upsamplePair(*oversamplers_[0], *oversamplers_[1], in[0], in[1],
                                    workBuffers_[0].data(), workBuffers_[1].data(), n);
        return;
    }
    for (int c = 0; c < P; ++c)
    {
        if (oversamplers_[c])
            oversamplers_[c]->upsampleBlock(in[c], workBuffers_[c].data(), n);
        else
            std::copy(in[c], in[c] + n, workBuffers_[c].data());
    }
}

void bwKQ::downsampleInto(double** out, int P, int n)
{
    const bool pair = P == 2 && oversamplers_[0] && oversamplers_[1];
    if (pair)
        bwOversampler::downsamplePair(*oversamplers_[0], *oversamplers_[1], workBuffers_[0].data(),
                                      workBuffers_[1].data(), out[0], out[1], n);
    for (int c = 0; c < P; ++c)
    {
        if (!oversamplers_[c])
        {
            std::copy(workBuffers_[c].data(), workBuffers_[c].data() + n, out[c]);
            continue;
        }
        if (!pair)
            oversamplers_[c]->downsampleBlock(workBuffers_[c].data(), out[c], n);
        if (!oversamplers_[c]->hasFiniteState())
            oversamplers_[c]->reset();
        silenceIfNotFinite(out + c, 1, n);
    }
}

void bwKQ::runBandStage(double** work, int channels, int frames)
{
    // A store after the exchange raises the flag again for the next block.
    if (bandSwitchesStale_.exchange(false, std::memory_order_acquire))
        for (int k = 0; k < kNumBands; ++k)
            bandSwitches_[k] = bandSwitchesOf(k);
    for (int k = 0; k < filterCount_; ++k)
        bandRoutes_[k] = bandRoute(k, channels);
    bandChain_.process(bandRoutes_.data(), filterCount_, work, channels, frames);
}

uint8_t bwKQ::bandSwitchesOf(int k) const
{
    // A bypass value that is not exactly 0 (NaN included) bypasses the band.
    const bool runs = currentReal(bandParam(k, kBandBypass)) == 0.0f;
    const bool on1 = currentReal(bandParam(k, kBandOnCh1)) != 0.0f;
    const bool on2 = currentReal(bandParam(k, kBandOnCh2)) != 0.0f;
    return static_cast<uint8_t>((runs ? kBandRuns : 0) | (on1 ? kBandOn1 : 0) |
                                (on2 ? kBandOn2 : 0));
}

bwChainBand bwKQ::bandRoute(int k, int channels) const
{
    bwFilter* filter = filterChain_[k].get();
    const uint8_t switches = bandSwitches_[k];
    if (!filter || !(switches & kBandRuns))
        return {};
    // One processing channel: the band runs on it whatever its switches say.
    if (channels == 1)
        return {filter, 0, 1};
    const bool on2 = (switches & kBandOn2) != 0;
    if (switches & kBandOn1)
        return {filter, 0, on2 ? 2 : 1};
    // Channel 1 alone runs with the filter's channel-0 state.
    if (on2)
        return {filter, 1, 1};
    return {};
}

void bwKQ::feedAnalyzers(int viewMode, const double* a, const double* b, const int& frames)
{
    const int P = numProcessChannels_.load(std::memory_order_relaxed);
    bool fresh = false;
    if (P == 1)
    {
        analyzers_[0]->feed(a, frames);
        fresh = analyzers_[0]->takeNewFrame(true);
    }
    else
    {
        switch (viewMode)
        {
        case kViewSum:
        {
            double* mix = viewMixBuffer_.data();
            for (int i = 0; i < frames; ++i)
                mix[i] = (a[i] + b[i]) * 0.5;
            analyzers_[0]->feed(mix, frames);
            fresh = analyzers_[0]->takeNewFrame(true);
            break;
        }
        case kViewBoth:
        {
            analyzers_[0]->feed(a, frames);
            analyzers_[1]->feed(b, frames);
            // Both are polled, so neither keeps a stale flag.
            const bool first = analyzers_[0]->takeNewFrame(true);
            const bool second = analyzers_[1]->takeNewFrame(true);
            fresh = first || second;
            break;
        }
        case kViewFirst:
            analyzers_[0]->feed(a, frames);
            fresh = analyzers_[0]->takeNewFrame(true);
            break;
        case kViewSecond:
            analyzers_[0]->feed(b, frames);
            fresh = analyzers_[0]->takeNewFrame(true);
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
    delayLine_.requestLength(length);
}

void bwKQ::requestDelayClear()
{
    delayLine_.requestClear();
}

int bwKQ::requestedDelayLength() const
{
    return delayLine_.requestedLength();
}

void bwKQ::setOversamplingMode(const int& mode)
{
    {
        bwNamedLock lock(processingMutex_, "set oversampler mode");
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
                oversamplers_[c].swap(replacement);
            }
            factor_.store(oversamplers_[0]->factor(), std::memory_order_relaxed);
        }
    }
    setSampleRate(readOutputSampleRate());
    resume();
}

bwAnalyzer* bwKQ::getAnalyzer(const int& channel)
{
    return channel == 0 || channel == 1 ? analyzers_[channel].get() : nullptr;
}
