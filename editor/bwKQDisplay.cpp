/*
 * Connects pointer, wheel and timer input with the band handles, the chooser and the effect's
 * parameters, and paints the result. A draw first brings the handle list into line with the band
 * count, then paints grid, spectra, bands, chooser and zoom rectangle in that order, so later
 * layers cover earlier ones. A zoom runs through three calls: the press stores the anchor, moves
 * update the corner, and the release converts the rectangle into four normalised range values and
 * writes them to the effect. Mouse, hover and wheel walks hold the list's mutex, because a rebuild
 * deletes the handles they visit.
 */
#include "bwKQDisplay.h"

#include <cmath>
#include <cstring>

#include "AEffGUIEditor.h"
#include "bwBandHandle.h"
#include "bwFilterTypePopup.h"
#include "bwKQ.h"
#include "bwKQeditor.h"

namespace
{

const char* const kHelpText = "Click anywhere to create a filter.\nShift-click and drag to zoom.";

// A press that lies far outside every handle: it hits nothing, so a band lets go of its
// selection.
const CPoint kNowhere(-10000, -10000);

// A zoom rectangle smaller than this both ways is a Shift-click: it zooms out.
constexpr float kZoomOutSize = 3;
// The narrowest normalised spans a zoom may give: analyser level and frequency.
constexpr float kMinLevelSpan = 0.1f;
constexpr float kMinFreqSpan = 0.05f;

// The zoom rectangle's colours.
constexpr CColor kZoomFrame = MakeCColor(32, 32, 32, 128);
constexpr CColor kZoomFill = MakeCColor(222, 222, 222, 128);

// A pair of normalised range ends doubled about its centre, or the whole range once it spans
// more than half of it.
void zoomOutPair(float& lo, float& hi)
{
    // The result may leave 0..1: 0.0..0.2 has span 0.2 and becomes -0.1..0.3. zoomResult therefore
    // passes it to shiftPairIntoRange, which gives 0.0..0.4.
    const float span = hi - lo;
    if (span > 0.5f)
    {
        lo = 0;
        hi = 1;
    }
    else
    {
        lo -= span / 2;
        hi += span / 2;
    }
}

// Widens a pair narrower than minSpan about its centre.
void widenPair(float& lo, float& hi, float minSpan)
{
    if (hi - lo < minSpan)
    {
        // This expression needs both old ends, so lo is set first and hi then follows from it.
        // With minSpan 0.05, 0.50..0.52 becomes 0.485..0.535.
        lo = (lo + hi - minSpan) / 2;
        hi = lo + minSpan;
    }
}

// Moves a pair into 0..1 without changing its span (a span above 1 keeps its low end at 0 and
// is cut at 1).
void shiftPairIntoRange(float& lo, float& hi)
{
    // At most one shift is made: 0.575..1.075 moves down to 0.5..1.0, and -0.1..0.3 moves up to
    // 0.0..0.4. A NaN fails these comparisons and passes through unchanged, which is why onMouseUp
    // tests the values before using them.
    if (hi > 1)
    {
        lo -= hi - 1;
        hi = 1;
    }
    else if (lo < 0)
    {
        hi -= lo;
        lo = 0;
    }
    // These cuts matter when the shift pushes the other end out of range: -0.2..1.3 first becomes
    // -0.5..1.0 and is then cut to 0.0..1.0.
    if (lo < 0)
        lo = 0;
    if (hi > 1)
        hi = 1;
}

} // namespace

int valueIndexOf(bwKQ& effect, int paramIndex)
{
    return parameterIndex(effect.getParameterReal(paramIndex), 0, lastValueIndex(paramIndex));
}

bwKQDisplay::bwKQDisplay(const CRect& size, CControlListener* listener, long tag)
    : bwFreqDisplay(size, listener, tag), sumValues_{bwArray<float>(kSumScratchPoints),
                                                     bwArray<float>(kSumScratchPoints)},
      sumPoints_{bwArray<CPoint>(kSumScratchPoints), bwArray<CPoint>(kSumScratchPoints)}
{
    bandListMutex_.setName("FilterListMutex");
    bandListMutex_.setTrace(false);
    // The view owns the chooser through this raw pointer and deletes it in the destructor.
    chooser_ = new bwFilterTypePopup(this);
}

bwKQDisplay::~bwKQDisplay()
{
    deleteBands();
    delete chooser_;
    chooser_ = nullptr;
}

bwKQ* bwKQDisplay::getEffect() const
{
    CFrame* frame = getFrame();
    if (frame == nullptr)
        return nullptr;
    AEffGUIEditor* editor = frame->getEditor<AEffGUIEditor>();
    if (editor == nullptr)
        return nullptr;
    // The cast also gives null when the editor's effect is of another class, so callers must test
    // the result before using it.
    return dynamic_cast<bwKQ*>(editor->getEffect());
}

void bwKQDisplay::endHandleEdits()
{
    for (bwBandHandle* handle : bands_)
        handle->endAllEdits();
}

void bwKQDisplay::endAllEdits()
{
    // The lock is taken here and not in endHandleEdits, because rebuildBands calls that method
    // while it already holds the mutex.
    bandListMutex_.lock("ending edits");
    endHandleEdits();
    bandListMutex_.unlock("ending edits");
}

void bwKQDisplay::rebuildBands(bwKQ* effect)
{
    const int count = parameterIndex(effect->getParameterReal(kNumFilters), 0, kNumBands);
    // Only the count is compared, so other parameter changes keep the existing handles. This
    // return also leaves selectNewest_ set, so a selection request waits for the draw that sees
    // the added band.
    if (count == static_cast<int>(bands_.size()))
        return;
    // Held from the first gesture end to the last new handle, so a walk that takes the lock finds
    // either the old list or the complete new one.
    bandListMutex_.lock("updating viewer count");
    // A band count changed elsewhere in the middle of a drag: the host hears the end of every
    // gesture the old handles began, so none is left open.
    endHandleEdits();
    deleteBands();
    bands_.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        bands_.push_back(new bwBandHandle(this, i));
    if (selectNewest_)
    {
        if (!bands_.empty())
            bands_.back()->setActive(true);
        selectNewest_ = false;
    }
    bandListMutex_.unlock("updating viewer count");
    for (bwBandHandle* handle : bands_)
        handle->setDirty(true);
    // Runs after the list is refilled, since the choice of text depends on its new size.
    updateHelpText();
}

void bwKQDisplay::draw(CDrawContext* context)
{
    bwKQ* effect = getEffect();
    if (effect == nullptr)
        return;
    rebuildBands(effect);

    // The view mode is forced to 0 below when one channel is processed, whatever the parameter
    // says.
    int view = valueIndexOf(*effect, kViewMode);
    const int position = valueIndexOf(*effect, kFftPosition);
    if (effect->numProcessChannelsNow() == 1)
        view = 0;

    drawGridAndLabels(context);
    if (position != 0)
        drawSpectra(context, effect, view, valueIndexOf(*effect, kStereoMode));

    bandListMutex_.lock("draw filters");
    drawBands(context, bands_, this);
    bandListMutex_.unlock("draw filters");

    chooser_->draw(context);

    if (zooming_)
    {
        context->setFrameColor(kZoomFrame);
        context->setFillColor(kZoomFill);
        context->setLineWidth(1);
        context->drawRect(CRect(zoomAnchor_.x, zoomAnchor_.y, zoomCorner_.x, zoomCorner_.y),
                          kDrawFilledAndStroked);
    }
    // Clearing the mark last also drops one set on the view earlier in this draw; a running
    // cross-fade depends on idle to mark the view again.
    setDirty(false);
}

CMouseEventResult bwKQDisplay::onMouseDown(CPoint& where, const long& buttons)
{
    // A pending typed number is committed before the press is interpreted, so this happens for
    // zooms and chooser clicks too.
    if (CFrame* frame = getFrame())
        if (bwKQeditor* editor = frame->getEditor<bwKQeditor>())
            editor->commitNumberEntry();

    // Returning here keeps the press from the handles, so their selection stays as it is. Anchor
    // and corner start equal, so a release without a move counts as a zoom-out.
    if (buttons & kShift)
    {
        zooming_ = true;
        zoomAnchor_ = where;
        zoomCorner_ = where;
        return kMouseEventHandled;
    }
    // A press that the open chooser does not take falls through to the handles.
    if (chooser_->open() && chooser_->click(where))
        return kMouseEventHandled;

    const int32_t mask = static_cast<int32_t>(buttons);
    bool anyActive = false;
    bool taken = false;
    bandListMutex_.lock("mouse down");
    for (bwBandHandle* handle : bands_)
    {
        // Read before the handle gets the press, which may deselect it. With one band selected, a
        // press on empty ground thus only deselects; the next one, with none active, reaches the
        // chooser.
        if (handle->isActive())
            anyActive = true;
        // Once a handle has taken the press, the rest get a point that hits nothing, so
        // overlapping handles do not react together and a later one still drops its selection.
        if (taken)
            handle->onMouseDown(kNowhere, mask);
        else
            taken = handle->onMouseDown(where, mask);
    }
    bandListMutex_.unlock("mouse down");

    if (!taken && !anyActive)
        chooser_->click(where);
    return kMouseEventHandled;
}

CMouseEventResult bwKQDisplay::onMouseUp(CPoint& where, const long& buttons)
{
    const int32_t mask = static_cast<int32_t>(buttons);
    bandListMutex_.lock("mouseup");
    for (bwBandHandle* handle : bands_)
        if (handle->onMouseUp(where, mask))
            break;
    bandListMutex_.unlock("mouseup");

    chooser_->release(where, buttons);

    if (zooming_)
    {
        if (bwKQ* effect = getEffect())
        {
            zooming_ = false;
            // The order must match the consecutive parameters kDbRangeLow to kFreqRangeHigh,
            // because the loop below writes values[i] to kDbRangeLow + i.
            float values[4];
            zoomResult(effect, values);
            bool finite = true;
            for (float v : values)
                finite = finite && std::isfinite(v);
            // A range that is not finite (only possible from broken range parameters) is left
            // as it is rather than handed to the host.
            if (finite)
                for (int i = 0; i < 4; ++i)
                    effect->setParameterAutomated(kDbRangeLow + i, values[i]);
            // Needed even when no value was written, so that the zoom rectangle disappears from
            // the picture.
            setDirty(true);
        }
    }
    return kMouseEventHandled;
}

CMouseEventResult bwKQDisplay::onMouseMoved(CPoint& where, const long& buttons)
{
    if (zooming_)
    {
        // Clamping to the view keeps the rectangle within the shown ranges when the pointer is
        // dragged outside.
        CPoint corner = where;
        if (corner.x < size_.left)
            corner.x = size_.left;
        if (corner.x > size_.right)
            corner.x = size_.right;
        if (corner.y < size_.top)
            corner.y = size_.top;
        if (corner.y > size_.bottom)
            corner.y = size_.bottom;
        // A pointer moving beyond an edge can leave the clamped corner unchanged, and then no
        // redraw is requested.
        if (corner != zoomCorner_)
        {
            zoomCorner_ = corner;
            setDirty(true);
        }
        return kMouseEventHandled;
    }

    const int32_t mask = static_cast<int32_t>(buttons);
    bandListMutex_.lock("mouse moved");
    for (bwBandHandle* handle : bands_)
        if (handle->onMouseMoved(where, mask))
            break;
    bandListMutex_.unlock("mouse moved");
    chooser_->hover(where);
    return kMouseEventHandled;
}

bool bwKQDisplay::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    const int32_t mask = static_cast<int32_t>(buttons);
    bool taken = false;
    bandListMutex_.lock("on wheel");
    for (bwBandHandle* handle : bands_)
        if ((taken = handle->onWheel(where, distance, mask)))
            break;
    bandListMutex_.unlock("on wheel");
    // Unlike the mouse button handlers, this reports whether a handle took the event.
    return taken;
}

bool bwKQDisplay::isTypeOf(const char* name) const
{
    return std::strcmp(name, "bwKQDisplay") == 0 || std::strcmp(name, "CControl") == 0 ||
           std::strcmp(name, "CView") == 0;
}

void bwKQDisplay::setRange(const float& fLow, const float& fHigh, const float& aLow,
                           const float& aHigh, const float& cLow, const float& cHigh)
{
    // The ranges are stored first, so curves marked dirty below are recomputed against the new
    // mapping.
    bwFreqDisplay::setRange(fLow, fHigh, aLow, aHigh, cLow, cHigh);
    for (bwBandHandle* handle : bands_)
        handle->setDirty(true);
}

void bwKQDisplay::idle()
{
    // Placed before the effect test, so a cross-fade progresses without an effect too.
    bwFreqDisplay::idle();
    bwKQ* effect = getEffect();
    if (effect == nullptr)
        return;

    CPoint pointer;
    // The frame needs no null test here: getEffect gave an effect, and it can only do so through a
    // frame.
    if (getFrame()->getCurrentLocation(pointer) && size_.pointInside(pointer))
        mouseHover(pointer);

    if (effect->getParameter(kNewAnalyzerFrame) == 0)
        return;
    // The flag is cleared even while the position is Off, so an old frame does not cause a redraw
    // after it is switched on.
    effect->setParameter(kNewAnalyzerFrame, 0);
    if (fftPosition_ != 0)
        setDirty(true);
}

void bwKQDisplay::selectNewestBand()
{
    selectNewest_ = true;
}

void bwKQDisplay::setFftPosition(const int& position)
{
    fftPosition_ = position;
    setDirty(true);
}

bool bwKQDisplay::setBandDirty(const int& index)
{
    if (index < 0 || index >= static_cast<int>(bands_.size()))
        return false;
    bands_[static_cast<size_t>(index)]->setDirty(true);
    setDirty(true);
    return true;
}

void bwKQDisplay::setAllBandsDirty()
{
    for (bwBandHandle* handle : bands_)
        handle->setDirty(true);
}

void bwKQDisplay::deleteBands()
{
    for (bwBandHandle* handle : bands_)
        delete handle;
    // Emptying the list leaves no dangling pointers, and a second call, such as the destructor's,
    // then finds nothing to delete.
    bands_.clear();
}

void bwKQDisplay::openTypeChooser(const int& band, CPoint& corner, CPoint& where)
{
    chooser_->openForBand(band, corner, where);
}

void bwKQDisplay::updateHelpText()
{
    CFrame* frame = getFrame();
    if (frame == nullptr || frame->getEditor() == nullptr)
        return;
    setHelpText(bands_.size() <= 1 ? kHelpText : "");
}

void bwKQDisplay::mouseHover(CPoint& where)
{
    bandListMutex_.lock("mouse hover");
    for (bwBandHandle* handle : bands_)
        handle->hoverTest(where);
    bandListMutex_.unlock("mouse hover");
    chooser_->hover(where);
}

void bwKQDisplay::drawHandleDot(CDrawContext* context, float x, float y, const float& radius,
                                bool filled)
{
    context->setLineWidth(1);
    context->drawEllipse(CRect(x - radius, y - radius, x + radius, y + radius),
                         filled ? kDrawFilled : kDrawStroked);
}

void bwKQDisplay::zoomResult(bwKQ* effect, float out[4]) const
{
    float& a = out[0]; // analyser level, low and high
    float& b = out[1];
    float& c = out[2]; // frequency, low and high
    float& d = out[3];
    // Both sides must be small. A drag 100 pixels wide and 1 high still zooms in, and widenPair
    // gives its level span a usable height.
    if (std::fabs(zoomAnchor_.x - zoomCorner_.x) < kZoomOutSize &&
        std::fabs(zoomAnchor_.y - zoomCorner_.y) < kZoomOutSize)
    {
        a = effect->getParameter(kDbRangeLow);
        b = effect->getParameter(kDbRangeHigh);
        c = effect->getParameter(kFreqRangeLow);
        d = effect->getParameter(kFreqRangeHigh);
        zoomOutPair(a, b);
        zoomOutPair(c, d);
    }
    else
    {
        // Taking the minimum and maximum makes the drag direction irrelevant, and subtracting the
        // view's origin gives the offsets the coordinate maps expect.
        const float left = std::fmin(zoomAnchor_.x, zoomCorner_.x) - size_.left;
        const float right = std::fmax(zoomAnchor_.x, zoomCorner_.x) - size_.left;
        const float top = std::fmin(zoomAnchor_.y, zoomCorner_.y) - size_.top;
        const float bottom = std::fmax(zoomAnchor_.y, zoomCorner_.y) - size_.top;
        // y grows downwards, so the bottom edge gives the low level and the top edge the high one.
        a = effect->toNormalized(kDbRangeLow, yToAnalyzerDb(bottom));
        b = effect->toNormalized(kDbRangeHigh, yToAnalyzerDb(top));
        c = effect->toNormalized(kFreqRangeLow, xToFreq(left));
        d = effect->toNormalized(kFreqRangeHigh, xToFreq(right));
        widenPair(a, b, kMinLevelSpan);
        widenPair(c, d, kMinFreqSpan);
    }
    // Must follow the doubling and widening above, since both can push an end outside 0..1.
    shiftPairIntoRange(a, b);
    shiftPairIntoRange(c, d);
}
