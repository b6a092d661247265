// Zeroed page-granular memory straight from the system (hashtable, database
// caches and file images) and the machine's memory figures.
#pragma once
#include <cstddef>
#include <cstdint>

// Byte counts; 0 where the platform has no such figure.
struct OsMemoryStatus {
    uint32_t percent_in_use;  // of physical memory
    uint64_t total_physical;
    uint64_t free_physical;
    uint64_t total_paging;    // commit limit: physical memory plus swap
    uint64_t free_paging;
    uint64_t total_virtual;   // this process's user address space
    uint64_t free_virtual;
};

// Zeroed, page-aligned block of bytes rounded up to whole pages; null on
// failure or for 0 bytes. Release it with the same byte count.
void* os_alloc_pages(size_t bytes);
void os_free_pages(void* block, size_t bytes);
size_t os_page_size();
// 0 on success, 1 when the status cannot be read (the record is then zeroed).
int os_memory_status(OsMemoryStatus* status);
uint64_t os_total_physical_memory();      // 0 when unknown
uint64_t os_available_physical_memory();  // 0 when unknown
