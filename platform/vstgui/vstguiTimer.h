// CVSTGUITimer: a repeating timer on the main event loop (the platform clock) that notifies its
// target with kMsgTimer every fireTime milliseconds while it runs.
#pragma once

#include "vstguiBase.h"

typedef struct __EventLoopTimer* EventLoopTimerRef;

class CVSTGUITimer : public CBaseObject
{
public:
    // The message a timer sends to its target.
    static const char* kMsgTimer;

    // A stopped timer for target (not owned) with a period of fireTime milliseconds (at least 1).
    explicit CVSTGUITimer(CBaseObject* timerObject, const int32_t fireTime = 100);
    ~CVSTGUITimer() override;

    // Starts the timer; its first notification comes one period later. False when it could
    // not be installed. Starting a running timer changes nothing.
    bool start();
    // Stops it; no notification follows. Safe inside the target's notify.
    bool stop();
    bool isRunning() const { return timer_ != nullptr; }
    // A new period; a running timer restarts with it.
    bool setFireTime(int32_t newFireTime);
    int32_t getFireTime() const { return fireTime_; }

private:
    static void fire(EventLoopTimerRef timer, void* userData);

    CBaseObject* timerObject_;
    int32_t fireTime_;
    EventLoopTimerRef timer_ = nullptr;
};
