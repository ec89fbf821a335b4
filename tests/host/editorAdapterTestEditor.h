// A small editor on AEffGUIEditor for the editor adapter's suites, its view component
// ('auvw', 'hTst', 'BrWl') and a fixture that opens the test effect and its view in an
// offscreen window under the test kit's manual clock.
#pragma once

#include "AEffGUIEditor.h"
#include "hostTestUnit.h"

#include <AudioUnit/AudioUnitCarbonView.h>
#include <Platform/PlatformRunLoop.h>
#include <Platform/PlatformTest.h>

#include <gtest/gtest.h>

#include "testkit.h"

#include <memory>
#include <vector>

class adapterTestEditor : public AEffGUIEditor
{
public:
    // The width and height the next editor's rect gets.
    static inline VstInt16 nextWidth = 720;
    static inline VstInt16 nextHeight = 445;

    explicit adapterTestEditor(AudioComponentInstance instance) : AEffGUIEditor(instance)
    {
        rect_ = ERect{0, 0, nextHeight, nextWidth};
    }
    ~adapterTestEditor() override { delete editorFrame_; }

    VstInt32 open(void* window) override
    {
        AEffGUIEditor::open(window);
        ++opens;
        editorFrame_ = new CFrame(CRect(0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top),
                                  window, this);
        return 1;
    }
    void close() override
    {
        ++closes;
        ++closesOfAll;
        delete editorFrame_;
        editorFrame_ = nullptr;
    }
    void idle() override
    {
        ++idles;
        AEffGUIEditor::idle();
    }
    void update() override { ++updates; }
    void updateAll() override { ++updateAlls; }
    void setParameter(VstInt32 index, float value) override
    {
        refreshed.emplace_back(index, value);
        if (!PlatformIsMainThread())
            calledOffMainThread = true;
    }
    using AEffGUIEditor::drainEffectMailbox;
    using AEffGUIEditor::effect_;
    using AEffGUIEditor::rect_;

    static inline int closesOfAll = 0;
    bool calledOffMainThread = false;
    int opens = 0;
    int closes = 0;
    int idles = 0;
    int updates = 0;
    int updateAlls = 0;
    std::vector<std::pair<VstInt32, float>> refreshed;
};

// The adapter's own state, for the tests.
struct AEffGUIEditorTestPeer
{
    static VstInt32 viewState(const AEffGUIEditor& e) { return e.viewState_; }
    static VstInt32 timerTicks(const AEffGUIEditor& e) { return e.timerTicks_; }
    static bool updatePending(const AEffGUIEditor& e) { return e.updatePending_; }
    static std::uint32_t& nextIdleTime(AEffGUIEditor& e) { return e.nextIdleTime_; }
    static WindowRef systemWindow(const AEffGUIEditor& e) { return e.systemWindow_; }
    static VstInt32 knobMode() { return AEffGUIEditor::knobMode; }
};

inline AudioComponent adapterViewComponent()
{
    static const AudioComponent component = []
    {
        const AudioComponentDescription desc{kAudioUnitCarbonViewComponentType,
                                             0x68547374 /* 'hTst' */, 0x4272576C /* 'BrWl' */, 0,
                                             0};
        return RegisterComponentEntry(&desc, &ComponentEntryPoint<adapterTestEditor>::Dispatch,
                                      "Brimwell: host test view", 0x00010302);
    }();
    return component;
}

// The test effect and one view of it, in a window of 800 x 500 with the view at (10, 20).
class EditorAdapterFixture : public ::testing::Test
{
protected:
    // Host identity for the effect (set before it is opened); null keeps the test program's.
    void openEffect(const char* hostId = nullptr, const char* hostVersion = nullptr)
    {
        if (hostId)
            PlatformSetMainBundleInfo(hostId, hostVersion);
        unit_ = std::make_unique<HostTestUnit>();
        PlatformResetMainBundleInfo();
    }

    // Opens the view component; returns its editor.
    adapterTestEditor* openView()
    {
        EXPECT_EQ(AudioComponentInstanceNew(adapterViewComponent(), &view_), noErr);
        editor_ = static_cast<adapterTestEditor*>(
            static_cast<AUCarbonViewBase*>(GetComponentInstanceStorage(view_)));
        return editor_;
    }

    OSStatus createView(AudioUnit target)
    {
        const Float32Point location{10, 20};
        const Float32Point size{0, 0};
        return AudioUnitCarbonViewCreate(view_, target, window_.window(), window_.root(), &location,
                                         &size, &pane_);
    }

    // Effect, view component and view, all in one.
    void openAll(const char* hostId = nullptr, const char* hostVersion = nullptr)
    {
        openEffect(hostId, hostVersion);
        openView();
        ASSERT_EQ(createView(unit_->unit), noErr);
    }

    void closeView()
    {
        if (view_)
            AudioComponentInstanceDispose(view_);
        view_ = nullptr;
        editor_ = nullptr;
    }

    void TearDown() override
    {
        closeView();
        unit_.reset();
        adapterTestEditor::nextWidth = 720;
        adapterTestEditor::nextHeight = 445;
    }

    testkit::Harness harness_;
    testkit::OffscreenWindow window_{800, 500};
    std::unique_ptr<HostTestUnit> unit_;
    AudioComponentInstance view_ = nullptr;
    adapterTestEditor* editor_ = nullptr;
    ControlRef pane_ = nullptr;
};
