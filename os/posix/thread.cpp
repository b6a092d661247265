/*
 * Runs procedures on pthreads and keeps each pthread_t as an integer in the caller's record, where
 * 0 means no thread. Creation hands the procedure over in a start record on its own stack and
 * returns once the new thread has published its id. The thread is then either joined or detached;
 * success empties the record, so a second try fails instead of using a released thread.
 */
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "os/thread.h"

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "pthread_t must fit the handle field");

// Lives on the creator's stack: the creator waits until the new thread has
// copied what it needs and published its id.
struct ThreadStart {
    OsThreadProc proc;
    void* arg;
    std::atomic<uint32_t> id;
    std::atomic<bool> started;
};

static void* thread_trampoline(void* p) {
    ThreadStart* start = (ThreadStart*)p;
    // Both fields are copied before started is set, because from then on the creator may return
    // and the start record is gone.
    OsThreadProc proc = start->proc;
    void* arg = start->arg;
    start->id.store(os_current_thread_id(), std::memory_order_relaxed);
    // The release store pairs with the creator's acquire load, which makes the relaxed store of
    // the id visible to it.
    start->started.store(true, std::memory_order_release);
    proc(arg);
    return nullptr;
}

// Raises the size to the system's minimum, then to whole pages, since some systems refuse other
// sizes; 0 means it would overflow. With 4096-byte pages and a minimum of 16384, 20000 becomes
// 20480.
static size_t round_stack_size(size_t bytes) {
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    if (bytes < (size_t)PTHREAD_STACK_MIN) bytes = PTHREAD_STACK_MIN;
    if (bytes > SIZE_MAX - page) return 0;
    return (bytes + page - 1) / page * page;
}

int os_thread_create(OsThread* thread, OsThreadProc proc, void* arg, size_t stack_bytes) {
    thread->handle = 0;
    thread->id = 0;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return OS_THREAD_FAILED;
    if (stack_bytes != 0) {
        size_t size = round_stack_size(stack_bytes);
        if (size == 0 || pthread_attr_setstacksize(&attr, size) != 0) {
            pthread_attr_destroy(&attr);
            return OS_THREAD_FAILED;
        }
    }
    ThreadStart start;
    start.proc = proc;
    start.arg = arg;
    start.id.store(0);
    start.started.store(false);
    pthread_t t;
    int rc = pthread_create(&t, &attr, thread_trampoline, &start);
    pthread_attr_destroy(&attr);
    if (rc != 0) return OS_THREAD_FAILED;
    while (!start.started.load(std::memory_order_acquire)) sched_yield();
    // Cleared first so that no stray bytes remain if pthread_t is narrower than the field. The
    // bytes are copied, not cast, because pthread_t may be an integer or a pointer.
    uintptr_t handle = 0;
    memcpy(&handle, &t, sizeof t);
    thread->handle = handle;
    thread->id = start.id.load(std::memory_order_relaxed);
    return OS_THREAD_OK;
}

static pthread_t handle_thread(const OsThread* thread) {
    pthread_t t;
    memcpy(&t, &thread->handle, sizeof t);
    return t;
}

int os_thread_join(OsThread* thread) {
    if (thread->handle == 0) return OS_THREAD_FAILED;
    // A failed join leaves the record filled, so the thread is still owned.
    if (pthread_join(handle_thread(thread), nullptr) != 0) return OS_THREAD_FAILED;
    thread->handle = 0;
    thread->id = 0;
    return OS_THREAD_OK;
}

int os_thread_detach(OsThread* thread) {
    if (thread->handle == 0) return OS_THREAD_FAILED;
    if (pthread_detach(handle_thread(thread)) != 0) return OS_THREAD_FAILED;
    thread->handle = 0;
    thread->id = 0;
    return OS_THREAD_OK;
}

// The kernel's thread id, as system tools show it, not the pthread_t kept in the handle.
uint32_t os_current_thread_id() {
    return (uint32_t)syscall(SYS_gettid);
}
