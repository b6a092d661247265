/*
 * Creates, joins and detaches Win32 threads. A new thread starts in a trampoline that copies its
 * procedure and argument from the creator's stack, reports that, and then runs the procedure.
 * Joining or detaching closes the handle and sets it to 0, after which both refuse the same
 * OsThread.
 */
#include <windows.h>

#include <atomic>

#include "os/thread.h"

// Lives on the creator's stack: the creator waits until the new thread has
// copied what it needs.
struct ThreadStart {
    OsThreadProc proc;
    void* arg;
    std::atomic<bool> started;
};

static DWORD WINAPI thread_trampoline(LPVOID p) {
    ThreadStart* start = (ThreadStart*)p;
    OsThreadProc proc = start->proc;
    void* arg = start->arg;
    // After this store the creator may return and its ThreadStart is gone, so start must not be
    // used below. The release pairs with the acquire load in os_thread_create.
    start->started.store(true, std::memory_order_release);
    proc(arg);
    return 0;
}

int os_thread_create(OsThread* thread, OsThreadProc proc, void* arg, size_t stack_bytes) {
    thread->handle = 0;
    thread->id = 0;
    ThreadStart start;
    start.proc = proc;
    start.arg = arg;
    start.started.store(false);
    DWORD id = 0;
    // The size is the reservation; pages are committed as the stack grows.
    HANDLE h = CreateThread(nullptr, stack_bytes, thread_trampoline, &start,
                            stack_bytes ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, &id);
    if (!h) return OS_THREAD_FAILED;
    while (!start.started.load(std::memory_order_acquire)) SwitchToThread();
    thread->handle = (uintptr_t)h;
    thread->id = (uint32_t)id;
    return OS_THREAD_OK;
}

int os_thread_join(OsThread* thread) {
    if (thread->handle == 0) return OS_THREAD_FAILED;
    HANDLE h = (HANDLE)thread->handle;
    // If the wait fails the handle is kept, so the join can be tried again.
    if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) return OS_THREAD_FAILED;
    CloseHandle(h);
    thread->handle = 0;
    thread->id = 0;
    return OS_THREAD_OK;
}

int os_thread_detach(OsThread* thread) {
    if (thread->handle == 0) return OS_THREAD_FAILED;
    // Closing the handle does not stop the thread; it only gives up the means to wait for it.
    CloseHandle((HANDLE)thread->handle);
    thread->handle = 0;
    thread->id = 0;
    return OS_THREAD_OK;
}

uint32_t os_current_thread_id() {
    return (uint32_t)GetCurrentThreadId();
}
