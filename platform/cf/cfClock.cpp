// The clock shared by CFAbsoluteTimeGetCurrent, TickCount, event times, run loops and timers.
#include "cf/cfClock.h"

#include <CoreFoundation/CFDate.h>
#include <Platform/PlatformTest.h>

#include <atomic>
#include <cmath>
#include <ctime>

namespace cf::clock
{
namespace
{

// Supplies one reading in nanoseconds: the system's monotonic clock, or gManualNow while gManual
// is set. CFAbsoluteTimeGetCurrent adds absoluteOffset to that reading, and the hooks at the end
// switch the mode and move the manual reading.
std::atomic<bool> gManual{false};
std::atomic<int64_t> gManualNow{0};

int64_t readClock(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// CFAbsoluteTime minus the monotonic reading, fixed at the first use.
double realOffset()
{
    // Because the offset stays fixed, later changes to the system's date do not make
    // CFAbsoluteTime jump.
    static const double offset = []
    {
        int64_t wall = readClock(CLOCK_REALTIME);
        int64_t mono = readClock(CLOCK_MONOTONIC);
        return static_cast<double>(wall - mono) * 1e-9 - kCFAbsoluteTimeIntervalSince1970;
    }();
    return offset;
}

} // namespace

int64_t now()
{
    if (gManual.load(std::memory_order_acquire))
        return gManualNow.load(std::memory_order_acquire);
    return readClock(CLOCK_MONOTONIC);
}

bool isManual()
{
    return gManual.load(std::memory_order_acquire);
}

double absoluteOffset()
{
    return isManual() ? 0.0 : realOffset();
}

// Turns 1.5 into 1500000000. NaN becomes 0, and values near or beyond the 64-bit limit become half
// the range, which leaves room to add a clock reading without overflow.
int64_t fromSeconds(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    double ns = seconds * 1e9;
    if (ns >= 9.2e18)
        return INT64_MAX / 2;
    if (ns <= -9.2e18)
        return -(INT64_MAX / 2);
    return std::llround(ns);
}

double toSeconds(int64_t nanoseconds)
{
    return static_cast<double>(nanoseconds) / 1e9;
}

void setManual(bool manual)
{
    // The start value is stored before the flag is released, so a thread that sees manual mode
    // also sees a valid reading. Switching on twice keeps the current reading.
    if (manual && !gManual.load())
        gManualNow.store(fromSeconds(kPlatformManualClockStart));
    gManual.store(manual, std::memory_order_release);
}

void setManualNow(int64_t nanoseconds)
{
    gManualNow.store(nanoseconds, std::memory_order_release);
}

void advanceManual(int64_t nanoseconds)
{
    gManualNow.fetch_add(nanoseconds, std::memory_order_acq_rel);
}

} // namespace cf::clock

const CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;
const CFTimeInterval kCFAbsoluteTimeIntervalSince1904 = 3061152000.0;

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void)
{
    return cf::clock::toSeconds(cf::clock::now()) + cf::clock::absoluteOffset();
}

void PlatformClockSetManual(bool manual)
{
    cf::clock::setManual(manual);
}
bool PlatformClockIsManual()
{
    return cf::clock::isManual();
}

void PlatformClockAdvance(double seconds)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative steps.
    if (!cf::clock::isManual() || !(seconds > 0))
        return;
    cf::clock::advanceManual(cf::clock::fromSeconds(seconds));
}

void PlatformClockSetTime(double seconds)
{
    if (!cf::clock::isManual())
        return;
    // Unlike PlatformClockAdvance, this can also move the reading backwards.
    cf::clock::setManualNow(cf::clock::fromSeconds(seconds));
}

double PlatformClockNow()
{
    return cf::clock::toSeconds(cf::clock::now());
}
