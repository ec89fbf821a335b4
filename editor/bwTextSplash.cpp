// bwTextSplash: the about box, a rounded panel of text lines shown as the frame's modal view.
#include "bwKQTitle.h"

#include "bwDrawingHelpers.h"

bwTextSplash::bwTextSplash(const CRect& size, CControlListener* listener, int32_t tag)
    : CControl(size, listener, tag, nullptr)
{
}

bwTextSplash::~bwTextSplash() = default;

void bwTextSplash::addLine(const char* text, const CFontRef& font)
{
    lines_.emplace_back(text != nullptr ? text : "");
    fonts_.push_back(font);
}

const char* bwTextSplash::getLine(int32_t index) const
{
    if (index < 0 || index >= getNbLines())
        return "";
    return lines_[static_cast<size_t>(index)].c_str();
}

CFontRef bwTextSplash::getLineFont(int32_t index) const
{
    if (index < 0 || index >= getNbLines())
        return nullptr;
    return fonts_[static_cast<size_t>(index)];
}

void bwTextSplash::draw(CDrawContext* context)
{
    const CRect panel(size_.left + 2, size_.top + 2, size_.right - 2, size_.bottom - 2);
    context->setLineWidth(2);
    context->setFrameColor(frameColor_);
    context->setFillColor(backgroundColor_);
    drawRoundRect(context, panel, 5.0f, kDrawFilledAndStroked);

    context->setFontColor(textColor_);
    CRect textRect(panel.left + 8, panel.top + 4, panel.right - 8, panel.top + 4);
    for (size_t i = 0; i < lines_.size(); ++i)
    {
        // A line without a font keeps the previous one and advances by the context's size.
        if (fonts_[i] != nullptr)
            context->setFont(fonts_[i], static_cast<int32_t>(fonts_[i]->getSize()),
                             fonts_[i]->getStyle());
        textRect.bottom = textRect.top + context->getFontSize() + 5;
        drawStringAligned(context, lines_[i].c_str(), textRect, kLeftText);
        textRect.top = textRect.bottom - 1;
    }

    setDirty(false);
}

CMouseEventResult bwTextSplash::onMouseDown(CPoint& where, const long& buttons)
{
    (void)where;
    (void)buttons;
    if (CFrame* frame = getFrame())
    {
        frame->setModalView(nullptr);
        // Drops the reference the frame was given when the box was shown; the owner's own
        // reference keeps the box.
        frame->removeView(this, true);
        frame->setDirty(true);
    }
    return kMouseEventHandled;
}
