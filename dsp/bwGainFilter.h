// bwGainFilter: the master gain band, a ramped gain on every channel.
#pragma once

#include "bwFilter.h"

// Multiplies every channel by 10^(gain * 0.05000000074505806), gliding over the ramp length on
// every change. The constant is 0.05 in single precision, widened, so the factor differs from
// 10^(gain / 20) in the eighth digit (12 dB: 3.98107179, not 3.98107171). Its reset does nothing,
// so even a freshly set-up master gain glides from where its ramp stands (unity at
// construction). Works for any channel count; not stackable.
class bwGainFilter : public bwFilter
{
public:
    bwGainFilter();
    ~bwGainFilter() override;

    // While the ramp runs, frame by frame the factor moved one ramp step (the tick inline, no
    // virtual call) times each channel; from the frame at which it ends, and for every block
    // without a ramp, one vector multiply per channel. The same samples as the per-sample path.
    void processBlock(double** in, double** out, const int& channels, int frames) override;
    void setRampLength(const int& n) override;
    bwFilter* newInstance() const override { return new bwGainFilter; }
    const char* typeName() const override { return "Master Gain"; }
    bwFilterFlags flags() const override
    {
        return kFilterUsesGain | kFilterMasterGain | kFilterGuideLeft;
    }
    void setChannels(const int& channels) override;
    void updateCoefficients() override;
    // A flat line at the gain field, in dB.
    void response(float* freqsInDbOut, const int& count) const override;
    void tick() override;
    double processSample(const double& x, const int& channel) override;

    // The per-sample path of a whole block, whatever rampActive says.
    void processBlockPerSample(double** in, double** out, const int& channels, int frames);

    // The linear factor the processing uses now.
    double gainFactor() const { return gainFactor_; }
    const bwRamp& ramp() const { return gainRamp_; }

private:
    void steadyFrom(double** in, double** out, int channels, int first, int frames);
    // Frames 0 .. frames - 1 with the ramp advanced once per frame, as frames ticks would.
    void glide(double** in, double** out, int channels, int frames);

    bwRamp gainRamp_;
    double gainFactor_;
};
