/*
 * Delays audio through circular buffers, with lengths and clears handed from other threads to the
 * render thread in one 64-bit atomic word. Requests only publish a new generation; the rings, the
 * length and the position change when adoptRequest sees it, so it has to run before the block's
 * audio calls. Matching and dry rings share one write position: keepDry writes at it without
 * advancing, while delay and playDry advance it, so keepDry goes before delay in a block.
 */
#include "bwDelayLine.h"

#include <algorithm>

namespace
{

// n samples through a delay ring of length L from position start: each sample takes the place of
// the one the ring held there, which comes out. in and out may be the same buffer. Returns the
// position after the block.
int delayThroughRing(double* ring, int L, int start, const double* in, double* out, int n)
{
    // With L = 3 and start = 2, the first sample swaps with ring[2], j wraps to 0, and after four
    // samples the returned position is again 0.
    int j = start;
    for (int i = 0; i < n; ++i)
    {
        // The input is read before out is written, since both may be the same buffer.
        const double x = in[i];
        out[i] = ring[j];
        ring[j] = x;
        if (++j == L)
            j = 0;
    }
    return j;
}

void clearRing(bwArray<double>& ring)
{
    std::fill(ring.data(), ring.data() + ring.count(), 0.0);
}

// Publishes {generation + 1, length}; a negative length keeps the requested one.
void publish(std::atomic<std::uint64_t>& request, int length)
{
    std::uint64_t old = request.load(std::memory_order_relaxed);
    std::uint64_t next;
    do
    {
        // From {4, 128}, a clear publishes {5, 128} and a length of 64 publishes {5, 64}. The word
        // is rebuilt on each retry, because a failed exchange reloads old and a clear must carry
        // the length then current.
        const std::uint64_t low =
            length < 0 ? (old & 0xffffffffu) : static_cast<std::uint32_t>(length);
        next = (((old >> 32) + 1) << 32) | low;
    } while (!request.compare_exchange_weak(old, next, std::memory_order_release,
                                            std::memory_order_relaxed));
}

} // namespace

bwDelayLine::bwDelayLine(int maxLength)
    : maxLength_(std::max(maxLength, 1)), matching_{bwArray<double>(maxLength_),
                                                    bwArray<double>(maxLength_)},
      dry_{bwArray<double>(maxLength_), bwArray<double>(maxLength_)}
{
}

void bwDelayLine::requestLength(int length)
{
    publish(request_, std::clamp(length, 0, maxLength_));
}

void bwDelayLine::requestClear()
{
    publish(request_, -1);
}

int bwDelayLine::requestedLength() const
{
    return static_cast<int>(request_.load(std::memory_order_acquire) & 0xffffffffu);
}

void bwDelayLine::adoptRequest()
{
    const std::uint64_t request = request_.load(std::memory_order_acquire);
    const std::uint32_t generation = static_cast<std::uint32_t>(request >> 32);
    // Only the generation is compared, so asking again for the same length still clears the rings,
    // and several requests between two blocks collapse into one adoption of the latest.
    if (generation == adoptedGeneration_)
        return;
    adoptedGeneration_ = generation;
    length_ = static_cast<std::int32_t>(request & 0xffffffffu);
    writeIndex_ = 0;
    for (auto& ring : matching_)
        clearRing(ring);
    for (auto& ring : dry_)
        clearRing(ring);
}

void bwDelayLine::delay(double* const* channels, int count, int n)
{
    const int L = length_;
    if (L <= 0 || n <= 0)
        return;
    const int from = start();
    int end = from;
    // Each channel starts at the same position; the shared index moves once, after the loop, or
    // the second channel would be shifted against the first.
    for (int c = 0; c < count; ++c)
        end = delayThroughRing(matching_[c].data(), L, from, channels[c], channels[c], n);
    writeIndex_ = end;
}

void bwDelayLine::playDry(double* const* in, double* const* out, int count, int n)
{
    const int L = length_;
    if (L <= 0)
    {
        for (int c = 0; c < count; ++c)
            if (out[c] != in[c])
                std::copy(in[c], in[c] + n, out[c]);
        return;
    }
    const int from = start();
    int end = from;
    for (int c = 0; c < count; ++c)
        end = delayThroughRing(dry_[c].data(), L, from, in[c], out[c], n);
    writeIndex_ = end;
}

void bwDelayLine::keepDry(double* const* in, int count, int n)
{
    const int L = length_;
    if (L <= 0)
        return;
    const int from = start();
    for (int c = 0; c < count; ++c)
    {
        double* ring = dry_[c].data();
        int j = from;
        for (int i = 0; i < n; ++i)
        {
            ring[j] = in[c][i];
            if (++j == L)
                j = 0;
        }
    }
}
