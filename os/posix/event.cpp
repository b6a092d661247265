/*
 * Builds an event from a flag guarded by a mutex, and a condition variable that wakes its waiters.
 * A wait passes on the flag, not on the wake-up, so a set made before anyone waits is not lost.
 * Without a state behind the event, set and reset do nothing and a wait returns false at once.
 * Destroy frees the mutex and condition, so no thread may still be using them.
 */
#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

#include "os/event.h"

struct EventState {
    pthread_mutex_t mutex;
    pthread_cond_t cond;  // on the monotonic clock, so a clock change cannot stretch a wait
    bool manual_reset;
    bool signalled;
};

int os_event_create(OsEvent* event, bool manual_reset, bool initially_set) {
    event->impl = nullptr;
    EventState* e = (EventState*)calloc(1, sizeof(EventState));
    if (!e) return OS_EVENT_FAILED;
    pthread_condattr_t attr;
    bool ok = pthread_condattr_init(&attr) == 0;
    if (ok) {
        ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 &&
             pthread_cond_init(&e->cond, &attr) == 0;
        pthread_condattr_destroy(&attr);
    }
    // The condition variable already exists here, so it must be undone before the shared failure
    // path frees the memory.
    if (ok && pthread_mutex_init(&e->mutex, nullptr) != 0) {
        pthread_cond_destroy(&e->cond);
        ok = false;
    }
    if (!ok) {
        free(e);
        return OS_EVENT_FAILED;
    }
    e->manual_reset = manual_reset;
    e->signalled = initially_set;
    event->impl = e;
    return OS_EVENT_OK;
}

void os_event_destroy(OsEvent* event) {
    EventState* e = (EventState*)event->impl;
    if (!e) return;
    pthread_cond_destroy(&e->cond);
    pthread_mutex_destroy(&e->mutex);
    free(e);
    event->impl = nullptr;
}

void os_event_set(OsEvent* event) {
    EventState* e = (EventState*)event->impl;
    if (!e) return;
    pthread_mutex_lock(&e->mutex);
    e->signalled = true;
    // A manual-reset flag lets every waiter through, so all are woken; an auto-reset one lets a
    // single waiter through.
    if (e->manual_reset)
        pthread_cond_broadcast(&e->cond);
    else
        pthread_cond_signal(&e->cond);
    pthread_mutex_unlock(&e->mutex);
}

void os_event_reset(OsEvent* event) {
    EventState* e = (EventState*)event->impl;
    if (!e) return;
    pthread_mutex_lock(&e->mutex);
    e->signalled = false;
    pthread_mutex_unlock(&e->mutex);
}

static timespec deadline_after(uint32_t ms) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += ms / 1000;
    t.tv_nsec += (long)(ms % 1000) * 1000000L;
    // Carries into seconds: 1500 ms after 10.7 s gives 11 s and 1200000000 ns, which becomes 12.2
    // s.
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

bool os_event_wait(OsEvent* event, uint32_t timeout_ms) {
    EventState* e = (EventState*)event->impl;
    if (!e) return false;
    timespec deadline = {};
    // The deadline is absolute and set once, so repeated wake-ups do not lengthen the wait.
    if (timeout_ms != OS_WAIT_INFINITE) deadline = deadline_after(timeout_ms);
    pthread_mutex_lock(&e->mutex);
    // Loop: wake-ups may be spurious, and another waiter may have taken an
    // auto-reset signal first.
    while (!e->signalled) {
        if (timeout_ms == OS_WAIT_INFINITE) {
            pthread_cond_wait(&e->cond, &e->mutex);
        } else if (pthread_cond_timedwait(&e->cond, &e->mutex, &deadline) == ETIMEDOUT) {
            break;
        }
    }
    // Read after a timeout too, so a set that came just at the deadline still counts.
    bool passed = e->signalled;
    if (passed && !e->manual_reset) e->signalled = false;
    pthread_mutex_unlock(&e->mutex);
    return passed;
}
