// Threads with an explicit stack size: search threads recurse deeply and need
// several megabytes, more than a platform's default stack gives.
#pragma once
#include <cstddef>
#include <cstdint>

typedef void (*OsThreadProc)(void* arg);

struct OsThread {
    uintptr_t handle;  // platform handle; 0 when no thread is attached
    uint32_t id;       // the operating system's thread identifier
};

constexpr int OS_THREAD_OK = 0;
constexpr int OS_THREAD_FAILED = 1;

// Starts proc(arg) on a new thread whose stack holds at least stack_bytes
// (0: the platform's default). Returns once the thread runs and its id is known.
int os_thread_create(OsThread* thread, OsThreadProc proc, void* arg, size_t stack_bytes);
// Waits for the thread to end and releases it; the record is emptied.
int os_thread_join(OsThread* thread);
// Lets the thread run on unowned; its resources go when it ends.
int os_thread_detach(OsThread* thread);
uint32_t os_current_thread_id();
