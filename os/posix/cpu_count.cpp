#include <unistd.h>

#include "os/cpu.h"

int os_logical_processor_count() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int)n : 1;
}
