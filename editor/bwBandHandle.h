// bwBandHandle: one band of the equaliser as the curve view presents it.
//
// A handle knows where its band's node sits on the curve view, samples the band's magnitude
// response into a curve, and turns the presses, drags, releases and wheel turns that the curve
// view hands it into automated edits of the band's parameters, each wrapped in a host edit
// gesture. It draws the band's curve, node, bandwidth knobs or Q ring, guide lines and, while
// the band is selected, the information panel beside the node, whose hot zones it records for
// the next press.
//
// A handle caches no parameter value: every operation reads the effect, reached through the
// curve view's frame and editor, and does nothing (reporting "not taken") when there is none.
// Every point and rectangle is in the coordinates of the curve view's own rectangle (frame
// coordinates). Main thread only; the curve view holds its "FilterListMutex" around every call
// that walks its handles, and a band's resampling takes the effect's "filters" inside it.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "bwArray.h"
#include "bwKQParamIds.h"
#include "bwString.h"
#include "vstgui.h"

class bwKQ;
class bwKQDisplay;

// Radius of the dots of node and knobs; hit tests use kHandleRadius + 1 (5 px, inclusive).
constexpr float kHandleRadius = 4.0f;
// Radius of the Q ring around the node.
constexpr float kQRingRadius = 12.0f;
// Pixels between two sample points of a band curve or a sum curve.
constexpr float kCurveSampleStep = 0.97f;

// The height of a curve point: a point beyond the view's top or bottom is drawn 1 px outside
// that edge.
inline float curvePointY(float y, const CRect& view)
{
    if (y < view.top)
        return view.top - 1;
    if (y > view.bottom)
        return view.bottom + 1;
    return y;
}

// What a press on a zone of the information panel does.
enum bwPanelZoneKind : int32_t
{
    kZoneBody = 0,   // nothing, but the press is taken
    kZoneBypass = 1, // toggles Bypass
    kZoneDelete = 2, // deletes the band
    kZoneStack1 = 3, // Stack 0 .. 3 (one to four sections)
    kZoneStack2 = 4,
    kZoneStack3 = 5,
    kZoneStack4 = 6,
    kZoneFreq = 7, // vertical drags of a value
    kZoneGain = 8,
    kZoneQ = 9,
    kZoneWidth = 10,
    kZoneBothChannels = 11, // On Ch1 and On Ch2
    kZoneChannel1 = 12,
    kZoneChannel2 = 13,
    kZoneTitle = 14 // opens the filter-type chooser (not for a master-gain band)
};

// One hot zone recorded by the panel drawing.
struct bwPanelZone
{
    CRect hit; // half-open: left and top inclusive, right and bottom exclusive
    int32_t kind = kZoneBody;
    CRect valueRect; // where the number field opens
    bool numberEntry = false;
    bwString text; // the value text shown, handed to the number field
};

// What the current press drags; 0 or more is the index of a parameter dragged vertically.
enum bwPressTarget : int32_t
{
    kPressNone = -1,
    kPressNode = -2,
    kPressLowKnob = -3,
    kPressHighKnob = -4
};

class bwBandHandle
{
public:
    // A handle for band slot band (0 to 63) of view's list.
    bwBandHandle(bwKQDisplay* view, const int32_t& band);
    ~bwBandHandle();
    bwBandHandle(const bwBandHandle&) = delete;
    bwBandHandle& operator=(const bwBandHandle&) = delete;

    // The effect through the view's frame and editor; null when there is none.
    bwKQ* getEffect() const;

    // Where the node sits: frequency and gain (0 dB for a type without gain; the right edge
    // for master gain), kept 1 px inside the view. clamped tells whether it had to be moved;
    // without an effect (0, 0) and clamped untouched.
    CPoint nodePosition(bool& clamped);
    // Samples the band's response every 0.97 px across the view into samples (pixel offsets
    // from the 0 dB line) and outline (the polygon, closed along the 0 dB line); refreshes
    // typeMask. False without an effect.
    bool recomputeCurve();
    // Marks the curve for redrawing; a change redraws the view.
    void setDirty(bool value);
    // Selects or deselects the band; a selected band is not hovered and places its panel anew.
    void setActive(const bool& value);
    // Hovered while the point lies within 5 px of the node and the band is not selected.
    void hoverTest(const CPoint& where);

    // Mouse input from the curve view; each returns whether the band took the event.
    bool onMouseDown(const CPoint& where, const int32_t& buttons);
    bool onMouseMoved(const CPoint& where, const int32_t& buttons);
    bool onMouseUp(const CPoint& where, const int32_t& buttons);
    // Turns the Q (or else the bandwidth) of the selected band by 0.005 per unit of distance,
    // without a gesture. Position and buttons are not read.
    bool onWheel(const CPoint& where, const float& distance, const int32_t& buttons = 0);

    // Begins the host edit gesture of a parameter (once per press, however often asked).
    void beginParamEdit(const int32_t& index);
    // Ends every gesture this press began, in ascending index order.
    void endAllEdits();
    // Removes the band: the last band moves into this slot and the band count drops by one.
    void deleteBand();

    // Drawing, inside the curve view's drawing (see drawBands).
    void drawCurve(CDrawContext* context);
    void drawGuideLines(CDrawContext* context);
    // Guide lines, then for the selected band its knobs, Q ring and panel, then the node.
    void drawOverlay(CDrawContext* context);

    // The information panel of the selected band: placed (when due), drawn, zones recorded.
    void drawInfoPanel(CDrawContext* context);
    // A free place of w x h beside the node, covering neither the band's curve nor the sums.
    CRect placeInfoPanel(float width, float height);
    // Vertical span (low, high) of a curve of pixel offsets between the x offsets x0 and x1,
    // widened by 1 px; (1000000, -1000000) when the stretch holds no sample.
    void curveExtent(const float* curve, int32_t count, const float& x0, const float& x1,
                     float& low, float& high) const;
    // One label and value row; a value row with a kind other than -1 records a zone.
    void drawPanelRow(CDrawContext* context, const CRect& row, const char* label, const char* value,
                      const int32_t& kind, bool bold);
    // One small rounded button; its edges are rounded to whole pixels in rect.
    void drawPanelButton(CDrawContext* context, CRect& rect, const char* text,
                         const bool& selected);

    // Parameter index of offset j of this band's slot.
    int32_t param(int32_t offset) const { return bandParam(band_, offset); }
    // Invalidates the panel's place, so the next drawing places the panel anew.
    void invalidatePanel() { panelRect_.left = panelRect_.right + 10; }
    bool isActive() const { return active_; }
    bool isHovered() const { return hovered_; }
    // The last sampled curve as pixel offsets from the 0 dB line, one per sample point (the
    // sums of the band drawing add these up).
    const bwArray<float>& getSamples() const { return samples_; }
    // The curve has just been resampled for the drawing in progress: clean, without a redraw.
    void curveDrawn() { curveDirty_ = false; }

private:
    // Tests read and set up the handle's state through this peer.
    friend struct bwBandHandleTestPeer;

    // ---- State ----
    bwArray<float> samples_;  // frequencies, then dB, then pixel offsets from the 0 dB line
    bwArray<CPoint> outline_; // the curve, then two closing points on the 0 dB line
    bwKQDisplay* view_;       // the owning curve view (not owned)
    int32_t band_;            // band slot
    uint32_t typeMask_ = 0;   // flags of the live filter, refreshed by recomputeCurve
    bool active_ = false;
    bool hovered_ = false;
    bool curveDirty_ = true;
    std::vector<bwPanelZone> zones_; // the panel's hot zones as last drawn
    CRect panelRect_;                // where the panel was last placed; invalid while left > right
    CPoint node_;                    // where the node was last drawn
    CPoint lowKnob_;
    CPoint highKnob_;

    // ---- Press state (the current press, from mouse down to mouse up) ----
    bool pressPending_ = false; // a press that has started no drag of node, knob, ring, width
    int32_t pressed_ = kPressNone;
    bool nodeDrag_ = false;
    CPoint dragPoint_; // virtual pointer of a drag
    CPoint lastMouse_;
    int32_t lastButtons_ = 0;
    CPoint pressMouse_;
    float pressFreq_ = 0;
    float pressGain_ = 0;
    std::set<int32_t> openEdits_; // gestures begun by this press and not yet ended

    void redraw();
    void setAutomated(bwKQ* fx, const int32_t& index, float normalised);
    void beginNodeDrag();
    // A press on the selected band away from node, knobs and ring: what the panel zone under it
    // does, with a double click also opening the zone's number field; a press on no zone
    // deselects the band and is not taken.
    bool pressZone(bwKQ* fx, const CPoint& where, const int32_t& buttons);
    // What a press on zone does (where: the press, for the type chooser).
    void applyZone(bwKQ* fx, CFrame* frame, const bwPanelZone& zone, const CPoint& where);
    // Opens the filter-type chooser at the title zone, where pressed (not for master gain).
    void openTypeChooser(const bwPanelZone& title, const CPoint& where);
    // Starts the vertical drag of the value of a Freq, Gain, Q or Width zone.
    void beginValueDrag(int32_t kind);
    // Ends the press's gestures and opens zone's number field for the value pressed.
    void openNumberEntry(CFrame* frame, const bwPanelZone& zone);
    int32_t rowCount(bwKQ* fx) const;

    // ---- Steps of drawInfoPanel, in drawing order ----
    // Records a zone of kind over hit (no number entry).
    void recordZone(const CRect& hit, int32_t kind);
    // The foot: the type's name (the title zone) and, but for master gain, the marker that the
    // type can be changed and the bypass and delete buttons.
    void drawPanelFoot(CDrawContext* context, bwKQ* fx, const CRect& panel);
    // One button drawn in at, its zone recorded over at as given (not rounded).
    void drawZoneButton(CDrawContext* context, const CRect& at, const char* text, bool selected,
                        int32_t kind);
    // The value row of offset (bold while its gesture is open); moves row one row down.
    void drawValueRow(CDrawContext* context, bwKQ* fx, CRect& row, const char* label,
                      int32_t offset, int digits, bool sign, const char* suffix, int32_t kind);
    // Freq (not for master gain), Gain, then Q and Width (neither for master gain), as the type
    // uses them; moves row past them.
    void drawValueRows(CDrawContext* context, bwKQ* fx, CRect& row);
    // The "Channels:" row with its three buttons.
    void drawChannelButtons(CDrawContext* context, bwKQ* fx, const CRect& row);
    // The "Stack:" row with its four buttons.
    void drawStackButtons(CDrawContext* context, bwKQ* fx, const CRect& row);
};

// Everything of the bands, in list order, for the curve view's drawing: every band's curve,
// the sum curves, the selected and hovered bands' curves, every band's overlay with the
// selected band's last. Called with the view's "FilterListMutex" held; fills the view's
// sums (getSumValues, getSumPoints).
void drawBands(CDrawContext* context, std::vector<bwBandHandle*>& bands, bwKQDisplay* view);
// The sum curve (or the two channel sums of View Mode 1); fill shades them down to 0 dB.
void drawTotalCurves(CDrawContext* context, std::vector<bwBandHandle*>& bands, bool fill,
                     bwKQDisplay* view);
// The filled regions between the two channel sums of View Mode 1: the both-channels colour
// where both cover a stretch, a channel's colour where only it does. colours: channel 1,
// channel 2, both.
void buildSumPolygon(CDrawContext* context, const float* sum1, const float* sum2, int32_t count,
                     bwKQDisplay* view, const CColor colours[3]);
