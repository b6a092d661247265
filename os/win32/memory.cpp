/*
 * Takes zeroed pages straight from the system and reports memory figures in bytes. The two
 * single-figure queries read a whole status and give 0 when that fails.
 */
#include <windows.h>

#include <cstring>

#include "os/memory.h"

size_t os_page_size() {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    return si.dwPageSize ? si.dwPageSize : 4096;
}

void* os_alloc_pages(size_t bytes) {
    if (bytes == 0) return nullptr;
    // Committed pages are zero and page-aligned; the system rounds the size up.
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// MEM_RELEASE requires a size of 0 and the address that the allocation returned, and gives back
// the whole reservation, so bytes plays no part here.
void os_free_pages(void* block, size_t bytes) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}

int os_memory_status(OsMemoryStatus* status) {
    memset(status, 0, sizeof *status);
    MEMORYSTATUSEX ms;
    // The system checks this length and fails the call when it is not set.
    ms.dwLength = sizeof ms;
    if (!GlobalMemoryStatusEx(&ms)) return 1;
    status->percent_in_use = ms.dwMemoryLoad;
    status->total_physical = ms.ullTotalPhys;
    status->free_physical = ms.ullAvailPhys;
    // This is the commit limit, physical memory and page files together, not the size of the page
    // file alone.
    status->total_paging = ms.ullTotalPageFile;
    status->free_paging = ms.ullAvailPageFile;
    status->total_virtual = ms.ullTotalVirtual;
    status->free_virtual = ms.ullAvailVirtual;
    return 0;
}

uint64_t os_total_physical_memory() {
    OsMemoryStatus s;
    return os_memory_status(&s) == 0 ? s.total_physical : 0;
}

uint64_t os_available_physical_memory() {
    OsMemoryStatus s;
    return os_memory_status(&s) == 0 ? s.free_physical : 0;
}
