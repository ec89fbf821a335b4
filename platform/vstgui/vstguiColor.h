// Colours: red, green, blue and alpha bytes; alpha 255 is opaque.
#pragma once

#include <cstdint>

// Holds a colour as four bytes and compares it byte by byte. Alpha takes part like the others, so
// two invisible colours with different red bytes are unequal. MakeCColor and the named constants
// can be used in constant expressions.
struct CColor
{
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t alpha;

    bool operator==(const CColor& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const CColor& o) const { return !(*this == o); }
};

// A colour from its four components.
inline constexpr CColor MakeCColor(uint8_t red = 0, uint8_t green = 0, uint8_t blue = 0,
                                   uint8_t alpha = 255)
{
    return CColor{red, green, blue, alpha};
}

// White with alpha 0, so it is unequal to a transparent black such as {0, 0, 0, 0}.
inline constexpr CColor kTransparentCColor = {255, 255, 255, 0};
inline constexpr CColor kBlackCColor = {0, 0, 0, 255};
inline constexpr CColor kWhiteCColor = {255, 255, 255, 255};
inline constexpr CColor kGreyCColor = {127, 127, 127, 255};
inline constexpr CColor kRedCColor = {255, 0, 0, 255};
inline constexpr CColor kGreenCColor = {0, 255, 0, 255};
inline constexpr CColor kBlueCColor = {0, 0, 255, 255};
inline constexpr CColor kYellowCColor = {255, 255, 0, 255};
inline constexpr CColor kCyanCColor = {0, 255, 255, 255};
inline constexpr CColor kMagentaCColor = {255, 0, 255, 255};
