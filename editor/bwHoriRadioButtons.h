// bwHoriRadioButtons: a titled row of small rounded text buttons, one per value of an indexed
// parameter; the button whose value lies nearest to the control's value is shown selected. A row
// with fewer than two entries is an On/Off toggle.
#pragma once

#include <vector>

#include "bwString.h"
#include "vstgui.h"

// One button of a row: its text, the normalised parameter value it stands for, and where the
// last draw put it (all zero until the row has been drawn).
struct bwRadioEntry
{
    bwString text;
    float value = 0.0f;
    CRect hitRect;
};

class bwHoriRadioButtons : public CControl
{
public:
    // A row of no entries with a title (null: none) drawn in a column of titleWidth pixels.
    bwHoriRadioButtons(const CRect& size, CControlListener* listener, int32_t tag,
                       const char* title, const float& titleWidth);
    ~bwHoriRadioButtons() override;

    // Text and fill colour of the buttons; no redraw.
    void setColors(const CColor& text, const CColor& fill);
    // Replaces the entries by a copy of list (an empty list by one entry "" of value 0) and
    // marks the row for redrawing.
    void setEntries(const std::vector<bwRadioEntry>& list);
    const std::vector<bwRadioEntry>& getEntries() const { return entries_; }

    // Draws the title and the buttons and records each button's hit rectangle.
    void draw(CDrawContext* context) override;
    // A press on a button sets the row's value to the button's (toggles it for a toggle row) and
    // reports it as one complete edit; a press elsewhere is not handled.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;

    bool isTypeOf(const char* name) const override
    {
        return std::strcmp(name, "bwHoriRadioButtons") == 0 || CControl::isTypeOf(name);
    }

private:
    // The index of the entry nearest to the value, the first of equally near ones.
    size_t selectedEntry() const;

    std::vector<bwRadioEntry> entries_;
    float titleWidth_;
    bwString title_;
    CColor textColour_ = MakeCColor(0, 0, 0, 255);
    CColor fillColour_ = MakeCColor(0, 255, 0, 255);
};
