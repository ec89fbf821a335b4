// bwOversampler: per-channel conversion between the host rate and the processing rate.
#pragma once

// Elliptic lowpass decimators at the oversampled rate (a0 = 1, numerators symmetric): gain
// 0.98855 (-0.1 dB) at 0 Hz, passband to 0.45 of the base rate, at least 120 dB of attenuation
// from 0.5 of the base rate up.
extern const double kDecimator2xNumerator[15];
extern const double kDecimator2xDenominator[15];
extern const double kDecimator4xNumerator[17];
extern const double kDecimator4xDenominator[17];

// The 1x converter and the base of the others. Upsampling holds each sample factor() times (no
// interpolation filter); downsampling runs every oversampled sample through the decimator and
// keeps the output of the first of each group. An oversampler serves one channel; it
// allocates nothing and holds no buffers (the caller supplies them). Not thread-safe: the
// owner serialises all calls.
class bwOversampler
{
public:
    bwOversampler() = default;
    virtual ~bwOversampler();
    bwOversampler(const bwOversampler&) = delete;
    bwOversampler& operator=(const bwOversampler&) = delete;

    // Writes x factor() times to out[0 .. factor()-1].
    virtual void upsample(double x, double* out);
    // Consumes in[0 .. factor()-1] and returns one base-rate sample.
    virtual double downsample(const double* in);
    // Clears the decimator state (nothing at 1x).
    virtual void reset();
    // 1, 2 or 4.
    virtual int factor() const;
    // False once the decimator state holds an infinite or NaN value; reset clears it.
    virtual bool hasFiniteState() const;

    // out receives frames * factor() samples; out must not overlap in.
    void upsampleBlock(const double* in, double* out, int frames);
    // in holds frames * factor() samples, out receives frames samples, each flushed to 0 when
    // its magnitude is below about 1e-34. out may be in.
    void downsampleBlock(const double* in, double* out, int frames);

    // Two channels, each through its own oversampler, in one pass: the same samples and states
    // as first.upsampleBlock(in0, out0, frames) and then second.upsampleBlock(in1, out1,
    // frames), which is what runs when the two are one object or of different classes.
    static void upsamplePair(bwOversampler& first, bwOversampler& second, const double* in0,
                             const double* in1, double* out0, double* out1, int frames);
    // The same for downsampleBlock; each out may be its own in. A channel's output that is the
    // other channel's input or output also runs the two one after the other.
    static void downsamplePair(bwOversampler& first, bwOversampler& second, const double* in0,
                               const double* in1, double* out0, double* out1, int frames);

    // The plain forms of the block operations: upsample or downsample per frame (virtual), and
    // downsample's output flushed.
    void upsampleBlockPlain(const double* in, double* out, int frames);
    void downsampleBlockPlain(const double* in, double* out, int frames);

protected:
    // The loops of the block operations: frames frames of this oversampler's channel (in0 to
    // out0) and, when second is not null, in the same pass those of second's (in1 to out1),
    // second being of this same class and not this object. The base runs the 1x loops; a class
    // with its own upsample or downsample supplies loops that give the same samples.
    virtual void holdFrames(bwOversampler* second, const double* in0, const double* in1,
                            double* out0, double* out1, int frames);
    virtual void decimateFrames(bwOversampler* second, const double* in0, const double* in1,
                                double* out0, double* out1, int frames);
};

// The base of the IIR converters: 32 doubles of decimator state, all 0 at construction.
class bwOversamplerIIR : public bwOversampler
{
public:
    ~bwOversamplerIIR() override;
    void reset() override;
    bool hasFiniteState() const override;
    // The decimator state (for inspection).
    const double* state() const { return state_; }

protected:
    bwOversamplerIIR();
    // The hold and the decimator of the class's factor, 2 or 4 (any other: the 1x loops).
    void holdFrames(bwOversampler* second, const double* in0, const double* in1, double* out0,
                    double* out1, int frames) override;
    void decimateFrames(bwOversampler* second, const double* in0, const double* in1, double* out0,
                        double* out1, int frames) override;

    double state_[32];
};

// Factor 2; order-14 decimator on the first 14 state elements.
class bwOversampler2IIR : public bwOversamplerIIR
{
public:
    void upsample(double x, double* out) override;
    double downsample(const double* in) override;
    int factor() const override;
};

// Factor 4; order-16 decimator on the first 16 state elements.
class bwOversampler4IIR : public bwOversamplerIIR
{
public:
    void upsample(double x, double* out) override;
    double downsample(const double* in) override;
    int factor() const override;
};
