// bwKQ: the equaliser effect. Up to 63 bands of ten filter types with up to four sections each,
// 1x/2x/4x oversampling, two clip stages, stereo/mid-side/mono processing, two spectrum
// analysers with an optional matching delay, 656 parameters, eight programs and the user's
// "Init" preset.
//
// Threads. The render thread runs processReplacing and setBypass; any host thread sets
// parameters, loads programs and changes the rate, and prepares the block size before the unit
// is initialised (never while a block runs); the main thread runs the editor. Three named
// mutexes serialise them, always "processing" before "filters" or "analyzer", never "filters"
// and "analyzer" together:
//   processing  held by a block from start to end; guards the oversamplers, the clippers, the
//               processing channel count and the rate-dependent state of the filters
//   filters     guards which filters the chain holds and every call into a live filter
//   analyzer    guards the analysers against their feeding
// Parameter values are the parameter objects' own atomics, read and written by every thread
// without a lock. Every integer taken from a value is clamped to its range before it indexes
// anything, and no value that is not finite reaches a filter. The delay rings are allocated
// once; a new length is a request that the render thread adopts at its next block. No sample
// that is not finite leaves a block: such input is taken as silence, and a stage whose state
// has become non-finite starts again from silence. The editor is reached only through the
// mailbox of AudioEffectX, so nothing but the main thread ever calls into it.
#pragma once

#include "AudioEffectX.h"
#include "bwArray.h"
#include "bwDelayLine.h"
#include "bwFilterChain.h"
#include "bwFilterFactory.h"
#include "bwKQParamIds.h"
#include "bwKQParameterTable.h"
#include "bwKQProgram.h"
#include "bwNamedMutex.h"
#include "bwPlugParam.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <shared_mutex>

class bwAnalyzer;
class bwClipper;
class bwFilter;
class bwOversampler;

// The maker's web address, shown where the user is asked to update.
extern const char* const kBwKQWebAddress;

class bwKQ : public AudioEffectX
{
public:
    // The delay rings hold the longest matching delay, half the largest analysis size.
    static constexpr int kMaxDelayLength = 16384;
    // Decay rates of "FFT Decay", by value index (the analysis sizes of "FFT Res" are
    // kAnalysisSizes of the parameter table).
    static constexpr float kDecayRates[4] = {0.0f, 10.0f, 30.0f, 120.0f};

    // Builds the effect for an Audio Unit instance: the parameter table, the filter factory, the
    // analysers, clippers and oversamplers, the bank of the eight factory programs, and starts
    // with program 0 ("Init", or the user's stored "Init" record).
    explicit bwKQ(AudioUnit instance);
    ~bwKQ() override;

    // ---- AUBase ----
    // Takes the channel counts from the output format, then initialises the base (block size,
    // sample rate, resume).
    ComponentResult Initialize() override;

    // ---- Render path ----
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    // The whole chain on 64-bit buffers, in place; the inputs may be modified. With one host
    // channel both pointers of a side are the same buffer.
    virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 frames);
    // Grows every render buffer for blocks of up to `frames` frames (under "processing"), so that
    // no block up to that length allocates on the render thread.
    void setBlockSize(VstInt32 frames) override;
    // The effect bypasses itself (render thread): while bypassed a block plays its input delayed
    // by the matching delay, the latency it announces, and keeps that delay's rings current, so
    // that neither switch shifts the timing or replays stale audio. Always true.
    bool setBypass(bool onOff) override;

    // ---- Parameter table (reading) ----
    void setProgram(VstInt32 index) override;
    float getParameter(VstInt32 index) override;
    float getParameterDefault(VstInt32 index) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterDisplayForValue(VstInt32 index, float value, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    bool canParameterBeAutomated(VstInt32 index) override;
    VstInt32 getParameterNumValues(VstInt32 index) override;
    bool getParameterValueText(VstInt32 index, VstInt32 valueIndex, char* text) override;
    // The real value (Hz, dB, octaves, an index, 0/1); 0 for an index without a parameter.
    virtual float getParameterReal(VstInt32 index);
    // The real default; 0 for an index without a parameter.
    float getParameterDefaultReal(VstInt32 index);
    // The parameter's mapping of a real value to a normalised one, not clamped; the real value
    // itself for an index without a parameter.
    float toNormalized(const int& index, const float& real);

    // ---- Parameter changes ----
    // Stores the normalised value as it comes, applies what it means to the running effect, then
    // tells the Audio Unit's parameter storage and the editor. Any thread.
    void setParameter(VstInt32 index, float value) override;
    // Re-applies the whole state: rebuilds the filter chain and passes every global parameter
    // but the band count through setParameter again. A resume reached from inside a resume on
    // the same thread returns at once.
    void resume() override;
    void suspend() override;
    // An edit in real units from the editor: mapped, clamped to 0..1 and sent as an automated
    // edit (nothing without an editor).
    virtual void setParameterReal(VstInt32 index, float real);

    // ---- Life cycle ----
    // Re-rates everything that depends on the sample rate (filters, analysers, clippers, the
    // frequency ranges). Any thread; a rate that is not finite and positive is ignored.
    void setSampleRate(float rate) override;
    // Half a second of samples at the output rate.
    VstInt32 getGetTailSize() override;
    VstInt32 getVendorVersion() override;

    // ---- Programs and chunks ----
    void getProgramName(char* name) override;
    void setProgramName(char* name) override;
    // Sets the current program name (first 28 characters) and the name of its bank record.
    void setProgramName(const char* name);
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    // The current state as one record (isPreset) or as the bank of eight. The data belongs to the
    // calling thread and stays valid until that thread's next getChunk.
    VstInt32 getChunk(void** data, bool isPreset) override;
    // Loads a record (2672 bytes, isPreset) or a bank (21376 bytes); any other size loads
    // nothing. Always ends with resume; returns 0.
    VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override;
    // 2672 bytes for a record, 21376 for the bank.
    VstInt32 chunkSize(bool isPreset) override;
    // Applies a record's values without side effects but the write-back into the Audio Unit's
    // parameter storage (the caller resumes afterwards). Older versions are converted; a newer
    // one raises a one-time alert and loads as version 3.
    void loadProgram(const bwKQProgram* record);

    // ---- Factory presets ----
    // Resets every parameter to its default and writes factory program `index` (0..7; any other
    // index only resets). Program 0 then takes the user's stored "Init" record when there is one.
    // Resumes when *refresh is true.
    void loadFactoryPreset(VstInt32 index, bool* refresh) override;
    // Writes the next band (slot = current band count) and raises the band count by one.
    void addPresetFilter(const int& type, const bool& bypass, const float& frequency,
                         const float& gain, const float& bandwidth, const float& q,
                         const int& stackIndex, const bool& onCh1, const bool& onCh2);
    // Stores the current state as the user's "Init" record in the preferences.
    void saveInitPreset();

    // ---- Filter bank queries (editor) ----
    // The live filter's type name into text; text untouched for a slot out of range.
    void getFilterName(const int& slot, char* text);
    // The live filter's flags; 0 for a slot out of range.
    int getFilterFlags(const int& slot);
    // Replaces count frequencies (Hz) by the live filter's response (dB); untouched out of range.
    void fetchFilterGains(const int& slot, float* freqsInDbOut, const int& count);
    // The factory's name of a type; the empty text for an unregistered type.
    void getFilterTypeName(const int& type, char* text);
    // The preview of a type at its default settings (main thread).
    void getFilterTypeResponse(const int& type, float* freqsInDbOut, const int& count);
    // The prototype's default bandwidth and Q; 1.0 and 0.71 for an unregistered type.
    void getFilterTypeDefaults(const int& type, float* bandwidth, float* q);

    // Analyser 0 or 1 (any other channel gives null).
    bwAnalyzer* getAnalyzer(const int& channel);

    // ---- State for tests and diagnostics ----
    // Number of live band filters.
    int numLiveFilters();
    // The live filter of a slot, for inspection with "filters" held by the caller
    // (lockFilters/unlockFilters); null out of range.
    bwFilter* liveFilter(const int& slot);
    void lockFilters(const char* place) { filtersMutex_.lock(place); }
    void unlockFilters(const char* place) { filtersMutex_.unlock(place); }
    // Oversampling factor of the current oversamplers (1, 2 or 4).
    int oversamplingFactor() const { return factor_.load(std::memory_order_relaxed); }
    int numProcessChannelsNow() const
    {
        return numProcessChannels_.load(std::memory_order_relaxed);
    }
    int numIoChannelsNow() const { return numIoChannels_.load(std::memory_order_relaxed); }
    // The delay length last requested (what the next block adopts).
    int requestedDelayLength() const;
    const bwClipper& oversampledClipperForTest() const { return *oversampledClipper_; }
    const bwClipper& outputClipperForTest() const { return *outputClipper_; }
    const bwKQProgram& programRecord(int index) const { return programs_[index]; }

protected:
    // ---- Parameter table ----
    void buildParameters();
    bwPlugParam* param(int index) const
    {
        return index >= 0 && index < kNumParams ? parameters_[index].get() : nullptr;
    }
    // True for the parameters whose range follows the sample rate (12, 13, band frequencies).
    static bool hasRateDependentRange(int index);
    // The mappings of an existing parameter, safe against a concurrent change of its range.
    float realOf(int index, float normalized) const;
    float normalizedOf(int index, float real) const;
    // The normalised value in 0..1 that gives back exactly the real value when one does, else
    // the settled nearest (bwPlugParam::exactNormalized): what every load of a real value stores.
    float exactNormalizedOf(int index, float real) const;
    // The current normalised value of an existing parameter (an atomic of the object itself).
    float normalizedValue(int index) const { return parameters_[index]->normalized(); }
    // The real value of an existing parameter at its current normalised value.
    float currentReal(int index) const { return realOf(index, normalizedValue(index)); }
    // The normalised value of an existing parameter, stored without side effects (a band's
    // bypass or channel switch only tells the band stage to read its switches again).
    void storeNormalized(int index, float x);
    // Stores normalised value n that a program load gives real value v; for a parameter whose
    // range follows the sample rate it also remembers v, so that a rate change that comes before
    // any other change of the value loads v again into the new range.
    void storeLoadedValue(int index, float v, float n);
    // Forgets the real value a load gave a parameter: a value set since then is the one to keep.
    void forgetLoadedValue(int index);
    // A new maximum of a parameter whose range follows the sample rate (rangeMutex_ held
    // exclusively by the caller): the real value is kept, and a loaded one that its range
    // clamped comes back as far as the new range reaches.
    void setRateDependentMax(int index, float maximum);
    // The view-mode label of a value index in the current stereo coding; false outside 0..3.
    bool viewModeText(int valueIndex, char* text, std::size_t size) const;
    // The current real value of an indexed parameter as a value index, truncated toward zero
    // and clamped to the values of its row; a value that is not a number reads as the row's
    // fallback index.
    int indexOf(int paramIndex) const;
    // As indexOf, but a value below the values reads as -1 and one above them as the number of
    // values, for the readers that report or ignore such a value; a value that is not a number
    // reads as the row's fallback index (-1 for these readers' rows).
    int indexOrOutside(int paramIndex) const;
    // indexOrOutside for a normalised value other than the current one.
    int indexOrOutside(int paramIndex, float normalized) const;
    // The real value of a band parameter as a filter may take it: inside the parameter's range
    // and finite.
    double filterValue(int paramIndex) const;

    // ---- Parameter changes ----
    // What a new value of a parameter does to the running effect, given the parameter index.
    using ChangeHandler = void (bwKQ::*)(int index);
    // The handler of an existing parameter; null for a parameter that is only stored.
    static ChangeHandler changeHandler(int index);
    void onOversample(int index);
    void onFftDecay(int index);
    void onBandCount(int index);
    // View mode and editor open: every setting restarts both analysers.
    void onAnalyzerRestart(int index);
    void onFftRes(int index);
    void onMatchFftDelay(int index);
    void onClipType(int index);
    void onStereoMode(int index);
    void onBandType(int index);
    // Frequency, gain, bandwidth, Q and stack reach the band's live filter.
    void onBandValue(int index);

    // ---- Filter bank ----
    bwFilter* makeFilter(const int& slot);
    // Called with "filters" held.
    bwFilter* makeFilterOfType(const int& slot, const int& type);
    void setFilterType(const int& slot, const int& type);
    void recreateFilters();
    // Applies the band count: one more than the chain appends, any other count rebuilds.
    void setBandCount(int count);
    // Applies a band's frequency, gain, bandwidth, Q or stack to its live filter, if any.
    void applyBandValue(int slot, int offset);
    void clearFilterChain();

    // ---- Render path ----
    // The band stage, "filters" held: the live bands in slot order, in place on the work
    // buffers, each on the channels its bypass and channel switches select.
    void runBandStage(double** work, int channels, int frames);
    // The buffers band k processes in this block; none (a null filter) when it is skipped.
    bwChainBand bandRoute(int k, int channels) const;
    // Band k's bypass and channel switches as the band stage reads them (kBandRuns, kBandOn1,
    // kBandOn2 bits).
    uint8_t bandSwitchesOf(int k) const;
    void feedAnalyzers(int viewMode, const double* a, const double* b, const int& frames);
    // Publishes a new delay length (0..kMaxDelayLength), sets and announces the latency.
    void setDelayLength(const int& samples);
    // Asks the render thread to clear the rings and restart them at the current length.
    void requestDelayClear();
    void setOversamplingMode(const int& mode);

    // The steps of a block (render thread, "processing" held), in their order.
    // Grows the work buffers for n frames at the largest factor; false when memory ran out.
    bool growWorkBuffers(int P, int n);
    // How the processing channels carry the audio: one mono channel, left and right, or mid and
    // side.
    enum class ChannelCoding
    {
        kMono,
        kLeftRight,
        kMidSide
    };
    static ChannelCoding codingOf(int P, bool ms);
    // A block whose coding differs from the previous block's: what the matching delay holds is
    // re-coded for this block, so it plays on as it was written; leaving one-channel processing,
    // the second decimator starts from silence.
    void followCodingChange(int P, bool ms);
    // Re-codes every frame of the matching rings from one coding to another.
    void recodeMatchingDelay(ChannelCoding from, ChannelCoding to);
    // Stores left and right into frame j of the matching rings, coded as `coding` codes them.
    void storeDelayFrame(int j, double l, double r, ChannelCoding coding);
    // First block after bypass: the matching rings take the bypassed input, coded as this block
    // codes its input, so the delay plays on from it.
    void resumeDelayFromDryInput(int P, int IO, bool ms);
    // Stereo coding of the host's input in place: the mono sum, or mid and side.
    void encodeInput(double** in, int P, int IO, bool ms, int n);
    // Where the analysers listen in this block (position -1 when the editor is closed) and
    // what they show; read once a block, after the input is coded.
    struct AnalyzerTap
    {
        int position = -1;
        int viewMode = 0;
    };
    AnalyzerTap readAnalyzerTap() const;
    // Feeds the analysers from channels, "analyzer" held (place names the lock).
    void feedAnalyzerTap(const AnalyzerTap& tap, double* const* channels, int n, const char* place);
    // The filter stage on the work buffers; a band whose state became non-finite is reset and a
    // non-finite result is replaced by silence.
    void runBandFilters(int P, int m);
    // The clip stage when a clip type is chosen; true when it is (the output clips too).
    bool runClipStage(int P, int m);
    // The oversampled clip stage, in pieces the clipper's bias buffer holds.
    void runOversampledClipper(int P, int m);
    // The host-rate input into the work buffers, through the oversamplers.
    void upsampleInto(double** in, int P, int n);
    // Decimation into out; a decimator whose state became non-finite is reset and its
    // non-finite output replaced by silence.
    void downsampleInto(double** out, int P, int n);
    // Mid-side decoding, the output clip stage, the mono copy and the output's finite guard.
    void decodeOutput(double** out, int P, int IO, bool ms, bool clip, int n);

    // Writes every parameter's current value back into the Audio Unit's parameter storage:
    // the last step of everything that changes values without setParameter (loads, range
    // changes). The ids without a parameter are left as the host set them.
    void storeHostValues();

    // ---- Programs ----
    // Writes the current name and real values as one record.
    void writeRecord(bwKQProgram& record);
    // Applies real value v to parameter i as a program load does: mapped through
    // exactNormalizedOf (the Audio Unit's stored value preferred when it gives the same real
    // value), clamped to 0..1; a value that is not finite loads the default.
    void applyProgramValue(int index, float v);
    // The level window of a record of version 2 or lower: centre plus and minus range, clamped
    // into the level range with the low end below the high end.
    void applyOldLevelWindow(float centre, float range);
    // The user's stored "Init" record, if one of exactly 2672 bytes is stored.
    bool readInitPreset(bwKQProgram& record);

    // ---- Members ----
    bwArray<double> workBuffers_[2];
    bwArray<double> ioBuffers_[2];
    bwArray<double> viewMixBuffer_;
    // The matching delay and the dry rings beside it: lengths requested by setDelayLength and
    // the analysis-size change, adopted by the render thread at its next block.
    bwDelayLine delayLine_{kMaxDelayLength};

    std::unique_ptr<bwAnalyzer> analyzers_[2];
    bwFilterFactory filterFactory_;
    // Slots 0 .. filterCount_-1 hold the live filters; guarded by "filters".
    std::array<std::unique_ptr<bwFilter>, kNumBands> filterChain_;
    int filterCount_ = 0;
    // The band stage (render thread, "filters" held): what each band processes in this block,
    // and the runner that fuses the steady two-pole bands, which rebuilds its groups when the
    // bands change.
    std::array<bwChainBand, kNumBands> bandRoutes_{};
    // Every band's switches (bandSwitchesOf), read again by the next block after any store of a
    // bypass or channel switch raises the flag: the values change rarely and blocks are short.
    static constexpr uint8_t kBandRuns = 1, kBandOn1 = 2, kBandOn2 = 4;
    std::array<uint8_t, kNumBands> bandSwitches_{};
    std::atomic<bool> bandSwitchesStale_{true};
    bwFilterChain bandChain_{kNumBands, 2};
    // Guarded by "processing"; `factor_` mirrors their factor for readers without the lock.
    std::unique_ptr<bwOversampler> oversamplers_[2];
    std::atomic<int> factor_{1};
    std::unique_ptr<bwClipper> oversampledClipper_;
    std::unique_ptr<bwClipper> outputClipper_;
    // Written under "processing"; the render thread reads them once per block.
    std::atomic<int> numProcessChannels_{2};
    std::atomic<int> numIoChannels_{2};
    // The coding of the previous block (render thread), which the matching rings hold.
    ChannelCoding lastBlockCoding_ = ChannelCoding::kLeftRight;
    // Bypass as setBypass last set it, and whether the previous block was bypassed (render
    // thread).
    std::atomic<bool> bypassed_{false};
    bool lastBlockBypassed_ = false;
    // The view-mode labels in use: mid-side ("M+S" ...) or left-right ("L+R" ...).
    std::atomic<bool> midSideLabels_{false};

    // The parameter objects give names, units, ranges, mappings, texts and the current
    // normalised values (atomics of their own, read and written by every thread without a
    // lock). The ranges of the frequency parameters change only under rangeMutex_ (exclusive),
    // and their mappings are read under it (shared). The objects hold their defaults as plain
    // floats that a rate change rewrites, so the normalised defaults are mirrored here as
    // atomics for readers on other threads. Entries of band offset 7 are null.
    std::array<std::unique_ptr<bwPlugParam>, kNumParams> parameters_;
    std::array<std::atomic<float>, kNumParams> defaults_{};
    // Number of values of each indexed parameter, 0 for the others; fixed after construction.
    std::array<VstInt32, kNumParams> numValuesOf_{};
    mutable std::shared_mutex rangeMutex_;
    // The real value the last program load gave each parameter whose range follows the rate,
    // the normalised value it stored for it (not a number when there is none) and the host value
    // the Audio Unit's storage held then; guarded by rangeMutex_.
    struct LoadedReal
    {
        float real = std::numeric_limits<float>::quiet_NaN();
        float normalized = std::numeric_limits<float>::quiet_NaN();
        float hostValue = std::numeric_limits<float>::quiet_NaN();
    };
    std::array<LoadedReal, kNumParams> loadedReals_{};
    // Whether loadedReals_ holds a load's value for a parameter, read without the lock: a
    // setParameter (also the render thread's, for scheduled values) takes rangeMutex_ exclusively
    // only when there is a loaded value to forget.
    std::array<std::atomic<bool>, kNumParams> loadedRealHeld_{};
    // The bank and the program name; guarded by programMutex_ (never held while taking another
    // lock).
    bwKQProgram programs_[kNumPrograms];
    char programName_[kProgramNameLength + 1] = "";
    std::mutex programMutex_;

    bwNamedMutex filtersMutex_;
    bwNamedMutex processingMutex_;
    bwNamedMutex analyzerMutex_;

private:
    static std::atomic<bool> newerVersionWarned;
};
