// The general title bar: where the title, the subtitle and the triangle are drawn, and how a
// click becomes a popup menu whose choice reaches menuItemChosen as a position that does not
// count separators.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bwKQTitle.h"
#include "testkit.h"

using testkit::FrameDriver;
using testkit::OffscreenWindow;

namespace
{

// The frame is constructed with an editor interface; the base class's defaults are enough, because
// these tests look only at the bar.
class PlainEditor : public VSTGUIEditorInterface
{
};

// A title bar that records the positions it is handed.
class RecordingTitle : public bwTitleMenuView
{
public:
    using bwTitleMenuView::bwTitleMenuView;
    // Records first and calls back second, so a position is in the list even while onChosen runs.
    // The callback is optional: calling an empty std::function would throw, hence the check.
    void menuItemChosen(const int32_t& position) override
    {
        chosen.push_back(position);
        if (onChosen)
            onChosen(position);
    }
    std::vector<int32_t> chosen;
    std::function<void(int32_t)> onChosen;
};

// The editor's place of the bar in a 720 x 445 window at (100, 80) on the screen.
const CRect kBarRect(10, 393, 122, 425);

// Puts one recording bar into a frame on an offscreen window. Tests set the bar up directly, then
// let driver_.idle() draw it or driver_.click() send it a mouse click, and read the result from
// the draw log, the harness's menus or the bar's recorded positions.
class TitleBar : public ::testing::Test
{
protected:
    TitleBar()
        : window_(720, 445), frame_(new CFrame(CRect(0, 0, 720, 445), window_.window(), &editor_)),
          driver_(frame_), bar_(new RecordingTitle(kBarRect, nullptr))
    {
        // The frame owns the bar from here on, so bar_ is only a borrowed pointer and must not be
        // released separately.
        frame_->addView(bar_);
    }
    // Runs before the members are destroyed, so the window and the editor handed to the frame
    // still exist while it goes away with its views.
    ~TitleBar() override { frame_->forget(); }

    // The width of text in the title's font.
    static CCoord titleWidth(const char* text)
    {
        // The canvas serves only to measure text, so its size does not matter; the font must be
        // the one the title is drawn in.
        testkit::Canvas canvas(10, 10);
        canvas.context()->setFont(kNormalFontVeryBig);
        return canvas.context()->getStringWidth(text);
    }

    void addEntries(std::initializer_list<const char*> texts)
    {
        for (const char* t : texts)
            bar_->addEntry(t);
    }

    // The declaration order matters: members are initialised in this order, and the frame needs
    // window_ and editor_, the driver needs frame_.
    testkit::Harness harness_;
    OffscreenWindow window_;
    PlainEditor editor_;
    CFrame* frame_;
    FrameDriver driver_;
    RecordingTitle* bar_;
};

} // namespace

TEST_F(TitleBar, DrawsTheTitleTheSubtitleAndTheTriangleInTheirPlaces)
{
    bar_->setTitle("bwKQ");
    bar_->setSubtitle("Brimwell");
    bar_->setColors(CColor{1, 2, 3, 255}, CColor{4, 5, 6, 160}, CColor{7, 8, 9, 255});
    // Empties the log so that the searches below find only what this one pass draws.
    driver_.log().clear();
    ASSERT_TRUE(driver_.idle());

    const CDrawLogEntry* title = driver_.log().findText("bwKQ");
    ASSERT_NE(title, nullptr);
    // The bar's rectangle moved in by 25 on the left (10 + 25 = 35) and 8 at the top (393 + 8 =
    // 401); the right and bottom edges stay the bar's.
    EXPECT_EQ(title->rect, CRect(35, 401, 122, 425));
    EXPECT_EQ(title->fontSize, kNormalFontVeryBig->getSize());
    EXPECT_EQ(title->fontColor, (CColor{1, 2, 3, 255}));
    EXPECT_EQ(title->align, kLeftText);

    const CDrawLogEntry* subtitle = driver_.log().findText("Brimwell");
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(subtitle->rect, CRect(10, 393, 122, 408));
    EXPECT_EQ(subtitle->fontSize, kNormalFontSmall->getSize());
    EXPECT_EQ(subtitle->fontColor, (CColor{4, 5, 6, 160}));
    EXPECT_EQ(subtitle->align, kLeftText);

    const auto polygons = driver_.log().ofOp("polygon");
    ASSERT_EQ(polygons.size(), 1u);
    const CDrawLogEntry& triangle = polygons[0];
    EXPECT_EQ(triangle.style, kDrawFilled);
    EXPECT_EQ(triangle.fillColor, (CColor{7, 8, 9, 255}));
    EXPECT_EQ(triangle.drawMode, kAntialias);
    // An equilateral triangle of side 8 pointing down in the 8 x 8 box after the title, the box
    // centred on the title's rectangle: (401 + 425) / 2 - 2 = 411.
    const float left = 35 + titleWidth("bwKQ") + 3;
    // The triangle is 4 * sqrt(3) = 6.93 high in a box of 8, so about 0.54 stays free above and
    // below: the base lies near y 411.54 and the tip near 418.46.
    const float inset = (8 - 4 * std::sqrt(3.0f)) / 2;
    ASSERT_EQ(triangle.points.size(), 3u);
    EXPECT_FLOAT_EQ(triangle.points[0].x, left);
    EXPECT_FLOAT_EQ(triangle.points[0].y, 411 + inset);
    EXPECT_FLOAT_EQ(triangle.points[1].x, left + 8);
    EXPECT_FLOAT_EQ(triangle.points[1].y, 411 + inset);
    EXPECT_FLOAT_EQ(triangle.points[2].x, left + 4);
    EXPECT_FLOAT_EQ(triangle.points[2].y, 419 - inset);
    EXPECT_NEAR(std::hypot(triangle.points[2].x - triangle.points[0].x,
                           triangle.points[2].y - triangle.points[0].y),
                8.0, 1e-4);
    EXPECT_EQ(bar_->getTriangleRect(), CRect(left, 411, left + 8, 419));
    EXPECT_FALSE(bar_->isDirty());
}

TEST_F(TitleBar, TheTriangleAlwaysStartsThreePixelsAfterTheTitle)
{
    for (const char* title : {"", "W", "bwKQ", "A much longer title"})
    {
        bar_->setTitle(title);
        driver_.log().clear();
        // Requiring a draw in each round also checks that setTitle alone makes the bar redraw.
        ASSERT_TRUE(driver_.idle()) << title;
        const auto polygons = driver_.log().ofOp("polygon");
        ASSERT_EQ(polygons.size(), 1u) << title;
        EXPECT_FLOAT_EQ(polygons[0].points[0].x, 35 + titleWidth(title) + 3) << title;
        EXPECT_FLOAT_EQ(bar_->getTriangleRect().left, 35 + titleWidth(title) + 3) << title;
    }
    // Guards the loop above: if every text measured the same, it would pass without the triangle
    // ever moving.
    EXPECT_GT(titleWidth("A much longer title"), titleWidth("bwKQ"));
}

TEST_F(TitleBar, DefaultsAreAnEmptyBarOfTag9999)
{
    EXPECT_EQ(bar_->getTag(), 9999);
    EXPECT_STREQ(bar_->getTitle().text(), "");
    EXPECT_STREQ(bar_->getSubtitle().text(), "");
    EXPECT_EQ(bar_->getTitleColor(), (CColor{0, 0, 0, 255}));
    EXPECT_EQ(bar_->getSubtitleColor(), (CColor{255, 0, 0, 255}));
    EXPECT_EQ(bar_->getTriangleColor(), (CColor{0, 0, 0, 255}));
    EXPECT_TRUE(bar_->getEntries().empty());
    EXPECT_TRUE(bar_->isTypeOf("bwTitleMenuView"));
    EXPECT_TRUE(bar_->isTypeOf("CControl"));
    EXPECT_TRUE(bar_->isTypeOf("CView"));
    EXPECT_FALSE(bar_->isTypeOf("bwKQTitle"));
}

TEST_F(TitleBar, AClickWithoutEntriesIsTakenAndShowsNothing)
{
    EXPECT_TRUE(driver_.click(CPoint(50, 410)));
    EXPECT_TRUE(harness_.menus().empty());
    EXPECT_TRUE(bar_->chosen.empty());
}

TEST_F(TitleBar, TheMenuListsTheEntriesAtTheTriangleAndIsGoneAfterTheClick)
{
    addEntries({"First", "-", "Second", "Third"});
    // Without this draw the menu would open at the bar's own corner, as the last test shows.
    driver_.idle(); // places the triangle
    // Compared after the click to show that no view used for the menu stays behind in the frame.
    const int viewsBefore = frame_->getNbViews();

    EXPECT_TRUE(driver_.click(CPoint(50, 410)));

    const auto menus = harness_.menus();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 4u);
    EXPECT_EQ(menus[0].items[0].text, "First");
    EXPECT_TRUE(menus[0].items[1].separator);
    EXPECT_EQ(menus[0].items[2].text, "Second");
    EXPECT_EQ(menus[0].items[3].text, "Third");
    // The menu opens at the triangle's corner on the screen (window at 100, 80).
    const CRect& triangle = bar_->getTriangleRect();
    // The text width can make the triangle's left edge fractional, while the menu's position is
    // whole, so the sum is truncated in the same way here.
    EXPECT_EQ(menus[0].left, static_cast<short>(100 + triangle.left));
    EXPECT_EQ(menus[0].top, static_cast<short>(80 + triangle.top));

    EXPECT_EQ(frame_->getNbViews(), viewsBefore);
    EXPECT_TRUE(bar_->isDirty());
    EXPECT_TRUE(bar_->chosen.empty()); // nobody answered the menu
}

TEST_F(TitleBar, ThePositionHandedOnDoesNotCountSeparators)
{
    addEntries({"About", "-", "Website", "Update", "Manual", "-", "Save", "Remove"});
    // The position is the item less one, less the separators before it: "Update" is item 4 with
    // one separator ahead, giving 4 - 1 - 1 = 2, and "Save" is item 7 with two, giving 4. Items 2
    // and 6 are separators themselves and 9 lies past the eight entries, so none of them causes a
    // call.
    const struct
    {
        int item;         // the platform's item, from 1, separators counted; 0 for none
        int32_t position; // what menuItemChosen gets; -1 for no call
    } cases[] = {
        {1, 0}, {2, -1}, {3, 1}, {4, 2}, {5, 3}, {6, -1}, {7, 4}, {8, 5}, {0, -1}, {9, -1},
    };
    for (const auto& c : cases)
    {
        bar_->chosen.clear();
        harness_.answerMenus([&](const PlatformMenu&) { return c.item; });
        EXPECT_TRUE(driver_.click(CPoint(50, 410)));
        // No call is expected as an empty list, which also tells it apart from a call that passes
        // -1.
        const std::vector<int32_t> expected =
            c.position < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.position};
        EXPECT_EQ(bar_->chosen, expected) << c.item;
    }
}

TEST_F(TitleBar, EveryButtonThatOpensAMenuCanChoose)
{
    addEntries({"Only"});
    harness_.answerMenusWith("Only");
    // The casts give the list a single element type, which the range-for needs to deduce it.
    for (long buttons : {long(kLButton), long(kRButton), long(kLButton | kApple)})
    {
        bar_->chosen.clear();
        EXPECT_TRUE(driver_.click(CPoint(50, 410), buttons)) << buttons;
        EXPECT_EQ(bar_->chosen, (std::vector<int32_t>{0})) << buttons;
    }
}

TEST_F(TitleBar, AnOpenNumberEntryIsCommittedBeforeTheChoiceIsCarriedOut)
{
    // The field's listener and the bar's callback write to the same list, so its order shows which
    // happened first.
    std::vector<std::string> journal;
    struct FieldListener : CControlListener
    {
        std::vector<std::string>* journal;
        void valueChanged(CControl* c) override
        {
            journal->push_back(std::string("committed ") + static_cast<CTextEdit*>(c)->getText());
        }
    } listener;
    listener.journal = &journal;
    auto* field = new CTextEdit(CRect(200, 10, 260, 24), &listener, 33, "1", nullptr, 0);
    frame_->addView(field);
    field->takeFocus();
    frame_->setFocusView(field);
    // The typed text replaces the initial "1", so the commit reads "42" and not "142".
    driver_.typeText("42");

    addEntries({"Go"});
    harness_.answerMenusWith("Go");
    bar_->onChosen = [&](int32_t position)
    { journal.push_back("chosen " + std::to_string(position)); };
    driver_.click(CPoint(50, 410));

    EXPECT_EQ(journal, (std::vector<std::string>{"committed 42", "chosen 0"}));
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(frame_->getFocusView(), nullptr);
}

// Nothing has been drawn yet, so the triangle has no place and the bar's top-left corner is used:
// (100 + 10, 80 + 393) on the screen.
TEST_F(TitleBar, AClickBeforeTheFirstDrawOpensTheMenuOnTheBar)
{
    addEntries({"Only"});
    driver_.click(CPoint(50, 410));
    const auto menus = harness_.menus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].left, 100 + 10);
    EXPECT_EQ(menus[0].top, 80 + 393);
}
