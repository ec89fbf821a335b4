// Parameter changes: what each one applies, what the host storage and the editor are told,
// and the re-synchronisation `resume`.
#include "coreTestSupport.h"

#include "bwAnalyzer.h"
#include "bwClipper.h"
#include "bwFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

// Counts the setParameter calls that reach the effect, per thread.
class CountingKQ : public bwKQ
{
public:
    // The null argument means no component instance is behind the effect. While the base
    // constructor runs, virtual calls resolve to bwKQ's own setParameter, so parameters set there
    // are not recorded.
    CountingKQ() : bwKQ(nullptr) {}
    void setParameter(VstInt32 index, float value) override
    {
        {
            // The lock covers the recording only and is released before the hook runs. The hook
            // may start and join a thread that comes through here itself, which would deadlock if
            // the lock were still held.
            std::lock_guard lock(mutex_);
            calls_[std::this_thread::get_id()].push_back(index);
        }
        if (onSet)
            onSet(index);
        bwKQ::setParameter(index, value);
    }
    std::vector<int> callsOf(std::thread::id thread)
    {
        std::lock_guard lock(mutex_);
        // Returns a copy made under the lock. A thread that never set anything gets an empty list,
        // because the map's operator[] inserts one.
        return calls_[thread];
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    // Runs on the calling thread, after the call is recorded and before bwKQ applies the value.
    // Nothing guards the hook itself, so it is assigned only while no other thread uses the
    // effect.
    std::function<void(int)> onSet;

private:
    std::mutex mutex_;
    std::map<std::thread::id, std::vector<int>> calls_;
};

class CoreParameterChanges : public ::testing::Test
{
protected:
    std::unique_ptr<bwKQ> fx_ = makeEffect();

    // The pointer outlives the lock, so a test uses it at once and asks again after a change that
    // may rebuild the chain.
    const bwFilter* filter(int slot)
    {
        fx_->lockFilters("test");
        const bwFilter* f = fx_->liveFilter(slot);
        fx_->unlockFilters("test");
        return f;
    }
};

TEST_F(CoreParameterChanges, OversampleSwitchesTheFactorAndRebuildsTheChain)
{
    // Starting from mode 0 makes the next call a real switch, and draining removes what this setup
    // posted to the editor.
    setReal(*fx_, kOversample, 0.0f);
    drainEditor(*fx_);
    markLiveFilters(*fx_);
    // The middle of three modes: 0.5 becomes index 1, which the host storage shows as 1, with
    // factor 2 and filters running at 2 * 44100 = 88200 Hz.
    fx_->setParameter(kOversample, 0.5f);
    EXPECT_EQ(fx_->getParameter(kOversample), 0.5f);
    EXPECT_EQ(fx_->oversamplingFactor(), 2);
    EXPECT_EQ(markedLiveFilters(*fx_), 0);
    EXPECT_EQ(filter(0)->sampleRate(), 88200.0);
    EXPECT_EQ(hostStorage(*fx_, kOversample), 1.0f);
    const EditorPosts posts = drainEditor(*fx_);
    EXPECT_TRUE(posts.updateAll);
}

TEST_F(CoreParameterChanges, AnUndefinedOversamplingModeIsReportedAndKeepsTheOversamplers)
{
    // Index 2 is the 4x mode, the factor that must survive each undefined value below.
    setReal(*fx_, kOversample, 2.0f);
    for (float v : {2.0f, -1.0f, NAN})
    {
        testing::internal::CaptureStdout();
        fx_->setParameter(kOversample, v);
        const std::string out = testing::internal::GetCapturedStdout();
        // Once per channel, and again for the value that the following resume re-applies.
        std::string expected;
        // Two channels times two passes gives four messages.
        for (int i = 0; i < 4; ++i)
            expected += "Fatal Error. bwKQ entering undefined oversampling mode\n";
        EXPECT_EQ(out, expected);
        EXPECT_EQ(fx_->oversamplingFactor(), 4);
    }
    // An impulse sent through the kept oversamplers shows that they still process after the bad
    // values.
    StereoBuffer audio(512);
    audio.left[0] = 1.0f;
    render(*fx_, audio);
    for (float s : audio.left)
        ASSERT_TRUE(std::isfinite(s));
}

TEST_F(CoreParameterChanges, BandCountAppendsOrRebuilds)
{
    setReal(*fx_, kNumFilters, 3.0f);
    markLiveFilters(*fx_);
    // One band more than the present three appends, so the three marked filters stay in place.
    fx_->setParameter(kNumFilters, 4.0f / 63.0f);
    EXPECT_EQ(markedLiveFilters(*fx_), 3);
    EXPECT_EQ(fx_->numLiveFilters(), 4);
    // The small excess gives 63 * (5/63 + 0.001) = 5.063, which still selects 5 bands, and the
    // host storage receives the whole number.
    fx_->setParameter(kNumFilters, 5.0f / 63.0f + 1e-3f);
    EXPECT_EQ(fx_->numLiveFilters(), 5);
    EXPECT_EQ(hostStorage(*fx_, kNumFilters), 5.0f);
}

TEST_F(CoreParameterChanges, AnalysisSizeAndMatchingDelay)
{
    // The requested delay is half the analysis size: 4096 for the initial 8192, and 16384 once the
    // size is 32768. The latency is that delay in seconds.
    setReal(*fx_, kMatchFftDelay, 1.0f);
    EXPECT_EQ(fx_->requestedDelayLength(), 4096);
    fx_->setParameter(kFftRes, 1.0f);
    EXPECT_EQ(fx_->getAnalyzer(0)->fftSize(), 32768);
    EXPECT_EQ(fx_->getAnalyzer(1)->fftSize(), 32768);
    EXPECT_EQ(fx_->requestedDelayLength(), 16384);
    EXPECT_DOUBLE_EQ(fx_->GetLatency(), 16384.0 / 44100.0);
    setReal(*fx_, kMatchFftDelay, 0.0f);
    EXPECT_EQ(fx_->requestedDelayLength(), 0);
    // With matching off, a new analysis size must not bring the delay back.
    fx_->setParameter(kFftRes, 0.0f);
    EXPECT_EQ(fx_->getAnalyzer(0)->fftSize(), 4096);
    EXPECT_EQ(fx_->requestedDelayLength(), 0);
    // Beyond the table: the largest size.
    fx_->setParameter(kFftRes, 7.0f);
    EXPECT_EQ(fx_->getAnalyzer(0)->fftSize(), 32768);
    EXPECT_EQ(fx_->getAnalyzer(1)->fftSize(), 32768);
}

TEST_F(CoreParameterChanges, DecayRates)
{
    // The four rates lie at thirds of the normalised range. Values above 1 take the last rate and
    // values below 0 the first.
    const std::pair<float, float> cases[] = {{0.0f, 0.0f},   {1.0f / 3, 10.0f}, {2.0f / 3, 30.0f},
                                             {1.0f, 120.0f}, {5.0f, 120.0f},    {-2.0f, 0.0f}};
    for (auto [normalised, rate] : cases)
    {
        fx_->setParameter(kFftDecay, normalised);
        EXPECT_EQ(fx_->getAnalyzer(0)->decayRate(), rate) << normalised;
        EXPECT_EQ(fx_->getAnalyzer(1)->decayRate(), rate) << normalised;
    }
}

TEST_F(CoreParameterChanges, ClipTypeSetsTheOversampledClipperOnly)
{
    setReal(*fx_, kClipType, 2.0f);
    EXPECT_EQ(fx_->oversampledClipperForTest().type(), kClipSoft);
    EXPECT_EQ(fx_->outputClipperForTest().type(), kClipHard);
    // Far beyond the range, the last clip type is taken.
    fx_->setParameter(kClipType, 9.0f);
    EXPECT_EQ(fx_->oversampledClipperForTest().type(), kClipAsym);
    EXPECT_EQ(fx_->outputClipperForTest().amplitude(), 0.0);
}

TEST_F(CoreParameterChanges, StereoModeSetsTheChannelCount)
{
    drainEditor(*fx_);
    fx_->setParameter(kStereoMode, 1.0f);
    EXPECT_EQ(fx_->numProcessChannelsNow(), 1);
    EXPECT_TRUE(drainEditor(*fx_).updateAll);
    // The middle value is index 1, mid-side: two channels again, and the view mode's texts now
    // follow that coding, so its entry 2 reads "M".
    fx_->setParameter(kStereoMode, 0.5f);
    EXPECT_EQ(fx_->numProcessChannelsNow(), 2);
    char text[16];
    fx_->getParameterValueText(kViewMode, 2, text);
    EXPECT_STREQ(text, "M");
}

TEST_F(CoreParameterChanges, AValueThatIsNotANumberTakesAFixedSetting)
{
    // The analysis size and the decay keep their defaults; the others fall to their first
    // value.
    setReal(*fx_, kNumFilters, 1.0f);
    // Every parameter first moves away from the setting NaN should give, so a NaN that was simply
    // ignored would fail the checks. The analysis size, for instance, goes to index 3 (32768) and
    // must come back to 8192.
    setReal(*fx_, bandParam(0, kBandType), 4.0f);
    setReal(*fx_, bandParam(0, kBandStack), 2.0f);
    setReal(*fx_, kFftRes, 3.0f);
    setReal(*fx_, kFftDecay, 0.0f);
    setReal(*fx_, kClipType, 2.0f);
    setReal(*fx_, kStereoMode, 2.0f);
    for (int index : std::initializer_list<int>{bandParam(0, kBandType), bandParam(0, kBandStack),
                                                kFftRes, kFftDecay, kClipType, kStereoMode})
        fx_->setParameter(index, NAN);
    EXPECT_STREQ(filter(0)->typeName(), "Master Gain");
    EXPECT_EQ(filter(0)->requestedStack(), 1);
    EXPECT_EQ(fx_->getAnalyzer(0)->fftSize(), 8192);
    EXPECT_EQ(fx_->getAnalyzer(1)->decayRate(), 30.0f);
    EXPECT_EQ(fx_->oversampledClipperForTest().type(), kClipOff);
    EXPECT_EQ(fx_->numProcessChannelsNow(), 2);
    char text[16];
    fx_->getParameterValueText(kViewMode, 0, text);
    EXPECT_STREQ(text, "L+R");
}

TEST_F(CoreParameterChanges, StackReachesTheLiveFilter)
{
    setReal(*fx_, bandParam(0, kBandType), 1.0f);
    // The index is written as a number so that a shift in the parameter layout shows up here. The
    // top value is index 3, which means a stack of 4.
    fx_->setParameter(22, 1.0f);
    EXPECT_EQ(filter(0)->stackCount(), 4);
}

TEST_F(CoreParameterChanges, AnAbsentIndexStoresNothingButIsPassedOn)
{
    drainEditor(*fx_);
    // No parameter lives at 23: reading it back gives 0, while the host storage takes 0.7
    // unconverted and the editor is still told.
    fx_->setParameter(23, 0.7f);
    EXPECT_EQ(fx_->getParameter(23), 0.0f);
    EXPECT_EQ(hostStorage(*fx_, 23), 0.7f);
    EXPECT_EQ(drainEditor(*fx_).parameters, std::set<int>{23});
}

TEST_F(CoreParameterChanges, DiscreteValuesReachTheHostStorageAsIndices)
{
    struct Case
    {
        int index;
        float normalised;
        float host;
    };
    // Discrete values are scaled by the number of values less one and rounded: 0.5 * 3 = 1.5 gives
    // 2, and 0.74 * 2 = 1.48 gives 1. Continuous ones pass unchanged, and the effect itself keeps
    // the normalised value in both cases.
    for (Case c : {Case{kFftDecay, 0.5f, 2.0f}, Case{kStereoMode, 0.74f, 1.0f},
                   Case{kDbRangeLow, 0.3f, 0.3f}, Case{bandParam(0, kBandGain), 0.9f, 0.9f},
                   Case{kMatchFftDelay, 1.0f, 1.0f}})
    {
        fx_->setParameter(c.index, c.normalised);
        EXPECT_EQ(hostStorage(*fx_, c.index), c.host) << c.index;
        EXPECT_EQ(fx_->getParameter(c.index), c.normalised) << c.index;
    }
}

TEST_F(CoreParameterChanges, ViewModeAndEditorOpenRestartTheAnalysers)
{
    for (int index : {kViewMode, kEditorOpen})
    {
        // A fresh effect for each index, so the second round does not start from analysers the
        // first one restarted.
        fx_ = makeEffect();
        fx_->setParameter(kEditorOpen, 1.0f);
        StereoBuffer audio(22050);
        // 0.1 radians per sample falls at bin 0.1 / (2 * pi) * 8192 = 130.4, hence the peak read
        // at bin 130.
        for (int i = 0; i < audio.frames(); ++i)
            audio.left[i] = audio.right[i] = static_cast<float>(std::sin(i * 0.1));
        render(*fx_, audio);
        ASSERT_GT(fx_->getAnalyzer(0)->peak(130), 1e-6f);
        // Writing the present value back shows that the call itself restarts the analysers, even
        // when nothing changes. The peak then drops to its floor.
        fx_->setParameter(index, fx_->getParameter(index));
        EXPECT_EQ(fx_->getAnalyzer(0)->peak(130), 1e-16f) << index;
    }
}

TEST_F(CoreParameterChanges, ResumeAppliesEachGlobalParameterOnceButTheBandCount)
{
    CountingKQ counting;
    counting.clear();
    counting.resume();
    std::vector<int> expected;
    for (int i = 0; i < 16; ++i)
        if (i != kNumFilters)
            expected.push_back(i);
    // The inner resume of "Oversample" returns at once.
    EXPECT_EQ(counting.callsOf(std::this_thread::get_id()), expected);
}

TEST_F(CoreParameterChanges, AResumeOnAnotherThreadIsNotSwallowed)
{
    CountingKQ counting;
    std::thread::id other;
    bool started = false;
    counting.onSet = [&](int index)
    {
        // The second thread's resume reaches this index too. Without the flag it would start a
        // further thread, and so on without end.
        if (index != kFilterView || started)
            return;
        started = true;
        // While this thread is inside resume, another thread resumes too.
        std::thread t(
            [&]
            {
                other = std::this_thread::get_id();
                counting.resume();
            });
        // Joining here makes the other resume run entirely inside this one. If the re-entry guard
        // did not tell threads apart, that resume would return at once and record nothing.
        t.join();
    };
    counting.clear();
    counting.resume();
    // The hook refers to locals that are destroyed before the effect is.
    counting.onSet = nullptr;
    // Sixteen global parameters less the band count, on each thread.
    EXPECT_EQ(counting.callsOf(other).size(), 15u);
    EXPECT_EQ(counting.callsOf(std::this_thread::get_id()).size(), 15u);
}

TEST_F(CoreParameterChanges, ResumeRebuildsAndResetsWhatFollowsTheValues)
{
    markLiveFilters(*fx_);
    drainEditor(*fx_);
    fx_->resume();
    EXPECT_EQ(markedLiveFilters(*fx_), 0);
    EXPECT_EQ(fx_->oversampledClipperForTest().phase(), 0.0);
    const EditorPosts posts = drainEditor(*fx_);
    EXPECT_TRUE(posts.updateAll);
}

TEST_F(CoreParameterChanges, SetParameterRealWithoutAnEditorDoesNothing)
{
    const float before = fx_->getParameter(18);
    // The fixture attaches no editor, and a value in real units travels as automation through the
    // editor's listener, so it has no way to arrive.
    fx_->setParameterReal(18, 50000.0f);
    EXPECT_EQ(fx_->getParameter(18), before);
}

} // namespace
