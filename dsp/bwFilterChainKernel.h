// bwFilterChainKernel: what the filter chain hands its vector kernels. Plain data and
// declarations only: the kernels are compiled with their own instruction sets, so nothing here
// may be an inline function that one of them would emit in a form another CPU cannot run.
#pragma once

// One vector register's worth of recursions (lanes) of a fused group: up to eight, each one
// two-pole section of one channel. A kernel with fewer lanes per register uses the first ones.
constexpr int kChainMostLanes = 8;
struct alignas(64) bwChainLanes
{
    // The section's working coefficients per lane: y = b0 x + b1 x[-1] + b2 x[-2] - a1 y[-1] -
    // a2 y[-2]; zero in a padding lane.
    double b0[kChainMostLanes], b1[kChainMostLanes], b2[kChainMostLanes], a1[kChainMostLanes],
        a2[kChainMostLanes];
    // The lane's section index within its group: the skewed kernels run section s on sample
    // t - s at step t. kChainPadding in a padding lane.
    double order[kChainMostLanes];
    // The lane's state words s1, s2 in the filter (a two-pole section's State); for padding,
    // scratch words that no one reads.
    double* state[kChainMostLanes];
};

constexpr double kChainPadding = 1e300;
// The denormal flush of a section (kCascadeFlush, which the kernels cannot include).
constexpr double kChainFlush = 1e-18;

// A fused group: sections consecutive sections of one channel (channels 1, buffer a) or of two
// channels at once (channels 2, buffers a and b), lanes section-major (section s, channel c is
// lane s * channels + c), packed into registers lane sets; filtered in place.
struct bwChainGroup
{
    const bwChainLanes* lanes;
    int registers;
    int sections;
    int channels;
    double* a;
    double* b;
};

// The vector kernels exist on x86-64 only (SSE2 is its baseline); elsewhere the chain runs its
// plain loop.
#if defined(__x86_64__)
#define BW_CHAIN_VECTOR_KERNELS 1
#else
#define BW_CHAIN_VECTOR_KERNELS 0
#endif

// The vector kernels: frames samples through a group, bit for bit what the sections give one
// after another; true when every state word the group keeps is finite. Two lanes per register with
// SSE2 (up to kChainSse2Registers registers), four with AVX (up to kChainAvxRegisters), eight with
// AVX-512 (up to kChainAvx512PairRegisters for a pair of channels, kChainAvx512Registers for one);
// the caller checks that the CPU runs AVX or AVX-512.
constexpr int kChainSse2Registers = 4;
constexpr int kChainAvxRegisters = 4;
constexpr int kChainAvx512Registers = 4;
// Six registers of a pair (24 sections): in blocks of 512, 24 to 32 sections cost within 4% of
// each other, and in blocks of 32 to 128 24 cost the least; more registers only add code.
constexpr int kChainAvx512PairRegisters = 6;
// One channel's run of sections for the conveyor kernel: unit u holds sections 8u .. 8u + 7 in its
// lanes 0 .. 7 (the last unit's lanes beyond the run are padding); filtered in place.
struct bwChainConveyor
{
    const bwChainLanes* units;
    int unitCount;
    int sections;
    double* x;
};
// The conveyor (AVX-512): blocks of 1 .. kChainConveyorMostFrames frames through a run of at
// least ceil(frames / 8) + 1 units, bit for bit what the sections give one after another; true
// when every state word it keeps is finite. It keeps ceil(frames / 8) + 1 units in registers: up
// to 48 frames, beyond which they no longer fit and the groups are faster.
constexpr int kChainConveyorMostFrames = 48;
bool bwChainRunConveyor(const bwChainConveyor& conveyor, int frames);
bool bwChainRunSse2(const bwChainGroup& group, int frames);
bool bwChainRunAvx(const bwChainGroup& group, int frames);
bool bwChainRunAvx512(const bwChainGroup& group, int frames);
