#include "bwPushTextButton.h"

#include <cmath>

#include "bwDrawingHelpers.h"

namespace
{

// The flat button's face while it is up.
constexpr CColor kFlatUpColour = MakeCColor(220, 220, 220, 255);

CCoord snap(CCoord v)
{
    return std::floor(v + 0.5f);
}

} // namespace

void drawTextButton(CDrawContext* context, CRect& rect, const char* text, const bool& selected,
                    const CColor& textColour, const CColor& fillColour)
{
    if (text == nullptr || context == nullptr)
        return;
    rect(snap(rect.left), snap(rect.top), snap(rect.right), snap(rect.bottom));

    context->setDrawMode(kAntialias);
    context->setFont(kNormalFontVerySmall);
    context->setFontColor(textColour);
    context->setFrameColor(textColour);
    context->setFillColor(fillColour);
    context->setLineWidth(0.75f);

    // The frame sits one pixel below the text's top and one pixel in from the right, so its
    // antialiased edge lies inside the button's own pixels.
    rect.top += 2;
    const CRect frame(rect.left, rect.top + 1, rect.right - 1, rect.bottom);
    drawRoundRect(context, frame, 1.5f, selected ? kDrawFilledAndStroked : kDrawStroked);

    rect.bottom -= 1;
    drawStringAligned(context, text, rect, kCenterText);
}

bwPushTextButton::bwPushTextButton(const CRect& size, CControlListener* listener, int32_t tag,
                                   const char* text)
    : CKickButton(size, listener, tag, CCoord(0), nullptr, CPoint(0, 0)), text_(text)
{
    value_ = 0;
}

bwPushTextButton::~bwPushTextButton() = default;

void bwPushTextButton::setColors(const CColor& text, const CColor& fill)
{
    textColour_ = text;
    fillColour_ = fill;
    setDirty(true);
}

void bwPushTextButton::setRoundedStyle(bool rounded)
{
    roundedStyle_ = rounded;
    setDirty(true);
}

void bwPushTextButton::draw(CDrawContext* context)
{
    // The button reaches 2 pixels above its own rectangle, as the rows' buttons do.
    CRect area(size_.left, size_.top - 2, size_.right, size_.bottom);
    const bool pressed = value_ != 0; // a NaN counts as pressed
    if (roundedStyle_)
    {
        CRect r = area;
        drawTextButton(context, r, text_.text(), pressed, textColour_, fillColour_);
    }
    else
    {
        const CColor face = pressed ? fillColour_ : kFlatUpColour;
        context->setFont(kNormalFontVerySmall);
        context->setFontColor(textColour_);
        context->setFrameColor(face);
        context->setFillColor(face);
        context->drawRect(area, kDrawFilledAndStroked);
        area.bottom -= 1;
        drawStringAligned(context, text_.text(), area, kCenterText);
    }
    setDirty(false);
}
