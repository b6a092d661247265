#include "os/thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "os/clock.h"

namespace {

struct Counter {
    std::atomic<int> value{0};
    std::atomic<uint32_t> seen_id{0};
};

void count_up(void* arg) {
    Counter* c = (Counter*)arg;
    c->seen_id = os_current_thread_id();
    c->value.fetch_add(1);
}

// Each level keeps a 4 KB buffer live across the recursive call, so the
// compiler can neither drop it nor turn the recursion into a loop.
int recurse(int depth) {
    volatile char frame[4096];
    frame[0] = (char)depth;
    frame[sizeof frame - 1] = (char)depth;
    if (depth == 0) return frame[0];
    return recurse(depth - 1) + frame[sizeof frame - 1] - (char)depth + 1;
}

struct Recursion {
    int depth;
    int result;
};

void deep(void* arg) {
    Recursion* r = (Recursion*)arg;
    r->result = recurse(r->depth);
}

// Static, so a detached thread never touches a finished test's stack.
std::atomic<bool> detached_go{false};
std::atomic<bool> detached_done{false};

void run_detached(void*) {
    while (!detached_go.load()) os_sleep_ms(1);
    detached_done = true;
}

}  // namespace

TEST(Thread, RunsProcWithArgumentAndJoinWaitsForIt) {
    Counter c;
    OsThread t;
    ASSERT_EQ(os_thread_create(&t, count_up, &c, 0), OS_THREAD_OK);
    EXPECT_NE(t.id, 0u);
    EXPECT_NE(t.id, os_current_thread_id());
    uint32_t id = t.id;
    ASSERT_EQ(os_thread_join(&t), OS_THREAD_OK);
    EXPECT_EQ(c.value.load(), 1);
    EXPECT_EQ(c.seen_id.load(), id);
    EXPECT_EQ(t.handle, 0u);
    EXPECT_EQ(os_thread_join(&t), OS_THREAD_FAILED);
}

TEST(Thread, LargeStackHoldsDeepRecursion) {
    // About 10 MB of frames: more than the 8 MB default of Linux threads and
    // far more than the 1-2 MB of Windows threads.
    Recursion r = {2500, -1};
    OsThread t;
    ASSERT_EQ(os_thread_create(&t, deep, &r, 16u << 20), OS_THREAD_OK);
    ASSERT_EQ(os_thread_join(&t), OS_THREAD_OK);
    EXPECT_EQ(r.result, 2500);
}

TEST(Thread, TinyStackRequestIsRaisedToWhatThePlatformNeeds) {
    Counter c;
    OsThread t;
    ASSERT_EQ(os_thread_create(&t, count_up, &c, 1), OS_THREAD_OK);
    ASSERT_EQ(os_thread_join(&t), OS_THREAD_OK);
    EXPECT_EQ(c.value.load(), 1);
}

TEST(Thread, DetachedThreadRunsOn) {
    OsThread t;
    ASSERT_EQ(os_thread_create(&t, run_detached, nullptr, 0), OS_THREAD_OK);
    ASSERT_EQ(os_thread_detach(&t), OS_THREAD_OK);
    EXPECT_EQ(t.handle, 0u);
    EXPECT_EQ(os_thread_detach(&t), OS_THREAD_FAILED);
    detached_go = true;
    // Two minutes at most: a loaded machine may leave the thread unscheduled
    // for seconds.
    for (uint64_t start = os_tick_ms64(); !detached_done.load() && os_tick_ms64() - start < 120000;) os_sleep_ms(1);
    EXPECT_TRUE(detached_done.load());
}

TEST(Thread, ManyThreadsEachGetTheirOwnArgument) {
    constexpr int N = 8;
    Counter counters[N];
    OsThread threads[N];
    for (int i = 0; i < N; ++i)
        ASSERT_EQ(os_thread_create(&threads[i], count_up, &counters[i], 4u << 20), OS_THREAD_OK);
    for (int i = 0; i < N; ++i) ASSERT_EQ(os_thread_join(&threads[i]), OS_THREAD_OK);
    for (int i = 0; i < N; ++i) {
        EXPECT_EQ(counters[i].value.load(), 1) << i;
        for (int j = 0; j < i; ++j) EXPECT_NE(counters[i].seen_id.load(), counters[j].seen_id.load());
    }
}
