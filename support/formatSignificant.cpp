/*
 * Turns a digit count into a printf precision by subtracting the integer digits, then appends the
 * suffix in the room left.
 */
#include "formatSignificant.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Digits before the decimal point: 1 for zero, NaN, infinities and magnitudes below 1.
int integerDigits(float value)
{
    if (value == 0.0f || !std::isfinite(value))
        return 1;
    // 440 gives 2.64, cut to 2, plus 1 is 3; 0.05 gives -1.3, cut to -1, plus 1 is 0, raised to 1
    // below.
    const int digits = static_cast<int>(std::log10(std::fabs(value))) + 1;
    return digits < 1 ? 1 : digits;
}
} // namespace

void formatSignificant(char* out, size_t outSize, int digits, const float& value,
                       const char* suffix, bool forceSign)
{
    if (out == nullptr || outSize == 0)
        return;
    int decimals = digits - integerDigits(value);
    if (decimals < 0)
        decimals = 0;
    std::snprintf(out, outSize, forceSign ? "%+.*f" : "%.*f", decimals, static_cast<double>(value));
    if (suffix != nullptr)
    {
        const size_t used = std::strlen(out);
        // The first snprintf terminated the text, so used is below outSize and the difference
        // cannot wrap.
        std::snprintf(out + used, outSize - used, "%s", suffix);
    }
}
