// The platform's one clock: nanoseconds on the monotonic clock in real time, or a manual reading
// that moves only when a test says so. TickCount, event times, CFAbsoluteTime, run loops and
// timers all read it.
#pragma once

#include <cstdint>

namespace cf::clock
{

// Now on the clock, in nanoseconds.
int64_t now();
bool isManual();
// Seconds added to the clock's reading to give CFAbsoluteTime (0 in manual mode).
double absoluteOffset();
int64_t fromSeconds(double seconds);
double toSeconds(int64_t nanoseconds);

// Manual clock (test hooks): the reading is set or moved forward.
void setManual(bool manual);
void setManualNow(int64_t nanoseconds);
void advanceManual(int64_t nanoseconds);

} // namespace cf::clock
