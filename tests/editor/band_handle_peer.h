// What the editor's suites read and set up of a band handle's state, which is private to the
// handle: its drawing record (curve, node, knobs, panel and zones), its flags and its press.
#pragma once

#include <set>
#include <vector>

#include "bwBandHandle.h"

struct bwBandHandleTestPeer
{
    // The drawing record, as the last drawing left it; tests may plant a curve before placing
    // the panel.
    static bwArray<float>& samples(bwBandHandle& b) { return b.samples_; }
    static const bwArray<CPoint>& outline(const bwBandHandle& b) { return b.outline_; }
    static const std::vector<bwPanelZone>& zones(const bwBandHandle& b) { return b.zones_; }
    static const CRect& panelRect(const bwBandHandle& b) { return b.panelRect_; }
    static const CPoint& node(const bwBandHandle& b) { return b.node_; }
    static const CPoint& lowKnob(const bwBandHandle& b) { return b.lowKnob_; }
    static const CPoint& highKnob(const bwBandHandle& b) { return b.highKnob_; }
    static uint32_t typeMask(const bwBandHandle& b) { return b.typeMask_; }

    // Where the handle belongs.
    static const bwKQDisplay* view(const bwBandHandle& b) { return b.view_; }
    static int32_t band(const bwBandHandle& b) { return b.band_; }

    // Whether the curve waits for its redrawing; tests clear it to watch who sets it.
    static bool& curveDirty(bwBandHandle& b) { return b.curveDirty_; }
    static bool curveDirty(const bwBandHandle& b) { return b.curveDirty_; }

    // The press state.
    static int32_t pressed(const bwBandHandle& b) { return b.pressed_; }
    static bool pressPending(const bwBandHandle& b) { return b.pressPending_; }
    static bool nodeDrag(const bwBandHandle& b) { return b.nodeDrag_; }
    static const std::set<int32_t>& openEdits(const bwBandHandle& b) { return b.openEdits_; }
};
