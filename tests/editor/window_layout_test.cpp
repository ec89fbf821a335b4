// The editor window's controls: what is built where with which tag, in list and hit order, for
// stereo and mono effects; the View Mode row following Stereo Mode; opening and closing.
#include "window_support.h"

#include <algorithm>
#include <cmath>

using windowtest::EditorWindow;
using strings = std::vector<std::string>;

namespace
{

struct Expected
{
    const char* type;
    CRect rect;
    long tag;
};

// The window's listed controls in order (the View Mode and Stereo Mode rows only with two
// channels).
const Expected kStereoLayout[] = {
    {"bwKQDisplay", CRect(9, 0, 720, 381), 9999},
    {"bwBoxSlider", CRect(0, 0, 9, 381), 9999},
    {"bwBoxSlider", CRect(9, 381, 720, 390), 9999},
    {"bwPushTextButton", CRect(0, 381, 9, 390), 9999},
    {"bwHoriRadioButtons", CRect(140, 392, 325, 407), kFftPosition},
    {"bwHoriRadioButtons", CRect(140, 409, 325, 424), kFilterView},
    {"bwHoriRadioButtons", CRect(140, 426, 325, 441), kViewMode},
    {"bwHoriRadioButtons", CRect(325, 392, 530, 407), kFftRes},
    {"bwHoriRadioButtons", CRect(325, 409, 530, 424), kFftDecay},
    {"bwHoriRadioButtons", CRect(325, 426, 530, 441), kMatchFftDelay},
    {"bwHoriRadioButtons", CRect(530, 392, 710, 407), kOversample},
    {"bwHoriRadioButtons", CRect(530, 409, 710, 424), kClipType},
    {"bwHoriRadioButtons", CRect(530, 426, 710, 441), kStereoMode},
    {"bwKQTitle", CRect(10, 393, 122, 425), 9999},
};

std::vector<Expected> layoutFor(int channels)
{
    std::vector<Expected> out;
    for (const Expected& e : kStereoLayout)
        if (channels == 2 || (e.tag != kViewMode && e.tag != kStereoMode))
            out.push_back(e);
    return out;
}

} // namespace

TEST_F(EditorWindow, BuildsTheControlsInTheirPlacesAndOrderForStereoAndMono)
{
    for (int channels : {2, 1})
    {
        SCOPED_TRACE(channels == 2 ? "stereo" : "mono");
        TearDown();
        view_ = nullptr;
        unit_ = nullptr;
        openWindow(channels);
        const std::vector<Expected> layout = layoutFor(channels);
        ASSERT_EQ(editor_->getNumControls(), static_cast<int>(layout.size()));
        CFrame* frame = editor_->getFrame();
        EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 720, 445));
        EXPECT_EQ(frame->getBackgroundColor(), MakeCColor(255, 255, 255, 255));
        ASSERT_EQ(frame->getNbViews(), static_cast<int>(layout.size()));
        for (int i = 0; i < editor_->getNumControls(); ++i)
        {
            CControl* c = editor_->getControl(i);
            EXPECT_TRUE(c->isTypeOf(layout[i].type)) << i << " " << layout[i].type;
            EXPECT_EQ(c->getViewSize(), layout[i].rect) << i;
            EXPECT_EQ(c->getTag(), layout[i].tag) << i;
            EXPECT_EQ(c->getListener(), static_cast<CControlListener*>(editor_)) << i;
            // The frame holds them in list order, so the title bar is hit first.
            EXPECT_EQ(frame->getView(i), c) << i;
        }
        EXPECT_EQ(editor_->getViewModeRow(), channels == 2 ? rowOf(kViewMode) : nullptr);
        EXPECT_EQ(editor_->getCurveView(), editor_->getControl(0));
        EXPECT_EQ(editor_->getVerticalSlider(), editor_->getControl(1));
        EXPECT_EQ(editor_->getHorizontalSlider(), editor_->getControl(2));
        EXPECT_EQ(editor_->getResetButton(), editor_->getControl(3));
        // The number field waits outside the frame until a value is typed.
        ASSERT_NE(editor_->getNumberField(), nullptr);
        EXPECT_FALSE(editor_->getNumberField()->isAttached());
        EXPECT_EQ(editor_->getNumberField()->getTag(), 9999);
    }
}

TEST_F(EditorWindow, EveryRowShowsItsParametersNameAndOneButtonPerValue)
{
    openWindow();
    for (int p : {kFftPosition, kFilterView, kViewMode, kFftRes, kFftDecay, kMatchFftDelay,
                  kOversample, kClipType, kStereoMode})
    {
        bwHoriRadioButtons* row = rowOf(p);
        ASSERT_NE(row, nullptr) << p;
        const VstInt32 n = fx_->getParameterNumValues(p);
        const strings texts = textsOf(row);
        if (n == 0)
        {
            // A parameter without value texts is an On/Off toggle.
            EXPECT_EQ(texts, strings{""}) << p;
            continue;
        }
        EXPECT_EQ(texts, valueTexts(p)) << p;
        for (VstInt32 i = 0; i < n; ++i)
            EXPECT_EQ(row->getEntries()[i].value, fx_->toNormalized(p, static_cast<float>(i))) << p;
        EXPECT_EQ(row->getValue(), fx_->getParameter(p)) << p;
    }
    // The titles are the parameter names with a colon, drawn at the first paint.
    driver_->idle();
    char name[64] = "";
    fx_->getParameterName(kFftRes, name);
    EXPECT_NE(driver_->log().findText(std::string(name) + ":"), nullptr);
    // The buttons start after the title column: 95 pixels in the middle column, 80 elsewhere.
    for (int p : {kFftPosition, kFilterView, kViewMode, kFftRes, kFftDecay, kMatchFftDelay,
                  kOversample, kClipType, kStereoMode})
    {
        const bwHoriRadioButtons* row = rowOf(p);
        const float titleWidth = p == kFftRes || p == kFftDecay || p == kMatchFftDelay ? 95 : 80;
        EXPECT_EQ(row->getEntries()[0].hitRect.left, row->getViewSize().left + titleWidth) << p;
    }
}

TEST_F(EditorWindow, TheViewModeRowFollowsTheStereoModesTextsAndLeavesTheWindowInMono)
{
    openWindow();
    bwHoriRadioButtons* row = editor_->getViewModeRow();
    ASSERT_NE(row, nullptr);
    const strings leftRight = textsOf(row);
    EXPECT_EQ(leftRight, valueTexts(kViewMode));

    setReal(kStereoMode, kStereoMS);
    EXPECT_EQ(textsOf(row), leftRight); // nothing happens off the main thread's timer
    ticks();
    const strings midSide = textsOf(row);
    EXPECT_EQ(midSide, valueTexts(kViewMode));
    EXPECT_NE(midSide, leftRight);
    EXPECT_TRUE(row->isAttached());

    setReal(kStereoMode, kStereoMono);
    ticks();
    EXPECT_FALSE(row->isAttached());
    EXPECT_EQ(editor_->getViewModeRow(), row); // still listed
    EXPECT_EQ(rowOf(kViewMode), row);

    setReal(kStereoMode, kStereoLR);
    ticks();
    EXPECT_TRUE(row->isAttached());
    EXPECT_EQ(textsOf(row), leftRight);
    // Attached again it lies above every other view.
    EXPECT_EQ(editor_->getFrame()->getView(editor_->getFrame()->getNbViews() - 1), row);
}

TEST_F(EditorWindow, AWindowOpenedInMonoStereoModeHasNoViewModeRowShown)
{
    openWindow(2, [](bwKQ& fx)
               { fx.setParameter(kStereoMode, fx.toNormalized(kStereoMode, kStereoMono)); });
    ASSERT_NE(editor_->getViewModeRow(), nullptr);
    EXPECT_FALSE(editor_->getViewModeRow()->isAttached());
    EXPECT_EQ(editor_->getFrame()->getNbViews(), 13);
}

TEST_F(EditorWindow, WithOneChannelAStereoModeChangeOnlyRebuildsTheTexts)
{
    openWindow(1);
    setReal(kStereoMode, kStereoMono);
    ticks();
    setReal(kStereoMode, kStereoMS);
    ticks();
    EXPECT_EQ(editor_->getNumControls(), 12);
    EXPECT_EQ(editor_->getFrame()->getNbViews(), 12);
    EXPECT_EQ(rowOf(kViewMode), nullptr);
}

TEST_F(EditorWindow, TheEditorOpenFlagIsRaisedWhileTheWindowExistsAndRestoredEvery21Ticks)
{
    openWindow();
    EXPECT_EQ(fx_->getParameter(kEditorOpen), 1.0f);

    // Something (a program load) clears it: it comes back at the 21st tick after the opening.
    fx_->setParameter(kEditorOpen, 0.0f);
    ticks(20);
    EXPECT_EQ(fx_->getParameter(kEditorOpen), 0.0f);
    ticks(1);
    EXPECT_EQ(fx_->getParameter(kEditorOpen), 1.0f);
    fx_->setParameter(kEditorOpen, 0.0f);
    ticks(21);
    EXPECT_EQ(fx_->getParameter(kEditorOpen), 1.0f);
    // Any value but 0 counts as raised, a NaN too.
    fx_->setParameter(kEditorOpen, std::nanf(""));
    ticks(21);
    EXPECT_TRUE(std::isnan(fx_->getParameter(kEditorOpen)));

    editor_->close();
    EXPECT_EQ(fx_->getParameter(kEditorOpen), 0.0f);
    EXPECT_EQ(editor_->getFrame(), nullptr);
    EXPECT_EQ(editor_->getNumControls(), 0);
    EXPECT_EQ(editor_->getCurveView(), nullptr);
    EXPECT_FALSE(editor_->getTimer()->isRunning());
    ticks(42);
    EXPECT_EQ(fx_->getParameter(kEditorOpen), 0.0f);
}

TEST_F(EditorWindow, AClosedEditorRefreshesNothingButStillReadsTheOutputRate)
{
    openWindow();
    driver_.reset();
    editor_->close();
    editor_->setParameter(kFftRes, 0.0f);
    fx_->AudioEffectX::setSampleRate(1234.0f); // the stored copy only
    editor_->updateAll();
    EXPECT_EQ(fx_->sampleRate(), 44100.0f);
    editor_->idleTick();

    // And it opens again, complete.
    editor_->open(window_.window());
    EXPECT_EQ(editor_->getNumControls(), 14);
    EXPECT_EQ(fx_->getParameter(kEditorOpen), 1.0f);
    EXPECT_TRUE(editor_->getTimer()->isRunning());
}

TEST_F(EditorWindow, TheViewComponentEntryRefusesAMalformedOpen)
{
    ComponentParameters params{};
    params.what = kComponentOpenSelect;
    params.paramSize = 3;
    EXPECT_NE(bwKQeditorEntry(&params, nullptr), noErr);
    EXPECT_NE(bwKQeditorEntry(nullptr, nullptr), noErr);
}

TEST_F(EditorWindow, PaintsTheWholeWindow)
{
    openWindow();
    editor_->getVerticalSlider()->setValues(0.25f, 0.75f);
    ASSERT_TRUE(driver_->idle());
    // Written beside the test for a look at the window: editor_window.png.
    EXPECT_TRUE(driver_->writePng("editor_window.png"));
    const testkit::Rgba white{255, 255, 255, 255};
    EXPECT_EQ(driver_->pixel(715, 443), white);                             // background
    EXPECT_EQ(driver_->pixel(4, 20), (testkit::Rgba{200, 200, 200, 255}));  // slider box
    EXPECT_EQ(driver_->pixel(4, 190), (testkit::Rgba{30, 60, 120, 255}));   // slider bar
    EXPECT_EQ(driver_->pixel(1, 383), (testkit::Rgba{220, 220, 220, 255})); // reset button up
    // Every row drew its title.
    for (int p : {kFftPosition, kFilterView, kViewMode, kFftRes, kFftDecay, kMatchFftDelay,
                  kOversample, kClipType, kStereoMode})
    {
        char name[64] = "";
        fx_->getParameterName(p, name);
        EXPECT_NE(driver_->log().findText(std::string(name) + ":"), nullptr) << name;
    }
}
