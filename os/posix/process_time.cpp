/*
 * Gives the processor time used by all threads of the process together, in whole milliseconds, or
 * 0 when the clock fails.
 */
#include <time.h>

#include "os/clock.h"

uint64_t os_process_cpu_ms() {
    timespec t;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
    return (uint64_t)t.tv_sec * 1000u + (uint64_t)t.tv_nsec / 1000000u;
}
