/*
 * Counts the online processors or those in this process's affinity mask, and never returns less
 * than 1.
 */
#include <sched.h>
#include <unistd.h>

#include "os/cpu.h"

int os_logical_processor_count() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}

int os_usable_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    // Also reached when the system's mask is larger than cpu_set_t.
    return os_logical_processor_count();
}
