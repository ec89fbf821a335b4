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
        display->setFftPosition(position);
        fx->setParameter(kNewAnalyzerFrame, 1);
        fx->sets.clear();
        display->setDirty(false);
        display->idle();
        EXPECT_EQ(fx->getParameter(kNewAnalyzerFrame), 0) << position;
        EXPECT_EQ(fx->sets, (std::vector<std::pair<int, float>>{{kNewAnalyzerFrame, 0.0f}}))
            << "the plain setParameter, nothing else";
        EXPECT_EQ(display->isDirty(), position != 0) << position;
    }
    // Without a new frame nothing is set and nothing redrawn.
    display->setFftPosition(1);
    display->setDirty(false);
    fx->sets.clear();
    display->idle();
    EXPECT_TRUE(fx->sets.empty());
    EXPECT_FALSE(display->isDirty());
}

TEST_F(CurveIdle, TheHoverPollRunsOnlyWhileThePointerIsOverTheView)
{
    setReal(bandParam(0, kBandType), 1);
    setReal(bandParam(0, kBandFreq), 1000);
    setReal(bandParam(0, kBandGain), 6);
    paint();
    ASSERT_EQ(display->getBands().size(), 1u);
    bwBandHandle* band = display->getBands()[0];
    const CPoint node = nodeOf(0);

    driver->hover(node);
    display->idle();
    EXPECT_TRUE(band->isHovered());

    // Outside the view (below it, and at its right edge, which is outside) nothing is tested:
    // the band stays hovered.
    for (const CPoint& outside : {CPoint(300, 400), CPoint(720, 100), CPoint(5, 100)})
    {
        driver->hover(outside);
        display->idle();
        EXPECT_TRUE(band->isHovered()) << outside.x << "," << outside.y;
    }

    driver->hover(CPoint(node.x + 100, node.y + 100));
    display->idle();
    EXPECT_FALSE(band->isHovered());
}
