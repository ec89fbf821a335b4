// bwKQDisplay: the curve view, the editable heart of the editor window.
//
// On the grid of bwFreqDisplay it draws the analysers' spectra, the band curves and handles
// (one bwBandHandle per band in use) and the filter-type chooser, and it routes the mouse to
// them: presses, drags and releases go to the handles in list order and, while it is open or
// when a press hits nothing, to the chooser; Shift and a drag draw a zoom rectangle that sets
// the four range parameters. Its idle step polls the pointer for hovering and turns the
// analysers' new-frame flag into a redraw.
//
// The view keeps no parameter value but its ranges and a copy of the FFT Position: it reads
// the effect through its frame's editor on every operation and does nothing without one. The
// band list follows the band count lazily, rebuilt at the first draw that finds a new count,
// and every walk of it that may run inside the handles' own work holds "FilterListMutex".
// Main thread only.
#pragma once

#include <vector>

#include "bwArray.h"
#include "bwFreqDisplay.h"
#include "bwNamedMutex.h"

class bwAnalyzer;
class bwBandHandle;
class bwFilterTypePopup;
class bwKQ;

// A parameter's real value used as an integer (a mode, a type, a band count): truncated
// toward zero and kept inside lo..hi; a value that is not a number gives lo.
inline int parameterIndex(float real, int lo, int hi)
{
    if (!(real >= static_cast<float>(lo)))
        return lo;
    if (real >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(real);
}

// The current real value of an indexed parameter as a value index, kept inside its values.
int valueIndexOf(bwKQ& effect, int paramIndex);

class bwKQDisplay : public bwFreqDisplay
{
public:
    // Number of sample points of the sum scratch arrays at construction.
    static constexpr int kSumScratchPoints = 256;

    bwKQDisplay(const CRect& size, CControlListener* listener, long tag);
    // Deletes the handles and the chooser.
    ~bwKQDisplay() override;

    // Grid, spectra (while the FFT Position is not "Off"), bands, chooser, zoom rectangle.
    // First rebuilds the band list when the band count changed. Draws nothing (and stays
    // dirty) without an effect.
    void draw(CDrawContext* context) override;
    // Commits a typed number, then: Shift starts a zoom rectangle; an open chooser takes the
    // press; otherwise the handles in list order, and a press that none took while none was
    // selected opens the chooser in new-band mode. Always handled.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    // Ends a handle's drag, lets the chooser take a release away from its opening press, and
    // ends a zoom rectangle by setting the ranges. Always handled.
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    // Moves the zoom corner (clamped to the view) or offers the move to the handles and the
    // chooser. Always handled.
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    // Offers the wheel to the handles in list order; true when one took it.
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    bool isTypeOf(const char* name) const override;

    // bwFreqDisplay's setRange, then every band curve is marked dirty, also when nothing
    // changed.
    void setRange(const float& freqLow, const float& freqHigh, const float& analyzerLow,
                  const float& analyzerHigh, const float& curveLow,
                  const float& curveHigh) override;
    // Every 20 ms from the editor's timer: the grid fade, the hover poll while the pointer is
    // over the view, and clearing the new-frame flag (parameter 14), which redraws while the
    // FFT Position is not "Off".
    void idle() override;

    // The next rebuild of the band list selects the last band (the chooser has added one).
    void selectNewestBand();
    // The copy of the FFT Position (0 Off, 1 In, 2 Out); redraws.
    void setFftPosition(const int& position);
    int getFftPosition() const { return fftPosition_; }
    // Marks one band's curve and the view dirty; false (and nothing done) for an index outside
    // the band list.
    bool setBandDirty(const int& index);
    // Marks every band's curve dirty; the view itself is not marked.
    void setAllBandsDirty();
    // Deletes every handle and empties the list. Takes no lock.
    void deleteBands();
    // Ends every gesture a handle's drag holds open (the window closes during a drag); the host
    // hears each end once. Needs the frame, so it runs before the view leaves it.
    void endAllEdits();
    // Opens the chooser in change mode for band, placed at corner (a band panel's title).
    void openTypeChooser(const int& band, CPoint& corner, CPoint& where);
    // Shows the creation and zoom hints while at most one band is listed, else nothing.
    void updateHelpText();
    // The hover test of every handle, then of the chooser.
    void mouseHover(CPoint& where);
    // A node or knob dot: the circle of radius around (x, y), filled with the fill colour or
    // stroked with the frame colour, line width 1.
    void drawHandleDot(CDrawContext* context, float x, float y, const float& radius, bool filled);

    // One analyser's spectrum over the shown frequency range, as an area filled down to the
    // view's bottom or as an open outline. Nothing for a null analyser.
    void drawSpectrum(CDrawContext* context, bwAnalyzer* analyser, const CColor& colour,
                      bool filled);
    // Both analysers as one picture: a blue floor under the quieter channel and, above it,
    // green where channel 1 is louder and red where channel 2 is. Nothing without an effect.
    void drawStereoSpectra(CDrawContext* context);

    // The effect this view edits, through its frame's editor; null when there is none.
    bwKQ* getEffect() const;

    // The band list (handle i stands for band slot i) and the chooser, for the handles and
    // tests. The band drawing (drawBands, declared with bwBandHandle) gets the list from draw.
    std::vector<bwBandHandle*>& getBands() { return bands_; }
    const std::vector<bwBandHandle*>& getBands() const { return bands_; }
    bwFilterTypePopup* getChooser() const { return chooser_; }

    bool isZooming() const { return zooming_; }
    const CPoint& getZoomAnchor() const { return zoomAnchor_; }
    const CPoint& getZoomCorner() const { return zoomCorner_; }

    // Scratch of the band drawing, sum s (0 or 1): the summed response of processing channel
    // s + 1 as pixel offsets from the 0 dB line (read afterwards by the panel placement), and
    // the polygon of its sum curve. kSumScratchPoints elements each at construction; grown by
    // the drawing as it needs.
    bwArray<float>& getSumValues(int32_t s) { return sumValues_[s]; }
    const bwArray<float>& getSumValues(int32_t s) const { return sumValues_[s]; }
    bwArray<CPoint>& getSumPoints(int32_t s) { return sumPoints_[s]; }

private:
    // Rebuilds the band list when the band count differs from the number of handles.
    void rebuildBands(bwKQ* effect);
    // endAllEdits of every handle, with "FilterListMutex" already held.
    void endHandleEdits();
    // The four range parameters (normalised) the zoom rectangle asks for, in the order 10, 11,
    // 12, 13.
    void zoomResult(bwKQ* effect, float out[4]) const;
    // The spectra for a view mode and stereo mode (already reduced for one processed channel).
    void drawSpectra(CDrawContext* context, bwKQ* effect, int view, int stereo);

    std::vector<bwBandHandle*> bands_;
    bwArray<float> sumValues_[2];
    bwArray<CPoint> sumPoints_[2];
    bwFilterTypePopup* chooser_ = nullptr;
    bool selectNewest_ = false;
    int fftPosition_ = 0;
    CPoint zoomAnchor_;
    CPoint zoomCorner_;
    bool zooming_ = false;
    bwNamedMutex bandListMutex_;
};
