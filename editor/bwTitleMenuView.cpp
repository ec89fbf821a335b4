// bwTitleMenuView: a title with a subtitle and a triangle that pops up a menu when clicked.
#include "bwKQTitle.h"

#include "bwControlTags.h"
#include "bwDrawingHelpers.h"

namespace
{

// Half of what an equilateral triangle of side 8 leaves free in an 8 pixel high box:
// (8 - 4 * sqrt(3)) / 2.
constexpr CCoord kTriangleInset = 0.53589845f;

} // namespace

bwTitleMenuView::bwTitleMenuView(const CRect& size, CControlListener* listener)
    : CControl(size, listener, kNoParamTag, nullptr)
{
}

bwTitleMenuView::~bwTitleMenuView() = default;

void bwTitleMenuView::addEntry(const bwString& text)
{
    entries_.push_back(text);
}

void bwTitleMenuView::setTitle(const bwString& text)
{
    title_ = text;
    setDirty(true);
}

void bwTitleMenuView::setSubtitle(const bwString& text)
{
    subtitle_ = text;
    setDirty(true);
}

void bwTitleMenuView::setColors(const CColor& titleColour, const CColor& subtitleColour,
                                const CColor& triangleColour)
{
    titleColor_ = titleColour;
    subtitleColor_ = subtitleColour;
    triangleColor_ = triangleColour;
    setDirty(true);
}

void bwTitleMenuView::draw(CDrawContext* context)
{
    context->setDrawMode(kAntialias);

    context->setFont(kNormalFontVeryBig);
    context->setFontColor(titleColor_);
    CRect titleRect(size_.left + 25, size_.top + 8, size_.right, size_.bottom);
    drawStringAligned(context, title_.text(), titleRect, kLeftText);
    const CCoord titleWidth = context->getStringWidth(title_.text());

    // The triangle's box follows the title and is centred on the title's rectangle.
    triangleRect_.left = size_.left + 25 + titleWidth + 3;
    triangleRect_.top = (size_.top + 8 + size_.bottom) / 2 - 2;
    triangleRect_.right = triangleRect_.left + 8;
    triangleRect_.bottom = triangleRect_.top + 8;

    context->setFont(kNormalFontSmall);
    context->setFontColor(subtitleColor_);
    CRect subtitleRect(size_.left, size_.top, size_.right, size_.top + 15);
    drawStringAligned(context, subtitle_.text(), subtitleRect, kLeftText);

    context->setFillColor(triangleColor_);
    const CPoint corners[3] = {
        CPoint(triangleRect_.left, triangleRect_.top + kTriangleInset),
        CPoint(triangleRect_.right, triangleRect_.top + kTriangleInset),
        CPoint(triangleRect_.left + 4, triangleRect_.bottom - kTriangleInset),
    };
    context->drawPolygon(corners, 3, kDrawFilled);

    setDirty(false);
}

CMouseEventResult bwTitleMenuView::onMouseDown(CPoint& where, const long& buttons)
{
    if (entries_.empty())
        return kMouseEventHandled;

    // Before the first draw the triangle has no place yet; the menu then opens on the bar.
    const CRect menuRect = triangleRect_.width() > 0 ? triangleRect_ : size_;
    auto* menu = new COptionMenu(menuRect, nullptr, kNoParamTag, nullptr, nullptr,
                                 kPopupStyle | kNoDrawStyle);
    for (const bwString& entry : entries_)
        menu->addEntry(entry.text(), -1);

    CFrame* frame = getFrame();
    if (frame != nullptr)
        frame->addView(menu);

    menu->onMouseDown(where, buttons);

    // Commits an inline number entry that was open when the menu popped up.
    if (frame != nullptr)
        frame->looseFocus();

    int32_t position = -1;
    int32_t chosenIndex = -1;
    if (menu->getLastItemMenu(chosenIndex) != nullptr)
    {
        position = menu->getCurrent(nullptr, false);
        if (position >= static_cast<int32_t>(entries_.size()))
            position = -1;
    }

    if (frame != nullptr && frame->isChild(menu))
        frame->removeView(menu, true);
    else
        menu->forget();
    setDirty(true);

    if (position >= 0)
        menuItemChosen(position);
    return kMouseEventHandled;
}

void bwTitleMenuView::menuItemChosen(const int32_t& position)
{
    (void)position;
}
