// A real equaliser with its editor open in an offscreen window, for the band-handle, overlay
// and panel suites: the effect and the view are Audio Unit components opened the way a host
// opens them, so the handles reach the effect through frame, editor and getEffect, and their
// automated edits come back through the host path. The host's view listener records every
// edit gesture.
#pragma once

#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>
#include <AudioUnit/AudioUnitCarbonView.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ComponentBase.h"
#include "band_handle_peer.h"
#include "testAudioUnit.h"
#include "bwBandHandle.h"
#include "bwFilterTypePopup.h"
#include "bwKQ.h"
#include "bwKQDisplay.h"
#include "bwKQeditor.h"
#include "testkit.h"

extern "C" ComponentResult bwKQeditorEntry(ComponentParameters* params, void* storage);

namespace handlerig
{

inline AudioComponent effectComponent()
{
    static const AudioComponent component = []
    {
        const AudioComponentDescription desc{kAudioUnitType_Effect, 0x62774B51 /* 'bwKQ' */,
                                             0x4272576C /* 'BrWl' */, 0, 0};
        return RegisterComponentEntry(&desc, &ComponentEntryPoint<bwKQ>::Dispatch,
                                      "Brimwell: bwKQ (band tests)", 0x00010302);
    }();
    return component;
}

inline AudioComponent viewComponent()
{
    static const AudioComponent component = []
    {
        const AudioComponentDescription desc{kAudioUnitCarbonViewComponentType, 0x62774B51,
                                             0x4272576C, 0, 0};
        return RegisterComponentEntry(&desc,
                                      reinterpret_cast<ComponentRoutineUPP>(&bwKQeditorEntry),
                                      "Brimwell: bwKQ view (band tests)", 0x00010302);
    }();
    return component;
}

// One edit gesture event the host heard: parameter and begin (true) or end.
struct Gesture
{
    int32_t index;
    bool begin;
    bool operator==(const Gesture& o) const { return index == o.index && begin == o.begin; }
};

inline std::ostream& operator<<(std::ostream& os, const Gesture& g)
{
    return os << (g.begin ? "begin " : "end ") << g.index;
}

// The effect, its editor in a 720 x 445 window, and the curve view at (9, 0, 720, 381).
class Rig
{
public:
    Rig()
    {
        EXPECT_EQ(AudioComponentInstanceNew(effectComponent(), &unit), noErr);
        fx = dynamic_cast<bwKQ*>(effectInstanceOf(unit));
        EXPECT_NE(fx, nullptr);
        EXPECT_EQ(AudioComponentInstanceNew(viewComponent(), &viewInstance), noErr);
        EXPECT_EQ(AudioUnitCarbonViewSetEventListener(viewInstance, &Rig::heard, this), noErr);
        const Float32Point location{0, 0}, offered{720, 445};
        ControlRef pane = nullptr;
        EXPECT_EQ(AudioUnitCarbonViewCreate(viewInstance, unit, window.window(), window.root(),
                                            &location, &offered, &pane),
                  noErr);
        editor = dynamic_cast<bwKQeditor*>(fx ? fx->editor() : nullptr);
        frame = editor ? editor->getFrame() : nullptr;
        view = editor ? editor->getCurveView() : nullptr;
        if (frame)
            driver = std::make_unique<testkit::FrameDriver>(frame);
        paint();
        gestures.clear();
    }

    ~Rig()
    {
        driver.reset();
        if (viewInstance)
            AudioComponentInstanceDispose(viewInstance);
        if (unit)
            AudioComponentInstanceDispose(unit);
    }

    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ready() const { return fx && editor && frame && view && driver; }

    // The editor's timers run for 60 ms (the effect's notifications reach the views, the
    // frame paints what is dirty); the log holds every drawing call of those paints.
    void paint()
    {
        if (!driver)
            return;
        driver->log().clear();
        harness.advanceMs(60);
        driver->idle();
    }
    // Everything pending is applied and painted first; then the curve view alone is drawn
    // once, whole, into a fresh log.
    void repaint()
    {
        paint();
        driver->log().clear();
        view->setDirty(true);
        driver->idle();
    }

    // A band appended as the chooser would add it (type, frequency, gain, bandwidth, Q) and
    // the window painted, so its handle exists.
    void addBand(int type, float freq, float gain, float bandwidth = 1.0f, float q = 0.71f,
                 int stack = 0, bool onCh1 = true, bool onCh2 = true, bool bypass = false)
    {
        const int k = static_cast<int>(real(kNumFilters));
        const float values[10] = {static_cast<float>(type),
                                  bypass ? 1.0f : 0.0f,
                                  freq,
                                  gain,
                                  bandwidth,
                                  q,
                                  static_cast<float>(stack),
                                  0.0f,
                                  onCh1 ? 1.0f : 0.0f,
                                  onCh2 ? 1.0f : 0.0f};
        for (int j = 0; j < 10; ++j)
            if (j != kBandUnused)
                setReal(bandParam(k, j), values[j]);
        setReal(kNumFilters, static_cast<float>(k + 1));
        repaint();
    }
    // A value in real units set the way the host sets it.
    void setReal(int index, float value)
    {
        fx->setParameter(index, fx->toNormalized(index, value));
    }

    std::vector<bwBandHandle*>& bands() { return view->getBands(); }
    bwBandHandle* band(int k)
    {
        return k < static_cast<int>(bands().size()) ? bands()[k] : nullptr;
    }
    float real(int index) { return fx->getParameterReal(index); }
    float normalised(int index) { return fx->getParameter(index); }
    const CRect& viewRect() const { return view->getViewSize(); }

    // Selects band k by a press and release on its node; the window is painted after.
    void select(int k)
    {
        const CPoint at = bwBandHandleTestPeer::node(*band(k));
        driver->mouseDown(at);
        driver->mouseUp(at);
        paint();
        gestures.clear();
    }

    testkit::Harness harness;
    testkit::OffscreenWindow window{720, 445};
    AudioUnit unit = nullptr;
    AudioComponentInstance viewInstance = nullptr;
    bwKQ* fx = nullptr;
    bwKQeditor* editor = nullptr;
    CFrame* frame = nullptr;
    bwKQDisplay* view = nullptr;
    std::unique_ptr<testkit::FrameDriver> driver;
    std::vector<Gesture> gestures;

private:
    static void heard(void* self, AudioUnitCarbonView, const AudioUnitParameter* parameter,
                      AudioUnitCarbonViewEventID event, const void*)
    {
        static_cast<Rig*>(self)->gestures.push_back(
            {static_cast<int32_t>(parameter->mParameterID),
             event == kAudioUnitCarbonViewEvent_MouseDownInControl});
    }
};

// The drawing-log entries of one operation whose colours match.
inline std::vector<CDrawLogEntry> withFill(const std::vector<CDrawLogEntry>& entries,
                                           const CColor& c)
{
    std::vector<CDrawLogEntry> out;
    for (const auto& e : entries)
        if (e.fillColor == c)
            out.push_back(e);
    return out;
}
inline std::vector<CDrawLogEntry> withFrame(const std::vector<CDrawLogEntry>& entries,
                                            const CColor& c)
{
    std::vector<CDrawLogEntry> out;
    for (const auto& e : entries)
        if (e.frameColor == c)
            out.push_back(e);
    return out;
}

} // namespace handlerig
