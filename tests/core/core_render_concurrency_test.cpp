// Rendering while other threads reshape the chain and read from it: one thread renders, a
// second changes band count, types, frequencies, stacks, "Oversample", "FFT Res", "Match FFT
// Delay" and "Stereo Mode", a third reads filter gains, names and analyser points. Run under
// ThreadSanitizer; every output sample must be finite.
#include "coreTestSupport.h"

#include "bwAnalyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

namespace
{

// Renders noise on a thread of its own and reads on another while the test's thread changes the
// effect; counts the blocks and notes any sample that is not finite.
class RenderAndRead
{
public:
    RenderAndRead(bwKQ& fx, int frames, unsigned seed, std::function<void()> read)
        : renderer_([this, &fx, frames, seed] { render(fx, frames, seed); }),
          reader_(
              [this, read]
              {
                  while (!done_.load())
                      read();
              })
    {
    }

    // Waits until n more blocks have been rendered.
    void waitBlocks(long n)
    {
        const long target = blocks_.load() + n;
        while (blocks_.load() < target)
            std::this_thread::yield();
    }

    // Stops both threads; true when blocks were rendered and every sample was finite.
    bool finish()
    {
        done_ = true;
        renderer_.join();
        reader_.join();
        return finite_.load() && blocks_.load() > 0;
    }

private:
    void render(bwKQ& fx, int frames, unsigned seed)
    {
        StereoBuffer audio(frames);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
        while (!done_.load())
        {
            for (int i = 0; i < audio.frames(); ++i)
            {
                audio.left[i] = dist(rng);
                audio.right[i] = dist(rng);
            }
            float* channels[2] = {audio.left.data(), audio.right.data()};
            fx.processReplacing(channels, channels, audio.frames());
            for (int i = 0; i < audio.frames(); ++i)
                if (!std::isfinite(audio.left[i]) || !std::isfinite(audio.right[i]))
                    finite_ = false;
            blocks_.fetch_add(1);
        }
    }

    std::atomic<bool> done_{false};
    std::atomic<long> blocks_{0};
    std::atomic<bool> finite_{true};
    std::thread renderer_;
    std::thread reader_;
};

TEST(CoreRenderConcurrency, ChangesAndReadsWhileRendering)
{
    auto fx = makeEffect();
    fx->setParameter(kEditorOpen, 1.0f);
    setReal(*fx, kNumFilters, 6.0f);

    RenderAndRead threads(
        *fx, 256, 7,
        [&]
        {
            float points[64], xs[64], dbs[64];
            char name[32];
            for (int k = 0; k < 12; ++k)
            {
                for (int i = 0; i < 64; ++i)
                    points[i] = 20.0f * std::pow(1000.0f, i / 63.0f);
                fx->fetchFilterGains(k, points, 64);
                fx->getFilterName(k, name);
                fx->getFilterFlags(k);
            }
            for (int a = 0; a < 2; ++a)
                fx->getAnalyzer(a)->spectrumPoints(30.0f, 20000.0f, xs, dbs, 64);
            char text[128];
            for (int index : {int(kViewMode), int(kNumFilters), bandParam(2, kBandFreq)})
            {
                fx->getParameterDisplay(index, text);
                fx->getParameterValueText(index, 1, text);
            }
        });

    // The changing thread: a fixed script, repeated, each step a few blocks apart.
    std::mt19937 rng(11);
    for (int round = 0; round < 30; ++round)
    {
        setReal(*fx, kNumFilters, static_cast<float>(3 + rng() % 10));
        for (int k = 0; k < 8; ++k)
        {
            setReal(*fx, bandParam(k, kBandType), static_cast<float>(rng() % 10));
            setReal(*fx, bandParam(k, kBandFreq), 50.0f + static_cast<float>(rng() % 15000));
            setReal(*fx, bandParam(k, kBandStack), static_cast<float>(rng() % 4));
            setReal(*fx, bandParam(k, kBandGain), static_cast<float>(rng() % 30) - 15.0f);
        }
        threads.waitBlocks(1);
        setReal(*fx, kOversample, static_cast<float>(round % 3));
        threads.waitBlocks(1);
        setReal(*fx, kFftRes, static_cast<float>(round % 4));
        setReal(*fx, kMatchFftDelay, static_cast<float>(round % 2));
        threads.waitBlocks(1);
        setReal(*fx, kStereoMode, static_cast<float>(round % 3));
        setReal(*fx, kViewMode, static_cast<float>(round % 4));
        setReal(*fx, kNumFilters, static_cast<float>(rng() % 20));
        threads.waitBlocks(2);
    }
    EXPECT_TRUE(threads.finish());
}

TEST(CoreRenderConcurrency, ProgramLoadsAndRateChangesWhileRendering)
{
    // A host thread loads presets and chunks and changes the rate while one thread renders and
    // the editor's thread reads texts, defaults, responses and spectra.
    auto fx = makeEffect();
    fx->setParameter(kEditorOpen, 1.0f);
    std::vector<unsigned char> chunk;
    {
        void* data = nullptr;
        const VstInt32 size = fx->getChunk(&data, true);
        const auto* bytes = static_cast<const unsigned char*>(data);
        chunk.assign(bytes, bytes + size);
    }

    RenderAndRead threads(*fx, 300, 3,
                          [&]
                          {
                              float points[32], xs[32], dbs[32];
                              char text[128];
                              for (int index :
                                   {int(kFreqRangeLow), int(kFreqRangeHigh),
                                    bandParam(1, kBandFreq), int(kViewMode), int(kStereoMode)})
                              {
                                  fx->getParameterDisplay(index, text);
                                  fx->getParameterDefault(index);
                                  fx->getParameterReal(index);
                                  fx->toNormalized(index, 1000.0f);
                              }
                              for (int k = 0; k < 4; ++k)
                              {
                                  for (int i = 0; i < 32; ++i)
                                      points[i] = 20.0f * std::pow(1000.0f, i / 31.0f);
                                  fx->fetchFilterGains(k, points, 32);
                              }
                              fx->getFilterTypeResponse(3, points, 32);
                              fx->getProgramName(text);
                              fx->getProgramNameIndexed(0, 2, text);
                              fx->getAnalyzer(0)->spectrumPoints(30.0f, 20000.0f, xs, dbs, 32);
                          });

    const float rates[] = {48000.0f, 96000.0f, 44100.0f};
    for (int round = 0; round < 24; ++round)
    {
        bool refresh = true;
        fx->loadFactoryPreset(round % 8, &refresh);
        threads.waitBlocks(1);
        fx->setSampleRate(rates[round % 3]);
        void* data = nullptr;
        fx->getChunk(&data, round % 2 == 0);
        threads.waitBlocks(1);
        fx->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), true);
        fx->setParameter(kEditorOpen, 1.0f);
        threads.waitBlocks(1);
    }
    EXPECT_TRUE(threads.finish());
}

} // namespace
