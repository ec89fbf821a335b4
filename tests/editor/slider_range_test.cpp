// The range slider: ends kept in order and in 0..1, which part of the bar a press takes, the
// span limits of every drag, paging by half the span, and the gestures of both parameters.
#include <gtest/gtest.h>

#include <cmath>

#include "bwBoxSlider.h"
#include "rows_slider_support.h"

using controlstest::FrameFixture;
using strings = std::vector<std::string>;

namespace
{

// The editor window's two sliders: along the bottom (parameters 12, 13; track 10..719, 709
// pixels) and along the left (parameters 10, 11; track 1..380, 379 pixels), both 9 thick.
const CRect kHorizontal(9, 381, 720, 390);
const CRect kVertical(0, 0, 9, 381);
constexpr float kHoriTrack = 709;
constexpr float kVertTrack = 379;

struct SliderFixture : FrameFixture
{
    SliderFixture(bool horizontal, float low, float high, float minSpan = 0.1f,
                  float maxSpan = 1.0f)
        : horizontal(horizontal)
    {
        slider = horizontal ? new bwBoxSlider(kHorizontal, &listener, true, 12, 13)
                            : new bwBoxSlider(kVertical, &listener, false, 10, 11);
        slider->setValues(low, high);
        slider->setSpanLimits(minSpan, maxSpan);
        add(slider);
        listener.calls.clear();
    }
    // A point on the slider's axis at the normalised position v (the track's own scale).
    CPoint at(float v) const
    {
        return horizontal ? CPoint(10 + kHoriTrack * v, 385) : CPoint(4, 380 - kVertTrack * v);
    }
    // Moves the mouse by a fraction of the track along the axis (positive: toward high values).
    CPoint moved(const CPoint& from, float fraction) const
    {
        CPoint p = from;
        if (horizontal)
            p.x += kHoriTrack * fraction;
        else
            p.y -= kVertTrack * fraction;
        return p;
    }
    float low() const
    {
        float l = 0;
        slider->getValues(&l, nullptr);
        return l;
    }
    float high() const
    {
        float h = 0;
        slider->getValues(nullptr, &h);
        return h;
    }

    bool horizontal;
    bwBoxSlider* slider;
};

} // namespace

TEST(RangeSlider, SetValuesOrdersTheEndsAndRedrawsOnlyOnAChange)
{
    controlstest::RecordingListener listener;
    bwBoxSlider slider(kHorizontal, &listener, true, 12, 13);
    float low = -1, high = -1;
    slider.getValues(&low, &high);
    EXPECT_EQ(low, 0.25f);
    EXPECT_EQ(high, 0.75f);
    int32_t lowTag = 0, highTag = 0;
    slider.getTags(&lowTag, &highTag);
    EXPECT_EQ(lowTag, 12);
    EXPECT_EQ(highTag, 13);
    EXPECT_EQ(slider.getTag(), 9999);

    slider.setValues(0.8f, 0.2f);
    slider.getValues(&low, &high);
    EXPECT_EQ(low, 0.2f);
    EXPECT_EQ(high, 0.8f);
    EXPECT_TRUE(slider.isDirty());
    slider.setDirty(false);
    slider.setValues(0.2f, 0.8f);
    EXPECT_FALSE(slider.isDirty());
    EXPECT_TRUE(listener.calls.empty());

    // Parameter values arrive unclamped: the window stays on 0..1, a NaN end goes to its edge.
    slider.setValues(std::nanf(""), 3.0f);
    slider.getValues(&low, &high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 1.0f);
    slider.setValues(-2.0f, std::nanf(""));
    slider.getValues(&low, &high);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 1.0f);
}

TEST(RangeSlider, APressNearACapDragsThatEndAndBetweenTheCapsBoth)
{
    // Ends 0.25 and 0.75: the bar runs 187.25..541.75 across (95.75..285.25 down); caps are 9.
    const struct
    {
        bool horizontal;
        CPoint press;
        int32_t mode;
    } cases[] = {
        {true, CPoint(190, 385), 1},     {true, CPoint(196.25f, 385), 1},
        {true, CPoint(197, 385), 3},     {true, CPoint(400, 385), 3},
        {true, CPoint(532.75f, 385), 2}, {true, CPoint(541, 385), 2},
        {false, CPoint(4, 96), 2},       {false, CPoint(4, 104.75f), 2},
        {false, CPoint(4, 105.5f), 3},   {false, CPoint(4, 276.25f), 1},
        {false, CPoint(4, 285), 1},
    };
    for (const auto& c : cases)
    {
        SliderFixture f(c.horizontal, 0.25f, 0.75f);
        EXPECT_TRUE(f.driver->mouseDown(c.press));
        EXPECT_EQ(f.slider->getDragMode(), c.mode)
            << c.horizontal << " " << c.press.x << "," << c.press.y;
        const int low = c.horizontal ? 12 : 10;
        EXPECT_EQ(f.listener.calls, (strings{"begin", "frameBegin " + std::to_string(low),
                                             "frameBegin " + std::to_string(low + 1)}));
        f.listener.calls.clear();
        f.driver->mouseUp(c.press);
        EXPECT_EQ(f.slider->getDragMode(), 0);
        EXPECT_EQ(f.listener.calls, (strings{"end", "frameEnd " + std::to_string(low),
                                             "frameEnd " + std::to_string(low + 1)}));
    }
}

TEST(RangeSlider, APressDuringADragEndsThatDragFirstSoEveryGestureClosesOnce)
{
    // A second button going down while the first drags (or a release that never came).
    SliderFixture f(true, 0.25f, 0.75f);
    f.driver->mouseDown(CPoint(400, 385));
    f.driver->mouseDown(CPoint(400, 385), kRButton);
    f.driver->mouseUp(CPoint(400, 385), kRButton);
    EXPECT_EQ(f.slider->getDragMode(), 0);
    const strings open{"begin", "frameBegin 12", "frameBegin 13"};
    const strings close{"end", "frameEnd 12", "frameEnd 13"};
    strings expected;
    for (const strings* part : {&open, &close, &open, &close})
        expected.insert(expected.end(), part->begin(), part->end());
    EXPECT_EQ(f.listener.calls, expected);
}

TEST(RangeSlider, DragsKeepTheSpanWithinItsLimitsAndTheEndsWithin0And1)
{
    // Span limits 0.1 .. 0.6 for every case.
    const struct
    {
        const char* what;
        float low, high;
        float grab; // where the bar is taken (normalised)
        float move; // how far the mouse goes (fraction of the track)
        float wantLow, wantHigh;
    } cases[] = {
        {"high end down to the minimum span", 0.3f, 0.7f, 0.695f, -0.5f, 0.3f, 0.4f},
        {"high end up to the maximum span", 0.3f, 0.7f, 0.695f, 0.5f, 0.3f, 0.9f},
        {"high end up to 1", 0.6f, 0.8f, 0.795f, 0.5f, 0.6f, 1.0f},
        {"high end freely", 0.3f, 0.7f, 0.695f, 0.1f, 0.3f, 0.8f},
        {"low end up to the minimum span", 0.3f, 0.7f, 0.305f, 0.6f, 0.6f, 0.7f},
        {"low end down to the maximum span", 0.3f, 0.7f, 0.305f, -0.5f, 0.1f, 0.7f},
        {"low end down to 0", 0.1f, 0.4f, 0.105f, -0.5f, 0.0f, 0.4f},
        {"whole bar against 0", 0.25f, 0.75f, 0.5f, -0.6f, 0.0f, 0.5f},
        {"whole bar against 1", 0.25f, 0.75f, 0.5f, 0.6f, 0.5f, 1.0f},
        {"whole bar freely", 0.25f, 0.5f, 0.375f, 0.125f, 0.375f, 0.625f},
    };
    for (bool horizontal : {true, false})
    {
        for (const auto& c : cases)
        {
            SliderFixture f(horizontal, c.low, c.high, 0.1f, 0.6f);
            const CPoint press = f.at(c.grab);
            ASSERT_TRUE(f.driver->mouseDown(press));
            f.driver->mouseMove(f.moved(press, c.move));
            EXPECT_NEAR(f.low(), c.wantLow, 1e-5f) << c.what << (horizontal ? " across" : " down");
            EXPECT_NEAR(f.high(), c.wantHigh, 1e-5f)
                << c.what << (horizontal ? " across" : " down");
            f.driver->mouseUp(f.moved(press, c.move));
        }
    }
}

TEST(RangeSlider, ADragThatRanIntoALimitAnswersAsSoonAsTheMouseTurnsBack)
{
    SliderFixture f(true, 0.3f, 0.7f, 0.1f, 0.6f);
    CPoint p = f.at(0.695f);
    f.driver->mouseDown(p);
    p = f.moved(p, 0.5f);
    f.driver->mouseMove(p);
    EXPECT_NEAR(f.high(), 0.9f, 1e-5f);
    f.listener.calls.clear();
    p = f.moved(p, -0.05f);
    f.driver->mouseMove(p);
    EXPECT_NEAR(f.high(), 0.85f, 1e-4f);
    ASSERT_EQ(f.listener.calls.size(), 1u);
    // A move that changes nothing reports nothing.
    f.listener.calls.clear();
    p.y += 3; // across the axis
    f.driver->mouseMove(p);
    EXPECT_TRUE(f.listener.calls.empty());
}

TEST(RangeSlider, EveryChangeOfADragIsReported)
{
    SliderFixture f(false, 0.25f, 0.5f);
    CPoint p = f.at(0.375f);
    f.driver->mouseDown(p);
    f.listener.calls.clear();
    for (int i = 0; i < 3; ++i)
    {
        p = f.moved(p, 0.1f);
        f.driver->mouseMove(p);
    }
    ASSERT_EQ(f.listener.calls.size(), 3u);
    EXPECT_NEAR(f.low(), 0.55f, 1e-5f);
    EXPECT_NEAR(f.high(), 0.8f, 1e-5f);
}

TEST(RangeSlider, APressBesideTheBarPagesByHalfTheSpanAsOneEdit)
{
    // Ends 0 and 0.5: the bar starts at the track's low end.
    const struct
    {
        bool horizontal;
        CPoint press;
        strings calls;
        float low, high;
    } cases[] = {
        // Toward low values: the window is already at 0, nothing moves and nothing is reported.
        {true, CPoint(9.5f, 385), {}, 0.0f, 0.5f},
        {false, CPoint(4, 380.5f), {}, 0.0f, 0.5f},
        // Toward high values: up by 0.25, one complete edit of both parameters.
        {true,
         CPoint(600, 385),
         {"begin", "frameBegin 12", "frameBegin 13", "value 0.25 0.75", "end", "frameEnd 12",
          "frameEnd 13"},
         0.25f,
         0.75f},
        {false,
         CPoint(4, 50),
         {"begin", "frameBegin 10", "frameBegin 11", "value 0.25 0.75", "end", "frameEnd 10",
          "frameEnd 11"},
         0.25f,
         0.75f},
    };
    for (const auto& c : cases)
    {
        SliderFixture f(c.horizontal, 0.0f, 0.5f);
        EXPECT_TRUE(f.driver->mouseDown(c.press));
        EXPECT_EQ(f.slider->getDragMode(), 0);
        f.driver->mouseUp(c.press);
        EXPECT_EQ(f.listener.calls, c.calls) << c.press.x << "," << c.press.y;
        EXPECT_EQ(f.low(), c.low);
        EXPECT_EQ(f.high(), c.high);
    }
    // Paging down from the top keeps the span: 0.75..1 goes to 0.625..0.875.
    SliderFixture f(true, 0.75f, 1.0f);
    f.driver->click(CPoint(100, 385));
    EXPECT_EQ(f.low(), 0.625f);
    EXPECT_EQ(f.high(), 0.875f);
}

TEST(RangeSlider, APageThatReachesAnEdgeLandsExactlyOnItAndTheNextPageReportsNothing)
{
    // Windows whose half span is the distance to an edge: in float arithmetic the shifted end
    // misses the edge by an ulp. The page lands on the edge itself with the span kept, and a
    // further press toward that edge is no edit at all.
    const struct
    {
        const char* what;
        bool horizontal;
        float low, high;
        float press; // normalised, beside the bar
        float wantLow, wantHigh;
    } cases[] = {
        {"down to 0 (the default dB window)", false, 40.0f / 150.0f, 0.8f, 0.1f, 0.0f,
         0.8f - 40.0f / 150.0f},
        {"left to 0", true, 40.0f / 150.0f, 0.8f, 0.1f, 0.0f, 0.8f - 40.0f / 150.0f},
        {"up to 1", false, 0.2f, 0.7333333f, 0.9f, 1.0f - (0.7333333f - 0.2f), 1.0f},
        {"right to 1", true, 0.2f, 0.7333333f, 0.9f, 1.0f - (0.7333333f - 0.2f), 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SliderFixture f(c.horizontal, c.low, c.high);
        f.driver->click(f.at(c.press));
        EXPECT_EQ(f.low(), c.wantLow);
        EXPECT_EQ(f.high(), c.wantHigh);
        EXPECT_EQ(f.listener.calls.size(), 7u);
        f.listener.calls.clear();
        f.driver->click(f.at(c.press));
        EXPECT_EQ(f.listener.calls, strings{});
        EXPECT_EQ(f.low(), c.wantLow);
        EXPECT_EQ(f.high(), c.wantHigh);
    }
}

TEST(RangeSlider, DrawsACapsuleInTheBarColourOnTheBackgroundBox)
{
    FrameFixture f;
    auto* slider = new bwBoxSlider(kHorizontal, &f.listener, true, 12, 13);
    slider->setColors(MakeCColor(200, 200, 200, 255), MakeCColor(30, 60, 120, 255));
    slider->setValues(0.0f, 1.0f);
    f.add(slider);
    const auto rects = f.driver->log().ofOp("rect");
    const auto discs = f.driver->log().ofOp("ellipse");
    ASSERT_GE(rects.size(), 2u);
    ASSERT_EQ(discs.size(), 2u);
    EXPECT_EQ(rects[rects.size() - 2].rect, kHorizontal);
    EXPECT_EQ(rects[rects.size() - 2].fillColor, MakeCColor(200, 200, 200, 255));
    // The bar spans the track 10..719; discs 1 pixel inside it, the body 2 pixels thinner.
    EXPECT_EQ(discs[0].rect, CRect(11, 382, 18, 389));
    EXPECT_EQ(discs[1].rect, CRect(711, 382, 718, 389));
    EXPECT_EQ(rects.back().rect, CRect(14.5f, 383, 714.5f, 388));
    EXPECT_EQ(rects.back().fillColor, MakeCColor(30, 60, 120, 255));
    EXPECT_EQ(discs[0].style, kDrawFilled);
}
