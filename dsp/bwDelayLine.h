// bwDelayLine: the matching delay of up to two channels, with a dry ring per channel beside each
// matching ring (the host's input at the same positions), so a bypassed block can play its input
// delayed by the same length.
#pragma once

#include "bwArray.h"

#include <atomic>
#include <cstdint>

// Any thread asks for a length or a clear; the render thread adopts the request at the start of
// its next block, with every ring cleared. The rings are allocated once at maxLength and never
// reallocated, so nothing on the render thread allocates.
class bwDelayLine
{
public:
    static constexpr int kChannels = 2;

    // Rings of maxLength samples (at least 1). Throws std::bad_alloc when out of memory.
    explicit bwDelayLine(int maxLength);
    bwDelayLine(const bwDelayLine&) = delete;
    bwDelayLine& operator=(const bwDelayLine&) = delete;

    // ---- Any thread ----
    // Publishes a new length, clamped to 0..maxLength; the next block adopts it.
    void requestLength(int length);
    // Publishes a clear at the current requested length: the rings restart from silence.
    void requestClear();
    // The length last requested (what the next block adopts).
    int requestedLength() const;

    // ---- Render thread ----
    // Takes a pending request: the new length, the rings cleared, the position at 0.
    void adoptRequest();
    // The length in use (adopted).
    int length() const { return length_; }
    // The matching delay, in place on count channels of n frames; nothing at length 0.
    void delay(double* const* channels, int count, int n);
    // Bypassed: count host channels through their dry rings into out (in and out may be the
    // same buffers); a plain copy at length 0.
    void playDry(double* const* in, double* const* out, int count, int n);
    // Keeps the host's input of a block in the dry rings at the positions the matching delay
    // will use for the block; the position does not move.
    void keepDry(double* const* in, int count, int n);
    // The rings themselves, length() samples from position 0 (for resuming after bypass).
    double* matchingRing(int c) { return matching_[c].data(); }
    const double* dryRing(int c) const { return dry_[c].data(); }

private:
    // The position the next block starts from.
    int start() const { return writeIndex_ < length_ ? writeIndex_ : 0; }

    int maxLength_;
    bwArray<double> matching_[kChannels];
    bwArray<double> dry_[kChannels];
    // Render thread only.
    std::int32_t writeIndex_ = 0;
    std::int32_t length_ = 0;
    std::uint32_t adoptedGeneration_ = 0;
    // {generation in the high 32 bits, length in the low 32}.
    std::atomic<std::uint64_t> request_{0};
};
