#include "vstguiTimer.h"

#include <Carbon/Carbon.h>

const char* CVSTGUITimer::kMsgTimer = "timer fired";

CVSTGUITimer::CVSTGUITimer(CBaseObject* timerObject_, const int32_t fireTime_)
    : timerObject(timerObject_), fireTime(fireTime_ > 0 ? fireTime_ : 1)
{
}

CVSTGUITimer::~CVSTGUITimer()
{
    stop();
}

bool CVSTGUITimer::start()
{
    if (timer != nullptr)
        return true;
    const EventTimerInterval period = fireTime * kEventDurationMillisecond;
    EventLoopTimerRef installed = nullptr;
    if (InstallEventLoopTimer(GetMainEventLoop(), period, period, fire, this, &installed) != noErr)
        return false;
    timer = installed;
    return true;
}

bool CVSTGUITimer::stop()
{
    if (timer == nullptr)
        return true;
    EventLoopTimerRef t = timer;
    timer = nullptr;
    RemoveEventLoopTimer(t);
    return true;
}

bool CVSTGUITimer::setFireTime(int32_t newFireTime)
{
    if (newFireTime <= 0)
        return false;
    fireTime = newFireTime;
    if (timer != nullptr)
    {
        stop();
        return start();
    }
    return true;
}

void CVSTGUITimer::fire(EventLoopTimerRef firing, void* userData)
{
    auto* self = static_cast<CVSTGUITimer*>(userData);
    // A timer stopped (or restarted) since this firing was scheduled sends nothing.
    if (self->timer != firing || self->timerObject == nullptr)
        return;
    // Nothing of the timer is touched after notify: the target may delete it there.
    self->timerObject->notify(self, kMsgTimer);
}
