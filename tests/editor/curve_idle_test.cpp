// The curve view's idle step: it clears the analysers' new-frame flag with the effect's plain
// setParameter (also while the FFT Position is "Off", which then causes no redraw), and polls
// the pointer for hovering only while it lies over the view.
#include "curve_support.h"

using namespace curvetest;

namespace
{

class CurveIdle : public CurveFixture
{
};

} // namespace

TEST_F(CurveIdle, TheNewFrameFlagIsClearedAndRedrawsOnlyWhileTheAnalyserIsShown)
{
    for (int position : {0, 1, 2})
    {
        display_->setFftPosition(position);
        fx_->setParameter(kNewAnalyzerFrame, 1);
        fx_->sets.clear();
        display_->setDirty(false);
        display_->idle();
        EXPECT_EQ(fx_->getParameter(kNewAnalyzerFrame), 0) << position;
        EXPECT_EQ(fx_->sets, (std::vector<std::pair<int, float>>{{kNewAnalyzerFrame, 0.0f}}))
            << "the plain setParameter, nothing else";
        EXPECT_EQ(display_->isDirty(), position != 0) << position;
    }
    // Without a new frame nothing is set and nothing redrawn.
    display_->setFftPosition(1);
    display_->setDirty(false);
    fx_->sets.clear();
    display_->idle();
    EXPECT_TRUE(fx_->sets.empty());
    EXPECT_FALSE(display_->isDirty());
}

TEST_F(CurveIdle, TheHoverPollRunsOnlyWhileThePointerIsOverTheView)
{
    setReal(bandParam(0, kBandType), 1);
    setReal(bandParam(0, kBandFreq), 1000);
    setReal(bandParam(0, kBandGain), 6);
    paint();
    ASSERT_EQ(display_->getBands().size(), 1u);
    bwBandHandle* band = display_->getBands()[0];
    const CPoint node = nodeOf(0);

    driver_->hover(node);
    display_->idle();
    EXPECT_TRUE(band->isHovered());

    // Outside the view (below it, and at its right edge, which is outside) nothing is tested:
    // the band stays hovered.
    for (const CPoint& outside : {CPoint(300, 400), CPoint(720, 100), CPoint(5, 100)})
    {
        driver_->hover(outside);
        display_->idle();
        EXPECT_TRUE(band->isHovered()) << outside.x << "," << outside.y;
    }

    driver_->hover(CPoint(node.x + 100, node.y + 100));
    display_->idle();
    EXPECT_FALSE(band->isHovered());
}
