// bwPushTextButton: a momentary text button drawn rounded or flat, and drawTextButton, the small
// rounded text button that it and the radio rows draw.
#pragma once

#include "bwString.h"
#include "vstgui.h"

// Draws one button with text into rect: a rounded frame (filled when selected) in the top
// part and the text centred below it. Leaves rect snapped to whole pixels with its top moved
// down by 2 and its bottom up by 1. Nothing is drawn for a null text.
void drawTextButton(CDrawContext* context, CRect& rect, const char* text, const bool& selected,
                    const CColor& textColour, const CColor& fillColour);

class bwPushTextButton : public CKickButton
{
public:
    // A button showing text (null: none), value 0, rounded style.
    bwPushTextButton(const CRect& size, CControlListener* listener, int32_t tag, const char* text);
    ~bwPushTextButton() override;

    // Text and fill colour; marks the button for redrawing.
    void setColors(const CColor& text, const CColor& fill);

    // Rounded: drawTextButton, selected while pressed. Flat: a plain box, light grey when up and
    // in the fill colour while pressed, with the text centred.
    void draw(CDrawContext* context) override;

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "bwPushTextButton") == 0 || CKickButton::isTypeOf(name);
    }

    // Rounded (the default) or flat; marks the button for redrawing.
    void setRoundedStyle(bool rounded);
    bool isRoundedStyle() const { return roundedStyle_; }

private:
    bool roundedStyle_ = true;
    bwString text_;
    CColor textColour_ = MakeCColor(0, 0, 0, 255);
    CColor fillColour_ = MakeCColor(0, 255, 0, 255);
};
