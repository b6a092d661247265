/*
 * Hands events from the threads that post them to the loop that waits for them, first in, first
 * out, under one mutex.
 */
#include "dxp/event_queue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

static std::mutex queue_mutex;
static std::condition_variable queue_changed;
static std::deque<DxpEvent> queue;

void dxp_queue_notify(i32 kind, u32 generation) {
    {
        std::lock_guard<std::mutex> lock(queue_mutex);
        queue.push_back(DxpEvent{kind, generation});
    }
    queue_changed.notify_one();
}

bool dxp_queue_wait(DxpEvent* event, u32 timeout_ms) {
    std::unique_lock<std::mutex> lock(queue_mutex);
    // The condition is tested before waiting too, so an event queued earlier is returned at once.
    if (!queue_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return !queue.empty(); }))
        return false;
    *event = queue.front();
    queue.pop_front();
    return true;
}

void dxp_queue_clear() {
    std::lock_guard<std::mutex> lock(queue_mutex);
    queue.clear();
}
