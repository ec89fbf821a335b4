// An optional record of every drawing call of a context, so tests can check what was drawn
// (operation, geometry, colours, font, text) without comparing whole images. A log is attached
// to a CDrawContext or to a CFrame (which attaches it to the contexts of its paints).
#pragma once

#include <string>
#include <vector>

#include "vstguiColor.h"
#include "vstguiGeometry.h"

struct CDrawLogEntry
{
    // "line", "rect", "polygon", "ellipse", "arc", "string", "point", or "cgpath" for a path
    // drawn on the context's Quartz context (with cgMode the Quartz drawing mode).
    std::string op;
    int32_t style = kDrawStroked;
    // Geometry in frame coordinates (the context offset applied): the points of a line or
    // polygon, the rectangle of a rect, ellipse, arc or string, the bounding box of a path.
    std::vector<CPoint> points;
    CRect rect;
    float startAngle = 0;
    float endAngle = 0;
    int32_t cgMode = -1;
    // State the call drew with.
    CColor frameColor{};
    CColor fillColor{};
    CColor fontColor{};
    CCoord lineWidth = 1;
    float globalAlpha = 1;
    int32_t drawMode = kCopyMode;
    CRect clip;
    std::string fontName;
    CCoord fontSize = 0;
    int32_t fontStyle = 0;
    std::string text;
    int32_t align = kCenterText;
    bool opaque = false;
    // The call was not drawn because a coordinate was not finite.
    bool skipped = false;
};

class CDrawLog
{
public:
    std::vector<CDrawLogEntry> entries;

    void clear() { entries.clear(); }
    size_t size() const { return entries.size(); }
    // Entries of one operation, in drawing order.
    std::vector<CDrawLogEntry> ofOp(const std::string& op) const
    {
        std::vector<CDrawLogEntry> out;
        for (const auto& e : entries)
            if (e.op == op)
                out.push_back(e);
        return out;
    }
    // The texts of the drawn strings, in drawing order.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (e.op == "string" && !e.skipped)
                out.push_back(e.text);
        return out;
    }
    // The first drawn string with exactly this text, or null.
    const CDrawLogEntry* findText(const std::string& text) const
    {
        for (const auto& e : entries)
            if (e.op == "string" && e.text == text)
                return &e;
        return nullptr;
    }
};
