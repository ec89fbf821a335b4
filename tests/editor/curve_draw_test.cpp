// What the curve view's draw puts where: grid, then the spectra (only while the FFT Position
// is not "Off"), then the bands, then the chooser, then the zoom rectangle; and the dots of
// nodes and knobs.
#include "curve_support.h"

#include <cmath>

using namespace curvetest;

namespace
{

class CurveDraw : public CurveFixture
{
protected:
    static bool isSpectrum(const CDrawLogEntry& e)
    {
        return e.op == "polygon" && e.fillColor == kSpectrumBlue && e.style == kDrawFilled;
    }
};

} // namespace

TEST_F(CurveDraw, LayersAreDrawnGridSpectraBandsChooserZoom)
{
    setReal(kFftPosition, 1);
    display_->setFftPosition(1);
    CPoint pressed(200, 150);
    driver_->mouseDown(pressed); // opens the chooser at an empty place
    driver_->mouseUp(pressed);
    ASSERT_TRUE(chooser().open());
    driver_->mouseDown(CPoint(600, 300), kLButton | kShift);
    driver_->mouseMove(CPoint(650, 340), kLButton | kShift);

    auto canvas = paint();
    const CDrawLog& log = canvas->log();
    const int grid =
        firstIndex(log, [](const CDrawLogEntry& e) { return e.op == "string" && e.text == "1k"; });
    const int spectrum = firstIndex(log, isSpectrum);
    // The band's node: an ellipse in the node colour, before the chooser's dot.
    const int bandsAt = firstIndex(log, [](const CDrawLogEntry& e) { return e.op == "ellipse"; });
    const int chooserAt = firstIndex(log, [](const CDrawLogEntry& e)
                                     { return e.op == "string" && e.text == "New filter type"; });
    ASSERT_GE(grid, 0);
    ASSERT_GE(spectrum, 0);
    ASSERT_GE(bandsAt, 0);
    ASSERT_GE(chooserAt, 0);
    EXPECT_LT(grid, spectrum);
    EXPECT_LT(spectrum, bandsAt);
    EXPECT_LT(bandsAt, chooserAt);
    EXPECT_EQ(log.entries.back().op, "rect");
    EXPECT_EQ(log.entries.back().rect, CRect(600, 300, 650, 340));
    EXPECT_FALSE(display_->isDirty());
}

TEST_F(CurveDraw, NoSpectrumWhileTheFftPositionIsOff)
{
    setReal(kFftPosition, 0);
    auto canvas = paint();
    EXPECT_LT(firstIndex(canvas->log(), isSpectrum), 0);
    for (int position : {1, 2})
    {
        setReal(kFftPosition, static_cast<float>(position));
        auto drawn = paint();
        EXPECT_GE(firstIndex(drawn->log(), isSpectrum), 0) << position;
    }
}

TEST_F(CurveDraw, HandleDotsAreCirclesOfTheirRadius)
{
    testkit::Canvas canvas(720, 445);
    CDrawContext* context = canvas.context();
    context->setFillColor(kText);
    context->setFrameColor(kText);
    context->setLineWidth(3);
    display_->drawHandleDot(context, 100.5f, 50, 4, true);
    display_->drawHandleDot(context, 200, 60, 5, false);
    const auto dots = canvas.log().ofOp("ellipse");
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_EQ(dots[0].rect, CRect(96.5f, 46, 104.5f, 54));
    EXPECT_EQ(dots[0].style, kDrawFilled);
    EXPECT_EQ(dots[1].rect, CRect(195, 55, 205, 65));
    EXPECT_EQ(dots[1].style, kDrawStroked);
    EXPECT_EQ(dots[1].lineWidth, 1);
}
