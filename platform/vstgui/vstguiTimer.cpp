/*
 * Runs a repeating Carbon timer and turns each firing into a notify call on the target. start
 * installs it on the main event loop with this object as user data, and timer_ is non-null only
 * while it is installed.
 */
#include "vstguiTimer.h"

#include <Carbon/Carbon.h>

const char* CVSTGUITimer::kMsgTimer = "timer fired";

CVSTGUITimer::CVSTGUITimer(CBaseObject* timerObject, const int32_t fireTime)
    : timerObject_(timerObject), fireTime_(fireTime > 0 ? fireTime : 1)
{
}

CVSTGUITimer::~CVSTGUITimer()
{
    // The event loop holds a plain pointer to this object, so the timer must go first.
    stop();
}

bool CVSTGUITimer::start()
{
    if (timer_ != nullptr)
        return true;
    // EventTimerInterval counts seconds, so a fireTime_ of 100 becomes 0.1.
    const EventTimerInterval period = fireTime_ * kEventDurationMillisecond;
    EventLoopTimerRef installed = nullptr;
    if (InstallEventLoopTimer(GetMainEventLoop(), period, period, fire, this, &installed) != noErr)
        return false;
    timer_ = installed;
    return true;
}

bool CVSTGUITimer::stop()
{
    if (timer_ == nullptr)
        return true;
    EventLoopTimerRef t = timer_;
    timer_ = nullptr;
    RemoveEventLoopTimer(t);
    return true;
}

bool CVSTGUITimer::setFireTime(int32_t newFireTime)
{
    if (newFireTime <= 0)
        return false;
    fireTime_ = newFireTime;
    if (timer_ != nullptr)
    {
        // stop clears timer_; without it start would return early and keep the old period.
        stop();
        return start();
    }
    return true;
}

void CVSTGUITimer::fire(EventLoopTimerRef firing, void* userData)
{
    auto* self = static_cast<CVSTGUITimer*>(userData);
    // A timer stopped (or restarted) since this firing was scheduled sends nothing.
    if (self->timer_ != firing || self->timerObject_ == nullptr)
        return;
    // Nothing of the timer is touched after notify: the target may delete it there.
    self->timerObject_->notify(self, kMsgTimer);
}
