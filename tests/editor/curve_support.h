// What the curve view's, the spectra's and the chooser's suites share: the equaliser opened as
// an Audio Unit, recording every parameter change that reaches it, and a small editor adapter
// whose frame holds one curve view where the editor window puts it. The view reaches the
// effect the product's way (frame -> editor -> kEffectInstanceProperty), and its automated
// edits travel through the unit's parameter-listener path back into the effect.
#pragma once

#include <gtest/gtest.h>

#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AudioUnit.h>

#include <Platform/PlatformTest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "AEffGUIEditor.h"
#include "ComponentBase.h"
#include "testAudioUnit.h"
#include "bwAnalyzer.h"
#include "bwBandHandle.h"
#include "bwFilterTypePopup.h"
#include "bwKQ.h"
#include "bwKQDisplay.h"
#include "testkit.h"

namespace curvetest
{

// The curve view's place in the editor window, and its width and height.
inline const CRect kCurveRect(9, 0, 720, 381);
constexpr float kW = 711;
constexpr float kH = 381;

// The colours the curve view and its spectra draw with.
constexpr CColor kSpectrumBlue = MakeCColor(17, 81, 192, 120);
constexpr CColor kSpectrumGreen = MakeCColor(10, 200, 80, 120);
constexpr CColor kSpectrumRed = MakeCColor(160, 10, 40, 120);
constexpr CColor kText = MakeCColor(51, 51, 51, 255);

// The equaliser, remembering every setParameter it receives (index, normalised value).
class RecordingKQ : public bwKQ
{
public:
    explicit RecordingKQ(AudioUnit unit) : bwKQ(unit) {}
    void setParameter(VstInt32 index, float value) override
    {
        if (recording)
            sets.emplace_back(index, value);
        bwKQ::setParameter(index, value);
    }
    // The indices set since the last clear, in order.
    std::vector<int> setIndices() const
    {
        std::vector<int> out;
        for (const auto& s : sets)
            out.push_back(s.first);
        return out;
    }
    std::vector<std::pair<int, float>> sets;
    bool recording = true;
};

inline AudioComponent recordingComponent()
{
    static const AudioComponent component = []
    {
        const AudioComponentDescription desc{kAudioUnitType_Effect, 0x62774B51 /* 'bwKQ' */,
                                             0x4272576C /* 'BrWl' */, 0, 0};
        return RegisterComponentEntry(&desc, &ComponentEntryPoint<RecordingKQ>::Dispatch,
                                      "Brimwell: bwKQ (curve view tests)", 0x00010302);
    }();
    return component;
}

// An editor adapter whose frame holds nothing but a curve view.
class CurveEditor : public AEffGUIEditor
{
public:
    CurveEditor() : AEffGUIEditor(nullptr) { rect_ = ERect{0, 0, 445, 720}; }
    VstInt32 open(void* window) override
    {
        AEffGUIEditor::open(window);
        editorFrame_ = new CFrame(CRect(0, 0, 720, 445), window, this);
        display = new bwKQDisplay(kCurveRect, nullptr, 9999);
        editorFrame_->addView(display);
        return 0;
    }
    void close() override
    {
        if (editorFrame_ == nullptr)
            return;
        CFrame* old = editorFrame_;
        editorFrame_ = nullptr;
        display = nullptr;
        old->forget();
    }
    bwKQDisplay* display = nullptr;
};

class CurveFixture : public ::testing::Test
{
protected:
    CurveFixture() : window_(720, 445)
    {
        EXPECT_EQ(AudioComponentInstanceNew(recordingComponent(), &unit_), noErr);
        fx_ = dynamic_cast<RecordingKQ*>(effectInstanceOf(unit_));
        EXPECT_NE(fx_, nullptr);
        editor_ = new CurveEditor();
        ControlRef pane = nullptr;
        EXPECT_EQ(editor_->CreateCarbonView(unit_, window_.window(), nullptr, Float32Point{0, 0},
                                            Float32Point{720, 445}, pane),
                  noErr);
        display_ = editor_->display;
        driver_ = std::make_unique<testkit::FrameDriver>(editor_->getFrame());
        fx_->sets.clear();
    }
    ~CurveFixture() override
    {
        driver_.reset();
        editor_->close();
        delete editor_;
        AudioComponentInstanceDispose(unit_);
    }

    // A parameter set in real units the host's way.
    void setReal(int index, float real)
    {
        fx_->setParameter(index, fx_->toNormalized(index, real));
    }

    // Draws the curve view into a fresh canvas of the window's size and returns it.
    std::unique_ptr<testkit::Canvas> paint()
    {
        auto canvas = std::make_unique<testkit::Canvas>(720, 445);
        display_->draw(canvas->context());
        return canvas;
    }

    std::vector<bwBandHandle*>& bands() { return display_->getBands(); }
    bwFilterTypePopup& chooser() { return *display_->getChooser(); }

    // Where band i's node is drawn (after a paint).
    CPoint nodeOf(int i)
    {
        bool clamped = false;
        return bands()[static_cast<size_t>(i)]->nodePosition(clamped);
    }

    // Feeds an analyser with the samples of fn(i), enough for a held spectrum.
    template <typename Fn> static void feed(bwAnalyzer& analyser, Fn fn, int frames = 20000)
    {
        std::vector<double> samples(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[static_cast<size_t>(i)] = fn(i);
        analyser.feed(samples.data(), frames);
    }

    testkit::Harness harness_;
    testkit::OffscreenWindow window_;
    AudioUnit unit_ = nullptr;
    RecordingKQ* fx_ = nullptr;
    CurveEditor* editor_ = nullptr;
    bwKQDisplay* display_ = nullptr;
    std::unique_ptr<testkit::FrameDriver> driver_;
};

// Entries of a log whose fill colour (filled shapes) or frame colour (stroked) is colour.
inline std::vector<CDrawLogEntry> polygonsIn(const CDrawLog& log, const CColor& colour)
{
    std::vector<CDrawLogEntry> out;
    for (const auto& e : log.ofOp("polygon"))
        if ((e.style == kDrawFilled ? e.fillColor : e.frameColor) == colour)
            out.push_back(e);
    return out;
}

// Index in the log of the first entry that matches pred, or -1.
template <typename Pred> int firstIndex(const CDrawLog& log, Pred pred)
{
    for (size_t i = 0; i < log.entries.size(); ++i)
        if (pred(log.entries[i]))
            return static_cast<int>(i);
    return -1;
}

} // namespace curvetest
