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
        lo = (lo + hi - minSpan) / 2;
        hi = lo + minSpan;
    }
}

// Moves a pair into 0..1 without changing its span (a span above 1 keeps its low end at 0 and
// is cut at 1).
void shiftPairIntoRange(float& lo, float& hi)
{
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

bwKQDisplay::bwKQDisplay(const CRect& size_, CControlListener* listener_, long tag_)
    : bwFreqDisplay(size_, listener_, tag_), sumValues{bwArray<float>(kSumScratchPoints),
                                                       bwArray<float>(kSumScratchPoints)},
      sumPoints{bwArray<CPoint>(kSumScratchPoints), bwArray<CPoint>(kSumScratchPoints)}
{
    bandListMutex.setName("FilterListMutex");
    bandListMutex.setTrace(false);
    chooser = new bwFilterTypePopup(this);
}

bwKQDisplay::~bwKQDisplay()
{
    deleteBands();
    delete chooser;
    chooser = nullptr;
}

bwKQ* bwKQDisplay::getEffect() const
{
    CFrame* frame = getFrame();
    if (frame == nullptr)
        return nullptr;
    AEffGUIEditor* editor = frame->getEditor<AEffGUIEditor>();
    if (editor == nullptr)
        return nullptr;
    return dynamic_cast<bwKQ*>(editor->getEffect());
}

void bwKQDisplay::endHandleEdits()
{
    for (bwBandHandle* handle : bands)
        handle->endAllEdits();
}

void bwKQDisplay::endAllEdits()
{
    bandListMutex.lock("ending edits");
    endHandleEdits();
    bandListMutex.unlock("ending edits");
}

void bwKQDisplay::rebuildBands(bwKQ* effect)
{
    const int count = parameterIndex(effect->getParameterReal(kNumFilters), 0, kNumBands);
    if (count == static_cast<int>(bands.size()))
        return;
    bandListMutex.lock("updating viewer count");
    // A band count changed elsewhere in the middle of a drag: the host hears the end of every
    // gesture the old handles began, so none is left open.
    endHandleEdits();
    deleteBands();
    bands.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        bands.push_back(new bwBandHandle(this, i));
    if (selectNewest)
    {
        if (!bands.empty())
            bands.back()->setActive(true);
        selectNewest = false;
    }
    bandListMutex.unlock("updating viewer count");
    for (bwBandHandle* handle : bands)
        handle->setDirty(true);
    updateHelpText();
}

void bwKQDisplay::draw(CDrawContext* context)
{
    bwKQ* effect = getEffect();
    if (effect == nullptr)
        return;
    rebuildBands(effect);

    int view = valueIndexOf(*effect, kViewMode);
    const int position = valueIndexOf(*effect, kFftPosition);
    if (effect->numProcessChannelsNow() == 1)
        view = 0;

    drawGridAndLabels(context);
    if (position != 0)
        drawSpectra(context, effect, view, valueIndexOf(*effect, kStereoMode));

    bandListMutex.lock("draw filters");
    drawBands(context, bands, this);
    bandListMutex.unlock("draw filters");

    chooser->draw(context);

    if (zooming)
    {
        context->setFrameColor(kZoomFrame);
        context->setFillColor(kZoomFill);
        context->setLineWidth(1);
        context->drawRect(CRect(zoomAnchor.x, zoomAnchor.y, zoomCorner.x, zoomCorner.y),
                          kDrawFilledAndStroked);
    }
    setDirty(false);
}

CMouseEventResult bwKQDisplay::onMouseDown(CPoint& where, const long& buttons)
{
    if (CFrame* frame = getFrame())
        if (bwKQeditor* editor = frame->getEditor<bwKQeditor>())
            editor->commitNumberEntry();

    if (buttons & kShift)
    {
        zooming = true;
        zoomAnchor = where;
        zoomCorner = where;
        return kMouseEventHandled;
    }
    if (chooser->open() && chooser->click(where))
        return kMouseEventHandled;

    const int32_t mask = static_cast<int32_t>(buttons);
    bool anyActive = false;
    bool taken = false;
    bandListMutex.lock("mouse down");
    for (bwBandHandle* handle : bands)
    {
        if (handle->isActive())
            anyActive = true;
        if (taken)
            handle->onMouseDown(kNowhere, mask);
        else
            taken = handle->onMouseDown(where, mask);
    }
    bandListMutex.unlock("mouse down");

    if (!taken && !anyActive)
        chooser->click(where);
    return kMouseEventHandled;
}

CMouseEventResult bwKQDisplay::onMouseUp(CPoint& where, const long& buttons)
{
    const int32_t mask = static_cast<int32_t>(buttons);
    bandListMutex.lock("mouseup");
    for (bwBandHandle* handle : bands)
        if (handle->onMouseUp(where, mask))
            break;
    bandListMutex.unlock("mouseup");

    chooser->release(where, buttons);

    if (zooming)
    {
        if (bwKQ* effect = getEffect())
        {
            zooming = false;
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
            setDirty(true);
        }
    }
    return kMouseEventHandled;
}

CMouseEventResult bwKQDisplay::onMouseMoved(CPoint& where, const long& buttons)
{
    if (zooming)
    {
        CPoint corner = where;
        if (corner.x < size.left)
            corner.x = size.left;
        if (corner.x > size.right)
            corner.x = size.right;
        if (corner.y < size.top)
            corner.y = size.top;
        if (corner.y > size.bottom)
            corner.y = size.bottom;
        if (corner != zoomCorner)
        {
            zoomCorner = corner;
            setDirty(true);
        }
        return kMouseEventHandled;
    }

    const int32_t mask = static_cast<int32_t>(buttons);
    bandListMutex.lock("mouse moved");
    for (bwBandHandle* handle : bands)
        if (handle->onMouseMoved(where, mask))
            break;
    bandListMutex.unlock("mouse moved");
    chooser->hover(where);
    return kMouseEventHandled;
}

bool bwKQDisplay::onWheel(const CPoint& where, const float& distance, const long& buttons)
{
    const int32_t mask = static_cast<int32_t>(buttons);
    bool taken = false;
    bandListMutex.lock("on wheel");
    for (bwBandHandle* handle : bands)
        if ((taken = handle->onWheel(where, distance, mask)))
            break;
    bandListMutex.unlock("on wheel");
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
    bwFreqDisplay::setRange(fLow, fHigh, aLow, aHigh, cLow, cHigh);
    for (bwBandHandle* handle : bands)
        handle->setDirty(true);
}

void bwKQDisplay::idle()
{
    bwFreqDisplay::idle();
    bwKQ* effect = getEffect();
    if (effect == nullptr)
        return;

    CPoint pointer;
    if (getFrame()->getCurrentLocation(pointer) && size.pointInside(pointer))
        mouseHover(pointer);

    if (effect->getParameter(kNewAnalyzerFrame) == 0)
        return;
    effect->setParameter(kNewAnalyzerFrame, 0);
    if (fftPosition != 0)
        setDirty(true);
}

void bwKQDisplay::selectNewestBand()
{
    selectNewest = true;
}

void bwKQDisplay::setFftPosition(const int& position)
{
    fftPosition = position;
    setDirty(true);
}

bool bwKQDisplay::setBandDirty(const int& index)
{
    if (index < 0 || index >= static_cast<int>(bands.size()))
        return false;
    bands[static_cast<size_t>(index)]->setDirty(true);
    setDirty(true);
    return true;
}

void bwKQDisplay::setAllBandsDirty()
{
    for (bwBandHandle* handle : bands)
        handle->setDirty(true);
}

void bwKQDisplay::deleteBands()
{
    for (bwBandHandle* handle : bands)
        delete handle;
    bands.clear();
}

void bwKQDisplay::openTypeChooser(const int& band, CPoint& corner, CPoint& where)
{
    chooser->openForBand(band, corner, where);
}

void bwKQDisplay::updateHelpText()
{
    CFrame* frame = getFrame();
    if (frame == nullptr || frame->getEditor() == nullptr)
        return;
    setHelpText(bands.size() <= 1 ? kHelpText : "");
}

void bwKQDisplay::mouseHover(CPoint& where)
{
    bandListMutex.lock("mouse hover");
    for (bwBandHandle* handle : bands)
        handle->hoverTest(where);
    bandListMutex.unlock("mouse hover");
    chooser->hover(where);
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
    if (std::fabs(zoomAnchor.x - zoomCorner.x) < kZoomOutSize &&
        std::fabs(zoomAnchor.y - zoomCorner.y) < kZoomOutSize)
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
        const float left = std::fmin(zoomAnchor.x, zoomCorner.x) - size.left;
        const float right = std::fmax(zoomAnchor.x, zoomCorner.x) - size.left;
        const float top = std::fmin(zoomAnchor.y, zoomCorner.y) - size.top;
        const float bottom = std::fmax(zoomAnchor.y, zoomCorner.y) - size.top;
        a = effect->toNormalized(kDbRangeLow, yToAnalyzerDb(bottom));
        b = effect->toNormalized(kDbRangeHigh, yToAnalyzerDb(top));
        c = effect->toNormalized(kFreqRangeLow, xToFreq(left));
        d = effect->toNormalized(kFreqRangeHigh, xToFreq(right));
        widenPair(a, b, kMinLevelSpan);
        widenPair(c, d, kMinFreqSpan);
    }
    shiftPairIntoRange(a, b);
    shiftPairIntoRange(c, d);
}
