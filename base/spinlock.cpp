#include "base/spinlock.h"

#include <cstring>

static_assert(sizeof(SpinLock) == 64 && alignof(SpinLock) == 64, "a lock fills one cache line");
static_assert(std::atomic<u32>::is_always_lock_free, "the lock word must be a plain u32");

void spinlock_init(SpinLock* lock) {
    lock->word.store(0, std::memory_order_relaxed);
    memset(lock->unused, 0, sizeof lock->unused);
}

void spin_lock(SpinLock* lock) {
    for (;;) {
        // Waiters read until the word changes, so the line stays shared
        // instead of bouncing between cores on every exchange.
        while (lock->word.load(std::memory_order_relaxed) != 0) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (lock->word.exchange(1) == 0) return;
    }
}
