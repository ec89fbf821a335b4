// The band stage of the render path fuses steady two-pole bands and keeps its groups across
// blocks; whatever changes between blocks (glides, stacks, types, switches, bypass, the band
// count, a rebuild, the sample rate), the whole effect gives the samples of the bands run one
// processBlock after another, bit for bit.
#include <gtest/gtest.h>

#include "bwFilterChain.h"
#include "coreTestSupport.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using Kernel = bwFilterChain::Kernel;

std::unique_ptr<bwKQ> effectWith(Kernel kernel)
{
    bwFilterChain::limitKernel(kernel);
    auto fx = makeEffect();
    bwFilterChain::limitKernel(Kernel::kAvx);
    return fx;
}

// Bands of every type and stack after the preset's, some on one channel, one bypassed.
void addBands(bwKQ& fx)
{
    const int count = static_cast<int>(fx.getParameterReal(kNumFilters));
    for (int k = count; k < count + 10; ++k)
    {
        setReal(fx, bandParam(k, kBandType), static_cast<float>((k * 7) % kNumFilterTypes));
        setReal(fx, bandParam(k, kBandFreq), 60.0f + 700.0f * static_cast<float>(k - count));
        setReal(fx, bandParam(k, kBandGain), k % 2 ? 5.0f : -4.0f);
        setReal(fx, bandParam(k, kBandStack), static_cast<float>(k % 4));
        setReal(fx, bandParam(k, kBandOnCh1), k % 5 != 1);
        setReal(fx, bandParam(k, kBandOnCh2), k % 5 != 2);
        setReal(fx, bandParam(k, kBandBypass), k % 9 == 3);
    }
    setReal(fx, kNumFilters, static_cast<float>(count + 10));
}

// A two-pole band in use among the added ones (the last one when there is none).
int twoPoleBand(bwKQ& fx, int nth)
{
    const int count = static_cast<int>(fx.getParameterReal(kNumFilters));
    int found = count - 1;
    for (int k = count - 10; k < count && nth >= 0; ++k)
    {
        const int type = static_cast<int>(fx.getParameterReal(bandParam(k, kBandType)));
        if (type != kFilterTypeMasterGain && type != kFilterType1PLowpass &&
            type != kFilterType1PHighpass && fx.getParameterReal(bandParam(k, kBandBypass)) == 0)
        {
            found = k;
            --nth;
        }
    }
    return found;
}

// The changes, one at a time, each into a chain whose steady bands are fused.
void change(bwKQ& fx, int which)
{
    const int count = static_cast<int>(fx.getParameterReal(kNumFilters));
    const int k = twoPoleBand(fx, which % 3);
    switch (which)
    {
    case 0:
        setReal(fx, bandParam(k, kBandOnCh2), 0.0f);
        break;
    case 1:
        setReal(fx, bandParam(k, kBandFreq), 2500.0f);
        break;
    case 2:
        setReal(fx, bandParam(k, kBandGain), -7.5f);
        break;
    case 3:
        setReal(fx, bandParam(k, kBandStack), 2.0f);
        break;
    case 4:
        setReal(fx, bandParam(k, kBandOnCh1), 0.0f);
        break;
    case 5:
        setReal(fx, bandParam(k, kBandBypass), 1.0f);
        break;
    case 6:
        setReal(fx, bandParam(k, kBandType), static_cast<float>(kFilterTypeLowShelf));
        break;
    case 7:
        setReal(fx, bandParam(count, kBandType), static_cast<float>(kFilterTypePeaking));
        setReal(fx, kNumFilters, static_cast<float>(count + 1));
        break;
    case 8:
        setReal(fx, kNumFilters, static_cast<float>(count));
        break;
    case 9:
        fx.resume();
        break;
    case 10:
        // The steady bands take the new rate's coefficients at once, without a glide.
        fx.setSampleRate(48000.0f);
        break;
    default:
        setReal(fx, bandParam(0, kBandQ), 2.0f);
        break;
    }
}
constexpr int kChanges = 12;
} // namespace

TEST(CoreBandStage, FusedBandsGiveTheSamplesOfEachBandInTurn)
{
    // Short and long blocks after each change: the glides end, the bands are fused again.
    const int blocks[] = {1, 37, 512, 100};
    for (int stereo = 0; stereo < 3; ++stereo)
        for (int oversample = 0; oversample < 3; ++oversample)
        {
            SCOPED_TRACE(testing::Message()
                         << "stereo mode " << stereo << " oversampling " << oversample);
            auto fused = effectWith(bwFilterChain::fastestKernel());
            auto eachBand = effectWith(Kernel::kEachBand);
            for (bwKQ* fx : {fused.get(), eachBand.get()})
            {
                bool refresh = true;
                fx->loadFactoryPreset(3, &refresh);
                setReal(*fx, kStereoMode, static_cast<float>(stereo));
                setReal(*fx, kOversample, static_cast<float>(oversample));
                addBands(*fx);
            }
            uint32_t seed = 9;
            for (int c = 0; c <= kChanges; ++c)
            {
                for (int n : blocks)
                {
                    std::vector<double> audio[2][2];
                    for (auto& side : audio)
                        for (auto& channel : side)
                            channel.resize(static_cast<size_t>(n));
                    for (int i = 0; i < n; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                        {
                            seed = seed * 1664525u + 1013904223u;
                            audio[0][ch][i] = audio[1][ch][i] =
                                static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
                        }
                    double* a[2] = {audio[0][0].data(), audio[0][1].data()};
                    double* e[2] = {audio[1][0].data(), audio[1][1].data()};
                    fused->processDoubleReplacing(a, a, n);
                    eachBand->processDoubleReplacing(e, e, n);
                    for (int ch = 0; ch < 2; ++ch)
                        ASSERT_EQ(
                            std::memcmp(a[ch], e[ch], sizeof(double) * static_cast<size_t>(n)), 0)
                            << "after change " << c << ", block of " << n << ", channel " << ch;
                }
                if (c < kChanges)
                {
                    change(*fused, c);
                    change(*eachBand, c);
                }
            }
        }
}

// The band stage reads the bypass and channel switches again after they change, whichever way
// they are stored: a state load gives the render that setting them one by one gives, and not
// the render of the switches before.
TEST(CoreBandStage, SwitchesTakeEffectAtTheNextBlockWhateverStoresThem)
{
    auto setUp = []
    {
        auto fx = makeEffect();
        bool refresh = true;
        fx->loadFactoryPreset(3, &refresh);
        addBands(*fx);
        return fx;
    };
    const int count = static_cast<int>(setUp()->getParameterReal(kNumFilters));
    const int bypassed = twoPoleBand(*setUp(), 0), leftOnly = twoPoleBand(*setUp(), 1);
    auto switchOver = [&](bwKQ& fx)
    {
        setReal(fx, bandParam(bypassed, kBandBypass), 1.0f);
        setReal(fx, bandParam(leftOnly, kBandOnCh2), 0.0f);
        setReal(fx, bandParam(count - 10, kBandOnCh1), 0.0f);
    };
    auto donor = setUp();
    switchOver(*donor);
    void* data = nullptr;
    const VstInt32 size = donor->getChunk(&data, true);
    const std::vector<unsigned char> chunk(static_cast<unsigned char*>(data),
                                           static_cast<unsigned char*>(data) + size);

    // Silence first, so that every block has been rendered with the old switches and the
    // filters hold no history.
    auto loaded = setUp(), set = setUp(), unchanged = setUp();
    std::vector<StereoBuffer> out;
    for (bwKQ* fx : {loaded.get(), set.get(), unchanged.get()})
    {
        StereoBuffer silence(512);
        render(*fx, silence);
    }
    std::vector<unsigned char> bytes(chunk);
    loaded->setChunk(bytes.data(), size, true);
    switchOver(*set);
    for (bwKQ* fx : {loaded.get(), set.get(), unchanged.get()})
    {
        StereoBuffer audio(2048);
        for (int i = 0; i < audio.frames(); ++i)
        {
            audio.left[i] = static_cast<float>(std::sin(0.05 * i));
            audio.right[i] = static_cast<float>(std::cos(0.031 * i));
        }
        render(*fx, audio, 64);
        out.push_back(audio);
    }
    EXPECT_EQ(out[0].left, out[1].left);
    EXPECT_EQ(out[0].right, out[1].right);
    EXPECT_NE(out[0].right, out[2].right);
    EXPECT_NE(out[0].left, out[2].left);
}
