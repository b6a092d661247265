// Events that threads sleep on: auto-reset (one waiter passes and the event
// clears) and manual-reset (stays set until reset, every waiter passes).
#pragma once
#include <cstdint>

constexpr uint32_t OS_WAIT_INFINITE = 0xFFFFFFFFu;

struct OsEvent {
    void* impl;  // null when not created
};

constexpr int OS_EVENT_OK = 0;
constexpr int OS_EVENT_FAILED = 1;

int os_event_create(OsEvent* event, bool manual_reset, bool initially_set);
void os_event_destroy(OsEvent* event);
void os_event_set(OsEvent* event);
void os_event_reset(OsEvent* event);
// True when the event was signalled within timeout_ms (OS_WAIT_INFINITE waits
// for ever); an auto-reset event is cleared by the wait that passes it.
bool os_event_wait(OsEvent* event, uint32_t timeout_ms);
