/*
 * Keeps a control's value and its repaint state, and brackets user edits between a begin and an
 * end. Storing a value tells nobody; valueChanged does that as a separate step. Edit calls go to
 * the listener and, when the control is in a frame, to the frame too, with frameEdits_ counting
 * the begins still open there.
 */
#include "vstguiControl.h"

#include <cmath>

#include "vstguiFrame.h"

CControl::CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CView(size), listener_(listener), tag_(tag), oldValue_(1), defaultValue_(0.5f), value_(0),
      vmin_(0), vmax_(1), wheelInc_(0.1f), drawnValue_(0)
{
    if (background != nullptr)
        setBackground(background);
}

CControl::~CControl() = default;

void CControl::draw(CDrawContext* context)
{
    (void)context;
    setDirty(false);
}

void CControl::bounceValue()
{
    // NaN fails both comparisons and stays as it is.
    if (value_ > vmax_)
        value_ = vmax_;
    else if (value_ < vmin_)
        value_ = vmin_;
}

void CControl::valueChanged()
{
    if (listener_ != nullptr)
        listener_->valueChanged(this);
}

void CControl::beginEdit()
{
    if (listener_ != nullptr)
        listener_->controlBeginEdit(this);
    if (CFrame* frame = getFrame())
    {
        frame->setFocusView(this);
        ++frameEdits_;
        frame->beginEdit(tag_);
    }
}

void CControl::endEdit()
{
    if (frameEdits_ > 0)
    {
        // Counted down before the frame is called, so a nested endEdit cannot close the same
        // gesture twice.
        --frameEdits_;
        if (CFrame* frame = getFrame())
            frame->endEdit(tag_);
    }
    if (listener_ != nullptr)
        listener_->controlEndEdit(this);
}

bool CControl::removed(CView* parent)
{
    if (CFrame* frame = getFrame())
    {
        // As the focus view the control lets go first, which may end its gesture itself.
        frame->viewRemoved(this);
        for (; frameEdits_ > 0; --frameEdits_)
            frame->endEdit(tag_);
    }
    frameEdits_ = 0;
    return CView::removed(parent);
}

bool CControl::isDirty() const
{
    // NaN counts as equal to NaN here, so a control holding NaN is not repainted forever.
    const bool same = drawnValue_ == value_ || (std::isnan(drawnValue_) && std::isnan(value_));
    return !same || CView::isDirty();
}

void CControl::setDirty(const bool val)
{
    CView::setDirty(val);
    // Recording the value here lets isDirty return false until value_ changes or the mark is set.
    if (!val)
        drawnValue_ = value_;
}
