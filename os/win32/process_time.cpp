/*
 * Adds the kernel and user time of this process and gives whole milliseconds, or 0 on failure.
 */
#include <windows.h>

#include "os/clock.h"

uint64_t os_process_cpu_ms() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto ticks = [](const FILETIME& f) { return ((uint64_t)f.dwHighDateTime << 32) | f.dwLowDateTime; };
    return (ticks(kernel) + ticks(user)) / 10000u;  // 100 ns units
}
