// The product's title bar: its texts, colours and menu, the addresses and the document each
// entry opens, and the about box: its lines, its place and drawing, shown as the modal view and
// dismissed by a click, and its ownership when the window goes while it is shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bwKQTitle.h"
#include "testkit.h"

using testkit::FrameDriver;
using testkit::OffscreenWindow;

namespace
{

// A frame's editor that is not the product's editor.
class PlainEditor : public VSTGUIEditorInterface
{
};

// A view under the about box that records whether it was pressed.
class PressProbe : public CView
{
public:
    explicit PressProbe(const CRect& size) : CView(size) {}
    CMouseEventResult onMouseDown(CPoint&, const long&) override
    {
        ++presses;
        return kMouseEventHandled;
    }
    int presses = 0;
};

constexpr int32_t kVersion = 0x00010302;
const CPoint kOnBar(50, 410);

class TitleMenu : public ::testing::Test
{
protected:
    TitleMenu()
        : window_(720, 445), frame_(new CFrame(CRect(0, 0, 720, 445), window_.window(), &editor_)),
          driver_(frame_), probe_(new PressProbe(CRect(0, 0, 720, 381))),
          title_(new bwKQTitle(CRect(10, 393, 122, 425), nullptr, kVersion))
    {
        frame_->addView(probe_);
        frame_->addView(title_);
        driver_.idle();
    }
    ~TitleMenu() override { frame_->forget(); }

    void choose(const char* entry)
    {
        harness_.answerMenusWith(entry);
        EXPECT_TRUE(driver_.click(kOnBar)) << entry;
    }

    testkit::Harness harness_;
    OffscreenWindow window_;
    PlainEditor editor_;
    CFrame* frame_;
    FrameDriver driver_;
    PressProbe* probe_;
    bwKQTitle* title_;
};

std::vector<std::string> entryTexts(const bwTitleMenuView& view)
{
    std::vector<std::string> out;
    for (const bwString& e : view.getEntries())
        out.push_back(e.text());
    return out;
}

} // namespace

TEST_F(TitleMenu, ShowsTheProductAndTheMakerInTheirColours)
{
    EXPECT_STREQ(title_->getTitle().text(), "bwKQ");
    EXPECT_STREQ(title_->getSubtitle().text(), "Brimwell");
    EXPECT_EQ(title_->getTitleColor(), (CColor{51, 51, 51, 255}));
    EXPECT_EQ(title_->getTriangleColor(), (CColor{51, 51, 51, 255}));
    EXPECT_EQ(title_->getSubtitleColor(), (CColor{238, 110, 10, 160}));
    EXPECT_EQ(title_->getTag(), 9999);
    EXPECT_TRUE(title_->isTypeOf("bwKQTitle"));
    EXPECT_TRUE(title_->isTypeOf("bwTitleMenuView"));
    EXPECT_TRUE(title_->isTypeOf("CControl"));
    EXPECT_TRUE(title_->isTypeOf("CView"));
    EXPECT_FALSE(title_->isTypeOf("bwTextSplash"));

    driver_.log().clear();
    title_->setDirty(true);
    driver_.idle();
    ASSERT_NE(driver_.log().findText("bwKQ"), nullptr);
    EXPECT_EQ(driver_.log().findText("bwKQ")->rect, CRect(35, 401, 122, 425));
    ASSERT_NE(driver_.log().findText("Brimwell"), nullptr);
    EXPECT_EQ(driver_.log().findText("Brimwell")->rect, CRect(10, 393, 122, 408));
}

TEST_F(TitleMenu, TheMenuOffersTheEntriesInOrder)
{
    const std::vector<std::string> expected = {
        "About Brimwell bwKQ v1.3.2",    "-",
        "Visit the Brimwell Website...", "Check for updates online...",
        "Open the bwKQ manual...",       "-",
        "Save current preset as 'Init'", "Remove all filters",
    };
    EXPECT_EQ(entryTexts(*title_), expected);

    driver_.click(kOnBar);
    const auto menus = harness_.menus();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const bool separator = expected[i] == "-";
        EXPECT_EQ(menus[0].items[i].separator, separator) << i;
        if (!separator)
        {
            EXPECT_EQ(menus[0].items[i].text, expected[i]) << i;
        }
    }
}

TEST(TitleVersions, TheVersionIsShownAsMajorMinorRevisionAndSentInDecimal)
{
    const struct
    {
        int32_t version;
        const char* shown;
        const char* query;
    } cases[] = {
        {0x00010302, "v1.3.2", "version=66306"},
        {0, "v0.0.0", "version=0"},
        {0x000A0B0C, "v10.11.12", "version=658188"},
        {0x7F0A0B0C, "v10.11.12", "version=2131364620"}, // bits above 23 are not shown
        {-1, "v255.255.255", "version=4294967295"},
    };
    for (const auto& c : cases)
    {
        bwKQTitle title(CRect(10, 393, 122, 425), nullptr, c.version);
        EXPECT_EQ(title.getVersion(), c.version);
        EXPECT_EQ(title.getEntries()[0].text(), std::string("About Brimwell bwKQ ") + c.shown);
        EXPECT_EQ(title.getAboutBox()->getLine(0), std::string("Brimwell bwKQ ") + c.shown);
        EXPECT_EQ(bwKQTitle::updateCheckAddress(c.version),
                  std::string("https://www.brimwell.com/bwkq/updatecheck.php?") + c.query);
    }
}

TEST_F(TitleMenu, TheWebEntriesAndTheManualOpenTheirAddresses)
{
    const struct
    {
        const char* entry;
        const char* address;
    } cases[] = {
        {"Visit the Brimwell Website...", "https://www.brimwell.com/"},
        {"Check for updates online...",
         "https://www.brimwell.com/bwkq/updatecheck.php?version=66306"},
        {"Open the bwKQ manual...", "file:/Applications/Brimwell/bwKQ/bwKQ.pdf"},
    };
    for (const auto& c : cases)
    {
        PlatformClearOpenedURLs();
        choose(c.entry);
        EXPECT_EQ(harness_.openedUrls(), (std::vector<std::string>{c.address})) << c.entry;
    }
    EXPECT_TRUE(harness_.alerts().empty());
    EXPECT_EQ(frame_->getModalView(), nullptr);
}

TEST_F(TitleMenu, ACancelledMenuOrAPositionOutsideTheEntriesDoesNothing)
{
    driver_.click(kOnBar); // nobody answers
    for (int32_t position : {-1, 6, 7, 1000})
        title_->menuItemChosen(position);
    EXPECT_TRUE(harness_.openedUrls().empty());
    EXPECT_TRUE(harness_.alerts().empty());
    EXPECT_EQ(frame_->getModalView(), nullptr);
}

TEST_F(TitleMenu, TheEditorActionsDoNothingWithoutTheProductsEditor)
{
    choose("Save current preset as 'Init'");
    choose("Remove all filters");
    EXPECT_TRUE(harness_.alerts().empty());

    // Nor without a frame at all.
    bwKQTitle loose(CRect(10, 393, 122, 425), nullptr, kVersion);
    loose.menuItemChosen(bwKQTitle::kMenuSaveInit);
    loose.menuItemChosen(bwKQTitle::kMenuRemoveAllFilters);
    loose.menuItemChosen(bwKQTitle::kMenuAbout);
    EXPECT_TRUE(harness_.alerts().empty());
    EXPECT_FALSE(loose.getAboutBox()->isAttached());
}

TEST(TitleAboutBox, HoldsItsThirteenLinesInTheirFonts)
{
    bwKQTitle title(CRect(10, 393, 122, 425), nullptr, kVersion);
    const bwTextSplash* box = title.getAboutBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getViewSize(), CRect(0, 0, 230, 224));
    EXPECT_EQ(box->getTag(), 9999);
    EXPECT_TRUE(box->isTypeOf("bwTextSplash"));
    EXPECT_TRUE(box->isTypeOf("CControl"));
    ASSERT_EQ(box->getNbLines(), 13);
    const CFontRef fonts[13] = {
        kNormalFontBig,   kNormalFontSmall, kNormalFont, kNormalFontSmall, kNormalFont,
        kNormalFont,      kNormalFontSmall, kNormalFont, kNormalFont,      kNormalFont,
        kNormalFontSmall, kNormalFont,      kNormalFont};
    for (int32_t i = 0; i < 13; ++i)
        EXPECT_EQ(box->getLineFont(i), fonts[i]) << i;
    EXPECT_STREQ(box->getLine(0), "Brimwell bwKQ v1.3.2");
    EXPECT_STREQ(box->getLine(4), "programming/design");
    EXPECT_STREQ(box->getLine(7), "thanks to");
    EXPECT_STREQ(box->getLine(11), "VST Plugin Technology by Steinberg");
    EXPECT_STREQ(box->getLine(12), "Audio Unit Plugin Technology by Apple");
    for (int32_t i : {1, 3, 6, 10})
        EXPECT_STREQ(box->getLine(i), " ") << i;
    for (int32_t i : {5, 8, 9})
        EXPECT_EQ(std::string(box->getLine(i)).substr(0, 4), "    ") << i;
    EXPECT_STREQ(box->getLine(13), "");
    EXPECT_EQ(box->getLineFont(-1), nullptr);
}

TEST_F(TitleMenu, AboutShowsTheBoxCentredGoldenHighAsTheModalView)
{
    choose("About Brimwell bwKQ v1.3.2");
    bwTextSplash* box = title_->getAboutBox();
    EXPECT_EQ(frame_->getModalView(), box);
    EXPECT_EQ(frame_->getView(frame_->getNbViews() - 1), box); // on top of everything
    const CRect& r = box->getViewSize();
    EXPECT_FLOAT_EQ(r.left, 245);
    EXPECT_FLOAT_EQ(r.right, 475);
    EXPECT_NEAR(r.top, 57.97, 0.01);
    EXPECT_NEAR(r.bottom, 281.97, 0.01);
    EXPECT_EQ(box->getMouseableArea(), r);
}

TEST_F(TitleMenu, TheBoxDrawsARoundedPanelAndItsLinesDownwards)
{
    title_->showAbout();
    driver_.log().clear();
    ASSERT_TRUE(driver_.idle());
    const CRect box = title_->getAboutBox()->getViewSize();

    const auto paths = driver_.log().ofOp("cgpath");
    ASSERT_FALSE(paths.empty());
    const CDrawLogEntry& panel = paths.back();
    EXPECT_EQ(panel.style, kDrawFilledAndStroked);
    EXPECT_EQ(panel.fillColor, (CColor{255, 255, 255, 200}));
    EXPECT_EQ(panel.frameColor, (CColor{0, 0, 0, 255}));
    EXPECT_EQ(panel.lineWidth, 2);
    // The panel lies 2 pixels inside the box (moved half a pixel right and up by the helper;
    // path extents come in 1/256 pixel steps).
    EXPECT_NEAR(panel.rect.left, box.left + 2 + 0.5, 0.01);
    EXPECT_NEAR(panel.rect.top, box.top + 2 - 0.5, 0.01);
    EXPECT_NEAR(panel.rect.right, box.right - 2 + 0.5, 0.01);
    EXPECT_NEAR(panel.rect.bottom, box.bottom - 2 - 0.5, 0.01);

    // Lines advance by their font size + 4: 18 for the big font, 16 normal, 15 small.
    const bwTextSplash* splash = title_->getAboutBox();
    float top = box.top + 2 + 4;
    int drawn = 0;
    for (const CDrawLogEntry& e : driver_.log().ofOp("string"))
    {
        if (!(e.rect.left == box.left + 10))
            continue; // the bar's own texts
        ASSERT_LT(drawn, splash->getNbLines());
        const CFontRef font = splash->getLineFont(drawn);
        EXPECT_EQ(e.text, splash->getLine(drawn));
        EXPECT_NEAR(e.rect.top, top, 1e-3) << drawn;
        EXPECT_NEAR(e.rect.bottom, top + font->getSize() + 5, 1e-3) << drawn;
        EXPECT_FLOAT_EQ(e.rect.right, box.right - 10);
        EXPECT_EQ(e.fontSize, font->getSize());
        EXPECT_EQ(e.fontColor, (CColor{0, 0, 0, 255}));
        EXPECT_EQ(e.align, kLeftText);
        top += font->getSize() + 4;
        ++drawn;
    }
    EXPECT_EQ(drawn, 13);
    EXPECT_NEAR(top - (box.top + 6), 18 + 4 * 15 + 8 * 16, 1e-3);
}

TEST_F(TitleMenu, WhileTheBoxIsShownClicksOutsideItDoNothingAndAClickOnItClosesIt)
{
    title_->showAbout();
    bwTextSplash* box = title_->getAboutBox();

    EXPECT_FALSE(driver_.click(CPoint(20, 20))); // on the probe, outside the box
    EXPECT_FALSE(driver_.click(kOnBar));         // on the title bar
    EXPECT_EQ(probe_->presses, 0);
    EXPECT_TRUE(harness_.menus().empty());
    EXPECT_EQ(frame_->getModalView(), box);

    driver_.idle();
    EXPECT_TRUE(driver_.click(CPoint(300, 100)));
    EXPECT_EQ(frame_->getModalView(), nullptr);
    EXPECT_FALSE(box->isAttached());
    EXPECT_EQ(title_->getAboutBox(), box); // kept for the next time
    EXPECT_TRUE(frame_->isDirty());

    // The window works as before, and the box can be shown again.
    EXPECT_TRUE(driver_.click(CPoint(20, 20)));
    EXPECT_EQ(probe_->presses, 1);
    choose("About Brimwell bwKQ v1.3.2");
    EXPECT_EQ(frame_->getModalView(), box);
    EXPECT_TRUE(driver_.click(CPoint(300, 100), kRButton));
    EXPECT_FALSE(box->isAttached());
}

TEST_F(TitleMenu, AboutWhileAModalViewIsShownChangesNothing)
{
    title_->showAbout();
    const int views = frame_->getNbViews();
    const CRect place = title_->getAboutBox()->getViewSize();
    title_->menuItemChosen(bwKQTitle::kMenuAbout);
    EXPECT_EQ(frame_->getNbViews(), views);
    EXPECT_EQ(title_->getAboutBox()->getViewSize(), place);

    // Another view's modal state keeps the box away too.
    driver_.click(CPoint(300, 100));
    auto* other = new PressProbe(CRect(0, 0, 50, 50));
    ASSERT_TRUE(frame_->setModalView(other));
    title_->showAbout();
    EXPECT_FALSE(title_->getAboutBox()->isAttached());
    EXPECT_EQ(title_->getAboutBox()->getViewSize(), place);
    frame_->setModalView(nullptr);
    frame_->removeView(other, true);
}

TEST_F(TitleMenu, TheEditorClosingWhileTheBoxIsShownLeavesNothingBehind)
{
    title_->showAbout();
    // What the editor's close does: detach every view without releasing, then delete its own.
    frame_->removeAll(false);
    EXPECT_FALSE(title_->getAboutBox()->isAttached());
    EXPECT_EQ(frame_->getModalView(), nullptr);
    probe_->forget();
    title_->forget(); // the address sanitizer reports a leak or a second delete of the box
    probe_ = nullptr;
    title_ = nullptr;
}

TEST_F(TitleMenu, TheBarDeletedWhileItsBoxIsShownTakesTheBoxAlong)
{
    title_->showAbout();
    frame_->removeView(title_, true);
    title_ = nullptr;
    EXPECT_EQ(frame_->getModalView(), nullptr);
    EXPECT_EQ(frame_->getNbViews(), 1); // the probe
    EXPECT_TRUE(driver_.click(CPoint(20, 20)));
}

// A title bar that notes, as it goes, how often it went and how it left its about box.
class WatchedTitle : public bwKQTitle
{
public:
    struct Notes
    {
        int destroyed = 0;
        int boxHolds = 0;
        bool boxAttached = true;
    };
    WatchedTitle(const CRect& size, Notes& notes)
        : bwKQTitle(size, nullptr, kVersion), notes_(notes)
    {
    }
    ~WatchedTitle() override
    {
        ++notes_.destroyed;
        notes_.boxHolds = getAboutBox()->getNbReference();
        notes_.boxAttached = getAboutBox()->isAttached();
    }

private:
    Notes& notes_;
};

TEST_F(TitleMenu, TheFrameDestroyedWhileTheBoxIsShownReleasesEverythingOnce)
{
    // A frame of its own, which nothing else holds, so its release destroys it here.
    WatchedTitle::Notes notes;
    CFrame* own = new CFrame(CRect(0, 0, 720, 445), nullptr, &editor_);
    auto* watched = new WatchedTitle(CRect(10, 393, 122, 425), notes);
    own->addView(new PressProbe(CRect(0, 0, 720, 381)));
    own->addView(watched);
    watched->showAbout();
    ASSERT_EQ(own->getModalView(), watched->getAboutBox());
    own->forget();
    // The frame let go of the box before the bar went: the bar found it detached and held by
    // nobody else, and deleted it (the address sanitizer reports a second delete or a leak).
    EXPECT_EQ(notes.destroyed, 1);
    EXPECT_FALSE(notes.boxAttached);
    EXPECT_EQ(notes.boxHolds, 1);
}
