/*
 * Wraps a POSIX mutex so that locking and unlocking can be traced and failures reported. Both
 * print the trace line before the pthread call and check its returned code afterwards; an error is
 * printed and execution continues.
 */
#include "bwNamedMutex.h"

#include <cstdio>

namespace
{
// One line per failure: the call, the error code and the name, then the place.
void reportFailure(const char* call, int error, const char* name, const char* place)
{
    std::printf("%s error %d name %s", call, error, name);
    std::printf(" spot %s", place != nullptr ? place : "");
    std::printf("\n");
    // Flushed so that the line is out even if the process hangs or dies soon after.
    std::fflush(stdout);
}
} // namespace

bwNamedMutex::bwNamedMutex() : trace_(false)
{
    pthread_mutex_init(&mutex_, nullptr);
}

bwNamedMutex::bwNamedMutex(int pthreadMutexType) : trace_(false)
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, pthreadMutexType);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

bwNamedMutex::~bwNamedMutex()
{
    pthread_mutex_destroy(&mutex_);
}

void bwNamedMutex::lock(const char* place)
{
    // Printed before the wait, so the trace shows attempts to lock, not locks obtained.
    if (trace_)
        std::printf("lock %s:%s\n", name_.text(), place != nullptr ? place : "");
    const int error = pthread_mutex_lock(&mutex_);
    if (error != 0)
        reportFailure("pthread_mutex_lock", error, name_.text(), place);
}

void bwNamedMutex::unlock(const char* place)
{
    if (trace_)
        std::printf("unlock %s:%s\n", name_.text(), place != nullptr ? place : "");
    const int error = pthread_mutex_unlock(&mutex_);
    if (error != 0)
        reportFailure("pthread_mutex_unlock", error, name_.text(), place);
}
