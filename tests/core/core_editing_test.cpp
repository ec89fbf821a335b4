// The equaliser as an Audio Unit with an editor attached: edits in real units travel as
// automation and come back through the host path, and closing the unit tells the editor.
#include "coreTestSupport.h"

#include "CAAUParameter.h"
#include "ComponentBase.h"
#include "testAudioUnit.h"

#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>

#include <gtest/gtest.h>

#include <string>

namespace
{

// What an editor adapter would be for the effect: it hears its own automation and is told
// when the effect goes away.
class EditorDouble : public AEffEditorLink
{
public:
    EditorDouble()
    {
        EXPECT_EQ(AUListenerCreate(&EditorDouble::heard, this, nullptr, nullptr, 0.0f, &listener),
                  noErr);
    }
    ~EditorDouble() { AUListenerDispose(listener); }
    void effectDestroyed() override { effect = nullptr; }
    AUParameterListenerRef parameterListener() override { return listener; }
    void tellGesture(const CAAUParameter&, bool) override {}
    static void heard(void*, void*, const AudioUnitParameter*, AudioUnitParameterValue) {}

    AUParameterListenerRef listener = nullptr;
    bwKQ* effect = nullptr;
};

class CoreEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(AudioComponentInstanceNew(equaliserComponent(), &unit_), noErr);
        fx_ = static_cast<bwKQ*>(effectInstanceOf(unit_));
        ASSERT_NE(fx_, nullptr);
        editor_.effect = fx_;
        fx_->attachEditor(nullptr, &editor_);
    }
    void TearDown() override
    {
        if (unit_)
            AudioComponentInstanceDispose(unit_);
    }

    // The host's text of a value of a parameter (the current one for null).
    std::string ask(int index, const float* value)
    {
        AudioUnitParameterStringFromValue request{static_cast<AudioUnitParameterID>(index), value,
                                                  nullptr};
        UInt32 size = sizeof request;
        EXPECT_EQ(AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterStringFromValue,
                                       kAudioUnitScope_Global, 0, &request, &size),
                  noErr);
        char text[256] = {};
        if (request.outString)
        {
            CFStringGetCString(request.outString, text, sizeof text, kCFStringEncodingUTF8);
            CFRelease(request.outString);
        }
        return std::string(text);
    }

    EditorDouble editor_;
    AudioUnit unit_ = nullptr;
    bwKQ* fx_ = nullptr;
};

TEST_F(CoreEditing, RealValuesAreClampedIntoTheRangeAndComeBackThroughTheHost)
{
    const int freq = bandParam(0, kBandFreq);
    fx_->setParameterReal(freq, 50000.0f);
    EXPECT_EQ(fx_->getParameter(freq), 1.0f);
    EXPECT_NEAR(fx_->getParameterReal(freq), 0.48f * 44100.0f, 0.01f);
    fx_->setParameterReal(freq, 5.0f);
    EXPECT_EQ(fx_->getParameter(freq), 0.0f);
    EXPECT_NEAR(fx_->getParameterReal(freq), 20.0f, 1e-4f);
    // A discrete parameter arrives as an index and is normalised again on the way back.
    fx_->setParameterReal(kNumFilters, 64.0f);
    EXPECT_EQ(fx_->getParameterReal(kNumFilters), 63.0f);
    EXPECT_EQ(fx_->numLiveFilters(), 63);
    fx_->setParameterReal(kFftRes, 2.0f);
    EXPECT_EQ(fx_->getParameterReal(kFftRes), 2.0f);
}

TEST_F(CoreEditing, ClosingTheUnitLeavesTheEditorWithoutAnEffect)
{
    ASSERT_EQ(editor_.effect, fx_);
    AudioComponentInstanceDispose(unit_);
    unit_ = nullptr;
    EXPECT_EQ(editor_.effect, nullptr);
}

TEST_F(CoreEditing, TheHostPathReachesTheEffect)
{
    ASSERT_EQ(AudioUnitSetParameter(unit_, kOversample, kAudioUnitScope_Global, 0, 2.0f, 0), noErr);
    EXPECT_EQ(fx_->oversamplingFactor(), 4);
    AudioUnitParameterValue value = -1;
    ASSERT_EQ(AudioUnitGetParameter(unit_, kOversample, kAudioUnitScope_Global, 0, &value), noErr);
    EXPECT_EQ(value, 2.0f);
    // Every global change the effect made is waiting for the editor on the main thread.
    EXPECT_TRUE(drainEditor(*fx_).updateAll);
}

// The host's text for a value other than the current one: the text the parameter would show at
// that value, while the effect keeps its value and the editor hears nothing.
TEST_F(CoreEditing, TheTextOfAnotherValueLeavesTheEffectAlone)
{
    struct Case
    {
        int index;
        float hostValue; // as the host sees it: 0..1, or an index for a discrete parameter
    };
    const Case cases[] = {
        {bandParam(0, kBandFreq), 0.25f},
        {bandParam(0, kBandGain), 0.9f},
        {kViewMode, 1.0f},
        {kFftRes, 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        const float before = fx_->getParameter(c.index);
        drainEditor(*fx_);
        const std::string asked = ask(c.index, &c.hostValue);
        EXPECT_EQ(fx_->getParameter(c.index), before);
        EXPECT_TRUE(drainEditor(*fx_).parameters.empty());

        // A discrete parameter answers with its value text and a blank; a continuous one with the
        // text that setting the value would show, a blank and the unit.
        std::string expected;
        if (fx_->getParameterNumValues(c.index) > 0)
        {
            char text[64] = {};
            ASSERT_TRUE(fx_->getParameterValueText(c.index, static_cast<int>(c.hostValue), text));
            expected = std::string(text) + " ";
        }
        else
        {
            ASSERT_EQ(
                AudioUnitSetParameter(unit_, c.index, kAudioUnitScope_Global, 0, c.hostValue, 0),
                noErr);
            expected = ask(c.index, nullptr);
        }
        EXPECT_EQ(asked, expected);
    }
}

// A host value the parameter cannot take reads as the value that setting it would hold: the
// end of a continuous range, the nearest index of a discrete one.
TEST_F(CoreEditing, TheTextOfAValueOutsideTheRangeIsThatOfTheValueSettingItHolds)
{
    struct Case
    {
        int index;
        float hostValue;
        const char* text; // null: only compared with the text after setting the value
    };
    const Case cases[] = {
        {bandParam(0, kBandGain), 7.0f, "40.0000 dB"},
        {bandParam(0, kBandGain), -3.0f, "-40.0000 dB"},
        {bandParam(0, kBandFreq), 1e6f, nullptr},
        {bandParam(0, kBandFreq), -5.0f, nullptr},
        {kOversample, 7.0f, "4x "},
        {kOversample, -2.0f, "1x "},
        {kOversample, 1.6f, "4x "},
        {kFftRes, 9.0f, nullptr},
        {bandParam(0, kBandType), 12.0f, nullptr},
        {bandParam(0, kBandGain), 0.75f, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.index << " at " << c.hostValue);
        const std::string asked = ask(c.index, &c.hostValue);
        if (c.text)
        {
            EXPECT_EQ(asked, c.text);
        }
        // The reference: set the value, then the text of the value held (a discrete one shows its
        // value text and a blank).
        ASSERT_EQ(AudioUnitSetParameter(unit_, c.index, kAudioUnitScope_Global, 0, c.hostValue, 0),
                  noErr);
        AudioUnitParameterValue held = 0.0f;
        ASSERT_EQ(AudioUnitGetParameter(unit_, c.index, kAudioUnitScope_Global, 0, &held), noErr);
        std::string expected = ask(c.index, nullptr);
        char text[64] = {};
        if (fx_->getParameterNumValues(c.index) > 0 &&
            fx_->getParameterValueText(c.index, static_cast<int>(held), text))
            expected = std::string(text) + " ";
        EXPECT_EQ(asked, expected);
    }
}

} // namespace
