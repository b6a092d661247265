#include <windows.h>

#include "os/cpu.h"

// Sums the processors of every NUMA node, so machines with more than one
// processor group of 64 are counted whole.
int os_logical_processor_count() {
    ULONG highest = 0;
    int total = 0;
    if (GetNumaHighestNodeNumber(&highest)) {
        for (USHORT node = 0; node <= highest; ++node) {
            ULONGLONG mask = 0;
            if (GetNumaNodeProcessorMask((UCHAR)node, &mask)) total += __builtin_popcountll(mask);
        }
    }
    if (total == 0) {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        total = (int)si.dwNumberOfProcessors;
    }
    return total > 0 ? total : 1;
}
