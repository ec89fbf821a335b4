/*
 * Maps a parameter between its normalized position and its real value, with one pair of toReal and
 * toNormalized per curve: linear, indexed, boolean, quadratic and exponential. The two directions
 * disagree slightly in single precision, so real values are turned into positions by a search over
 * neighbouring floats that tests candidates with toReal. A change of the maximum keeps real values
 * and recomputes positions. Subclass constructors set the start position again, because the base
 * constructor can use just the linear mapping.
 */
#include "bwPlugParam.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "formatSignificant.h"
#include "bwMathConstants.h"

namespace
{

// Shared by every parameter: the texts displayText and indexText hand out.
char sValueText[bwPlugParam::kValueTextSize];
// A text placed here lasts until the next such call on whichever parameter, so a caller who needs
// two at once must copy the first or use the formatting calls with a buffer of its own.
char sIndexText[bwPlugParam::kIndexTextSize];

// (int)v with the fraction truncated toward zero; NaN gives 0 and values beyond the int
// range its nearer end, where a plain conversion would be undefined.
int truncateToInt(float v)
{
    // Comes first because a NaN fails both range comparisons and would reach the cast.
    if (std::isnan(v))
        return 0;
    // The bound is 2^31, which a float holds exactly while INT_MAX is not representable. At the
    // lower end -2^31 is itself a valid int, hence the strict comparison there.
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v < -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(v);
}

void copyText(const char* text, char* out, size_t outSize)
{
    if (outSize == 0)
        return;
    // Passed as an argument and not as the format, so a percent sign in the text prints as it is.
    // Text that is too long is cut and still terminated.
    std::snprintf(out, outSize, "%s", text);
}

// How many floats on each side of toNormalized(real) the exact search looks at: well beyond
// the few steps by which the single-precision mappings and their inverses disagree.
constexpr int kExactSearchSteps = 64;

// A candidate position; exact says that toReal of it gives precisely the value asked for.
struct Search
{
    float normalized;
    bool exact;
};

// The float inside lo..hi nearest toNormalized(real) whose mapping gives exactly `real`, or
// failing that the one whose real value is nearest (the first found on a tie). The mappings
// never decrease, so each side stops once it has passed `real`.
Search searchNormalized(const bwPlugParam& p, float real, float lo, float hi)
{
    float start = p.toNormalized(real);
    // An empty range divides by zero in toNormalized. There are no neighbours to step through from
    // such a start, so it goes back unchanged and marked inexact.
    if (!std::isfinite(start) || std::isnan(real))
        return {start, false};
    start = std::fmin(std::fmax(start, lo), hi);
    Search best{start, false};
    // Measured in double so that the small differences between neighbouring floats are not rounded
    // away.
    double bestError = std::fabs(static_cast<double>(p.toReal(start)) - real);
    if (bestError == 0.0)
        return {start, true};
    auto look = [&](float x, bool& done)
    {
        const float r = p.toReal(x);
        const double error = std::fabs(static_cast<double>(r) - real);
        // Strictly smaller, so of two equally distant candidates the first one seen stays; the
        // lower side is looked at first.
        if (error < bestError)
        {
            bestError = error;
            best.normalized = x;
        }
        if (error == 0.0)
            return true;
        done = x < start ? r < real : r > real;
        return false;
    };
    float below = start;
    float above = start;
    bool belowDone = false;
    bool aboveDone = false;
    // Alternating one step down and one step up makes the first exact hit the one nearest to
    // start.
    for (int step = 0; step < kExactSearchSteps && !(belowDone && aboveDone); ++step)
    {
        if (!belowDone)
        {
            below = std::nextafter(below, -std::numeric_limits<float>::infinity());
            // Leaving the range ends this side before look is called; otherwise look itself sets
            // the flag through its reference.
            belowDone = below < lo;
            if (!belowDone && look(below, belowDone))
                return {below, true};
        }
        if (!aboveDone)
        {
            above = std::nextafter(above, std::numeric_limits<float>::infinity());
            aboveDone = above > hi;
            if (!aboveDone && look(above, aboveDone))
                return {above, true};
        }
    }
    return best;
}
} // namespace

// ---- bwPlugParam (linear) -------------------------------------------------------------------

bwPlugParam::bwPlugParam(const char* name, const char* unit, const float& defaultValue,
                         const float& min, const float& max, const bool& automatable)
    : name_(name), unit_(unit), normalizedValue_(0.0f), normalizedDefault_(0.0f), min_(min),
      max_(max), automatable_(automatable)
{
    // While the base is under construction, virtual calls reach the base mappings, so this
    // position is linear even in a subclass with another curve.
    startAtReal(defaultValue);
}

bwPlugParam::~bwPlugParam() = default;

void bwPlugParam::setMax(const float& max)
{
    // Both real values must be read before max_ changes, since toReal depends on it. With a range
    // of 0 to 10 and a value of 5, a new maximum of 20 moves the position from 0.5 to 0.25 and the
    // value stays 5.
    const float realValue = realToKeep(keptValue_, normalized());
    const float realDefault = realToKeep(keptDefault_, normalizedDefault_);
    max_ = max;
    keepRealValues(realValue, realDefault);
}

float bwPlugParam::realToKeep(const KeptReal& kept, float x) const
{
    // An unmoved position returns the remembered real value instead of a freshly mapped one, so
    // rounding errors do not pile up over repeated changes of the maximum.
    return x == kept.normalized ? kept.real : toReal(x);
}

void bwPlugParam::keepRealValues(const float& realValue, const float& realDefault)
{
    // Infinite bounds admit positions outside 0 to 1: on the linear curve, a kept value of 5 in a
    // range cut to 0 to 4 belongs at 1.25.
    constexpr float kUnbounded = std::numeric_limits<float>::infinity();
    normalizedDefault_ = exactNormalized(realDefault, -kUnbounded, kUnbounded);
    keptDefault_ = KeptReal{realDefault, normalizedDefault_};
    const float x = exactNormalized(realValue, -kUnbounded, kUnbounded);
    keptValue_ = KeptReal{realValue, x};
    setNormalized(x);
}

float bwPlugParam::exactNormalized(const float& real, const float& lo, const float& hi) const
{
    const Search first = searchNormalized(*this, real, lo, hi);
    if (first.exact)
        return first.normalized;
    // No float gives `real`; settle on the answer for the real value the nearest one gives.
    const Search settled = searchNormalized(*this, toReal(first.normalized), lo, hi);
    // Makes the round trip stable: asking again for the real value that this position gives leads
    // to the same float.
    return settled.exact ? settled.normalized : first.normalized;
}

// Current value and default start out at the same position.
void bwPlugParam::startAt(const float& x)
{
    normalizedDefault_ = x;
    setNormalized(x);
}

void bwPlugParam::startAtReal(const float& real)
{
    constexpr float kUnbounded = std::numeric_limits<float>::infinity();
    startAt(exactNormalized(real, -kUnbounded, kUnbounded));
}

void bwPlugParam::setDefault(const float& real)
{
    constexpr float kUnbounded = std::numeric_limits<float>::infinity();
    // The current value stays where it is; just the position of the default moves.
    normalizedDefault_ = exactNormalized(real, -kUnbounded, kUnbounded);
}

const char* bwPlugParam::displayText()
{
    formatText(normalized(), sValueText, sizeof sValueText);
    return sValueText;
}

void bwPlugParam::formatText(const float& x, char* out, size_t outSize) const
{
    formatSignificant(out, outSize, 6, toReal(x));
}

float bwPlugParam::toReal(const float& x) const
{
    return min_ + (max_ - min_) * x;
}

float bwPlugParam::toNormalized(const float& v) const
{
    // The inverse of toReal: from -20 to 20, a value of 10 gives 30 / 40 = 0.75. The range must
    // not be empty.
    return (v - min_) / (max_ - min_);
}

int bwPlugParam::numValues() const
{
    const int span = truncateToInt(max_ - min_);
    // A range of 0 to 10 has 11 values. The largest int is returned as it is, because adding 1
    // would overflow.
    return span == INT_MAX ? INT_MAX : span + 1;
}

// ---- bwPlugParamIndexed -----------------------------------------------------------------------

bwPlugParamIndexed::bwPlugParamIndexed(const char* name, const char* unit, const int& defaultIndex,
                                       const int& count, const bool& automatable)
    : bwPlugParam(name, unit, 0.0f, 0.0f, static_cast<float>(count - 1), automatable)
{
    // Index 3 of 5 starts at 3 / 4 = 0.75. The divisor is count - 1, so count must be at least 2.
    startAt(std::floor(static_cast<float>(defaultIndex)) / max_);
}

float bwPlugParamIndexed::toReal(const float& x) const
{
    // Rounds to the nearest index, which absorbs the error of the division in toNormalized: with
    // max_ 4, 0.6 gives 2 and 0.65 gives 3.
    return std::floor(x * max_ + 0.5f);
}

float bwPlugParamIndexed::toNormalized(const float& v) const
{
    return std::floor(v) / max_;
}

const char* bwPlugParamIndexed::displayText()
{
    return indexText(truncateToInt(value()));
}

void bwPlugParamIndexed::formatText(const float& x, char* out, size_t outSize) const
{
    formatIndexText(truncateToInt(toReal(x)), out, outSize);
}

const char* bwPlugParamIndexed::indexText(const int& i)
{
    // A text set for this index takes precedence over the generated number.
    const auto found = texts_.find(i);
    if (found != texts_.end())
        return found->second->text();
    formatIndexText(i, sIndexText, sizeof sIndexText);
    return sIndexText;
}

void bwPlugParamIndexed::formatIndexText(int i, char* out, size_t outSize) const
{
    if (outSize == 0)
        return;
    const auto found = texts_.find(i);
    if (found != texts_.end())
    {
        copyText(found->second->text(), out, outSize);
        return;
    }
    // Widened so that no sum of min and index can overflow.
    const long long number = static_cast<long long>(truncateToInt(min_)) + i;
    if (unit_.empty())
        std::snprintf(out, outSize, "%lld", number);
    else
        std::snprintf(out, outSize, "%lld %s", number, unit_.text());
}

void bwPlugParamIndexed::setIndexText(const int& i, const char* text)
{
    // Setting an index a second time destroys the string stored before.
    texts_[i] = std::make_unique<bwString>(text);
}

void bwPlugParamIndexed::setIndexTexts(const char* const* list)
{
    if (list == nullptr)
        return;
    // The list must end with a null even when it covers all indices, because list[i] is read
    // before i is compared with max_. Surplus entries are ignored.
    for (int i = 0; list[i] != nullptr && static_cast<float>(i) <= max_; ++i)
        setIndexText(i, list[i]);
}

// ---- bwPlugParamBoolean -----------------------------------------------------------------------

bwPlugParamBoolean::bwPlugParamBoolean(const char* name, const char* unit,
                                       const float& defaultValue, const float& min,
                                       const float& max, const bool& automatable)
    : bwPlugParam(name, unit, defaultValue, min, max, automatable)
{
    // Repeated now that this class's mapping is in force; the base constructor placed the value on
    // a linear scale.
    startAtReal(defaultValue);
}

float bwPlugParamBoolean::toReal(const float& x) const
{
    // Anything but 0 counts as on, 0.001 included; min_ and max_ play no part.
    return x == 0.0f ? 0.0f : 1.0f;
}

float bwPlugParamBoolean::toNormalized(const float& v) const
{
    return v == 0.0f ? 0.0f : 1.0f;
}

// ---- bwPlugParamQuadratic ---------------------------------------------------------------------

bwPlugParamQuadratic::bwPlugParamQuadratic(const char* name, const char* unit,
                                           const float& defaultValue, const float& min,
                                           const float& max, const bool& automatable)
    : bwPlugParam(name, unit, defaultValue, min, max, automatable)
{
    startAtReal(defaultValue);
}

float bwPlugParamQuadratic::toReal(const float& x) const
{
    // Gives finer control near the minimum: from 0 to 100, the middle position 0.5 yields 25.
    return min_ + x * x * (max_ - min_);
}

float bwPlugParamQuadratic::toNormalized(const float& v) const
{
    // Written as a negation so that NaN is caught too, along with values below min_, whose square
    // root would not be real.
    if (!(v > min_))
        return 0.0f;
    return std::sqrt((v - min_) / (max_ - min_));
}

// ---- bwPlugParamExponential -------------------------------------------------------------------

bwPlugParamExponential::bwPlugParamExponential(const char* name, const char* unit,
                                               const float& defaultValue, const float& min,
                                               const float& max, const bool& automatable)
    : bwPlugParam(name, unit, defaultValue, min, max, automatable)
{
    // The logarithms need a min above 0 and a max above min. They must be in place before
    // startAtReal, which searches through the mappings that read them.
    log2Min_ = static_cast<float>(std::log(static_cast<double>(min)) / kLn2);
    const float ratio = max / min;
    log2Range_ = static_cast<float>(std::log(static_cast<double>(ratio)) / kLn2);
    startAtReal(defaultValue);
}

void bwPlugParamExponential::setMax(const float& max)
{
    const float realValue = realToKeep(keptValue_, normalized());
    const float realDefault = realToKeep(keptDefault_, normalizedDefault_);
    max_ = max;
    const float ratio = max_ / min_;
    // Has to follow the new max_ and precede keepRealValues, whose search already uses the new
    // curve. log2Min_ stays valid because min_ does not change.
    log2Range_ = static_cast<float>(std::log(static_cast<double>(ratio)) / kLn2);
    keepRealValues(realValue, realDefault);
}

float bwPlugParamExponential::toReal(const float& x) const
{
    // Equal steps in x multiply the value by equal factors: from 20 to 20480 the range is 10
    // octaves, so 0.5 lies 5 octaves up, at about 640.
    const float exponent = x * log2Range_ + log2Min_;
    return static_cast<float>(std::pow(2.0, static_cast<double>(exponent)));
}

float bwPlugParamExponential::toNormalized(const float& v) const
{
    // Zero, negative values and NaN have no usable logarithm and map to the bottom of the range.
    if (!(v > 0.0f))
        return 0.0f;
    const double log2v = std::log(static_cast<double>(v)) / kLn2;
    return static_cast<float>((log2v - static_cast<double>(log2Min_)) /
                              static_cast<double>(log2Range_));
}
