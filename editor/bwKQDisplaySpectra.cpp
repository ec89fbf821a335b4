// The analysers' spectra behind the band curves of the curve view.
//
// Analyser 0 holds the mix, the first or the second processing channel, as the View Mode asks;
// only in the "L&R" ("M&S") view does analyser 1 hold the second channel beside it. The
// spectra are read as display points without any lock of the effect: the analysers publish
// their held peaks for readers on any thread and never reallocate them.
#include "bwKQDisplay.h"

#include <algorithm>
#include <vector>

#include "bwAnalyzer.h"
#include "bwKQ.h"

namespace
{

constexpr CColor kSpectrumBlue = MakeCColor(17, 81, 192, 120);
constexpr CColor kSpectrumGreen = MakeCColor(10, 200, 80, 120);
constexpr CColor kSpectrumRed = MakeCColor(160, 10, 40, 120);

// At most one display point per this many pixels of view width.
constexpr float kPixelsPerPoint = 1.07f;

// Display points for a view of width pixels.
int pointBudget(float width)
{
    const float n = width / kPixelsPerPoint;
    if (!(n >= 1))
        return 0;
    // Far wider than any window; keeps a broken size from asking for a huge buffer.
    return n > 65536 ? 65536 : static_cast<int>(n);
}

// The number of points an analyser wrote, kept inside what was asked for.
int clampedCount(int written, int budget)
{
    return std::clamp(written, 0, budget);
}

} // namespace

void bwKQDisplay::drawSpectra(CDrawContext* context, bwKQ* effect, int view, int stereo)
{
    bwAnalyzer* first = effect->getAnalyzer(0);
    if (stereo == kStereoMS)
    {
        switch (view)
        {
        case 1:
            drawSpectrum(context, first, kSpectrumGreen, true);
            drawSpectrum(context, effect->getAnalyzer(1), kSpectrumRed, false);
            break;
        case 2:
            drawSpectrum(context, first, kSpectrumGreen, true);
            break;
        case 3:
            drawSpectrum(context, first, kSpectrumRed, false);
            break;
        default:
            drawSpectrum(context, first, kSpectrumBlue, true);
            break;
        }
        return;
    }
    // "L-R", and "Mono", whose single processed channel always shows as view 0.
    if (stereo == kStereoMono)
        view = 0;
    switch (view)
    {
    case 1:
        drawStereoSpectra(context);
        break;
    case 2:
        drawSpectrum(context, first, kSpectrumGreen, true);
        break;
    case 3:
        drawSpectrum(context, first, kSpectrumRed, true);
        break;
    default:
        drawSpectrum(context, first, kSpectrumBlue, true);
        break;
    }
}

void bwKQDisplay::drawSpectrum(CDrawContext* context, bwAnalyzer* analyser, const CColor& colour,
                               bool filled)
{
    if (analyser == nullptr)
        return;
    const float left = size_.left, top = size_.top, right = size_.right, bottom = size_.bottom;
    const float width = right - left;
    const int budget = pointBudget(width);

    std::vector<float> xs(static_cast<size_t>(budget) + 2);
    std::vector<float> levels(static_cast<size_t>(budget) + 2);
    const int m = clampedCount(
        analyser->spectrumPoints(freqLow_, freqHigh_, xs.data(), levels.data(), budget), budget);

    std::vector<CPoint> points(static_cast<size_t>(m) + 5);
    for (int i = 0; i < m; ++i)
        points[static_cast<size_t>(i)] =
            CPoint(width * xs[static_cast<size_t>(i)] + left,
                   top + analyzerDbToY(levels[static_cast<size_t>(i)]));

    context->setDrawMode(kAntialias);
    if (filled)
    {
        context->setFillColor(colour);
        points[static_cast<size_t>(m)] = CPoint(right, bottom);
        points[static_cast<size_t>(m) + 1] = CPoint(left, bottom);
        context->drawPolygon(points.data(), m + 2, kDrawFilled);
    }
    else
    {
        context->setLineWidth(1);
        context->setFrameColor(colour);
        context->drawPolygon(points.data(), m, kDrawStroked);
    }
}

void bwKQDisplay::drawStereoSpectra(CDrawContext* context)
{
    bwKQ* effect = getEffect();
    if (effect == nullptr)
        return;
    const CColor colours[3] = {kSpectrumGreen, kSpectrumRed, kSpectrumBlue};
    const float left = size_.left, top = size_.top, right = size_.right, bottom = size_.bottom;
    const float width = right - left;
    const int budget = pointBudget(width);

    std::vector<float> levels0(static_cast<size_t>(budget) + 2);
    // Levels the second analyser does not write read as silence.
    std::vector<float> levels1(static_cast<size_t>(budget) + 2, -1e30f);
    std::vector<float> xs(static_cast<size_t>(budget) + 2);
    int m = 0;
    if (bwAnalyzer* a0 = effect->getAnalyzer(0))
        m = clampedCount(a0->spectrumPoints(freqLow_, freqHigh_, xs.data(), levels0.data(), budget),
                         budget);
    // Both analysers share size and rate, so the second writes the same positions; its levels
    // are read only as far as the first wrote.
    if (bwAnalyzer* a1 = effect->getAnalyzer(1))
        a1->spectrumPoints(freqLow_, freqHigh_, xs.data(), levels1.data(), budget);
    context->setDrawMode(kAntialias);

    // upper: the louder channel at each point; lower: the quieter.
    std::vector<CPoint> upper;
    std::vector<CPoint> lower;
    std::vector<int> louder;
    upper.reserve(static_cast<size_t>(m) + 1);
    lower.reserve(static_cast<size_t>(m) + 3);
    louder.reserve(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i)
    {
        const size_t k = static_cast<size_t>(i);
        const float y0 = analyzerDbToY(levels0[k]);
        const float y1 = analyzerDbToY(levels1[k]);
        const float x = width * xs[k] + left;
        louder.push_back(y1 <= y0 ? 1 : 0);
        upper.emplace_back(x, top + std::min(y0, y1));
        lower.emplace_back(x, top + std::max(y0, y1));
    }

    // The area between upper[from..to] and lower[to..from], in the colour of the louder one.
    std::vector<CPoint> stretch;
    auto fillStretch = [&](int from, int to, const CColor& colour)
    {
        stretch.clear();
        for (int j = from; j <= to; ++j)
            stretch.push_back(upper[static_cast<size_t>(j)]);
        for (int j = to; j >= from; --j)
            stretch.push_back(lower[static_cast<size_t>(j)]);
        context->setFillColor(colour);
        context->drawPolygon(stretch.data(), static_cast<int32_t>(stretch.size()), kDrawFilled);
    };

    int start = 0;
    for (int i = 1; i < m; ++i)
    {
        if (louder[static_cast<size_t>(i)] != louder[static_cast<size_t>(i) - 1])
        {
            fillStretch(start, i, colours[louder[static_cast<size_t>(i) - 1]]);
            start = i;
        }
    }
    upper.emplace_back(right, bottom);
    lower.emplace_back(right, bottom);
    if (m > 0)
        fillStretch(start, m, colours[louder[static_cast<size_t>(m) - 1]]);

    // The floor both channels reach.
    lower.emplace_back(right, bottom);
    lower.emplace_back(left, bottom);
    context->setFillColor(colours[2]);
    context->drawPolygon(lower.data(), static_cast<int32_t>(lower.size()), kDrawFilled);
}
