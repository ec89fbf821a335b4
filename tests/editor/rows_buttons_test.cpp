// The radio rows and the push button: where the buttons go, which one is selected, what a click
// reports, and how the reset button's flat style looks up and pressed.
#include <gtest/gtest.h>

#include <CoreGraphics/CoreGraphics.h>

#include <cmath>

#include "bwHoriRadioButtons.h"
#include "bwPushTextButton.h"
#include "rows_slider_support.h"

using controlstest::FrameFixture;
using strings = std::vector<std::string>;

namespace
{

const CColor kText = MakeCColor(51, 51, 51, 255);
const CColor kFill = MakeCColor(238, 110, 10, 160);

std::vector<bwRadioEntry> entriesOf(std::initializer_list<std::pair<const char*, float>> list)
{
    std::vector<bwRadioEntry> out;
    for (auto [text, value] : list)
        out.push_back(bwRadioEntry{bwString(text), value, CRect()});
    return out;
}

// The advance width of a text in a font, as the kit measures it.
CCoord widthOf(const char* text, CFontRef font)
{
    testkit::Canvas canvas(10, 10);
    canvas.context()->setFont(font);
    return canvas.context()->getStringWidth(text);
}

// The rounded button frames a draw produced: true for a filled (selected) one.
std::vector<bool> buttonFills(const CDrawLog& log)
{
    std::vector<bool> out;
    for (const auto& e : log.ofOp("cgpath"))
        out.push_back(e.cgMode == kCGPathFillStroke);
    return out;
}

// A row on its own fixture frame, drawn once.
struct RowFixture : FrameFixture
{
    RowFixture(const char* title, float titleWidth,
               std::initializer_list<std::pair<const char*, float>> list, float value = 0)
    {
        row = new bwHoriRadioButtons(CRect(140, 392, 325, 407), &listener, 5, title, titleWidth);
        row->setColors(kText, kFill);
        row->setEntries(entriesOf(list));
        row->setValue(value);
        add(row);
    }
    bwHoriRadioButtons* row;
};

} // namespace

TEST(RadioRow, ButtonsFollowTheTitleColumnWithThreePixelsAroundEachText)
{
    RowFixture f("FFT Position:", 80, {{"Off", 0.0f}, {"In", 0.5f}, {"Out", 1.0f}});
    const auto& e = f.row->getEntries();
    ASSERT_EQ(e.size(), 3u);
    CCoord x = 140 + 80;
    for (const auto& entry : e)
    {
        const CCoord w = widthOf(entry.text.text(), kNormalFontVerySmall);
        EXPECT_EQ(entry.hitRect, CRect(x, 392, x + w + 6, 407)) << entry.text.text();
        x = entry.hitRect.right + 2;
    }
    // The title is right-aligned in its column, 4 pixels short of the first button.
    const CDrawLogEntry* title = f.driver->log().findText("FFT Position:");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->align, kRightText);
    EXPECT_EQ(title->rect, CRect(140, 392, 216, 407));
    EXPECT_EQ(title->fontSize, 11);
}

TEST(RadioRow, NarrowOrEmptyTitlesPlaceTheButtonsAfterTheText)
{
    const CCoord titleText = widthOf("Mode:", kNormalFontSmall);
    const struct
    {
        const char* title;
        float titleWidth;
        CCoord firstLeft;
    } cases[] = {
        {"", 80, 140}, // no title: the buttons start at the left edge
        {nullptr, 80, 140},
        {"Mode:", 4, 140 + titleText + 4}, // 4 or less: 4 pixels after the title's text
        {"Mode:", 0, 140 + titleText + 4},
        {"Mode:", 4.5f, 144.5f}, // above 4: the fixed column
    };
    for (const auto& c : cases)
    {
        RowFixture f(c.title, c.titleWidth, {{"A", 0.0f}, {"B", 1.0f}});
        EXPECT_FLOAT_EQ(f.row->getEntries()[0].hitRect.left, c.firstLeft)
            << (c.title ? c.title : "(null)") << " " << c.titleWidth;
    }
}

TEST(RadioRow, TheEntryNearestToTheValueIsSelectedAndTiesGoToTheFirst)
{
    const struct
    {
        float value;
        std::vector<bool> fills;
    } cases[] = {
        {0.0f, {true, false, false}},
        {0.25f, {true, false, false}}, // halfway between 0 and 0.5
        {0.2501f, {false, true, false}},
        {0.75f, {false, true, false}}, // halfway between 0.5 and 1
        {1.0f, {false, false, true}},
        {7.0f, {false, false, true}},
        {std::nanf(""), {false, false, false}},
    };
    for (const auto& c : cases)
    {
        RowFixture f("T:", 80, {{"Off", 0.0f}, {"In", 0.5f}, {"Out", 1.0f}}, c.value);
        EXPECT_EQ(buttonFills(f.driver->log()), c.fills) << c.value;
    }
}

TEST(RadioRow, AClickOnAButtonIsOneCompleteEditWithTheButtonsValue)
{
    RowFixture f("T:", 80, {{"Off", 0.0f}, {"In", 0.5f}, {"Out", 1.0f}}, 0.5f);
    const auto& e = f.row->getEntries();
    // Also the button already selected reports its value again.
    for (int i : {2, 1, 1})
    {
        f.listener.calls.clear();
        EXPECT_TRUE(f.driver->mouseDown(e[i].hitRect.getCenter()));
        f.driver->mouseUp(e[i].hitRect.getCenter());
        const std::string v = controlstest::num(e[i].value);
        EXPECT_EQ(f.listener.calls,
                  (strings{"begin", "frameBegin 5", "value " + v, "frameEnd 5", "end"}));
        EXPECT_EQ(f.row->getValue(), e[i].value);
    }
}

TEST(RadioRow, ClicksBesideTheButtonsAreNotTaken)
{
    RowFixture f("T:", 80, {{"Off", 0.0f}, {"In", 0.5f}}, 0.0f);
    const auto& e = f.row->getEntries();
    const CPoint misses[] = {
        CPoint(e[0].hitRect.right + 0.5f, 400), // in the 2-pixel gap
        CPoint(e[0].hitRect.right, 400),        // right edges are outside (half-open)
        CPoint(150, 400),                       // on the title
        CPoint(e[1].hitRect.right + 5, 400),    // after the last button
    };
    for (const CPoint& p : misses)
    {
        EXPECT_EQ(f.row->onMouseDown(const_cast<CPoint&>(p), kLButton), kMouseEventNotHandled)
            << p.x;
    }
    EXPECT_TRUE(f.listener.calls.empty());
    EXPECT_EQ(f.row->getValue(), 0.0f);
}

TEST(RadioRow, ARowWithoutValuesIsAnOnOffToggle)
{
    RowFixture f("Match FFT Delay:", 95, {});
    ASSERT_EQ(f.row->getEntries().size(), 1u);
    EXPECT_NE(f.driver->log().findText("Off"), nullptr);
    EXPECT_EQ(buttonFills(f.driver->log()), std::vector<bool>{false});
    const CRect hit = f.row->getEntries()[0].hitRect;
    EXPECT_EQ(hit.left, 140 + 95);
    EXPECT_FLOAT_EQ(hit.width(), widthOf("Off", kNormalFontVerySmall) + 6);

    for (float expected : {1.0f, 0.0f})
    {
        f.listener.calls.clear();
        f.driver->log().clear();
        f.driver->click(hit.getCenter());
        EXPECT_EQ(f.listener.calls,
                  (strings{"begin", "frameBegin 5", "value " + controlstest::num(expected),
                           "frameEnd 5", "end"}));
        f.driver->idle();
        EXPECT_NE(f.driver->log().findText(expected > 0 ? "On" : "Off"), nullptr);
        EXPECT_EQ(buttonFills(f.driver->log()), std::vector<bool>{expected > 0});
    }
}

TEST(RadioRow, ClicksBeforeTheFirstDrawHitNothing)
{
    controlstest::RecordingListener listener;
    bwHoriRadioButtons row(CRect(0, 0, 100, 15), &listener, 3, "T:", 20);
    row.setEntries(entriesOf({{"A", 0.0f}, {"B", 1.0f}}));
    CPoint p(0, 0);
    EXPECT_EQ(row.onMouseDown(p, kLButton), kMouseEventNotHandled);
    EXPECT_TRUE(listener.calls.empty());
}

TEST(TextButton, SnapsToWholePixelsAndFramesBelowTheTop)
{
    testkit::Canvas canvas(100, 60);
    CRect r(10.4f, 20.6f, 40.5f, 35.2f);
    drawTextButton(canvas.context(), r, "Hi", true, kText, kFill);
    // Snapped to 10, 21, 41, 35, then the top moved down by 2 and the bottom up by 1.
    EXPECT_EQ(r, CRect(10, 23, 41, 34));
    const CDrawLogEntry* text = canvas.log().findText("Hi");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->rect, CRect(10, 23, 41, 34));
    EXPECT_EQ(text->align, kCenterText);
    EXPECT_EQ(text->fontSize, 9);
    EXPECT_EQ(text->fontColor, kText);
    const auto paths = canvas.log().ofOp("cgpath");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].cgMode, kCGPathFillStroke);
    EXPECT_EQ(paths[0].fillColor, kFill);
    EXPECT_EQ(paths[0].frameColor, kText);
    EXPECT_FLOAT_EQ(paths[0].lineWidth, 0.75f);

    // No text: nothing drawn and the rectangle left alone.
    canvas.log().clear();
    CRect untouched(1.3f, 2.7f, 5, 9);
    drawTextButton(canvas.context(), untouched, nullptr, false, kText, kFill);
    EXPECT_EQ(untouched, CRect(1.3f, 2.7f, 5, 9));
    EXPECT_EQ(canvas.log().size(), 0u);
}

namespace
{

// The reset button as the editor makes it: flat, "r", in the slider corner.
struct FlatButtonFixture : FrameFixture
{
    FlatButtonFixture()
    {
        button = new bwPushTextButton(CRect(0, 381, 9, 390), &listener, 9999, "r");
        button->setColors(kText, kFill);
        button->setRoundedStyle(false);
        add(button);
    }
    // The colour of the button's box in the last paint.
    CColor boxColour()
    {
        const auto rects = driver->log().ofOp("rect");
        EXPECT_FALSE(rects.empty());
        return rects.empty() ? CColor{} : rects.back().fillColor;
    }
    bwPushTextButton* button;
};

} // namespace

TEST(PushTextButton, FlatStyleIsLightGreyUpAndTheFillColourWhilePressed)
{
    FlatButtonFixture f;
    // The box reaches 2 pixels above the control.
    const auto rects = f.driver->log().ofOp("rect");
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rects.back().rect, CRect(0, 379, 9, 390));
    EXPECT_EQ(rects.back().style, kDrawFilledAndStroked);
    EXPECT_EQ(f.boxColour(), MakeCColor(220, 220, 220, 255));
    const CDrawLogEntry* text = f.driver->log().findText("r");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->rect, CRect(0, 379, 9, 389));

    f.driver->mouseDown(CPoint(4, 385));
    f.driver->log().clear();
    f.driver->idle();
    EXPECT_EQ(f.boxColour(), kFill);
    f.driver->mouseUp(CPoint(4, 385));
    f.driver->log().clear();
    f.driver->idle();
    EXPECT_EQ(f.boxColour(), MakeCColor(220, 220, 220, 255));
}

TEST(PushTextButton, ReportsOneNonZeroValuePerCompletedClickOnly)
{
    FlatButtonFixture f;
    f.driver->click(CPoint(4, 385));
    EXPECT_EQ(f.listener.calls,
              (strings{"begin", "frameBegin 9999", "value 1", "value 0", "frameEnd 9999", "end"}));

    // Released outside: only the spring-back value.
    f.listener.calls.clear();
    f.driver->mouseDown(CPoint(4, 385));
    f.driver->mouseMove(CPoint(40, 300));
    f.driver->mouseUp(CPoint(40, 300));
    EXPECT_EQ(f.listener.calls,
              (strings{"begin", "frameBegin 9999", "value 0", "frameEnd 9999", "end"}));
    EXPECT_EQ(f.button->getValue(), 0.0f);
}

TEST(PushTextButton, RoundedStyleShowsThePressAsAFilledFrame)
{
    FrameFixture f;
    auto* button = new bwPushTextButton(CRect(20, 20, 60, 35), &f.listener, 1, "Go");
    button->setColors(kText, kFill);
    f.add(button);
    EXPECT_EQ(buttonFills(f.driver->log()), std::vector<bool>{false});
    const CDrawLogEntry* text = f.driver->log().findText("Go");
    ASSERT_NE(text, nullptr);
    // Drawn in the rectangle raised by 2: top 18 + 2, bottom 35 - 1.
    EXPECT_EQ(text->rect, CRect(20, 20, 60, 34));
    button->setValue(1);
    f.driver->log().clear();
    f.driver->idle();
    EXPECT_EQ(buttonFills(f.driver->log()), std::vector<bool>{true});
    EXPECT_TRUE(button->isTypeOf("bwPushTextButton") && button->isTypeOf("CKickButton"));
}
