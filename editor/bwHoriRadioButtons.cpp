/*
 * Draws a title and a row of text buttons and turns a press on one into a parameter edit. The
 * layout is computed while drawing: each button's rectangle is stored in its entry, and
 * onMouseDown tests against those rectangles, so a row can be pressed only where it was last
 * drawn. With two or more entries the selection is derived from the control's value rather than
 * stored; with fewer, the value is read as on or off.
 */
#include "bwHoriRadioButtons.h"

#include <cmath>

#include "bwDrawingHelpers.h"
#include "bwPushTextButton.h"

namespace
{

// Space around a button's text and between two buttons, in pixels.
constexpr CCoord kTextMargin = 3;
// Lies outside the hit rectangles, so a press between two buttons is not handled.
constexpr CCoord kButtonGap = 2;
// Gap between the title and the first button.
constexpr CCoord kTitleGap = 4;

} // namespace

bwHoriRadioButtons::bwHoriRadioButtons(const CRect& size, CControlListener* listener, int32_t tag,
                                       const char* title, const float& titleWidth)
    : CControl(size, listener, tag, nullptr), titleWidth_(titleWidth), title_(title)
{
}

bwHoriRadioButtons::~bwHoriRadioButtons() = default;

void bwHoriRadioButtons::setColors(const CColor& text, const CColor& fill)
{
    textColour_ = text;
    fillColour_ = fill;
}

void bwHoriRadioButtons::setEntries(const std::vector<bwRadioEntry>& list)
{
    entries_ = list;
    // The single entry gives the On/Off button a place to keep its hit rectangle; its text and
    // value are not used.
    if (entries_.empty())
        entries_.push_back(bwRadioEntry{bwString(""), 0.0f, CRect()});
    setDirty(true);
}

size_t bwHoriRadioButtons::selectedEntry() const
{
    size_t selected = entries_.size(); // none, for a value that is not a number
    float nearest = 1e20f;
    for (size_t i = 0; i < entries_.size(); ++i)
    {
        const float d = std::fabs(entries_[i].value - value_);
        // The strict comparison lets the first of equally near entries win. For entries 0, 0.5 and
        // 1, a value of 0.7 selects the second, at a distance of 0.2.
        if (d < nearest)
        {
            nearest = d;
            selected = i;
        }
    }
    return selected;
}

void bwHoriRadioButtons::draw(CDrawContext* context)
{
    CCoord x = size_.left;
    context->setDrawMode(kAntialias);
    context->setFontColor(textColour_);
    context->setFont(kNormalFontSmall);

    if (!title_.empty())
    {
        // A wide enough title column right-aligns the title and starts the buttons at a fixed x,
        // so rows with equal widths line up. Otherwise the buttons follow the measured text.
        if (titleWidth_ > kTitleGap)
        {
            CRect r(size_.left, size_.top, size_.left + titleWidth_ - kTitleGap, size_.bottom);
            drawStringAligned(context, title_.text(), r, kRightText);
            x = size_.left + titleWidth_;
        }
        else
        {
            CRect r = size_;
            drawStringAligned(context, title_.text(), r, kLeftText);
            x = size_.left + context->getStringWidth(title_.text()) + kTitleGap;
        }
    }

    // Must precede the width measurements below, which size the buttons for this smaller font.
    context->setFont(kNormalFontVerySmall);
    if (entries_.size() < 2)
    {
        // Any value above zero counts as on, both here and when a press toggles it.
        const bool on = value_ > 0;
        const char* text = on ? "On" : "Off";
        const CRect button(x, size_.top, x + context->getStringWidth(text) + 2 * kTextMargin,
                           size_.bottom);
        if (!entries_.empty())
            entries_[0].hitRect = button;
        CRect r = button;
        drawTextButton(context, r, text, on, textColour_, fillColour_);
    }
    else
    {
        const size_t selected = selectedEntry();
        for (size_t i = 0; i < entries_.size(); ++i)
        {
            const char* text = entries_[i].text.text();
            const CRect button(x, size_.top, x + context->getStringWidth(text) + 2 * kTextMargin,
                               size_.bottom);
            entries_[i].hitRect = button;
            CRect r = button;
            drawTextButton(context, r, text, i == selected, textColour_, fillColour_);
            x = button.right + kButtonGap;
        }
    }
    setDirty(false);
}

CMouseEventResult bwHoriRadioButtons::onMouseDown(CPoint& where, const long& buttons)
{
    (void)buttons;
    size_t hit = entries_.size();
    for (size_t i = 0; i < entries_.size(); ++i)
    {
        if (entries_[i].hitRect.pointInside(where))
        {
            hit = i;
            break;
        }
    }
    if (hit == entries_.size())
        return kMouseEventNotHandled;

    // The listener may change the entries while it handles the edit; keep what was hit.
    const float hitValue = entries_[hit].value;
    const bool toggle = entries_.size() < 2;
    // Holds a reference while the listener runs, so that the control outlives the edit even if the
    // listener lets go of it. The matching forget comes last, after the final use of a member.
    remember();
    // The value changes and is reported between beginEdit and endEdit, so the press forms one
    // gesture.
    beginEdit();
    if (toggle)
        setValue(value_ > 0 ? 0.0f : 1.0f);
    else
        setValue(hitValue);
    valueChanged();
    endEdit();
    forget();
    return kMouseEventHandled;
}
