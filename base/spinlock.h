// A busy-wait lock for critical sections of a few dozen instructions shared by
// the search threads, alone on its cache line, and a guard that holds it for a block.
#pragma once
#include <atomic>

#include "base/board.h"

struct alignas(64) SpinLock {
    std::atomic<u32> word;  // 0 free, 1 held
    u8 unused[60];
};

void spinlock_init(SpinLock* lock);
void spin_lock(SpinLock* lock);

// Hot paths may inline this release store themselves.
inline void spin_unlock(SpinLock* lock) { lock->word.store(0, std::memory_order_release); }

struct SpinLockGuard {
    SpinLock* lock;
    explicit SpinLockGuard(SpinLock* l) : lock(l) { spin_lock(l); }
    ~SpinLockGuard() { spin_unlock(lock); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;
};
