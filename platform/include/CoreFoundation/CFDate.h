// Core Foundation time: absolute time in seconds, read from the platform's one clock, and dates.
//
// The clock runs in real time by default; tests switch it to a manual clock that moves only when
// told (Platform/PlatformTest.h). TickCount, run loops, timers and this call all read it.
//
// A CFDate is an immutable absolute time (seconds since 1 January 2001, 00:00:00 UTC), the
// property-list date. Property lists carry dates within 2^31 seconds of that instant, written
// to the nearest whole second in both forms (a binary list from elsewhere may hold fractions,
// which are read).
#pragma once

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;

CF_EXPORT const CFTimeInterval kCFAbsoluteTimeIntervalSince1970;
CF_EXPORT const CFTimeInterval kCFAbsoluteTimeIntervalSince1904;

// Seconds since 1 January 2001 in real time; the manual clock's reading in manual mode.
CF_EXPORT CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);

typedef const struct __CFDate* CFDateRef;

CF_EXPORT CFTypeID CFDateGetTypeID(void);
CF_EXPORT CFDateRef CFDateCreate(CFAllocatorRef allocator, CFAbsoluteTime at);
CF_EXPORT CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef theDate);
// theDate's time minus otherDate's, in seconds.
CF_EXPORT CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef theDate, CFDateRef otherDate);
CF_EXPORT CFComparisonResult CFDateCompare(CFDateRef theDate, CFDateRef otherDate, void* context);

CF_EXTERN_C_END
