// Numbers (a 64-bit integer or a double) and the two booleans.
#include "cf/cfObject.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// Stores booleans as two shared constants and numbers as either a 64-bit integer or a double, with
// isFloat telling which field counts. A requested type is first reduced to one of six canonical
// types, which then selects the width to read or write. Reading a number back converts it, and the
// result says whether the value survived exactly. Equality, hashing and comparison work across
// both representations, so the integer 3 and the double 3.0 are equal.
struct __CFBoolean final : cf::Object
{
    explicit __CFBoolean(bool v) : Object(cf::kTypeBoolean), value(v) {}
    bool equal(const Object& other) const override
    {
        return value == static_cast<const __CFBoolean&>(other).value;
    }
    CFHashCode hash() const override { return value ? 1 : 0; }
    std::string describe() const override { return value ? "true" : "false"; }
    const bool value;
};

struct __CFNumber final : cf::Object
{
    __CFNumber() : Object(cf::kTypeNumber) {}

    bool equal(const Object& other) const override;
    CFHashCode hash() const override
    {
        if (!isFloat)
            return static_cast<CFHashCode>(i);
        // NaNs are equal to each other here whatever their bits, so they need one common hash.
        if (std::isnan(d))
            return 0x7ff8000000000000UL;
        // A whole double hashes like the integer it equals: 3.0 gives 3, as the integer 3 does,
        // and -0.0 gives 0. The range test comes before the cast, which is undefined for a double
        // that does not fit.
        if (d == std::trunc(d) && d >= -9.2e18 && d <= 9.2e18)
            return static_cast<CFHashCode>(static_cast<int64_t>(d));
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return static_cast<CFHashCode>(bits);
    }
    std::string describe() const override
    {
        char text[40];
        // 17 significant digits are enough to read the same double back; 0.1 prints as
        // 0.10000000000000001.
        if (isFloat)
            std::snprintf(text, sizeof text, "%.17g", d);
        else
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(i));
        return text;
    }

    // The canonical type, not the one asked for: a number created as kCFNumberIntType reports
    // kCFNumberSInt32Type.
    CFNumberType storedType = kCFNumberSInt64Type;
    bool isFloat = false;
    int64_t i = 0;
    double d = 0;
};

using namespace cf;

namespace
{

// The canonical type of a requested type, and whether it is known.
bool canonical(CFNumberType type, CFNumberType& out)
{
    switch (type)
    {
    case kCFNumberSInt8Type:
    case kCFNumberCharType:
        out = kCFNumberSInt8Type;
        return true;
    case kCFNumberSInt16Type:
    case kCFNumberShortType:
        out = kCFNumberSInt16Type;
        return true;
    case kCFNumberSInt32Type:
    case kCFNumberIntType:
        out = kCFNumberSInt32Type;
        return true;
    case kCFNumberSInt64Type:
    case kCFNumberLongType:
    case kCFNumberLongLongType:
    case kCFNumberCFIndexType:
    case kCFNumberNSIntegerType:
        out = kCFNumberSInt64Type;
        return true;
    case kCFNumberFloat32Type:
    case kCFNumberFloatType:
        out = kCFNumberFloat32Type;
        return true;
    case kCFNumberFloat64Type:
    case kCFNumberDoubleType:
    case kCFNumberCGFloatType:
        out = kCFNumberFloat64Type;
        return true;
    default:
        return false;
    }
}

// Whether integer i equals double d exactly.
bool sameValue(int64_t i, double d)
{
    // The upper bound is exclusive because 2^63 is one more than the largest int64_t. The negated
    // form also turns NaN away, before the cast below.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
        return false;
    // Comparing as integers avoids rounding i: 9007199254740993 becomes 9007199254740992.0 as a
    // double, and casting that back shows the difference.
    return d == std::trunc(d) && static_cast<int64_t>(d) == i;
}

// The value of type T at an address that need not be aligned for it.
template <class T> T loadValue(const void* value)
{
    T v;
    std::memcpy(&v, value, sizeof v);
    return v;
}

// Returns null for a null address or an unknown type. The address must hold as many bytes as the
// type is wide; narrower integers are sign-extended and a float is widened to double.
__CFNumber* newNumber(CFNumberType type, const void* value)
{
    CFNumberType kind;
    if (!value || !canonical(type, kind))
        return nullptr;
    auto* n = new __CFNumber;
    n->storedType = kind;
    switch (kind)
    {
    case kCFNumberSInt8Type:
        n->i = loadValue<int8_t>(value);
        break;
    case kCFNumberSInt16Type:
        n->i = loadValue<int16_t>(value);
        break;
    case kCFNumberSInt32Type:
        n->i = loadValue<int32_t>(value);
        break;
    case kCFNumberSInt64Type:
        n->i = loadValue<int64_t>(value);
        break;
    case kCFNumberFloat32Type:
        n->isFloat = true;
        n->d = loadValue<float>(value);
        break;
    // Only the 64-bit float is left, since canonical yields no other type.
    default:
        n->isFloat = true;
        n->d = loadValue<double>(value);
        break;
    }
    return n;
}

// Writes n as a T, clamped to the range of T and with fractions cut toward zero, and returns
// whether the value is unchanged. The output is written even when the answer is false: 300 read as
// int8_t stores 127, and 2.9 stores 2.
template <class T> bool storeInteger(const __CFNumber* n, void* out)
{
    constexpr int64_t lo = std::numeric_limits<T>::min();
    constexpr int64_t hi = std::numeric_limits<T>::max();
    int64_t v;
    bool exact = true;
    if (n->isFloat)
    {
        double d = n->d;
        // NaN would fail both range tests below and reach the cast, so it is handled first and
        // stored as 0.
        if (std::isnan(d))
        {
            v = 0;
            exact = false;
        }
        else if (d <= static_cast<double>(lo))
        {
            v = lo;
            exact = d == static_cast<double>(lo);
        }
        else if (d >= static_cast<double>(hi))
        {
            v = hi;
            // For int64_t, hi rounds up to 2^63 as a double, so d can equal that rounded value
            // without equalling hi. sameValue catches this; for int8_t, 127.0 is exact and 127.5
            // is not.
            exact = static_cast<double>(hi) == d && sameValue(hi, d);
        }
        else
        {
            // Here d lies strictly between the limits, so the truncated value fits.
            double t = std::trunc(d);
            v = static_cast<int64_t>(t);
            exact = t == d;
        }
    }
    else
    {
        v = n->i < lo ? lo : (n->i > hi ? hi : n->i);
        exact = v == n->i;
    }
    T stored = static_cast<T>(v);
    // Copied bytewise, so out need not be aligned for T.
    std::memcpy(out, &stored, sizeof stored);
    return exact;
}

} // namespace

bool __CFNumber::equal(const Object& other) const
{
    const auto& o = static_cast<const __CFNumber&>(other);
    if (!isFloat && !o.isFloat)
        return i == o.i;
    // NaN is unequal to itself under ==, so the pair is matched explicitly; a number holding NaN
    // is then equal to itself.
    if (isFloat && o.isFloat)
        return d == o.d || (std::isnan(d) && std::isnan(o.d));
    return isFloat ? sameValue(o.i, d) : sameValue(i, o.d);
}

// Marked immortal as shared constants. equal still compares values, not addresses.
const CFBooleanRef kCFBooleanTrue = immortal(new __CFBoolean(true));
const CFBooleanRef kCFBooleanFalse = immortal(new __CFBoolean(false));

// newNumber reads the value during the call, so the address of the parameter is enough.
static CFNumberRef constantDouble(double v)
{
    return immortal(newNumber(kCFNumberFloat64Type, &v));
}
const CFNumberRef kCFNumberPositiveInfinity = constantDouble(HUGE_VAL);
const CFNumberRef kCFNumberNegativeInfinity = constantDouble(-HUGE_VAL);
const CFNumberRef kCFNumberNaN = constantDouble(std::numeric_limits<double>::quiet_NaN());

CFTypeID CFBooleanGetTypeID(void)
{
    return kTypeBoolean;
}

Boolean CFBooleanGetValue(CFBooleanRef ref)
{
    return as<__CFBoolean>(ref, kTypeBoolean, "CFBooleanGetValue")->value;
}

CFTypeID CFNumberGetTypeID(void)
{
    return kTypeNumber;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr)
{
    return newNumber(theType, valuePtr);
}

CFNumberType CFNumberGetType(CFNumberRef ref)
{
    return as<__CFNumber>(ref, kTypeNumber, "CFNumberGetType")->storedType;
}

CFIndex CFNumberGetByteSize(CFNumberRef ref)
{
    switch (CFNumberGetType(ref))
    {
    case kCFNumberSInt8Type:
        return 1;
    case kCFNumberSInt16Type:
        return 2;
    case kCFNumberSInt32Type:
    case kCFNumberFloat32Type:
        return 4;
    // The two canonical types left, the 64-bit integer and the 64-bit float.
    default:
        return 8;
    }
}

Boolean CFNumberIsFloatType(CFNumberRef ref)
{
    return as<__CFNumber>(ref, kTypeNumber, "CFNumberIsFloatType")->isFloat;
}

Boolean CFNumberGetValue(CFNumberRef ref, CFNumberType theType, void* valuePtr)
{
    const __CFNumber* n = as<__CFNumber>(ref, kTypeNumber, "CFNumberGetValue");
    CFNumberType kind;
    // Nothing is written for an unknown type.
    if (!valuePtr || !canonical(theType, kind))
        return false;
    switch (kind)
    {
    case kCFNumberSInt8Type:
        return storeInteger<int8_t>(n, valuePtr);
    case kCFNumberSInt16Type:
        return storeInteger<int16_t>(n, valuePtr);
    case kCFNumberSInt32Type:
        return storeInteger<int32_t>(n, valuePtr);
    case kCFNumberSInt64Type:
        return storeInteger<int64_t>(n, valuePtr);
    case kCFNumberFloat32Type:
    {
        float f = n->isFloat ? static_cast<float>(n->d) : static_cast<float>(n->i);
        std::memcpy(valuePtr, &f, sizeof f);
        // NaN counts as exact, although it would fail the comparison with itself. 0.5 survives the
        // trip through float, while 0.1 does not and gives false.
        if (n->isFloat)
            return std::isnan(n->d) || static_cast<double>(f) == n->d;
        return sameValue(n->i, static_cast<double>(f));
    }
    default:
    {
        double d = n->isFloat ? n->d : static_cast<double>(n->i);
        std::memcpy(valuePtr, &d, sizeof d);
        // A stored double is returned as it is; a large integer may have been rounded.
        return n->isFloat || sameValue(n->i, d);
    }
    }
}

CFComparisonResult CFNumberCompare(CFNumberRef a, CFNumberRef b, void*)
{
    const __CFNumber* x = as<__CFNumber>(a, kTypeNumber, "CFNumberCompare");
    const __CFNumber* y = as<__CFNumber>(b, kTypeNumber, "CFNumberCompare");
    // Two integers are compared directly, with no conversion to floating point.
    if (!x->isFloat && !y->isFloat)
        return x->i < y->i ? kCFCompareLessThan
                           : (x->i > y->i ? kCFCompareGreaterThan : kCFCompareEqualTo);
    // Comes before the NaN tests, so that two NaNs are equal instead of the first being the
    // smaller.
    if (x->equal(*y))
        return kCFCompareEqualTo;
    long double p = x->isFloat ? x->d : static_cast<long double>(x->i);
    long double q = y->isFloat ? y->d : static_cast<long double>(y->i);
    // A single NaN sorts below each other number, negative infinity included.
    if (std::isnan(p))
        return kCFCompareLessThan;
    if (std::isnan(q))
        return kCFCompareGreaterThan;
    return p < q ? kCFCompareLessThan : kCFCompareGreaterThan;
}
