// Core Foundation time: absolute time in seconds, read from the platform's one clock.
//
// The clock runs in real time by default; tests switch it to a manual clock that moves only when
// told (Platform/PlatformTest.h). TickCount, run loops, timers and this call all read it.
#pragma once

#include <CoreFoundation/CFBase.h>

CF_EXTERN_C_BEGIN

typedef double CFTimeInterval;
typedef CFTimeInterval CFAbsoluteTime;

CF_EXPORT const CFTimeInterval kCFAbsoluteTimeIntervalSince1970;
CF_EXPORT const CFTimeInterval kCFAbsoluteTimeIntervalSince1904;

// Seconds since 1 January 2001 in real time; the manual clock's reading in manual mode.
CF_EXPORT CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);

CF_EXTERN_C_END
