// Small drawing and layout routines shared by the editor's views.
#pragma once

#include <cstdint>

#include "vstgui.h"

// Draws text in rect in the context's current font and font colour, not opaque, aligned
// horizontally by alignment: 0 left, 1 centred, 2 right (any other value: left).
void drawStringAligned(CDrawContext* context, const char* text, CRect& rect, int32_t alignment);

// True when a lies inside b, edges included.
bool rectInside(const CRect& a, const CRect& b);

// A rectangle of size's width and height, centred horizontally in container, whose vertical
// centre lies at 0.381966 of the container's height from its top.
CRect placeGoldenCentered(const CRect& size, const CRect& container);

// A rounded rectangle through the context's Quartz context, in the current fill colour, frame
// colour and line width: style 1 filled, 2 filled and stroked, any other stroked. The
// rectangle is moved by the context's offset and then by half a pixel right and up.
void drawRoundRect(CDrawContext* context, const CRect& rect, const float& radius,
                   const int32_t& style);
