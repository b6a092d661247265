/*
 * Checks the spin lock's size and alignment, its free state when zeroed or initialised, mutual
 * exclusion between two threads, and release at the end of a guard's scope.
 */
#include <gtest/gtest.h>

#include <thread>

#include "base/spinlock.h"

static SpinLock zeroed_lock;  // static storage starts free

TEST(SpinLock, FillsOneCacheLineAndStartsFree) {
    EXPECT_EQ(sizeof(SpinLock), 64u);
    EXPECT_EQ((uintptr_t)&zeroed_lock % 64, 0u);
    spin_lock(&zeroed_lock);  // would hang if the zeroed lock were held
    spin_unlock(&zeroed_lock);
}

TEST(SpinLock, TwoThreadsIncrementUnderTheLock) {
    SpinLock lock;
    spinlock_init(&lock);
    long counter = 0;
    // The counter is a plain long, so increments that overlapped could be lost and the sum fall
    // short of 2000000.
    auto work = [&] {
        for (int i = 0; i < 1000000; ++i) {
            SpinLockGuard guard(&lock);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 2000000);
}

TEST(SpinLock, ReleasedLockIsTakenAtOnceByAnotherThread) {
    SpinLock lock;
    spinlock_init(&lock);
    {
        SpinLockGuard guard(&lock);
        EXPECT_EQ(lock.word.load(), 1u);
    }
    EXPECT_EQ(lock.word.load(), 0u);
    // A plain bool is enough, since join() comes before the read.
    bool took = false;
    std::thread other([&] {
        spin_lock(&lock);
        took = true;
        spin_unlock(&lock);
    });
    other.join();
    EXPECT_TRUE(took);
}
