// Dates: an immutable absolute time, compared and hashed by its value.
#include "cf/cfObject.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace cf;

// Holds one absolute time in a const field, so a date never changes after CFDateCreate. The getter
// checks its reference through as<>, which aborts on NULL or on another type, and the interval and
// the comparison both read their operands through that getter. Equality and hash work on the time
// itself, not on the address.
struct __CFDate final : cf::Object
{
    explicit __CFDate(CFAbsoluteTime t) : Object(cf::kTypeDate), time(t) {}
    // The cast is unchecked, so other must already be known to be a date.
    bool equal(const Object& other) const override
    {
        return time == static_cast<const __CFDate&>(other).time;
    }
    CFHashCode hash() const override
    {
        const double t = time == 0.0 ? 0.0 : time; // -0 and 0 are one date
        CFHashCode bits = 0;
        std::memcpy(&bits, &t, sizeof bits);
        return bits;
    }
    std::string describe() const override
    {
        char text[64];
        std::snprintf(text, sizeof text, "<CFDate %.6f>", time);
        return text;
    }
    const CFAbsoluteTime time;
};

CFTypeID CFDateGetTypeID(void)
{
    return kTypeDate;
}

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at)
{
    return new __CFDate(at);
}

CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate)
{
    return as<__CFDate>(theDate, kTypeDate, "CFDateGetAbsoluteTime")->time;
}

// Positive when theDate is the later one: 10 against 4 gives 6.
CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef theDate, CFDateRef otherDate)
{
    return CFDateGetAbsoluteTime(theDate) - CFDateGetAbsoluteTime(otherDate);
}

CFComparisonResult CFDateCompare(CFDateRef theDate, CFDateRef otherDate, void*)
{
    const CFAbsoluteTime a = CFDateGetAbsoluteTime(theDate);
    const CFAbsoluteTime b = CFDateGetAbsoluteTime(otherDate);
    return a < b ? kCFCompareLessThan : (a > b ? kCFCompareGreaterThan : kCFCompareEqualTo);
}
