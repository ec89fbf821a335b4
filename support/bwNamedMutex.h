// bwNamedMutex: the system's one locking primitive, a POSIX mutex that carries a name.
#pragma once

#include <pthread.h>

#include "bwString.h"

// A non-recursive mutex with a name. Every lock and unlock names the place it is called from;
// a failing lock or unlock is reported on standard output with the name and the place, and the
// caller goes on as if the call had succeeded. Never copied.
class bwNamedMutex
{
public:
    // An unnamed mutex with default attributes and tracing off.
    bwNamedMutex();
    ~bwNamedMutex();
    bwNamedMutex(const bwNamedMutex&) = delete;
    bwNamedMutex& operator=(const bwNamedMutex&) = delete;

    // Sets the name the reports carry; the owner calls it right after construction.
    void setName(const char* name) { name_ = name; }
    const char* name() const { return name_.text(); }
    // Tracing prints every lock and unlock with name and place; off unless switched on.
    void setTrace(bool trace) { trace_ = trace; }

    // Locks; place is a short constant text naming the caller. Must not be called by a thread
    // that already holds this mutex.
    void lock(const char* place);
    // Unlocks what lock took; place as for lock.
    void unlock(const char* place);

protected:
    // A mutex of the given POSIX mutex type (PTHREAD_MUTEX_ERRORCHECK, for instance), for tests
    // that need failures to report.
    explicit bwNamedMutex(int pthreadMutexType);

private:
    pthread_mutex_t mutex_;
    bwString name_;
    bool trace_;
};

// Holds a bwNamedMutex for the lifetime of a scope, unlocking with the same place text.
class bwNamedLock
{
public:
    bwNamedLock(bwNamedMutex& mutex, const char* place) : mutex_(mutex), place_(place)
    {
        mutex_.lock(place_);
    }
    ~bwNamedLock() { mutex_.unlock(place_); }
    bwNamedLock(const bwNamedLock&) = delete;
    bwNamedLock& operator=(const bwNamedLock&) = delete;

private:
    bwNamedMutex& mutex_;
    const char* place_;
};
