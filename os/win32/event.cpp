/*
 * Wraps a Win32 event whose handle is kept in impl. After a failed creation or a destroy impl is
 * null; setting, resetting and destroying then do nothing, and a wait returns false at once.
 */
#include <windows.h>

#include "os/event.h"

static_assert(OS_WAIT_INFINITE == INFINITE, "infinite waits pass straight through");

int os_event_create(OsEvent* event, bool manual_reset, bool initially_set) {
    event->impl = CreateEventA(nullptr, manual_reset, initially_set, nullptr);
    return event->impl ? OS_EVENT_OK : OS_EVENT_FAILED;
}

void os_event_destroy(OsEvent* event) {
    if (event->impl) CloseHandle((HANDLE)event->impl);
    event->impl = nullptr;
}

void os_event_set(OsEvent* event) {
    if (event->impl) SetEvent((HANDLE)event->impl);
}

void os_event_reset(OsEvent* event) {
    if (event->impl) ResetEvent((HANDLE)event->impl);
}

// False covers a time-out and a failed wait alike. On an auto-reset event a successful wait also
// clears it, so one set lets one waiter through.
bool os_event_wait(OsEvent* event, uint32_t timeout_ms) {
    if (!event->impl) return false;
    return WaitForSingleObject((HANDLE)event->impl, timeout_ms) == WAIT_OBJECT_0;
}
