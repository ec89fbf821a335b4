// Font descriptions and the kit's standard fonts. A font is named by family, size in pixels
// and style bits (CTxtFace); the family is resolved through fontconfig when text is drawn, so
// "Helvetica" is drawn with the metric-compatible face fontconfig substitutes for it.
#pragma once

#include <string>

#include "vstguiBase.h"

typedef struct _cairo_font_face cairo_font_face_t;

class CFontDesc : public CBaseObject
{
public:
    // A font of the family name (null: the empty name, which fontconfig resolves to its
    // default face), size in pixels and style bits.
    explicit CFontDesc(const char* name = nullptr, const CCoord& size = 0, const int32_t style = 0);

    const char* getName() const { return name_.c_str(); }
    CCoord getSize() const { return size_; }
    int32_t getStyle() const { return style_; }
    void setName(const char* newName) { name_ = newName ? newName : ""; }
    void setSize(CCoord newSize) { size_ = newSize; }
    void setStyle(int32_t newStyle) { style_ = newStyle; }

    // The family of the face that draws this font (for "Helvetica": "Nimbus Sans").
    std::string getPlatformFamilyName() const;

    // The cairo face for a family and style bits, resolved once and kept for the process; never
    // null (a failed match gives cairo's default face). The kit's drawing uses it.
    static cairo_font_face_t* faceFor(const char* family, int32_t style);

private:
    std::string name_;
    CCoord size_;
    int32_t style_;
};

typedef CFontDesc* CFontRef;

// The standard fonts: Helvetica at 18, 14, 12, 11, 10 and 9 pixels, and the system and symbol
// fonts. They live for the whole process and are never released by their users.
extern const CFontRef kSystemFont;
extern const CFontRef kNormalFontVeryBig;
extern const CFontRef kNormalFontBig;
extern const CFontRef kNormalFont;
extern const CFontRef kNormalFontSmall;
extern const CFontRef kNormalFontSmaller;
extern const CFontRef kNormalFontVerySmall;
extern const CFontRef kSymbolFont;
