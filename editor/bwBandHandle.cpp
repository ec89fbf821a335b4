// bwBandHandle: node position, curve sampling, and the mouse turned into parameter edits.
#include "bwBandHandle.h"

#include <cmath>

#include "bwFilterFlags.h"
#include "bwKQ.h"
#include "bwKQDisplay.h"
#include "bwKQeditor.h"

namespace
{

constexpr float kHitRadius = kHandleRadius + 1.0f;
constexpr float kRingHitRadius = kHandleRadius + kQRingRadius + 1.0f;
constexpr int32_t kAnyButton = kLButton | kMButton | kRButton;
// Pixel offset that stands for an infinite one.
constexpr float kFarAway = 1e9f;

bool within(const CPoint& a, const CPoint& b, float radius)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy <= radius * radius;
}

// Into 0..1; NaN counts as 0, so nothing that is not a number is ever sent.
float clamp01(float v)
{
    return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f);
}

// Into lo..hi; NaN counts as lo.
float clampTo(float v, float lo, float hi)
{
    return v > hi ? hi : (v >= lo ? v : lo);
}

} // namespace

bwBandHandle::bwBandHandle(bwKQDisplay* owner, const int32_t& slot)
    : samples_(256), outline_(256), view_(owner), band_(slot)
{
}

bwBandHandle::~bwBandHandle() = default;

bwKQ* bwBandHandle::getEffect() const
{
    return view_ ? view_->getEffect() : nullptr;
}

void bwBandHandle::redraw()
{
    view_->setDirty(true);
}

void bwBandHandle::setAutomated(bwKQ* fx, const int32_t& index, float normalised)
{
    fx->setParameterAutomated(index, clamp01(normalised));
}

CPoint bwBandHandle::nodePosition(bool& clamped)
{
    bwKQ* fx = getEffect();
    if (!fx)
        return CPoint(0, 0);
    const CRect& r = view_->getViewSize();
    float x = r.left + view_->freqToX(fx->getParameterReal(param(kBandFreq)));
    const float gain =
        (typeMask_ & kFilterUsesGain) ? fx->getParameterReal(param(kBandGain)) : 0.0f;
    float y = r.top + view_->curveDbToY(gain);
    if (typeMask_ & kFilterMasterGain)
        x = r.right - kHandleRadius - 1.0f;
    const float cy = clampTo(y, r.top + 1, r.bottom - 1);
    const float cx = clampTo(x, r.left + 1, r.right - 1);
    // A coordinate that is not a number lands on the low edge and counts as clamped.
    clamped = !(cx == x) || !(cy == y);
    return CPoint(cx, cy);
}

bool bwBandHandle::recomputeCurve()
{
    bwKQ* fx = getEffect();
    if (!fx)
        return false;
    const CRect& r = view_->getViewSize();
    const int32_t wanted = static_cast<int32_t>((r.right - r.left) / kCurveSampleStep + 0.5f);
    samples_.grow(wanted);
    const int32_t count = samples_.count();
    for (int32_t i = 0; i < count; ++i)
        samples_[i] = view_->xToFreq(kCurveSampleStep * static_cast<float>(i));
    fx->fetchFilterGains(band_, samples_.data(), count);
    typeMask_ = static_cast<uint32_t>(fx->getFilterFlags(band_));
    for (int32_t i = 0; i < count; ++i)
    {
        // A response that is not a number is drawn on the 0 dB line and adds nothing to a sum;
        // an infinite one far beyond the view, so that sums of several stay finite.
        const float dy = -view_->dbDeltaToDy(samples_[i]);
        samples_[i] = std::isnan(dy) ? 0.0f : clampTo(dy, -kFarAway, kFarAway);
    }
    outline_.grow(count + 2);
    const float y0 = r.top + view_->curveDbToY(0.0f);
    float x = r.left;
    for (int32_t i = 0; i < count; ++i)
    {
        outline_[i] = CPoint(x, curvePointY(y0 + samples_[i], r));
        x += kCurveSampleStep;
    }
    outline_[count] = CPoint(r.right, y0);
    outline_[count + 1] = CPoint(r.left, y0);
    return true;
}

void bwBandHandle::setDirty(bool value)
{
    if (value == curveDirty_)
        return;
    curveDirty_ = value;
    redraw();
}

void bwBandHandle::setActive(const bool& value)
{
    if (value == active_)
        return;
    active_ = value;
    redraw();
    if (active_)
    {
        hovered_ = false;
        invalidatePanel();
    }
}

void bwBandHandle::hoverTest(const CPoint& where)
{
    if (!getEffect())
        return;
    const bool now = within(where, node_, kHitRadius) && !active_;
    if (now != hovered_)
    {
        hovered_ = now;
        redraw();
    }
}

void bwBandHandle::beginParamEdit(const int32_t& index)
{
    // A gesture already open for this press is not begun again, so every begin the host sees
    // is matched by exactly one end.
    if (!openEdits_.insert(index).second)
        return;
    if (CFrame* frame = view_->getFrame())
        frame->beginEdit(index);
}

void bwBandHandle::endAllEdits()
{
    CFrame* frame = view_->getFrame();
    for (const int32_t index : openEdits_)
        if (frame)
            frame->endEdit(index);
    openEdits_.clear();
}

void bwBandHandle::beginNodeDrag()
{
    if (!(typeMask_ & kFilterMasterGain))
        beginParamEdit(param(kBandFreq));
    if (typeMask_ & kFilterUsesGain)
        beginParamEdit(param(kBandGain));
}

bool bwBandHandle::onMouseDown(const CPoint& where, const int32_t& buttons)
{
    bwKQ* fx = getEffect();
    if (!fx)
        return false;
    // A press that was never released (its release went elsewhere) leaves nothing behind.
    if (pressed_ != kPressNone || !openEdits_.empty())
        endAllEdits();
    pressed_ = kPressNone;
    nodeDrag_ = false;

    pressPending_ = true;
    invalidatePanel();
    lastMouse_ = pressMouse_ = dragPoint_ = where;
    lastButtons_ = buttons;
    const CRect& r = view_->getViewSize();
    const bool option = (buttons & kAlt) != 0;

    if (within(where, node_, kHitRadius))
    {
        setActive(true);
        pressed_ = kPressNode;
        nodeDrag_ = true;
        // Also for an Option press, which drags the width or Q first: letting Option go turns
        // it into a node drag, which starts from these (and Control keeps to them).
        pressFreq_ = fx->getParameterReal(param(kBandFreq));
        pressGain_ = fx->getParameterReal(param(kBandGain));
        dragPoint_ =
            CPoint(r.left + view_->freqToX(pressFreq_), r.top + view_->curveDbToY(pressGain_));
    }
    if (nodeDrag_ && (!(typeMask_ & (kFilterUsesBandwidth | kFilterUsesQ)) || !option))
    {
        setActive(true);
        beginNodeDrag();
        pressPending_ = false;
        return true;
    }
    if ((typeMask_ & kFilterUsesQ) && active_ && within(where, node_, kRingHitRadius))
    {
        pressed_ = param(kBandQ);
        beginParamEdit(pressed_);
        pressPending_ = false;
        redraw();
        return true;
    }
    if (typeMask_ & kFilterUsesBandwidth)
    {
        const bool onLow = active_ && within(where, lowKnob_, kHitRadius);
        const bool onHigh = !onLow && active_ && within(where, highKnob_, kHitRadius);
        if (onLow || onHigh)
        {
            pressed_ = onLow ? kPressLowKnob : kPressHighKnob;
            dragPoint_ = onLow ? lowKnob_ : highKnob_;
            beginParamEdit(param(kBandBandwidth));
            pressPending_ = false;
            redraw();
            return true;
        }
        if (nodeDrag_ && option)
        {
            setActive(true);
            pressed_ = param(kBandBandwidth);
            beginParamEdit(pressed_);
            pressPending_ = false;
            redraw();
            return true;
        }
    }
    if (!active_)
        return false;
    return pressZone(fx, where, buttons);
}

namespace
{

// The zone under where; the last recorded zone lies on top. Null where there is none.
const bwPanelZone* zoneAt(const std::vector<bwPanelZone>& zones, const CPoint& where)
{
    for (auto it = zones.rbegin(); it != zones.rend(); ++it)
        if (it->hit.pointInside(where))
            return &*it;
    return nullptr;
}

// Sets a parameter to real inside a gesture of its own.
void setInGesture(CFrame* frame, bwKQ* fx, int32_t index, float real)
{
    frame->beginEdit(index);
    fx->setParameterReal(index, real);
    frame->endEdit(index);
}

// Puts the band on the channels a channel button of kind names, both inside one gesture.
void setChannels(CFrame* frame, bwKQ* fx, int32_t ch1, int32_t ch2, int32_t kind)
{
    frame->beginEdit(ch1);
    frame->beginEdit(ch2);
    fx->setParameterAutomated(ch1, kind != kZoneChannel2 ? 1.0f : 0.0f);
    fx->setParameterAutomated(ch2, kind != kZoneChannel1 ? 1.0f : 0.0f);
    frame->endEdit(ch1);
    frame->endEdit(ch2);
}

} // namespace

bool bwBandHandle::pressZone(bwKQ* fx, const CPoint& where, const int32_t& buttons)
{
    const bwPanelZone* hit = zoneAt(zones_, where);
    if (!hit)
    {
        active_ = false;
        redraw();
        return false;
    }
    // A copy: nothing below may rely on the zone list staying as it is.
    const bwPanelZone zone = *hit;
    CFrame* frame = view_->getFrame();
    if (!frame)
        return false;
    applyZone(fx, frame, zone, where);
    if ((buttons & kDoubleClick) && zone.numberEntry)
        openNumberEntry(frame, zone);
    redraw();
    return true;
}

void bwBandHandle::applyZone(bwKQ* fx, CFrame* frame, const bwPanelZone& zone, const CPoint& where)
{
    switch (zone.kind)
    {
    case kZoneBypass:
        setInGesture(frame, fx, param(kBandBypass),
                     fx->getParameter(param(kBandBypass)) > 0 ? 0.0f : 1.0f);
        break;
    case kZoneStack1:
    case kZoneStack2:
    case kZoneStack3:
    case kZoneStack4:
        setInGesture(frame, fx, param(kBandStack), static_cast<float>(zone.kind - kZoneStack1));
        break;
    case kZoneFreq:
    case kZoneGain:
    case kZoneQ:
    case kZoneWidth:
        beginValueDrag(zone.kind);
        break;
    case kZoneBothChannels:
    case kZoneChannel1:
    case kZoneChannel2:
        setChannels(frame, fx, param(kBandOnCh1), param(kBandOnCh2), zone.kind);
        break;
    case kZoneTitle:
        openTypeChooser(zone, where);
        break;
    case kZoneDelete:
        deleteBand();
        break;
    default:
        break;
    }
}

void bwBandHandle::openTypeChooser(const bwPanelZone& title, const CPoint& where)
{
    if (typeMask_ & kFilterMasterGain)
        return;
    CPoint corner = title.hit.getTopLeft();
    CPoint at = where;
    view_->openTypeChooser(band_, corner, at);
}

void bwBandHandle::beginValueDrag(int32_t kind)
{
    static constexpr int32_t offsets[4] = {kBandFreq, kBandGain, kBandQ, kBandBandwidth};
    pressed_ = param(offsets[kind - kZoneFreq]);
    beginParamEdit(pressed_);
}

void bwBandHandle::openNumberEntry(CFrame* frame, const bwPanelZone& zone)
{
    endAllEdits();
    if (bwKQeditor* editor = frame->getEditor<bwKQeditor>())
        editor->showNumberEntry(zone.valueRect, zone.text.text(), pressed_);
    pressed_ = kPressNone;
    pressPending_ = false;
}

bool bwBandHandle::onMouseMoved(const CPoint& where, const int32_t& buttons)
{
    bwKQ* fx = getEffect();
    if (!fx || !(buttons & kAnyButton))
        return false;
    if (nodeDrag_ && buttons != lastButtons_)
    {
        const bool optionNow = (buttons & kAlt) != 0, optionBefore = (lastButtons_ & kAlt) != 0;
        if (optionNow && !optionBefore)
        {
            // The node drag becomes a vertical drag of the width (or of Q).
            if (typeMask_ & kFilterUsesBandwidth)
            {
                pressed_ = param(kBandBandwidth);
                beginParamEdit(pressed_);
            }
            else if (typeMask_ & kFilterUsesQ)
            {
                pressed_ = param(kBandQ);
                beginParamEdit(pressed_);
            }
        }
        else if (!optionNow && optionBefore)
        {
            pressed_ = kPressNode;
            beginNodeDrag();
        }
    }
    lastButtons_ = buttons;
    float dx = where.x - lastMouse_.x, dy = where.y - lastMouse_.y;
    lastMouse_ = where;
    if (buttons & kShift)
    {
        dx *= 0.1f;
        dy *= 0.1f;
    }
    if (pressed_ < 0)
        dragPoint_.offset(dx, dy);

    const CRect& r = view_->getViewSize();
    if (pressed_ == kPressNode)
    {
        float f = view_->xToFreq(dragPoint_.x - r.left);
        float g = view_->yToCurveDb(dragPoint_.y - r.top);
        if (buttons & kApple)
        {
            // Control keeps the drag to the axis it has moved along most.
            if (std::fabs(dragPoint_.x - pressMouse_.x) <=
                    std::fabs(dragPoint_.y - pressMouse_.y) ||
                !(typeMask_ & kFilterUsesGain))
                f = pressFreq_;
            else
                g = pressGain_;
        }
        if (!(typeMask_ & kFilterMasterGain))
            setAutomated(fx, param(kBandFreq), fx->toNormalized(param(kBandFreq), f));
        if (typeMask_ & kFilterUsesGain)
            setAutomated(fx, param(kBandGain), fx->toNormalized(param(kBandGain), g));
        return true;
    }
    if (pressed_ >= 0)
    {
        // Up or to the right raises the value, 0.005 per pixel.
        const float d = std::fabs(dx) > std::fabs(dy) ? -dx : dy;
        const float v = fx->getParameter(pressed_);
        const float next = clamp01(v - 0.005f * d);
        if (next != v)
            setAutomated(fx, pressed_, next);
        return true;
    }
    if (pressed_ == kPressLowKnob || pressed_ == kPressHighKnob)
    {
        // The knob sits half a width from the node, so the width follows it symmetrically.
        const float octaves = view_->dxToOctaves(2.0f * std::fabs(dragPoint_.x - node_.x));
        setAutomated(fx, param(kBandBandwidth), fx->toNormalized(param(kBandBandwidth), octaves));
        return true;
    }
    return false;
}

bool bwBandHandle::onMouseUp(const CPoint&, const int32_t&)
{
    if (!getEffect())
        return false;
    if (pressed_ != kPressNone)
    {
        pressed_ = kPressNone;
        nodeDrag_ = false;
        endAllEdits();
        pressPending_ = false;
        redraw();
        return true;
    }
    if (pressPending_)
    {
        pressPending_ = false;
        redraw();
    }
    return false;
}

bool bwBandHandle::onWheel(const CPoint&, const float& distance, const int32_t&)
{
    bwKQ* fx = getEffect();
    if (!fx || !active_)
        return false;
    int32_t index;
    if (typeMask_ & kFilterUsesQ)
        index = param(kBandQ);
    else if (typeMask_ & kFilterUsesBandwidth)
        index = param(kBandBandwidth);
    else
        return false;
    if (std::isfinite(distance))
    {
        const float v = fx->getParameter(index);
        const float next = clamp01(v + 0.005f * distance);
        if (next != v)
            setAutomated(fx, index, next);
    }
    return true;
}

void bwBandHandle::deleteBand()
{
    bwKQ* fx = getEffect();
    if (!fx)
        return;
    if (active_)
    {
        active_ = false;
        redraw();
    }
    const int32_t last = parameterIndex(fx->getParameterReal(kNumFilters), 0, kMaxBandsInUse) - 1;
    // A slot the band count no longer covers (the list is rebuilt lazily) has nothing to delete.
    if (last < 0 || band_ > last)
        return;
    if (last != band_)
        for (int32_t j = 0; j < kParamsPerBand; ++j)
            fx->setParameterReal(param(j), fx->getParameterReal(bandParam(last, j)));
    fx->setParameterReal(kNumFilters, static_cast<float>(last));
}
