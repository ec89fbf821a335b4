#include "bwFilterChain.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "bwBiquadFilter.h"

static_assert(kChainFlush == kCascadeFlush, "the kernels flush as the sections do");
static_assert(sizeof(bwBiquadSection::State) == 2 * sizeof(double) &&
                  offsetof(bwBiquadSection::State, s2) == sizeof(double),
              "the kernels address a section's state as the words s1, s2");

namespace
{
using Kernel = bwFilterChain::Kernel;

// Lanes per register and registers per group of a kernel's groups.
struct Layout
{
    int width, registers;
};

constexpr Layout layoutOf(Kernel kernel, int channels)
{
    switch (kernel)
    {
    case Kernel::kAvx512:
        return {8, channels == 2 ? kChainAvx512PairRegisters : kChainAvx512Registers};
    case Kernel::kAvx:
        return {4, kChainAvxRegisters};
    case Kernel::kSse2:
        return {2, kChainSse2Registers};
    case Kernel::kPlain:
    case Kernel::kEachBand:
    case Kernel::kByShape:
        break;
    }
    return {2, 4};
}

// The most sections a group of one channel holds with any kernel.
constexpr int kMostGroupSections =
    std::max({8 * kChainAvx512Registers, 4 * kChainAvx512PairRegisters, 4 * kChainAvxRegisters,
              2 * kChainSse2Registers, 2 * 4});

std::atomic<Kernel> gKernelLimit{Kernel::kByShape};

// The runs for which a conveyor is built (enough units for the blocks of 8 frames), and the
// longest blocks it runs.
constexpr int kConveyorFewestSections = 32;
constexpr int kConveyorLongest = kChainConveyorMostFrames;

// True when a run of that many units and groups of that many sections runs a block of n frames
// faster as a conveyor of ceil(n / 8) + 1 slots: measured, the units must outnumber the slots
// twice to pay for filling and emptying the conveyor, and four times beside groups long enough
// for the block (not their general masked step, which blocks shorter than a group take).
bool conveyorRuns(int units, int groupSections, int n)
{
    const int slots = (n + 7) / 8 + 1;
    return n <= kConveyorLongest && units >= 2 * slots &&
           (n < groupSections - 1 || units >= 4 * slots);
}

// The band's buffers inside 0 .. channels - 1 (count 0 when it is skipped).
int coveredChannels(const bwChainBand& band, int channels)
{
    if (band.filter == nullptr || band.first < 0 || band.first >= channels)
        return 0;
    // A band of 2 channels starting at buffer 1 of 2 covers one buffer. A band with no channels
    // gives 0 or less, which is why callers test for a positive count.
    return std::min(band.channels, channels - band.first);
}

// The band as a two-pole filter on its steady path, else null.
bwBiquadFilter* steadyTwoPole(const bwChainBand& band)
{
    auto* biquad = dynamic_cast<bwBiquadFilter*>(band.filter);
    // A ramping filter has to run by itself, because a group holds one fixed coefficient set per
    // section for the whole block.
    return biquad != nullptr && !biquad->isRampActive() ? biquad : nullptr;
}

// The state channel with which a band processes buffer b, or -1 when it leaves b alone (not
// its buffer, or a channel without state, which passes through).
int stateChannelFor(const bwChainBand& band, int channels, int b)
{
    const int covered = coveredChannels(band, channels);
    const int c = b - band.first;
    if (covered <= 0 || c < 0 || c >= covered)
        return -1;
    // The cast relies on the caller: each covered band in a run has already passed steadyTwoPole,
    // and the others returned above.
    return c < static_cast<bwBiquadFilter*>(band.filter)->channelCount() ? c : -1;
}

// Each section of the steady bands begin .. end - 1 that process buffer a, in order: f(its five
// coefficients, its state words for buffer a, for buffer b or null when b < 0).
template <class F>
void forEachSection(const bwChainBand* bands, int begin, int end, int channels, int a, int b, F f)
{
    for (int k = begin; k < end; ++k)
    {
        const int ca = stateChannelFor(bands[k], channels, a);
        if (ca < 0)
            continue;
        auto* biquad = static_cast<bwBiquadFilter*>(bands[k].filter);
        const int cb = b < 0 ? -1 : stateChannelFor(bands[k], channels, b);
        const bwBiquadCoefficients w = biquad->working();
        const double coefficients[5] = {w.b0, w.b1, w.b2, w.a1, w.a2};
        bwBiquadSection::State* sa = biquad->sectionStates(ca);
        bwBiquadSection::State* sb = cb < 0 ? nullptr : biquad->sectionStates(cb);
        for (int s = 0; s < biquad->sectionCount(); ++s)
            f(coefficients, &sa[s].s1, sb == nullptr ? nullptr : &sb[s].s1);
    }
}

// A lane set with every lane padding, its state words in scratch.
bwChainLanes paddingLanes(double* scratch)
{
    bwChainLanes l{};
    for (double& o : l.order)
        o = kChainPadding;
    for (double*& p : l.state)
        p = scratch;
    return l;
}

// A group through the plain section loop: section after section, channel after channel, each
// over the whole block, as processBlockPlain runs a filter; true when its states stay finite.
bool runPlain(const bwChainGroup& g, int frames)
{
    bool finite = true;
    for (int s = 0; s < g.sections; ++s)
        for (int c = 0; c < g.channels; ++c)
        {
            const bwChainLanes& l = g.lanes[s % g.registers];
            const int i = s / g.registers * g.channels + c;
            const bwBiquadCoefficients k{l.b0[i], l.b1[i], l.b2[i], l.a1[i], l.a2[i]};
            bwBiquadSection::State st{l.state[i][0], l.state[i][1]};
            double* x = c == 0 ? g.a : g.b;
            for (int t = 0; t < frames; ++t)
                x[t] = bwBiquadSection::step(k, x[t], st);
            l.state[i][0] = st.s1;
            l.state[i][1] = st.s2;
            finite = finite && std::isfinite(st.s1) && std::isfinite(st.s2);
        }
    return finite;
}
} // namespace

bwFilterChain::bwFilterChain(int maxBands, int maxChannels)
    : maxBands_(std::max(1, maxBands)), maxChannels_(std::max(1, maxChannels)),
      kernel_(fastestKernel())
{
    // At most one lane set and one group per section of a buffer, and a step per group or band.
    const size_t sectionLanes =
        static_cast<size_t>(maxBands_) * bwFilter::kMaxSections * static_cast<size_t>(maxChannels_);
    seen_.resize(static_cast<size_t>(maxBands_));
    // The groups' lane sets, and the conveyors' (a unit per eight sections or fewer).
    lanes_.resize(2 * sectionLanes);
    groups_.resize(sectionLanes);
    conveyors_.resize(sectionLanes);
    staged_.resize(static_cast<size_t>(kMostGroupSections));
    steps_.resize(sectionLanes + static_cast<size_t>(maxBands_));
}

bwFilterChain::~bwFilterChain() = default;

bool bwFilterChain::avxAvailable()
{
#if BW_CHAIN_VECTOR_KERNELS
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

bool bwFilterChain::avx512Available()
{
#if BW_CHAIN_VECTOR_KERNELS
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

// The kernel itself when this CPU runs it, else the next slower one it runs.
static bwFilterChain::Kernel runnable(bwFilterChain::Kernel kernel)
{
    if (kernel == Kernel::kAvx512 && !bwFilterChain::avx512Available())
        kernel = Kernel::kAvx;
    if (kernel == Kernel::kAvx && !bwFilterChain::avxAvailable())
        kernel = Kernel::kSse2;
    if (kernel == Kernel::kSse2 && !BW_CHAIN_VECTOR_KERNELS)
        kernel = Kernel::kPlain;
    return kernel;
}

bwFilterChain::Kernel bwFilterChain::fastestKernel()
{
    return runnable(gKernelLimit.load(std::memory_order_relaxed));
}

void bwFilterChain::limitKernel(Kernel fastest)
{
    gKernelLimit.store(fastest, std::memory_order_relaxed);
}

void bwFilterChain::setKernel(Kernel kernel)
{
    kernel = runnable(kernel);
    if (kernel != kernel_)
        seenCount_ = -1;
    kernel_ = kernel;
}

bwFilterChain::Kernel bwFilterChain::formFor(int channels, int sections)
{
    // Measured per section, sample and channel on a CPU with AVX-512 (blocks of 32 to 512): one
    // section of one channel is a single recursion, fastest as the plain loop (3.8 ns against
    // 3.9 with SSE2 and 4.4 with AVX-512); two to six sections of one channel or one or two of a
    // pair run fastest with SSE2, whose shorter vectors need no move across lanes; three to six
    // of a pair with AVX; from seven on the widest vectors win. Without AVX-512 the AVX form
    // takes those, which measured faster than SSE2 there too.
    if (channels == 1)
        return runnable(sections == 1 ? Kernel::kPlain
                                      : (sections <= 6 ? Kernel::kSse2 : Kernel::kAvx512));
    return runnable(sections <= 2 ? Kernel::kSse2
                                  : (sections <= 6 ? Kernel::kAvx : Kernel::kAvx512));
}

int bwFilterChain::bandStepCount() const
{
    int n = 0;
    for (int i = 0; i < stepCount_; ++i)
        n += steps_[static_cast<size_t>(i)].kind == StepKind::kBand ? 1 : 0;
    return n;
}

void bwFilterChain::processEachBand(const bwChainBand* bands, int count, double** buffers,
                                    int channels, int frames)
{
    for (int k = 0; k < count; ++k)
    {
        const int covered = coveredChannels(bands[k], channels);
        if (covered > 0)
            bands[k].filter->processBlock(buffers + bands[k].first, buffers + bands[k].first,
                                          covered, frames);
    }
}

void bwFilterChain::process(const bwChainBand* bands, int count, double** buffers, int channels,
                            int frames)
{
    // Interleaving two channels that are one buffer would change the order of the samples.
    bool fused = kernel_ != Kernel::kEachBand && count <= maxBands_ && channels <= maxChannels_;
    for (int a = 0; fused && a < channels; ++a)
        for (int b = a + 1; b < channels; ++b)
            fused = fused && buffers[a] != buffers[b];
    statesFinite_ = true;
    if (!fused)
    {
        processEachBand(bands, count, buffers, channels, frames);
        for (int k = 0; k < count; ++k)
            if (coveredChannels(bands[k], channels) > 0)
                statesFinite_ = statesFinite_ && bands[k].filter->hasFiniteState();
        return;
    }
    if (frames <= 0)
        return;
    if (!unchanged(bands, count, channels))
        build(bands, count, channels);
    // Padding lanes start every block from silence, so that only a real section's state can
    // make a group report a word that is not finite.
    padding_[0] = padding_[1] = 0.0;
    for (int i = 0; i < stepCount_; ++i)
    {
        const Step& step = steps_[static_cast<size_t>(i)];
        if (step.kind == StepKind::kConveyor)
        {
            const ConveyorRun& run = conveyors_[static_cast<size_t>(step.index)];
            if (!conveyorRuns(run.units, run.groupSections, frames))
                continue;
            const bool finite = runConveyor(run, buffers, frames);
            statesFinite_ = statesFinite_ && finite;
            i += run.groupSteps;
            continue;
        }
        if (step.kind == StepKind::kGroup)
        {
            const bool finite = runGroup(groups_[static_cast<size_t>(step.index)], buffers, frames);
            statesFinite_ = statesFinite_ && finite;
            continue;
        }
        const bwChainBand& band = bands[step.index];
        band.filter->processBlock(buffers + band.first, buffers + band.first,
                                  coveredChannels(band, channels), frames);
        statesFinite_ = statesFinite_ && band.filter->hasFiniteState();
    }
}

bool bwFilterChain::unchanged(const bwChainBand* bands, int count, int channels) const
{
    if (count != seenCount_ || channels != seenChannels_)
        return false;
    for (int k = 0; k < count; ++k)
    {
        const Seen& s = seen_[static_cast<size_t>(k)];
        const bwChainBand& band = bands[k];
        if (band.filter != s.filter || band.first != s.first || band.channels != s.channels)
            return false;
        // A filter built at a deleted one's address has another serial; a steady one that
        // changes its coefficients, sections or states counts the change, also when a glide
        // starts and ends between two blocks. A gliding band runs its own processBlock, so its
        // changes until the glide ends concern no group.
        if (band.filter == nullptr)
            continue;
        if (band.filter->serial() != s.serial || band.filter->isRampActive() != s.ramping ||
            (!s.ramping && band.filter->changeCount() != s.changes))
            return false;
    }
    return true;
}

void bwFilterChain::build(const bwChainBand* bands, int count, int channels)
{
    ++buildCount_;
    stepCount_ = 0;
    groupCount_ = 0;
    conveyorCount_ = 0;
    laneSetCount_ = 0;
    seenCount_ = count;
    seenChannels_ = channels;
    for (int k = 0; k < count; ++k)
    {
        const bwChainBand& band = bands[k];
        Seen& s = seen_[static_cast<size_t>(k)];
        s = Seen{band.filter, 0, 0, band.first, band.channels, false};
        if (band.filter != nullptr)
        {
            s.serial = band.filter->serial();
            s.changes = band.filter->changeCount();
            s.ramping = band.filter->isRampActive();
        }
    }

    int k = 0;
    while (k < count)
    {
        if (coveredChannels(bands[k], channels) <= 0)
        {
            ++k;
            continue;
        }
        if (steadyTwoPole(bands[k]) == nullptr)
        {
            steps_[static_cast<size_t>(stepCount_++)] = Step{StepKind::kBand, k};
            ++k;
            continue;
        }
        // The run of steady two-pole bands (and skipped ones) up to the next band of its own.
        int end = k + 1;
        while (end < count &&
               (coveredChannels(bands[end], channels) <= 0 || steadyTwoPole(bands[end]) != nullptr))
            ++end;
        fuseRun(bands, k, end, channels);
        k = end;
    }
}

void bwFilterChain::fuseRun(const bwChainBand* bands, int begin, int end, int channels)
{
    // Two buffers share vectors when the same bands process both; the others run alone.
    int b = 0;
    // Two-pole sections treat each channel on its own, so taking the whole run through one buffer
    // before starting the next gives the same samples as going band by band.
    while (b < channels)
    {
        // With three buffers that all bands process, 0 and 1 form a pair and 2 runs alone. If one
        // band leaves out buffer 1, buffer 0 runs alone and 1 is then tried with 2.
        bool pair = b + 1 < channels;
        for (int k = begin; pair && k < end; ++k)
            pair = (stateChannelFor(bands[k], channels, b) < 0) ==
                   (stateChannelFor(bands[k], channels, b + 1) < 0);
        fuseBuffers(bands, begin, end, channels, b, pair ? b + 1 : -1);
        b += pair ? 2 : 1;
    }
}

void bwFilterChain::fuseBuffers(const bwChainBand* bands, int begin, int end, int channels, int a,
                                int b)
{
    remaining_ = 0;
    for (int k = begin; k < end; ++k)
        if (stateChannelFor(bands[k], channels, a) >= 0)
            remaining_ += static_cast<bwBiquadFilter*>(bands[k].filter)->sectionCount();
    const int conveyorStep = stepCount_;
    if (conveyorFor(remaining_))
        buildConveyor(bands, begin, end, channels, a, b);
    openGroup(b < 0 ? 1 : 2, a, b);
    forEachSection(bands, begin, end, channels, a, b,
                   [&](const double* coefficients, double* stateA, double* stateB)
                   { addSection(coefficients, stateA, stateB); });
    closeGroup();
    if (conveyorStep < stepCount_ &&
        steps_[static_cast<size_t>(conveyorStep)].kind == StepKind::kConveyor)
    {
        ConveyorRun& run =
            conveyors_[static_cast<size_t>(steps_[static_cast<size_t>(conveyorStep)].index)];
        run.groupSteps = stepCount_ - conveyorStep - 1;
        run.groupSections = groups_[static_cast<size_t>(groupCount_ - run.groupSteps)].sections;
    }
}

bool bwFilterChain::conveyorFor(int sections) const
{
    return sections >= kConveyorFewestSections &&
           (kernel_ == Kernel::kByShape || kernel_ == Kernel::kAvx512) && avx512Available();
}

void bwFilterChain::buildConveyor(const bwChainBand* bands, int begin, int end, int channels, int a,
                                  int b)
{
    const int sections = remaining_;
    const int units = (sections + 7) / 8;
    ConveyorRun run{
        {laneSetCount_, laneSetCount_ + units}, units, sections, b < 0 ? 1 : 2, a, b, 0, 0};
    for (int j = 0; j < units * run.channels; ++j)
        lanes_[static_cast<size_t>(laneSetCount_ + j)] = paddingLanes(padding_);
    int s = 0;
    forEachSection(bands, begin, end, channels, a, b,
                   [&](const double* coefficients, double* stateA, double* stateB)
                   {
                       double* states[2] = {stateA, stateB};
                       for (int c = 0; c < run.channels; ++c)
                       {
                           bwChainLanes& l = lanes_[static_cast<size_t>(run.firstUnits[c] + s / 8)];
                           const int lane = s % 8;
                           l.b0[lane] = coefficients[0];
                           l.b1[lane] = coefficients[1];
                           l.b2[lane] = coefficients[2];
                           l.a1[lane] = coefficients[3];
                           l.a2[lane] = coefficients[4];
                           l.order[lane] = s;
                           l.state[lane] = states[c];
                       }
                       ++s;
                   });
    laneSetCount_ += units * run.channels;
    conveyors_[static_cast<size_t>(conveyorCount_)] = run;
    steps_[static_cast<size_t>(stepCount_++)] = Step{StepKind::kConveyor, conveyorCount_};
    ++conveyorCount_;
}

bool bwFilterChain::runConveyor(const ConveyorRun& run, double** buffers, int frames) const
{
    bool finite = true;
#if BW_CHAIN_VECTOR_KERNELS
    for (int c = 0; c < run.channels; ++c)
    {
        const bwChainConveyor g{&lanes_[static_cast<size_t>(run.firstUnits[c])], run.units,
                                run.sections, buffers[c == 0 ? run.a : run.b]};
        finite = bwChainRunConveyor(g, frames) && finite;
    }
#else
    (void)run, (void)buffers, (void)frames;
#endif
    return finite;
}

void bwFilterChain::openGroup(int channels, int a, int b)
{
    // The form for what is left of the run, and groups of even size that hold it.
    const Kernel form = kernel_ == Kernel::kByShape ? formFor(channels, remaining_) : kernel_;
    const Layout layout = layoutOf(form, channels);
    const int capacity = layout.registers * layout.width / channels;
    const int groups = (remaining_ + capacity - 1) / capacity;
    target_ = groups > 0 ? (remaining_ + groups - 1) / groups : capacity;
    width_ = layout.width;
    registers_ = layout.registers;
    open_ = Group{form, laneSetCount_, 0, 0, channels, a, b};
    stagedCount_ = 0;
}

void bwFilterChain::addSection(const double* coefficients, double* stateA, double* stateB)
{
    if (stagedCount_ == target_)
    {
        closeGroup();
        openGroup(open_.channels, open_.a, open_.b);
    }
    --remaining_;
    Staged& section = staged_[static_cast<size_t>(stagedCount_++)];
    std::copy(coefficients, coefficients + 5, section.coefficients);
    section.state[0] = stateA;
    section.state[1] = stateB;
}

void bwFilterChain::closeGroup()
{
    const int sections = stagedCount_;
    if (sections == 0)
        return;
    // Section s goes to register s mod R at position s / R (see bwFilterChainSkewed.h).
    const int perRegister = width_ / open_.channels;
    const int registers = (sections + perRegister - 1) / perRegister;
    for (int j = 0; j < registers; ++j)
        lanes_[static_cast<size_t>(laneSetCount_ + j)] = paddingLanes(padding_);
    for (int s = 0; s < sections; ++s)
    {
        const Staged& section = staged_[static_cast<size_t>(s)];
        bwChainLanes& l = lanes_[static_cast<size_t>(laneSetCount_ + s % registers)];
        for (int c = 0; c < open_.channels; ++c)
        {
            const int i = s / registers * open_.channels + c;
            l.b0[i] = section.coefficients[0];
            l.b1[i] = section.coefficients[1];
            l.b2[i] = section.coefficients[2];
            l.a1[i] = section.coefficients[3];
            l.a2[i] = section.coefficients[4];
            l.order[i] = s;
            l.state[i] = section.state[c];
        }
    }
    open_.registers = registers;
    open_.sections = sections;
    laneSetCount_ += registers;
    groups_[static_cast<size_t>(groupCount_)] = open_;
    steps_[static_cast<size_t>(stepCount_++)] = Step{StepKind::kGroup, groupCount_};
    ++groupCount_;
    stagedCount_ = 0;
}

bool bwFilterChain::runGroup(const Group& group, double** buffers, int frames) const
{
    const bwChainGroup g{&lanes_[static_cast<size_t>(group.firstLanes)],
                         group.registers,
                         group.sections,
                         group.channels,
                         buffers[group.a],
                         group.b < 0 ? nullptr : buffers[group.b]};
#if BW_CHAIN_VECTOR_KERNELS
    switch (group.form)
    {
    case Kernel::kAvx512:
        return bwChainRunAvx512(g, frames);
    case Kernel::kAvx:
        return bwChainRunAvx(g, frames);
    case Kernel::kSse2:
        return bwChainRunSse2(g, frames);
    default:
        break;
    }
#endif
    return runPlain(g, frames);
}
