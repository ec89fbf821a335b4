// A fixture for the editor window's suites: the equaliser and its view component registered as
// a host would find them, the effect opened as an Audio Unit and its view created in an
// offscreen window under the test kit's manual clock, and a recorder of what reaches the host
// (automation and gestures).
#pragma once

#include <gtest/gtest.h>

#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>
#include <AudioUnit/AudioUnitCarbonView.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CAStreamBasicDescription.h"
#include "ComponentBase.h"
#include "testAudioUnit.h"
#include "bwBoxSlider.h"
#include "bwHoriRadioButtons.h"
#include "bwKQ.h"
#include "bwKQDisplay.h"
#include "bwKQeditor.h"
#include "bwPushTextButton.h"
#include "testkit.h"

extern "C" ComponentResult bwKQeditorEntry(ComponentParameters* params, void* storage);

namespace windowtest
{

inline AudioComponent effectComponent()
{
    static const AudioComponent component = []
    {
        const AudioComponentDescription desc{kAudioUnitType_Effect, 0x62774B51 /* 'bwKQ' */,
                                             0x4272576C /* 'BrWl' */, 0, 0};
        return RegisterComponentEntry(&desc, &ComponentEntryPoint<bwKQ>::Dispatch,
                                      "Brimwell: bwKQ (editor tests)", 0x00010302);
    }();
    return component;
}

inline AudioComponent viewComponent()
{
    static const AudioComponent component = []
    {
        const AudioComponentDescription desc{kAudioUnitCarbonViewComponentType,
                                             0x62774B51 /* 'bwKQ' */, 0x4272576C /* 'BrWl' */, 0,
                                             0};
        return RegisterComponentEntry(&desc, &bwKQeditorEntry, "Brimwell: bwKQ view (editor tests)",
                                      0x00010302);
    }();
    return component;
}

// What the host hears from the unit: "set <id>" for every automated value, "begin <id>" and
// "end <id>" for gestures, in order.
class HostRecorder
{
public:
    explicit HostRecorder(AudioUnit unit)
    {
        EXPECT_EQ(AUEventListenerCreate(&HostRecorder::heard, this, nullptr, nullptr, 0.0f, 0.0f,
                                        &listener_),
                  noErr);
        for (AudioUnitEventType type :
             {kAudioUnitEvent_ParameterValueChange, kAudioUnitEvent_BeginParameterChangeGesture,
              kAudioUnitEvent_EndParameterChangeGesture})
        {
            AudioUnitEvent e{};
            e.mEventType = type;
            e.mArgument.mParameter = AudioUnitParameter{unit, kAUParameterListener_AnyParameter,
                                                        kAudioUnitScope_Global, 0};
            EXPECT_EQ(AUEventListenerAddEventType(listener_, nullptr, &e), noErr);
        }
    }
    ~HostRecorder() { AUListenerDispose(listener_); }

    // The events of the given parameters only (every parameter when empty).
    std::vector<std::string> of(std::initializer_list<int> ids = {}) const
    {
        std::vector<std::string> out;
        for (const auto& [text, id] : events_)
            if (ids.size() == 0 || std::find(ids.begin(), ids.end(), id) != ids.end())
                out.push_back(text);
        return out;
    }
    void clear() { events_.clear(); }

private:
    static void heard(void* self, void*, const AudioUnitEvent* e, UInt64, AudioUnitParameterValue)
    {
        const int id = static_cast<int>(e->mArgument.mParameter.mParameterID);
        const char* kind = e->mEventType == kAudioUnitEvent_ParameterValueChange          ? "set "
                           : e->mEventType == kAudioUnitEvent_BeginParameterChangeGesture ? "begin "
                                                                                          : "end ";
        static_cast<HostRecorder*>(self)->events_.emplace_back(kind + std::to_string(id), id);
    }

    AUEventListenerRef listener_ = nullptr;
    std::vector<std::pair<std::string, int>> events_;
};

class EditorWindow : public ::testing::Test
{
protected:
    // Opens the effect with the given channel count on both sides, initialised, then its view.
    // before runs on the effect before the view is created.
    void openWindow(int channels = 2, const std::function<void(bwKQ&)>& before = {})
    {
        ASSERT_EQ(AudioComponentInstanceNew(effectComponent(), &unit_), noErr);
        const CAStreamBasicDescription format(44100.0, static_cast<UInt32>(channels));
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output})
            ASSERT_EQ(AudioUnitSetProperty(unit_, kAudioUnitProperty_StreamFormat, scope, 0,
                                           &format, sizeof(AudioStreamBasicDescription)),
                      noErr);
        ASSERT_EQ(AudioUnitInitialize(unit_), noErr);
        fx_ = dynamic_cast<bwKQ*>(effectInstanceOf(unit_));
        ASSERT_NE(fx_, nullptr);
        if (before)
            before(*fx_);
        recorder_ = std::make_unique<HostRecorder>(unit_);

        ASSERT_EQ(AudioComponentInstanceNew(viewComponent(), &view_), noErr);
        editor_ = static_cast<bwKQeditor*>(GetComponentInstanceStorage(view_));
        ASSERT_NE(editor_, nullptr);
        const Float32Point location{0, 0};
        const Float32Point offered{720, 445};
        ASSERT_EQ(AudioUnitCarbonViewCreate(view_, unit_, window_.window(), window_.root(),
                                            &location, &offered, &pane_),
                  noErr);
        ASSERT_NE(editor_->getFrame(), nullptr);
        driver_ = std::make_unique<testkit::FrameDriver>(editor_->getFrame());
        recorder_->clear();
    }

    void TearDown() override
    {
        driver_.reset();
        if (view_ != nullptr)
            AudioComponentInstanceDispose(view_);
        recorder_.reset();
        if (unit_ != nullptr)
            AudioComponentInstanceDispose(unit_);
    }

    // Runs the editor's 20 ms timer n times.
    void ticks(int n = 1) { harness_.advanceMs(20.0 * n); }

    // Sets a parameter to a real value the way a host does.
    void setReal(int index, float real)
    {
        fx_->setParameter(index, fx_->toNormalized(index, real));
    }

    // The listed row of a parameter, or null.
    bwHoriRadioButtons* rowOf(int parameter) const
    {
        for (int i = 0; i < editor_->getNumControls(); ++i)
            if (auto* row = dynamic_cast<bwHoriRadioButtons*>(editor_->getControl(i)))
                if (row->getTag() == parameter)
                    return row;
        return nullptr;
    }

    // The texts of a row's buttons.
    static std::vector<std::string> textsOf(const bwHoriRadioButtons* row)
    {
        std::vector<std::string> out;
        for (const auto& e : row->getEntries())
            out.emplace_back(e.text.text());
        return out;
    }

    // The effect's value texts of an indexed parameter.
    std::vector<std::string> valueTexts(int parameter) const
    {
        std::vector<std::string> out;
        for (int i = 0; i < fx_->getParameterNumValues(parameter); ++i)
        {
            char text[256] = "";
            fx_->getParameterValueText(parameter, i, text);
            out.emplace_back(text);
        }
        return out;
    }

    testkit::Harness harness_;
    testkit::OffscreenWindow window_{720, 445, 100, 80};
    AudioUnit unit_ = nullptr;
    bwKQ* fx_ = nullptr;
    std::unique_ptr<HostRecorder> recorder_;
    AudioComponentInstance view_ = nullptr;
    bwKQeditor* editor_ = nullptr;
    ControlRef pane_ = nullptr;
    std::unique_ptr<testkit::FrameDriver> driver_;
};

} // namespace windowtest
