// The frequency display: its coordinate maps, the grids and labels at two frequency ranges and
// three curve ranges, the help box, the grid cross-fade under the manual clock (also across the
// point where a 32-bit millisecond tick clock would wrap), ranges with equal or inverted ends,
// and a PNG of the default picture.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include "bwFreqDisplay.h"
#include "testkit.h"

using testkit::Canvas;

namespace
{

// The curve view's place in the editor window.
const CRect kCurveView(9, 0, 720, 381);
constexpr float W = 711, H = 381;

class FreqDisplay : public ::testing::Test
{
protected:
    FreqDisplay() : display_(new bwFreqDisplay(kCurveView, nullptr, 9999)) {}
    ~FreqDisplay() override { display_->forget(); }

    // Draws into a fresh canvas of the editor window's width and returns it.
    std::unique_ptr<Canvas> draw()
    {
        auto canvas = std::make_unique<Canvas>(720, 381);
        display_->draw(canvas->context());
        return canvas;
    }

    static std::vector<CDrawLogEntry> horizontalLines(const CDrawLog& log)
    {
        std::vector<CDrawLogEntry> out;
        for (const auto& e : log.ofOp("line"))
            if (e.points[0].y == e.points[1].y)
                out.push_back(e);
        return out;
    }
    static std::vector<float> verticalLineXs(const CDrawLog& log)
    {
        std::vector<float> out;
        for (const auto& e : log.ofOp("line"))
            if (e.points[0].x == e.points[1].x)
                out.push_back(e.points[0].x - kCurveView.left);
        return out;
    }
    static std::vector<int> ys(const std::vector<CDrawLogEntry>& lines)
    {
        std::vector<int> out;
        for (const auto& e : lines)
            out.push_back(static_cast<int>(e.points[0].y));
        return out;
    }

    testkit::Harness harness_;
    bwFreqDisplay* display_;
};

} // namespace

TEST_F(FreqDisplay, MapsPlaceTheDefaultRangesOnTheView)
{
    EXPECT_NEAR(display_->freqToX(30), 0, 1e-3);
    EXPECT_NEAR(display_->freqToX(1000), 380.6, 0.05);
    EXPECT_NEAR(display_->freqToX(21000), W, 1e-2);
    EXPECT_NEAR(display_->curveDbToY(-40), H, 1e-4);
    EXPECT_NEAR(display_->curveDbToY(0), 190.5, 1e-4);
    EXPECT_NEAR(display_->curveDbToY(40), 0, 1e-4);
    EXPECT_NEAR(display_->dbDeltaToDy(10), 47.625, 1e-4);
    EXPECT_NEAR(display_->octavesToDx(1), W / 9.4512f, 0.01);
    EXPECT_NEAR(display_->analyzerDbToY(-40), 190.5, 1e-4);
    // Only the analyser map clamps: above the range it gives -2, below it the bottom.
    EXPECT_EQ(display_->analyzerDbToY(10), -2);
    EXPECT_EQ(display_->analyzerDbToY(-1000), H);
    EXPECT_EQ(display_->analyzerDbToY(-std::numeric_limits<float>::infinity()), H);
    EXPECT_NEAR(display_->curveDbToY(80), -H / 2, 1e-3);
}

TEST_F(FreqDisplay, MapsRoundTrip)
{
    for (float x : {-50.0f, 0.0f, 1.0f, 100.5f, 380.6f, 711.0f, 800.0f})
        EXPECT_NEAR(display_->freqToX(display_->xToFreq(x)), x, 2e-3f) << x;
    for (float y : {-20.0f, 0.0f, 47.0f, 190.5f, 381.0f, 400.0f})
    {
        EXPECT_NEAR(display_->curveDbToY(display_->yToCurveDb(y)), y, 1e-3f) << y;
        if (y >= 0 && y <= H)
        {
            EXPECT_NEAR(display_->analyzerDbToY(display_->yToAnalyzerDb(y)), y, 1e-3f) << y;
        }
    }
    for (float dx : {-10.0f, 0.5f, 75.2f})
        EXPECT_NEAR(display_->octavesToDx(display_->dxToOctaves(dx)), dx, 1e-4f) << dx;
    display_->setRange(1000, 3000, -60, -10, -10, 10);
    for (float x : {0.0f, 333.0f, 711.0f})
        EXPECT_NEAR(display_->freqToX(display_->xToFreq(x)), x, 2e-3f) << x;
    EXPECT_NEAR(display_->xToFreq(W), 3000, 0.05);
}

TEST_F(FreqDisplay, DefaultGridLinesSitOnTheirFrequenciesAndLevels)
{
    auto canvas = draw();
    // Levels: -70 to -10 analyser dB; -80 (y = 380) is not drawn.
    const auto levels = horizontalLines(canvas->log());
    EXPECT_EQ(ys(levels), (std::vector<int>{332, 285, 237, 190, 142, 94, 47}));
    for (const auto& e : levels)
    {
        EXPECT_EQ(e.frameColor, MakeCColor(0, 0, 0, 128));
        EXPECT_EQ(e.points[0].x, kCurveView.left);
        EXPECT_EQ(e.points[1].x, kCurveView.right);
        EXPECT_EQ(e.drawMode, kAntialias);
    }
    // Frequencies: 40..90 Hz, 100..900 Hz, 1..9 kHz, 10 and 20 kHz (30 Hz lies at x = 0).
    std::vector<float> expected;
    for (float m = 1; m <= 9; ++m)
        for (float decade : {10.0f, 100.0f, 1000.0f, 10000.0f})
        {
            const float f = m * decade;
            if (f > 30 && f <= 21000)
                expected.push_back(std::floor(display_->freqToX(f) + 0.5f));
        }
    auto xs = verticalLineXs(canvas->log());
    EXPECT_EQ(xs.size(), 26u);
    std::sort(xs.begin(), xs.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(xs, expected);
    EXPECT_TRUE(std::count(xs.begin(), xs.end(), 381.0f)); // 1 kHz
}

TEST_F(FreqDisplay, DefaultLabelsShowLevelsGainsAndFrequenciesThatFit)
{
    auto canvas = draw();
    const std::vector<std::string> expected = {
        "-70dB ", "-30dB ", "-60dB ", "-20dB ", "-50dB ", "-10dB ", "-40dB ", " 0db",
        "-30dB ", "+10dB ", "-20dB ", "+20dB ", "-10dB ", "+30dB ", "100",    "1k",
        "10k",    "200",    "2k",     "300",    "3k",     "50",     "500",    "5k"};
    EXPECT_EQ(canvas->log().texts(), expected);
    const CDrawLogEntry* oneK = canvas->log().findText("1k");
    ASSERT_NE(oneK, nullptr);
    EXPECT_EQ(oneK->rect, CRect(9 + 381 - 10, 2, 9 + 381 + 10, 12));
    EXPECT_EQ(oneK->align, kCenterText);
    EXPECT_EQ(oneK->fontSize, 9);
    EXPECT_EQ(oneK->fontColor, MakeCColor(0, 0, 0, 128));
    const CDrawLogEntry* zero = canvas->log().findText(" 0db");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->rect, CRect(9 + 711 - 41, 190 - 6, 9 + 711 - 11, 190 + 4));
    EXPECT_EQ(zero->align, kRightText);
    // Each drawn label sits on a white backing at alpha 192.
    const auto backings = canvas->log().ofOp("rect");
    ASSERT_EQ(backings.size(), expected.size());
    EXPECT_EQ(backings[0].fillColor, MakeCColor(255, 255, 255, 192));
    // Labels that do not fit inside the view (30 Hz, 20 kHz) are left out.
    EXPECT_EQ(canvas->log().findText("30"), nullptr);
    EXPECT_EQ(canvas->log().findText("20k"), nullptr);
    EXPECT_EQ(display_->getLabels().size(), expected.size() + 2);
}

TEST_F(FreqDisplay, CurveRangesChooseTheirGainStep)
{
    const struct
    {
        float curve;
        std::vector<std::string> gains; // right labels, top to bottom order reversed
    } cases[] = {
        {10, {"-8dB ", "-6dB ", "-4dB ", "-2dB ", " 0db", "+2dB ", "+4dB ", "+6dB ", "+8dB "}},
        {20, {"-15dB ", "-10dB ", "-5dB ", " 0db", "+5dB ", "+10dB ", "+15dB "}},
        {40, {"-30dB ", "-20dB ", "-10dB ", " 0db", "+10dB ", "+20dB ", "+30dB "}},
    };
    for (const auto& c : cases)
    {
        display_->setRange(30, 21000, -80, 0, -c.curve, c.curve);
        auto canvas = draw();
        std::vector<std::string> right;
        for (const auto& e : canvas->log().ofOp("string"))
            if (e.rect.left == kCurveView.left + W - 41)
                right.push_back(e.text);
        EXPECT_EQ(right, c.gains) << c.curve;
    }
}

TEST_F(FreqDisplay, ANarrowFrequencyRangeUsesQuarterSteps)
{
    display_->setRange(1000, 3000, -80, 0, -40, 40);
    auto canvas = draw();
    auto xs = verticalLineXs(canvas->log());
    // 1250 Hz to 3000 Hz every 250 Hz; 1000 Hz lies on the left edge.
    EXPECT_EQ(xs.size(), 8u);
    std::vector<std::string> frequencyLabels;
    for (const auto& e : canvas->log().ofOp("string"))
        if (e.align == kCenterText)
            frequencyLabels.push_back(e.text);
    EXPECT_EQ(frequencyLabels, (std::vector<std::string>{"1.5k", "2k", "2.5k"}));
    EXPECT_NEAR(display_->freqToX(1250), 144.4, 0.1);
}

TEST_F(FreqDisplay, HelpTextIsCentredInARoundedBox)
{
    display_->setHelpText("Click anywhere to create a filter.\nShift-click and drag to zoom.");
    ASSERT_EQ(display_->getHelpLines().size(), 2u);
    auto canvas = draw();
    canvas->context()->setFont(kNormalFont);
    const float w =
        std::max(canvas->context()->getStringWidth("Click anywhere to create a filter."),
                 canvas->context()->getStringWidth("Shift-click and drag to zoom."));
    const float left = 9 + (W - w) / 2, top = 0.381966f * H - 16;
    const auto boxes = canvas->log().ofOp("cgpath");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].style, kDrawFilled);
    EXPECT_EQ(boxes[0].fillColor, MakeCColor(255, 255, 255, 128));
    // Path bounds come in Cairo's fixed point (1/256 px).
    EXPECT_NEAR(boxes[0].rect.left, left - 3 + 0.5, 0.005);
    EXPECT_NEAR(boxes[0].rect.top, top - 3 - 0.5, 0.005);
    EXPECT_NEAR(boxes[0].rect.bottom, top + 32 + 3 - 0.5, 0.005);
    const CDrawLogEntry* second = canvas->log().findText("Shift-click and drag to zoom.");
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(second->rect.top, top + 16, 1e-3);
    EXPECT_NEAR(second->rect.left, left, 1e-3);
    EXPECT_EQ(second->align, kCenterText);
    EXPECT_EQ(second->fontSize, 12);

    // A text ending in a newline keeps an empty last line; an empty text shows no box.
    display_->setHelpText("one line\n");
    EXPECT_EQ(display_->getHelpLines().size(), 2u);
    auto taller = draw();
    ASSERT_EQ(taller->log().ofOp("cgpath").size(), 1u);
    EXPECT_NEAR(taller->log().ofOp("cgpath")[0].rect.getHeight(), 32 + 6, 0.01);
    display_->setHelpText("");
    EXPECT_TRUE(display_->getHelpLines().empty());
    EXPECT_TRUE(draw()->log().ofOp("cgpath").empty());
    display_->setHelpText(nullptr);
    EXPECT_TRUE(display_->getHelpLines().empty());
}

TEST_F(FreqDisplay, SetRangeRedrawsOnlyWhenSomethingChanges)
{
    draw();
    EXPECT_FALSE(display_->isDirty());
    display_->setRange(30, 21000, -80, 0, -40, 40);
    EXPECT_FALSE(display_->isDirty());
    display_->setRange(30, 21000, -80, 0, -20, 20);
    EXPECT_TRUE(display_->isDirty());
}

namespace
{

// Horizontal lines by the alpha of their colour.
std::multiset<int> lineAlphas(const CDrawLog& log)
{
    std::multiset<int> alphas;
    for (const auto& e : log.ofOp("line"))
        if (e.points[0].y == e.points[1].y)
            alphas.insert(e.frameColor.alpha);
    return alphas;
}

} // namespace

TEST_F(FreqDisplay, LeavingTheDragModeCrossFadesTheLevelGrid)
{
    display_->setGridDragMode(true);
    display_->setRange(30, 21000, -60, 0, -40, 40);
    draw(); // dragging: lines stay on -50, -40, ... (spacing 10)
    EXPECT_EQ(display_->getGridStart(), -40);
    EXPECT_EQ(display_->getGridStep(), 10);
    display_->setGridDragMode(false);
    EXPECT_TRUE(display_->isFading());

    harness_.advanceMs(150);
    auto mid = draw();
    // Both grids at half alpha: 5 old lines (-50..-10) and 7 new ones (-52.5..-7.5).
    EXPECT_EQ(lineAlphas(mid->log()),
              (std::multiset<int>{64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64}));
    EXPECT_EQ(display_->getGridStep(), 7.5f);

    harness_.advanceMs(250); // 400 ms: settled, still running
    auto late = draw();
    const auto alphas = lineAlphas(late->log());
    EXPECT_EQ(alphas.count(0), 5u);
    EXPECT_EQ(alphas.count(128), 7u);
    EXPECT_TRUE(display_->isFading());
    display_->setDirty(false);
    display_->idle();
    EXPECT_TRUE(display_->isDirty()); // idle keeps a running fade moving

    harness_.advanceMs(101); // 501 ms: the first draw after 500 ms ends it
    draw();
    EXPECT_FALSE(display_->isFading());
    EXPECT_EQ(lineAlphas(draw()->log()).size(), 7u);
    display_->setDirty(false);
    display_->idle();
    EXPECT_FALSE(display_->isDirty());
}

TEST_F(FreqDisplay, OnlyARealRangeChangeStopsTheCrossFade)
{
    display_->setGridDragMode(true);
    display_->setGridDragMode(false);
    display_->setRange(30, 21000, -80, 0, -40, 40); // unchanged
    EXPECT_TRUE(display_->isFading());
    display_->setRange(30, 21000, -80, 0, -20, 20);
    EXPECT_FALSE(display_->isFading());
}

// A 32-bit millisecond clock made of TickCount wraps when TickCount x 1000 passes 2^32, at
// about 71582.8 s; a fade started just before must still run its course.
TEST_F(FreqDisplay, TheCrossFadeSurvivesTheTickClockWrap)
{
    PlatformClockSetTime(71582.5);
    display_->setGridDragMode(true);
    display_->setRange(30, 21000, -60, 0, -40, 40);
    draw();
    display_->setGridDragMode(false);
    harness_.advanceMs(450);
    auto mid = draw();
    EXPECT_TRUE(display_->isFading());
    EXPECT_EQ(lineAlphas(mid->log()).count(0), 5u);
    harness_.advanceMs(100);
    draw();
    EXPECT_FALSE(display_->isFading());
}

TEST_F(FreqDisplay, EmptyOrInvertedLevelRangesDrawNoLevelGrid)
{
    const struct
    {
        float aLow, aHigh, cLow, cHigh;
    } cases[] = {
        {0, 0, -40, 40},         // equal analyser ends
        {0, -80, -40, 40},       // inverted analyser range
        {-80, 0, 40, -40},       // inverted curve range
        {-80, 0, 0, 0},          // equal curve ends
        {-80, 0, -1e30f, 1e30f}, // a spacing far below a pixel: bounded, drawn at most 1024 times
    };
    for (const auto& c : cases)
    {
        for (bool drag : {false, true})
        {
            display_->setGridDragMode(drag);
            display_->setRange(30, 21000, c.aLow, c.aHigh, c.cLow, c.cHigh);
            for (int i = 0; i < 3; ++i)
            {
                auto canvas = draw();
                const auto levels = horizontalLines(canvas->log());
                if (c.cHigh > 1e29f)
                    EXPECT_LE(levels.size(), 1024u);
                else
                    EXPECT_TRUE(levels.empty())
                        << c.aLow << " " << c.aHigh << " " << c.cLow << " " << drag;
                EXPECT_EQ(verticalLineXs(canvas->log()).size(), 26u);
                for (const auto& e : canvas->log().entries)
                    EXPECT_FALSE(e.skipped);
                EXPECT_EQ(cairo_status(canvas->context()->getCairo()), CAIRO_STATUS_SUCCESS);
            }
        }
    }
}

TEST_F(FreqDisplay, EqualOrInvertedFrequencyEndsDrawNoFrequencyGrid)
{
    for (auto [low, high] : {std::pair{1000.0f, 1000.0f}, {3000.0f, 1000.0f}, {0.0f, 0.0f}})
    {
        display_->setRange(low, high, -80, 0, -40, 40);
        auto canvas = draw();
        EXPECT_TRUE(verticalLineXs(canvas->log()).empty()) << low << " " << high;
        EXPECT_EQ(horizontalLines(canvas->log()).size(), 7u);
        EXPECT_EQ(cairo_status(canvas->context()->getCairo()), CAIRO_STATUS_SUCCESS);
        // Whatever the maps give, nothing non-finite reaches the surface.
        for (const auto& e : canvas->log().entries)
            EXPECT_FALSE(e.skipped) << e.op;
    }
}

TEST(FreqDisplayTypes, IsTypeOfNamesItselfAndItsBases)
{
    auto* display = new bwFreqDisplay(kCurveView, nullptr, 9999);
    for (const char* name : {"bwFreqDisplay", "CControl", "CView"})
        EXPECT_TRUE(display->isTypeOf(name)) << name;
    for (const char* name : {"bwKQDisplay", "cview", ""})
        EXPECT_FALSE(display->isTypeOf(name)) << name;
    display->forget();
}

TEST(FreqDisplayTypes, SplitStringCutsAtEverySeparator)
{
    const struct
    {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"two\nwords", {"two", "words"}},
        {"word\n", {"word", ""}},
        {"\n", {"", ""}},
        {"a\n\nb", {"a", "", "b"}},
    };
    for (const auto& c : cases)
    {
        std::vector<bwString> out = {bwString("stale")};
        splitString(bwString(c.text), '\n', out);
        std::vector<std::string> got;
        for (const auto& s : out)
            got.push_back(s.text());
        EXPECT_EQ(got, c.pieces) << '"' << c.text << '"';
    }
}

// Writes freq_display.png in the build's tests/editor folder, wherever the test runs from: the
// default curve view with its help text, as the editor window shows it.
TEST_F(FreqDisplay, WritesAPictureOfTheDefaultDisplay)
{
    display_->setHelpText("Click anywhere to create a filter.\nShift-click and drag to zoom.");
    auto canvas = draw();
    const std::string path =
        (std::filesystem::path(BW_TEST_OUTPUT_DIR) / "freq_display.png").string();
    ASSERT_TRUE(canvas->writePng(path));
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    std::cout << "wrote " << path << "\n";
    // The label backing and the grid are visible in the picture.
    EXPECT_TRUE(testkit::near(
        canvas->pixel(9 + 100, 190),
        testkit::blendOver(MakeCColor(0, 0, 0, 128), testkit::Rgba{255, 255, 255, 255}), 1));
}
