// formatSignificant: a number written with a given count of significant digits.
#pragma once

#include <cstddef>

// Writes value in fixed point with digits significant digits (the integer digits all kept, the
// decimals filling up the rest, none when the integer part alone has digits or more), with a
// sign always shown when forceSign is set, then suffix when it is not null. NaN and infinities
// come out as printf writes them. The text is cut to fit outSize bytes including the
// terminating zero; nothing is written when outSize is 0.
void formatSignificant(char* out, size_t outSize, int digits, const float& value,
                       const char* suffix = nullptr, bool forceSign = false);

// The same into a character array, sized by its type.
template <size_t N>
inline void formatSignificant(char (&out)[N], int digits, const float& value,
                              const char* suffix = nullptr, bool forceSign = false)
{
    formatSignificant(out, N, digits, value, suffix, forceSign);
}
