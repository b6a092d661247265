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

// The affinity mask covers one processor group; on a machine of several the
// process may run in any of them, so the whole count stands.
int os_usable_processor_count() {
    DWORD_PTR process = 0, system = 0;
    if (GetActiveProcessorGroupCount() == 1 && GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        int n = __builtin_popcountll((unsigned long long)process);
        if (n > 0) return n;
    }
    return os_logical_processor_count();
}
