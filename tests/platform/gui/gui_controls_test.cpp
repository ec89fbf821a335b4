// Controls: the dirty value rule, the kick button's press protocol, the popup menu answered by
// the platform's menu responder, and the text field with typed text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "guiProbeViews.h"
#include "testkit.h"

using testkit::FrameDriver;
using testkit::OffscreenWindow;

namespace
{

// Journals what the listener hears, with the control's value at that moment.
class ProbeListener : public CControlListener
{
public:
    explicit ProbeListener(Journal* journal) : journal(journal) {}
    void valueChanged(CControl* c) override
    {
        char text[64];
        // %g prints whole values without decimals, so the journals below can expect "changed 1".
        std::snprintf(text, sizeof(text), "changed %g", static_cast<double>(c->getValue()));
        journal->push_back(text);
        if (onChange)
            onChange(c);
    }
    void controlBeginEdit(CControl*) override { journal->push_back("beginEdit"); }
    void controlEndEdit(CControl* c) override
    {
        // Journalled before `onEnd` runs, so whatever that hook triggers appears after this entry.
        journal->push_back("endEdit");
        if (onEnd)
            onEnd(c);
    }
    Journal* journal;
    std::function<void(CControl*)> onChange;
    std::function<void(CControl*)> onEnd;
};

// Members are built in the order of their declaration: the journal must exist before the editor
// and the listener that keep its address, and the window before the frame. The destructor gives up
// the frame while all of these are still alive. Tests do not release the controls they add,
// because the frame owns them.
class GuiControls : public ::testing::Test
{
protected:
    GuiControls()
        : window_(240, 160), editor_(&journal_), listener_(&journal_),
          frame_(new CFrame(CRect(0, 0, 240, 160), window_.window(), &editor_)), driver_(frame_)
    {
    }
    ~GuiControls() override { frame_->forget(); }

    testkit::Harness harness_;
    Journal journal_;
    OffscreenWindow window_;
    ProbeEditor editor_;
    ProbeListener listener_;
    CFrame* frame_;
    FrameDriver driver_;
};

} // namespace

TEST_F(GuiControls, AControlWhoseValueChangedIsRepaintedAtTheIdle)
{
    auto* c = new CControl(CRect(0, 0, 10, 10), &listener_, 1);
    frame_->addView(c);
    // The first idle paints the new control, so the checks below start from a clean state.
    driver_.idle();
    EXPECT_FALSE(c->isDirty());
    c->setValue(0.5f);
    EXPECT_TRUE(c->isDirty());
    EXPECT_TRUE(driver_.idle());
    EXPECT_FALSE(c->isDirty());
    // NaN is unequal even to itself, so comparing the current value with the last drawn one would
    // call the control dirty at every idle.
    c->setValue(std::nanf(""));
    driver_.idle();
    EXPECT_FALSE(c->isDirty()); // NaN drawn once, not forever
}

TEST_F(GuiControls, KickButtonReportsOneAndThenZeroForAClickReleasedInside)
{
    auto* button = new CKickButton(CRect(10, 10, 30, 30), &listener_, 7, 0, nullptr, CPoint(0, 0));
    frame_->addView(button);
    EXPECT_TRUE(driver_.mouseDown(CPoint(29, 29)));
    EXPECT_EQ(button->getValue(), 1);
    driver_.mouseMove(CPoint(30, 30)); // while held, the edges count as inside
    EXPECT_EQ(button->getValue(), 1);
    driver_.mouseMove(CPoint(31, 20));
    EXPECT_EQ(button->getValue(), 0);
    driver_.mouseMove(CPoint(10, 10));
    EXPECT_EQ(button->getValue(), 1);
    driver_.mouseUp(CPoint(10, 10));
    EXPECT_EQ(button->getValue(), 0);
    // The value went 1, 0, 1 during the drag, but the listener heard nothing until the release.
    // Only then come 1 and 0, both inside one edit.
    EXPECT_EQ(journal_, (Journal{"beginEdit", "editor:begin 7", "changed 1", "changed 0",
                                 "editor:end 7", "endEdit"}));
}

TEST_F(GuiControls, KickButtonReleasedOutsideReportsOnlyZero)
{
    auto* button = new CKickButton(CRect(10, 10, 30, 30), &listener_, 7, 0, nullptr, CPoint(0, 0));
    frame_->addView(button);
    driver_.mouseDown(CPoint(20, 20));
    driver_.mouseMove(CPoint(60, 60));
    driver_.mouseUp(CPoint(60, 60));
    // The pointer had left the button, so its value was already 0 at the release and no 1 is
    // reported.
    EXPECT_EQ(journal_,
              (Journal{"beginEdit", "editor:begin 7", "changed 0", "editor:end 7", "endEdit"}));
    // Only the left button presses it.
    journal_.clear();
    EXPECT_FALSE(driver_.mouseDown(CPoint(20, 20), kRButton));
    driver_.mouseUp(CPoint(20, 20), kRButton);
    EXPECT_TRUE(journal_.empty());
}

TEST_F(GuiControls, OptionMenuTakesTheResponderAnswer)
{
    auto* menu = new COptionMenu(CRect(20, 30, 60, 40), &listener_, 9999, nullptr, nullptr,
                                 kPopupStyle | kNoDrawStyle);
    // Separators take an index too: "Check" is entry 3, after "About", a separator and "Visit".
    for (const char* entry : {"About", "-", "Visit", "Check", "-", "Remove"})
        menu->addEntry(entry, -1);
    ASSERT_EQ(menu->getNbEntries(), 6);
    EXPECT_TRUE(menu->getEntry(1)->isSeparator());
    frame_->addView(menu);

    // Set before the press, because the menu opens and is answered within mouseDown.
    harness_.answerMenusWith("Check");
    EXPECT_TRUE(driver_.mouseDown(CPoint(25, 35)));
    // -2 is neither a valid index nor the -1 for no choice, so it shows whether the call wrote a
    // result.
    int32_t index = -2;
    EXPECT_EQ(menu->getLastItemMenu(index), menu);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(menu->getCurrent(), 3);
    EXPECT_EQ(menu->getCurrent(nullptr, false), 2); // separators not counted
    char text[256];
    menu->getCurrent(text);
    EXPECT_STREQ(text, "Check");
    EXPECT_EQ(journal_, (Journal{"changed 3"}));

    const auto menus = harness_.menus();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 6u);
    EXPECT_EQ(menus[0].items[0].text, "About");
    EXPECT_TRUE(menus[0].items[4].separator);
    // The platform counts items from 1, the control from 0, so answer 4 is entry 3.
    EXPECT_EQ(menus[0].answer, 4);
    // The menu opens at the control's corner on the screen: window (100, 80) + (20, 30).
    EXPECT_EQ(menus[0].left, 120);
    EXPECT_EQ(menus[0].top, 110);
}

TEST_F(GuiControls, OptionMenuWithoutAnAnswerReportsNoChoice)
{
    auto* menu = new COptionMenu(CRect(0, 0, 40, 10), &listener_, 1);
    menu->addEntry("One");
    menu->addEntry("-");
    menu->addEntry("Two", -1, CMenuItem::kDisabled);
    frame_->addView(menu);

    const struct
    {
        int answer; // item from 1; separators and disabled items cannot be chosen
    } cases[] = {{0}, {2}, {3}, {9}, {-1}};
    // The answers stand for a dismissed menu (0), the separator (2), the disabled item (3), a
    // number past the three entries (9) and a negative one. Each must clear the choice without
    // telling the listener.
    for (const auto& c : cases)
    {
        // The responder refers to `c`, so it is good only for this round; the next round, or the
        // responder set after the loop, replaces it.
        harness_.answerMenus([&](const PlatformMenu&) { return c.answer; });
        driver_.mouseDown(CPoint(5, 5));
        driver_.mouseUp(CPoint(5, 5));
        int32_t index = 0;
        EXPECT_EQ(menu->getLastItemMenu(index), nullptr) << c.answer;
        EXPECT_EQ(index, -1);
        EXPECT_EQ(menu->getCurrent(), -1);
    }
    EXPECT_TRUE(journal_.empty());
    // Control-click opens it too; a middle press does not.
    harness_.answerMenus([](const PlatformMenu&) { return 1; });
    driver_.mouseDown(CPoint(5, 5), kMButton);
    driver_.mouseUp(CPoint(5, 5), kMButton);
    EXPECT_TRUE(journal_.empty());
    driver_.mouseDown(CPoint(5, 5), kLButton | kApple);
    // Answer 1 is the entry "One", index 0.
    EXPECT_EQ(journal_, (Journal{"changed 0"}));
}

namespace
{

// The number-field pattern of the editor: shown over the view, removed when its edit ends.
class GuiTextEdit : public GuiControls
{
protected:
    GuiTextEdit()
    {
        field_ = new CTextEdit(CRect(10, 10, 60, 24), &listener_, 33, "", nullptr, 0);
        // Ending an edit takes the field off the frame from inside the control's own callback.
        // `false` keeps the frame from releasing it, so the fixture still owns the field and can
        // show it again.
        listener_.onEnd = [this](CControl* c) { frame_->removeView(c, false); };
    }
    ~GuiTextEdit() override
    {
        // A test may end with the field still shown. It is taken off without a release and then
        // released once, before the base destructor gives up the frame.
        frame_->removeView(field_, false);
        field_->forget();
    }

    void open(const char* text)
    {
        field_->setText(text);
        // The field must be in the frame before it takes the focus, since editing needs the frame.
        // Although two focus calls follow, the journals expect one "beginEdit" for each opening.
        frame_->addView(field_);
        field_->takeFocus();
        frame_->setFocusView(field_);
    }

    CTextEdit* field_;
};

} // namespace

TEST_F(GuiTextEdit, TypedTextReplacesTheShownTextAndIsReportedOnReturn)
{
    open("440.00");
    EXPECT_TRUE(field_->isEditing());
    EXPECT_EQ(frame_->getFocusView(), field_);
    driver_.typeText("12.5");
    // The old text is selected when the edit opens, so typing replaces "440.00" instead of adding
    // to it.
    EXPECT_EQ(field_->getEditText(), "12.5");
    driver_.keyVirtual(VKEY_BACK);
    driver_.typeText("7x");
    driver_.keyVirtual(VKEY_RETURN);
    EXPECT_FALSE(field_->isEditing());
    EXPECT_FALSE(field_->isAttached());
    EXPECT_EQ(frame_->getFocusView(), nullptr);
    // Backspace turns "12.5" into "12.", and "7x" follows. The field does not check that the text
    // is a number.
    EXPECT_STREQ(field_->getText(), "12.7x");
    // The change is reported after the edit has ended, when `onEnd` has already removed the field.
    // It reads 0 because the text does not alter the control's numeric value.
    EXPECT_EQ(journal_,
              (Journal{"beginEdit", "editor:begin 33", "editor:end 33", "endEdit", "changed 0"}));
}

TEST_F(GuiTextEdit, AnUnchangedOrCancelledTextReportsNothing)
{
    open("1.000");
    driver_.keyVirtual(VKEY_RETURN);
    open("1.000");
    driver_.typeText("99");
    driver_.keyVirtual(VKEY_ESCAPE);
    EXPECT_STREQ(field_->getText(), "1.000");
    // Neither Return on the same text nor Escape after typing counts as a change, yet both edits
    // end in the usual way.
    EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "changed 0"), 0);
    EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "endEdit"), 2);
}

TEST_F(GuiTextEdit, LosingTheFocusCommitsTheTypedText)
{
    open("0");
    driver_.typeText("-3");
    // The frame passes the loss of focus on to the field, which commits the text just as Return
    // does.
    frame_->looseFocus(); // what the title menu does before it pops up
    EXPECT_STREQ(field_->getText(), "-3");
    EXPECT_EQ(journal_.back(), "changed 0");
    // A field closed with no edit open changes nothing.
    journal_.clear();
    field_->looseFocus();
    EXPECT_TRUE(journal_.empty());
}

TEST_F(GuiTextEdit, TheTextIsCutTo255Bytes)
{
    const std::string longText(300, 'a');
    field_->setText(longText.c_str());
    char buffer[256];
    field_->getText(buffer);
    // 255 bytes and the terminator exactly fill the 256-byte buffer.
    EXPECT_EQ(std::strlen(buffer), 255u);
    open("");
    driver_.typeText(std::string(300, 'b'));
    // Typed text obeys the same limit while the edit is open, so 45 of the 300 characters are
    // dropped.
    EXPECT_EQ(field_->getEditText().size(), 255u);
}
