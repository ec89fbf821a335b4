// bwFilterChain: the bands of an equaliser run in order, consecutive steady two-pole sections
// fused into vector groups.
#pragma once

#include <cstdint>
#include <vector>

#include "bwFilterChainKernel.h"

class bwFilter;

// One band as the chain runs it: the filter processes buffers first .. first + channels - 1 in
// place with its channel states 0 .. channels - 1, as processBlock(buffers + first, ...,
// channels) does. A null filter, no channels or a first buffer outside the buffers skips the
// band; channels beyond the last buffer are left out.
struct bwChainBand
{
    bwFilter* filter = nullptr;
    int first = 0;
    int channels = 0;
};

// Runs a sequence of bands on a set of buffers with the same samples, bit for bit, as each
// band's processBlock in order. Between two bands that need their own processBlock (a band in
// its ramp, a one-pole or master-gain band, any other family) the sections of the steady
// two-pole bands are fused across band boundaries: per pair of buffers that the same bands
// process (both channels in one vector), or per buffer, up to four registers (six with
// AVX-512 on a pair) of consecutive sections run sample by sample with their states in registers.
// The groups are skewed (section s works on sample t - s), so the registers of a step are
// independent and several sections share a register: with SSE2 one section of a pair or two of one
// buffer, with AVX two of a pair or four of one buffer, with AVX-512 four of a pair or eight of one
// buffer (both checked at run time). By default each group takes the form that is fastest for its
// shape (channels, sections, block length) on this CPU.
//
// With AVX-512, a long run at a short block (up to kChainConveyorMostFrames frames) runs instead as
// one conveyor per buffer: units of eight consecutive sections pass through the registers, each
// filling and draining against its own lanes while the units around it keep the step busy, so the
// skew costs about eight steps per unit rather than a group's length per group.
//
// The groups are built when the bands change (another filter, other buffers, a ramp starting
// or ending, any change of a filter's coefficients, sections or channel states, which its
// serial and change count show) and reused for every block in between; process only compares the
// bands with those it was built for, so the owner need not tell the chain of any change. Nothing
// allocates after construction and nothing locks. A chain holds no lock: its owner serialises its
// calls with every call into its filters.
class bwFilterChain
{
public:
    // Slowest first; each but the last runs every group in one form.
    enum class Kernel
    {
        kEachBand, // no groups: each band's processBlock (processEachBand)
        kPlain,    // the groups section by section with the plain loop
        kSse2,     // two lanes per register
        kAvx,      // four lanes per register
        kAvx512,   // eight lanes per register
        kByShape,  // each group the form fastest for its shape among those the CPU runs
    };

    // Room for maxBands bands on maxChannels buffers (at least 1 each); runs the fastest kernel
    // of this CPU (kByShape unless limited).
    bwFilterChain(int maxBands, int maxChannels);
    ~bwFilterChain();
    bwFilterChain(const bwFilterChain&) = delete;
    bwFilterChain& operator=(const bwFilterChain&) = delete;

    // True when this CPU (and its operating system) runs AVX, or AVX-512 (F, DQ and VL).
    static bool avxAvailable();
    static bool avx512Available();
    // The form that kByShape gives a group of that many sections of one channel or two on this
    // CPU.
    static Kernel formFor(int channels, int sections);
    // The fastest kernel this CPU runs, within the limit.
    static Kernel fastestKernel();
    // Limits the kernel that chains built from now on start with, for benchmarks and tests
    // that compare kernels (kByShape, the default, lets the CPU and the shapes decide).
    static void limitKernel(Kernel fastest);
    // Selects the kernel of the fused groups; one the CPU cannot run gives the next slower one.
    void setKernel(Kernel kernel);
    Kernel kernel() const { return kernel_; }

    // Runs count bands in order on channels buffers of frames samples, in place. More bands or
    // buffers than the chain has room for, two buffers that are one, or the kernel kEachBand
    // run band by band.
    void process(const bwChainBand* bands, int count, double** buffers, int channels, int frames);
    // True when every state that the last process ran is finite: a filter it did not run keeps
    // the states it had.
    bool statesFinite() const { return statesFinite_; }

    // The plain form: each band's processBlock in order.
    static void processEachBand(const bwChainBand* bands, int count, double** buffers, int channels,
                                int frames);

    // What the groups hold now (for tests): fused groups, bands run by their own processBlock,
    // and the builds so far.
    int groupCount() const { return groupCount_; }
    int bandStepCount() const;
    int64_t buildCount() const { return buildCount_; }

private:
    // What a band was when the groups were built: a change of any field rebuilds them.
    struct Seen
    {
        bwFilter* filter = nullptr;
        uint64_t serial = 0;
        uint64_t changes = 0;
        int first = 0;
        int channels = 0;
        bool ramping = false;
    };
    // One step of a block: a band's processBlock, a fused group, or a conveyor that stands for
    // the group steps after it at the block lengths it runs.
    enum class StepKind
    {
        kBand,
        kGroup,
        kConveyor,
    };
    struct Step
    {
        StepKind kind;
        int index; // the band, the group or the conveyor
    };
    // A run of sections on one buffer or two as one conveyor per buffer (bwChainRunConveyor):
    // its units start at lane sets firstUnits, and it stands for the next groupSteps steps, whose
    // first group holds groupSections sections.
    struct ConveyorRun
    {
        int firstUnits[2];
        int units;
        int sections;
        int channels;
        int a, b;
        int groupSteps;
        int groupSections;
    };
    // A section of the group being built.
    struct Staged
    {
        double coefficients[5];
        double* state[2];
    };
    // A fused group: its form, its lanes and its buffers.
    struct Group
    {
        Kernel form;
        int firstLanes;
        int registers;
        int sections;
        int channels;
        int a, b;
    };

    bool unchanged(const bwChainBand* bands, int count, int channels) const;
    void build(const bwChainBand* bands, int count, int channels);
    void fuseRun(const bwChainBand* bands, int begin, int end, int channels);
    void fuseBuffers(const bwChainBand* bands, int begin, int end, int channels, int a, int b);
    bool conveyorFor(int sections) const;
    void buildConveyor(const bwChainBand* bands, int begin, int end, int channels, int a, int b);
    bool runConveyor(const ConveyorRun& run, double** buffers, int frames) const;
    void openGroup(int channels, int a, int b);
    void addSection(const double* coefficients, double* stateA, double* stateB);
    void closeGroup();
    bool runGroup(const Group& group, double** buffers, int frames) const;

    int maxBands_;
    int maxChannels_;
    Kernel kernel_;
    // Lanes per register and registers per group of the form of the group being built.
    int width_ = 2;
    int registers_ = 4;

    std::vector<Seen> seen_;
    int seenCount_ = -1;
    int seenChannels_ = 0;
    std::vector<Step> steps_;
    int stepCount_ = 0;
    std::vector<Group> groups_;
    int groupCount_ = 0;
    std::vector<ConveyorRun> conveyors_;
    int conveyorCount_ = 0;
    std::vector<Staged> staged_;
    int stagedCount_ = 0;
    // The sections of the run being fused not yet staged, and the size of the open group.
    int remaining_ = 0;
    int target_ = 0;
    Group open_{};
    std::vector<bwChainLanes> lanes_;
    // The state words of every padding lane: the kernels move all lanes' states without a test.
    double padding_[2] = {0.0, 0.0};
    int laneSetCount_ = 0;
    int64_t buildCount_ = 0;
    bool statesFinite_ = true;
};
