/*
 * Maps frequency and two dB scales onto the view and paints the grid, its labels and the help box.
 * setRange stores the six range ends with two values derived from them, which the horizontal maps
 * then use. On each draw chooseLevelGrid settles the spacing, the line methods paint and append
 * their texts to labels_, and drawLabels paints those texts afterwards so that they lie over both
 * grids. When grid dragging is switched off, the grid in use is saved and a fade begins; idle
 * keeps asking for redraws, and the drawing itself ends the fade.
 */
#include "bwFreqDisplay.h"

#include <Carbon/Carbon.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bwDrawingHelpers.h"
#include "bwMathConstants.h"

namespace
{

// Cross-fade of the level grid: the alphas settle after kFadeMs, the fade ends at the first draw
// after kFadeEndMs.
constexpr double kFadeMs = 300.0;
constexpr int64_t kFadeEndMs = 500;
// Bounds of the grid loops, far above anything a sensible range needs (a line per pixel of a
// tall view), so no range delivered by a host can keep the main thread drawing.
constexpr int kMaxLevelLines = 1024;
// Limits the walk from the grid's start to the lower edge of the range. A start more than a
// quarter of this away (64 steps) is moved by one multiplication instead.
constexpr int kMaxWalkSteps = 256;

// The logarithm is taken in double and narrowed at the end. Zero gives minus infinity and a
// negative value NaN, and both pass on into the maps.
float log2Single(double v)
{
    return static_cast<float>(std::log(v) / kLn2);
}

// Scales the alpha the colour already has, so 128 at 0.5 becomes 64. The factor must stay within 0
// to 1 for the product to fit the byte.
CColor withAlpha(CColor c, float alpha)
{
    c.alpha = static_cast<uint8_t>(c.alpha * alpha);
    return c;
}

} // namespace

// Adjacent separators keep the empty piece between them: "a\n\nb" gives "a", "" and "b", which the
// help box shows as a blank line.
void splitString(const bwString& text, char separator, std::vector<bwString>& out)
{
    out.clear();
    const char* s = text.text();
    if (*s == '\0')
        return;
    std::string piece;
    for (; *s != '\0'; ++s)
    {
        if (*s == separator)
        {
            out.emplace_back(piece.c_str());
            piece.clear();
        }
        else
        {
            piece.push_back(*s);
        }
    }
    out.emplace_back(piece.c_str());
}

bwFreqDisplay::bwFreqDisplay(const CRect& size, CControlListener* listener, long tag)
    : CControl(size, listener, tag, nullptr), gridColour_(MakeCColor(0, 0, 0, 128)),
      textColour_(MakeCColor(0, 0, 0, 128))
{
    // Must come before chooseLevelGrid, which divides by the curve range, still zero until now.
    // During construction this call reaches this class's own setRange, not an override.
    setRange(30, 21000, -80, 0, -40, 40);
    setHelpText("");
    fadeStart_ = 0;
    fadeActive_ = false;
    gridDragMode_ = false;
    // With the ranges just set the curve spans 80 dB, so the step is 10 / 80 * 80 = 10 and the
    // start is -80 + 40 / 80 * 80 = -40, the analyser level level with 0 dB of gain.
    chooseLevelGrid();
}

bwFreqDisplay::~bwFreqDisplay() = default;

uint64_t bwFreqDisplay::nowMs()
{
    const double ms = std::floor(GetCurrentEventTime() * 1000.0);
    return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

bool bwFreqDisplay::isTypeOf(const char* name) const
{
    return std::strcmp(name, "bwFreqDisplay") == 0 || std::strcmp(name, "CControl") == 0 ||
           std::strcmp(name, "CView") == 0;
}

void bwFreqDisplay::setRange(const float& fLow, const float& fHigh, const float& aLow,
                             const float& aHigh, const float& cLow, const float& cHigh)
{
    // The comparison is exact. A NaN equals nothing, so a range holding one counts as changed on
    // every call.
    if (fLow == freqLow_ && fHigh == freqHigh_ && aLow == analyzerLow_ && aHigh == analyzerHigh_ &&
        cLow == curveLow_ && cHigh == curveHigh_)
        return;
    freqLow_ = fLow;
    freqHigh_ = fHigh;
    analyzerLow_ = aLow;
    analyzerHigh_ = aHigh;
    curveLow_ = cLow;
    curveHigh_ = cHigh;
    // Both derived values must follow every change of the frequency range. For 30 to 21000 Hz the
    // span is log2(700), about 9.45 octaves.
    log2Low_ = log2Single(freqLow_);
    octaveSpan_ = static_cast<float>(std::log(static_cast<double>(freqHigh_) / freqLow_) / kLn2);
    // The saved outgoing grid belongs to the old range, so a running fade is dropped rather than
    // continued on the new one.
    fadeActive_ = false;
    fadeStart_ = 0;
    setDirty(true);
}

void bwFreqDisplay::idle()
{
    if (fadeActive_)
        setDirty(true);
}

void bwFreqDisplay::draw(CDrawContext* context)
{
    drawGridAndLabels(context);
    setDirty(false);
}

// ---- Coordinate maps ------------------------------------------------------------------------

float bwFreqDisplay::octavesToDx(const float& octaves) const
{
    // Converts a distance, not a position, so the lower frequency limit plays no part.
    return viewWidth() / octaveSpan_ * octaves;
}

float bwFreqDisplay::dxToOctaves(const float& dx) const
{
    return static_cast<float>(static_cast<double>(dx) / viewWidth() * octaveSpan_);
}

float bwFreqDisplay::freqToX(const float& hz) const
{
    // Equal ratios take equal widths: in a view 945 pixels wide covering 30 to 21000 Hz, 60 Hz
    // lies one octave in, at about 100.
    return (log2Single(hz) - log2Low_) / octaveSpan_ * viewWidth();
}

float bwFreqDisplay::xToFreq(const float& x) const
{
    // Inverts freqToX: the left edge gives the lowest frequency and the right edge the highest.
    const float exponent = x / viewWidth() * octaveSpan_ + log2Low_;
    return static_cast<float>(std::pow(2.0, exponent));
}

float bwFreqDisplay::dbDeltaToDy(const float& dB) const
{
    // A rise in gain gives a positive distance although y shrinks upwards, so it has to be
    // subtracted from a y to move up.
    return dB / (curveHigh_ - curveLow_) * viewHeight();
}

float bwFreqDisplay::curveDbToY(const float& dB) const
{
    // The fraction is turned over because y grows downwards: for -40 to 40 dB and a height of 400,
    // +20 dB gives (1 - 60 / 80) * 400 = 100.
    return (1 - (dB - curveLow_) / (curveHigh_ - curveLow_)) * viewHeight();
}

float bwFreqDisplay::yToCurveDb(float y) const
{
    return curveLow_ + (1 - y / viewHeight()) * (curveHigh_ - curveLow_);
}

float bwFreqDisplay::analyzerDbToY(const float& dB) const
{
    const float r = 1 - (dB - analyzerLow_) / (analyzerHigh_ - analyzerLow_);
    // A NaN fails this test as well and ends at -2, which drawLevelLine then rejects.
    if (r >= 0)
        return (r < 1 ? r : 1) * viewHeight();
    return -2.0f;
}

float bwFreqDisplay::yToAnalyzerDb(float y) const
{
    return analyzerLow_ + (1 - y / viewHeight()) * (analyzerHigh_ - analyzerLow_);
}

// ---- State ----------------------------------------------------------------------------------

void bwFreqDisplay::setGridDragMode(const bool& on)
{
    if (on == gridDragMode_)
        return;
    // The grid of the drag has to be copied before the next draw, where chooseLevelGrid overwrites
    // it with the one on whole curve steps.
    if (!on)
    {
        oldGridStart_ = gridStart_;
        oldGridStep_ = gridStep_;
        fadeStart_ = nowMs();
        fadeActive_ = true;
    }
    gridDragMode_ = on;
    setDirty(true);
}

void bwFreqDisplay::setHelpText(const char* text)
{
    if (text == nullptr)
        return;
    splitString(bwString(text), '\n', helpLines_);
    setDirty(true);
}

// ---- Drawing --------------------------------------------------------------------------------

void bwFreqDisplay::chooseLevelGrid()
{
    const float A = analyzerHigh_ - analyzerLow_;
    const float H = viewHeight();
    if (!gridDragMode_)
    {
        // One line on 0 dB of curve gain, the others on whole multiples of the curve step.
        const float C = curveHigh_ - curveLow_;
        // A curve range of 80 dB or more gets lines every 10 dB, one from 40 up to 80 every 5, and
        // a smaller one every 2.
        const float g = C >= 80 ? 10.0f : C >= 40 ? 5.0f : 2.0f;
        // Turns the curve step into analyser dB, the unit of the grid: 5 dB of a 40 dB curve range
        // over an 80 dB analyser range is a step of 10.
        gridStep_ = g / C * A;
        gridStart_ = analyzerLow_ + (0 - curveLow_) / C * A;
        return;
    }
    // Dragging: the lines stay on their analyser levels; the spacing adapts once per draw. An
    // empty or inverted range leaves it alone (it is not drawn then).
    if (!(A > 0) || !std::isfinite(A) || !(gridStep_ > 0) || !std::isfinite(gridStep_))
        return;
    // The spacing in pixels. Halving 80 gives 40 and doubling 30 gives 60, both between the
    // limits, so the next draw does not switch back. The start is untouched, so lines are added
    // between or dropped from the existing ones without moving.
    const float p = gridStep_ / A * H;
    if (p >= 80)
        gridStep_ *= 0.5f;
    else if (p <= 30)
        gridStep_ *= 2.0f;
}

void bwFreqDisplay::drawGridAndLabels(CDrawContext* context)
{
    if (context == nullptr)
        return;
    // The maps return offsets from the view's corner while drawing uses frame coordinates, so the
    // helpers below add this origin.
    originX_ = size_.left;
    originY_ = size_.top;
    labels_.clear();

    chooseLevelGrid();
    if (!fadeActive_)
    {
        drawLevelGrid(context, gridStart_, gridStep_, 1.0f);
    }
    else
    {
        const int64_t t = static_cast<int64_t>(nowMs() - fadeStart_);
        const double f = static_cast<double>(t) / kFadeMs;
        // These values hold when the elapsed time is negative. Otherwise the weights add up to
        // one: after 90 ms the old grid has 0.7 and the new one 0.3.
        float oldAlpha = 1, newAlpha = 0;
        if (f > 1)
            oldAlpha = 0, newAlpha = 1;
        else if (f >= 0)
            oldAlpha = static_cast<float>(1 - f), newAlpha = static_cast<float>(f);
        drawLevelGrid(context, oldGridStart_, oldGridStep_, oldAlpha);
        drawLevelGrid(context, gridStart_, gridStep_, newAlpha);
        // By now the old grid has alpha 0, so leaving it out from the next draw on causes no
        // visible jump.
        if (t > kFadeEndMs)
        {
            fadeActive_ = false;
            fadeStart_ = 0;
        }
    }
    drawFrequencyGrid(context);
    drawLabels(context);
    drawHelpBox(context);
}

void bwFreqDisplay::drawLevelGrid(CDrawContext* context, float start, float step, float alpha)
{
    // An empty, inverted or non-finite range, or a spacing that is not a positive number, draws
    // no level grid.
    const float A = analyzerHigh_ - analyzerLow_;
    if (!(A > 0) || !std::isfinite(A) || !std::isfinite(start) || !(step > 0) ||
        !std::isfinite(step))
        return;
    float v = start;
    // A start many steps away is first brought near the range in one move, so the walk below
    // stays short whatever the range.
    const double k = std::floor((static_cast<double>(v) - analyzerLow_) / step);
    // The step count is worked out in double, and the start moves by whole steps so that the lines
    // keep their phase.
    if (std::fabs(k) > kMaxWalkSteps / 4)
        v = static_cast<float>(v - k * step);
    int walked = 0;
    // Finds the lowest line inside the range: from -40 with a step of 10 and a lower limit of -80
    // it goes down to -80 and stops there.
    while (v > analyzerLow_ && walked++ < kMaxWalkSteps)
        v -= step;
    while (v < analyzerLow_ && walked++ < 2 * kMaxWalkSteps)
        v += step;
    for (int n = 0; v < analyzerHigh_ && n < kMaxLevelLines; ++n)
    {
        drawLevelLine(context, v, alpha);
        const float next = v + step;
        // A step too small to change the float value would otherwise repeat the same line until
        // the loop limit.
        if (!(next > v))
            break;
        v = next;
    }
}

void bwFreqDisplay::drawLevelLine(CDrawContext* context, float level, float alpha)
{
    const float W = viewWidth(), H = viewHeight();
    const float r = (level - analyzerLow_) / (analyzerHigh_ - analyzerLow_);
    // Snaps to a whole pixel: an offset of 100 becomes 99 and one of 100.6 becomes 100.
    const float y = std::floor(analyzerDbToY(level) - 0.4999f);
    // Leaves out lines on or beside the view's upper and lower edges, together with their labels.
    // Levels above the range arrive here below zero and go too.
    if (!(1 < y && y < H - 1))
        return;
    context->setDrawMode(kAntialias);
    context->setLineWidth(1);
    context->setFrameColor(withAlpha(gridColour_, alpha));
    context->moveTo(CPoint(originX_, originY_ + y));
    context->lineTo(CPoint(originX_ + W, originY_ + y));

    char text[64];
    std::snprintf(text, sizeof(text), "%.0fdB ", static_cast<double>(level));
    labels_.push_back(
        bwGridLabel{CRect(originX_ + 3, originY_ + y - 6, originX_ + 33, originY_ + y + 4),
                    bwString(text), 2, alpha});

    // The same height read on the curve scale: halfway up a range of -40 to 40 is 0 dB.
    const float c = curveLow_ + (curveHigh_ - curveLow_) * r;
    // Rounding before the test for zero keeps a gain such as 0.3 from being printed with a sign.
    const float n = std::floor(c + 0.5f);
    if (n == 0)
        std::snprintf(text, sizeof(text), " 0db");
    else
        std::snprintf(text, sizeof(text), "%+.0fdB ", static_cast<double>(n));
    labels_.push_back(
        bwGridLabel{CRect(originX_ + W - 41, originY_ + y - 6, originX_ + W - 11, originY_ + y + 4),
                    bwString(text), 2, alpha});
}

void bwFreqDisplay::drawFrequencyGrid(CDrawContext* context)
{
    // The fewer octaves are shown, the finer the lines within each decade: steps of 1, 0.5 or 0.25
    // from 1 up to just below 10.
    const float S = octaveSpan_;
    int count = 0;
    float stepOfM = 1;
    if (S > 5)
        count = 9, stepOfM = 1.0f;
    else if (S > 2)
        count = 18, stepOfM = 0.5f;
    else
        count = 36, stepOfM = 0.25f;
    for (int i = 0; i < count; ++i)
    {
        const float m = 1.0f + stepOfM * static_cast<float>(i);
        // The first decimal of the multiplier, rounded: 1.5 gives 5 and 1.25 gives 3, so the
        // finest grid labels whole and half multiples but not quarters.
        const int d = static_cast<int>(std::floor((m - std::floor(m)) * 10 + 0.5f));
        bool labelled = false;
        if (S > 5)
            labelled = m <= 3 || m == 5;
        else if (S > 2)
            labelled = d == 0;
        else
            labelled = d == 0 || d == 5;
        for (float decade : {10.0f, 100.0f, 1000.0f, 10000.0f})
            drawFrequencyLine(context, m * decade, labelled);
    }
}

void bwFreqDisplay::drawFrequencyLine(CDrawContext* context, float hz, bool labelled)
{
    // The last test stops NaN limits, which the first two comparisons would let through.
    if (hz < freqLow_ || hz > freqHigh_ || !(freqLow_ <= freqHigh_))
        return;
    const float H = viewHeight();
    const float x = std::floor(freqToX(hz) + 0.5f);
    context->setFrameColor(gridColour_);
    context->setLineWidth(1);
    // A line on the left edge is left out, but its label is still recorded and drawLabels decides
    // whether it fits.
    if (x > 1)
    {
        context->moveTo(CPoint(originX_ + x, originY_));
        context->lineTo(CPoint(originX_ + x, originY_ + H));
    }
    if (!labelled)
        return;
    char text[64];
    if (hz < 1000)
    {
        std::snprintf(text, sizeof(text), "%.0f", static_cast<double>(hz));
    }
    else
    {
        const double k = hz * 0.001;
        // Shows a decimal only when it is not zero: 1500 Hz reads "1.5k" and 2000 Hz "2k".
        if (std::floor((k - std::floor(k)) * 10 + 0.5) != 0)
            std::snprintf(text, sizeof(text), "%.1fk", k);
        else
            std::snprintf(text, sizeof(text), "%.0fk", k);
    }
    labels_.push_back(
        bwGridLabel{CRect(originX_ + x - 10, originY_ + 2, originX_ + x + 10, originY_ + 12),
                    bwString(text), 1, 1.0f});
}

void bwFreqDisplay::drawLabels(CDrawContext* context)
{
    context->setFont(kNormalFontVerySmall, 0, -1);
    for (bwGridLabel& label : labels_)
    {
        if (!rectInside(label.rect, size_))
            continue;
        // The pale backing keeps the text readable over the grid lines and fades with it: alpha
        // 0.5 gives 96.
        context->setFillColor(
            MakeCColor(255, 255, 255, static_cast<uint8_t>(std::floor(192 * label.alpha))));
        context->drawRect(label.rect, kDrawFilled);
        context->setFontColor(withAlpha(textColour_, label.alpha));
        drawStringAligned(context, label.text.text(), label.rect, label.alignment);
    }
}

void bwFreqDisplay::drawHelpBox(CDrawContext* context)
{
    // The font has to be set before the widths are measured, since they size the box.
    context->setFont(kNormalFont, 0, -1);
    context->setFontColor(textColour_);
    const size_t n = helpLines_.size();
    if (n == 0)
        return;
    float w = 0;
    for (const bwString& line : helpLines_)
    {
        const float lw = context->getStringWidth(line.text());
        if (lw > w)
            w = lw;
    }
    const float lineHeight = 16;
    const CRect block =
        placeGoldenCentered(CRect(0, 0, w, lineHeight * static_cast<float>(n)), size_);
    // The negative inset grows the box by 3 pixels on each side of the text.
    CRect box = block;
    box.inset(-3, -3);
    context->setFillColor(MakeCColor(255, 255, 255, 128));
    drawRoundRect(context, box, 4.0f, 1);
    for (size_t i = 0; i < n; ++i)
    {
        const float top = block.top + lineHeight * static_cast<float>(i);
        CRect lineRect(block.left, top, block.right, top + lineHeight);
        drawStringAligned(context, helpLines_[i].text(), lineRect, 1);
    }
}
