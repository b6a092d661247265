/*
 * Tests events in both reset modes, first with waits on the test's own thread, then with other
 * threads waiting or setting. TwoWaiters runs two threads on one event and one counter;
 * wait_and_count raises the counter only after its wait returns, so the count tells how many were
 * released. The event has to be created before start and destroyed only after join, because the
 * threads use it in between.
 */
#include "os/event.h"

#include <gtest/gtest.h>

#include <atomic>

#include "os/clock.h"
#include "os/thread.h"

namespace {

struct Waiter {
    OsEvent* event;
    std::atomic<int>* passed;
};

void wait_and_count(void* arg) {
    Waiter* w = (Waiter*)arg;
    os_event_wait(w->event, OS_WAIT_INFINITE);
    w->passed->fetch_add(1);
}

// Polls until the count reaches want, for two minutes at most: a loaded
// machine may leave a woken thread unscheduled for seconds.
int await_count(std::atomic<int>& count, int want) {
    // The count returned may be below want after the time limit, or above it if too many threads
    // passed, so callers compare it for equality.
    for (uint64_t start = os_tick_ms64(); count.load() < want && os_tick_ms64() - start < 120000;) os_sleep_ms(1);
    return count.load();
}

struct TwoWaiters {
    OsEvent event;
    std::atomic<int> passed{0};
    // Both threads receive the address of this one Waiter, which points into the same object; it
    // must outlive them.
    Waiter w{&event, &passed};
    OsThread threads[2];

    void start() {
        for (OsThread& t : threads) ASSERT_EQ(os_thread_create(&t, wait_and_count, &w, 0), OS_THREAD_OK);
    }
    void join() {
        for (OsThread& t : threads) os_thread_join(&t);
    }
};

}  // namespace

TEST(Event, StartsSetOrClearAsAsked) {
    struct Case {
        bool manual, initially_set;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        OsEvent e;
        ASSERT_EQ(os_event_create(&e, c.manual, c.initially_set), OS_EVENT_OK);
        // A zero timeout reports the present state without blocking.
        EXPECT_EQ(os_event_wait(&e, 0), c.initially_set) << c.manual;
        os_event_destroy(&e);
        EXPECT_EQ(e.impl, nullptr);
    }
}

TEST(Event, AutoResetPassesOneWaitAndClears) {
    OsEvent e;
    ASSERT_EQ(os_event_create(&e, false, false), OS_EVENT_OK);
    os_event_set(&e);
    os_event_set(&e);  // a second set before any wait is not counted
    EXPECT_TRUE(os_event_wait(&e, 0));
    EXPECT_FALSE(os_event_wait(&e, 0));
    os_event_destroy(&e);
}

TEST(Event, ManualResetStaysSetUntilReset) {
    OsEvent e;
    ASSERT_EQ(os_event_create(&e, true, false), OS_EVENT_OK);
    os_event_set(&e);
    EXPECT_TRUE(os_event_wait(&e, 0));
    EXPECT_TRUE(os_event_wait(&e, 10));
    // Returns at once only because the event is still set; had an earlier wait cleared it, the
    // test would hang here.
    EXPECT_TRUE(os_event_wait(&e, OS_WAIT_INFINITE));
    os_event_reset(&e);
    EXPECT_FALSE(os_event_wait(&e, 0));
    os_event_destroy(&e);
}

TEST(Event, ResetClearsAnAutoResetEvent) {
    OsEvent e;
    ASSERT_EQ(os_event_create(&e, false, true), OS_EVENT_OK);
    os_event_reset(&e);
    EXPECT_FALSE(os_event_wait(&e, 0));
    os_event_destroy(&e);
}

TEST(Event, WaitOnUnsetEventTimesOutAfterAtLeastItsTime) {
    OsEvent e;
    ASSERT_EQ(os_event_create(&e, false, false), OS_EVENT_OK);
    uint64_t start = os_tick_ms64();
    EXPECT_FALSE(os_event_wait(&e, 100));
    // Loose: system timers may round the wait a little short.
    EXPECT_GE(os_tick_ms64() - start, 80u);
    os_event_destroy(&e);
}

TEST(Event, AutoResetWakesExactlyOneWaiterPerSet) {
    TwoWaiters tw;
    ASSERT_EQ(os_event_create(&tw.event, false, false), OS_EVENT_OK);
    tw.start();
    // Gives the threads time to reach their wait, so that the zero count below shows them held by
    // the event.
    os_sleep_ms(20);
    EXPECT_EQ(tw.passed.load(), 0);
    os_event_set(&tw.event);
    EXPECT_EQ(await_count(tw.passed, 1), 1);
    // Leaves time for a second waiter released by the same set to show up in the count.
    os_sleep_ms(100);
    EXPECT_EQ(tw.passed.load(), 1);
    os_event_set(&tw.event);
    EXPECT_EQ(await_count(tw.passed, 2), 2);
    tw.join();
    // Two sets were used up by two waits, so no signal is left over.
    EXPECT_FALSE(os_event_wait(&tw.event, 0));
    os_event_destroy(&tw.event);
}

TEST(Event, ManualResetReleasesEveryWaiter) {
    TwoWaiters tw;
    ASSERT_EQ(os_event_create(&tw.event, true, false), OS_EVENT_OK);
    tw.start();
    // The result does not hang on this sleep: a thread that arrives after the set still passes, as
    // the event stays set.
    os_sleep_ms(20);
    os_event_set(&tw.event);
    EXPECT_EQ(await_count(tw.passed, 2), 2);
    tw.join();
    // Neither waiter's wait cleared the event.
    EXPECT_TRUE(os_event_wait(&tw.event, 0));
    os_event_destroy(&tw.event);
}

TEST(Event, SetFromAnotherThreadEndsATimedWait) {
    OsEvent e;
    ASSERT_EQ(os_event_create(&e, false, false), OS_EVENT_OK);
    OsThread t;
    ASSERT_EQ(os_thread_create(&t, [](void* arg) {
        os_sleep_ms(20);
        os_event_set((OsEvent*)arg);
    }, &e, 0), OS_THREAD_OK);
    // The limit is far above the other thread's 20 ms delay, so true means the set ended the wait.
    // The event lives on this stack, hence the join before it is destroyed.
    EXPECT_TRUE(os_event_wait(&e, 10000));
    os_thread_join(&t);
    os_event_destroy(&e);
}
