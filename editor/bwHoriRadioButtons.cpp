#include "bwHoriRadioButtons.h"

#include <cmath>

#include "bwDrawingHelpers.h"
#include "bwPushTextButton.h"

namespace
{

// Space around a button's text and between two buttons, in pixels.
constexpr CCoord kTextMargin = 3;
constexpr CCoord kButtonGap = 2;
// Gap between the title and the first button.
constexpr CCoord kTitleGap = 4;

} // namespace

bwHoriRadioButtons::bwHoriRadioButtons(const CRect& size, CControlListener* listener, int32_t tag,
                                       const char* title, const float& titleWidth)
    : CControl(size, listener, tag, nullptr), titleWidth(titleWidth), title(title)
{
}

bwHoriRadioButtons::~bwHoriRadioButtons() = default;

void bwHoriRadioButtons::setColors(const CColor& text, const CColor& fill)
{
    textColour = text;
    fillColour = fill;
}

void bwHoriRadioButtons::setEntries(const std::vector<bwRadioEntry>& list)
{
    entries = list;
    if (entries.empty())
        entries.push_back(bwRadioEntry{bwString(""), 0.0f, CRect()});
    setDirty(true);
}

size_t bwHoriRadioButtons::selectedEntry() const
{
    size_t selected = entries.size(); // none, for a value that is not a number
    float nearest = 1e20f;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const float d = std::fabs(entries[i].value - value);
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
    CCoord x = size.left;
    context->setDrawMode(kAntialias);
    context->setFontColor(textColour);
    context->setFont(kNormalFontSmall);

    if (!title.empty())
    {
        if (titleWidth > kTitleGap)
        {
            CRect r(size.left, size.top, size.left + titleWidth - kTitleGap, size.bottom);
            drawStringAligned(context, title.text(), r, kRightText);
            x = size.left + titleWidth;
        }
        else
        {
            CRect r = size;
            drawStringAligned(context, title.text(), r, kLeftText);
            x = size.left + context->getStringWidth(title.text()) + kTitleGap;
        }
    }

    context->setFont(kNormalFontVerySmall);
    if (entries.size() < 2)
    {
        const bool on = value > 0;
        const char* text = on ? "On" : "Off";
        const CRect button(x, size.top, x + context->getStringWidth(text) + 2 * kTextMargin,
                           size.bottom);
        if (!entries.empty())
            entries[0].hitRect = button;
        CRect r = button;
        drawTextButton(context, r, text, on, textColour, fillColour);
    }
    else
    {
        const size_t selected = selectedEntry();
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const char* text = entries[i].text.text();
            const CRect button(x, size.top, x + context->getStringWidth(text) + 2 * kTextMargin,
                               size.bottom);
            entries[i].hitRect = button;
            CRect r = button;
            drawTextButton(context, r, text, i == selected, textColour, fillColour);
            x = button.right + kButtonGap;
        }
    }
    setDirty(false);
}

CMouseEventResult bwHoriRadioButtons::onMouseDown(CPoint& where, const long& buttons)
{
    (void)buttons;
    size_t hit = entries.size();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i].hitRect.pointInside(where))
        {
            hit = i;
            break;
        }
    }
    if (hit == entries.size())
        return kMouseEventNotHandled;

    // The listener may change the entries while it handles the edit; keep what was hit.
    const float hitValue = entries[hit].value;
    const bool toggle = entries.size() < 2;
    remember();
    beginEdit();
    if (toggle)
        setValue(value > 0 ? 0.0f : 1.0f);
    else
        setValue(hitValue);
    valueChanged();
    endEdit();
    forget();
    return kMouseEventHandled;
}
