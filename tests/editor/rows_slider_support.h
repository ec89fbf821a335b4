// What the tests of the editor's controls share: a listener and an editor interface that
// record every call in order, and a window-less frame to click the controls in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <cstdio>

#include "bwBoxSlider.h"
#include "testkit.h"
#include "vstgui.h"

namespace controlstest
{

// "%g" of a value, as the records write it.
inline std::string num(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Records the listener calls of the controls: "begin", "end" and "value <value>"; a slider's
// value calls record both ends ("value <low> <high>").
class RecordingListener : public CControlListener
{
public:
    void valueChanged(CControl* control) override
    {
        if (auto* slider = dynamic_cast<bwBoxSlider*>(control))
        {
            float low = 0, high = 0;
            slider->getValues(&low, &high);
            calls.push_back("value " + num(low) + " " + num(high));
            return;
        }
        calls.push_back("value " + num(control->getValue()));
    }
    void controlBeginEdit(CControl*) override { calls.push_back("begin"); }
    void controlEndEdit(CControl*) override { calls.push_back("end"); }
    std::vector<std::string> calls;
};

// Records the frame's gesture calls: "frameBegin <index>", "frameEnd <index>", into the same
// list as a listener when given one.
class RecordingEditor : public VSTGUIEditorInterface
{
public:
    explicit RecordingEditor(std::vector<std::string>& log) : log_(log) {}
    ~RecordingEditor() override = default;
    void beginEdit(int32_t index) override
    {
        log_.push_back("frameBegin " + std::to_string(index));
    }
    void endEdit(int32_t index) override { log_.push_back("frameEnd " + std::to_string(index)); }

private:
    std::vector<std::string>& log_;
};

// A frame of the editor window's size with no window, its driver, a listener and the editor.
struct FrameFixture
{
    FrameFixture()
        : frame(new CFrame(CRect(0, 0, 720, 445), nullptr, &editor)),
          driver(std::make_unique<testkit::FrameDriver>(frame))
    {
    }
    ~FrameFixture()
    {
        driver.reset();
        frame->forget();
    }
    // Adds a control (the frame takes it over) and paints the frame once.
    void add(CView* view)
    {
        frame->addView(view);
        driver->idle();
    }

    testkit::Harness harness;
    RecordingListener listener;
    RecordingEditor editor{listener.calls};
    CFrame* frame;
    std::unique_ptr<testkit::FrameDriver> driver;
};

} // namespace controlstest
