// bwFreqDisplay: the background and geometry of the curve view.
//
// Three ranges are mapped onto the view: frequency (Hz) on a logarithmic horizontal axis, and
// analyser level and curve gain (dB) on the vertical axis. The coordinate maps take and give
// offsets from the view's top-left corner. The view draws a frequency grid with labels, a
// level grid labelled in analyser dB on the left and curve gain on the right, and an optional
// help box. While the vertical range slider is dragged the level grid stays on fixed analyser
// levels; afterwards it returns to whole curve-gain steps through a 300 ms cross-fade.
#pragma once

#include <cstdint>
#include <vector>

#include "bwString.h"
#include "vstgui.h"

// One text placed on the grid.
struct bwGridLabel
{
    CRect rect; // frame coordinates
    bwString text;
    int32_t alignment; // 1 centred, 2 right-aligned
    float alpha;       // 0 to 1: opacity of the backing and the text
};

// Splits text at every separator into out (emptied first). An empty text gives no pieces;
// otherwise the text after the last separator is the last piece, so "a\n" gives "a" and "".
void splitString(const bwString& text, char separator, std::vector<bwString>& out);

class bwFreqDisplay : public CControl
{
public:
    bwFreqDisplay(const CRect& size, CControlListener* listener, long tag);
    ~bwFreqDisplay() override;

    // Stores the six ranges (Hz, analyser dB, curve dB); stops a running cross-fade and redraws
    // when any of them changes, else does nothing.
    virtual void setRange(const float& freqLow, const float& freqHigh, const float& analyzerLow,
                          const float& analyzerHigh, const float& curveLow, const float& curveHigh);
    // Keeps the view dirty while a cross-fade runs.
    virtual void idle();

    void draw(CDrawContext* context) override;
    // The whole picture: level grid, frequency grid, labels, help box.
    void drawGridAndLabels(CDrawContext* context);

    // Coordinate maps; x and y are offsets from the view's left and top. Only analyzerDbToY
    // clamps; the others extrapolate.
    float octavesToDx(const float& octaves) const;
    float dxToOctaves(const float& dx) const;
    float freqToX(const float& hz) const;
    float xToFreq(const float& x) const;
    float dbDeltaToDy(const float& dB) const;
    float curveDbToY(const float& dB) const;
    float yToCurveDb(float y) const;
    // The height of an analyser level: clamped to the view's height below, -2 above the range.
    float analyzerDbToY(const float& dB) const;
    float yToAnalyzerDb(float y) const;

    // On while the vertical range slider is dragged; switching it off starts the cross-fade.
    void setGridDragMode(const bool& on);
    bool getGridDragMode() const { return gridDragMode_; }
    // The help text, one line per newline-separated piece; null changes nothing.
    void setHelpText(const char* text);
    const std::vector<bwString>& getHelpLines() const { return helpLines_; }

    float getFreqLow() const { return freqLow_; }
    float getFreqHigh() const { return freqHigh_; }
    float getAnalyzerLow() const { return analyzerLow_; }
    float getAnalyzerHigh() const { return analyzerHigh_; }
    float getCurveLow() const { return curveLow_; }
    float getCurveHigh() const { return curveHigh_; }
    float getGridStart() const { return gridStart_; }
    float getGridStep() const { return gridStep_; }
    // A cross-fade of the level grid is running.
    bool isFading() const { return fadeActive_; }
    // The labels of the last draw, in drawing order.
    const std::vector<bwGridLabel>& getLabels() const { return labels_; }

    bool isTypeOf(const char* name) const override;

    // The clock of the cross-fade: milliseconds of the platform clock, 64 bits, monotonic.
    static uint64_t nowMs();

protected:
    float viewWidth() const { return size_.right - size_.left; }
    float viewHeight() const { return size_.bottom - size_.top; }

    float gridStart_ = 0;
    float gridStep_ = 10;
    float oldGridStart_ = 0;
    float oldGridStep_ = 10;
    uint64_t fadeStart_ = 0;
    bool fadeActive_ = false;
    bool gridDragMode_ = false;
    float analyzerLow_ = 0;
    float analyzerHigh_ = 0;
    float curveLow_ = 0;
    float curveHigh_ = 0;
    float freqLow_ = 0;
    float freqHigh_ = 0;
    float log2Low_ = 0;
    float octaveSpan_ = 0;
    float originX_ = 0;
    float originY_ = 0;
    std::vector<bwString> helpLines_;
    std::vector<bwGridLabel> labels_;
    CColor gridColour_;
    CColor textColour_;

private:
    void chooseLevelGrid();
    void drawLevelGrid(CDrawContext* context, float start, float step, float alpha);
    void drawLevelLine(CDrawContext* context, float level, float alpha);
    void drawFrequencyGrid(CDrawContext* context);
    void drawFrequencyLine(CDrawContext* context, float hz, bool labelled);
    void drawLabels(CDrawContext* context);
    void drawHelpBox(CDrawContext* context);
};
