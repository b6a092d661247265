/*
 * Hands out whole pages from anonymous mappings and reports the machine's and the process's memory
 * in bytes. Allocating and freeing put the byte count through the same rounding, so a block must
 * be freed with the size it was asked for. A status is built in two steps, physical and paging
 * figures first, address space second. The two single-figure queries take a whole status each time
 * and pick one field, with 0 for a failure.
 */
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "os/memory.h"

// The user half of the x86-64 address space with four-level paging.
static constexpr uint64_t USER_ADDRESS_SPACE = 1ull << 47;

size_t os_page_size() {
    long n = sysconf(_SC_PAGESIZE);
    return n > 0 ? (size_t)n : 4096;
}

// Zero is the refusal, for an empty request and for one so near SIZE_MAX that the addition below
// could wrap. With 4096-byte pages, 1 gives 4096, 4096 stays as it is and 4097 gives 8192.
static size_t round_to_pages(size_t bytes) {
    size_t page = os_page_size();
    if (bytes == 0 || bytes > SIZE_MAX - page) return 0;
    return (bytes + page - 1) / page * page;
}

void* os_alloc_pages(size_t bytes) {
    size_t size = round_to_pages(bytes);
    if (size == 0) return nullptr;
    // Anonymous mappings are zero-filled and page-aligned.
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void os_free_pages(void* block, size_t bytes) {
    size_t size = round_to_pages(bytes);
    if (block && size) munmap(block, size);
}

// Reads "Key:   N kB" lines; false when a key is missing.
static bool read_meminfo_kb(const char* path, const char* const* keys, uint64_t* values, int count) {
    FILE* f = fopen(path, "r");
    if (!f) return false;
    int found = 0;
    char line[256];
    while (found < count && fgets(line, sizeof line, f)) {
        for (int i = 0; i < count; ++i) {
            size_t n = strlen(keys[i]);
            unsigned long long v = 0;
            // The colon keeps a key from matching a longer name that merely begins with it.
            // Reading line[n] stays inside the string, since n characters have just matched.
            if (strncmp(line, keys[i], n) == 0 && line[n] == ':' &&
                sscanf(line + n + 1, "%llu", &v) == 1) {
                values[i] = v;
                ++found;
            }
        }
    }
    fclose(f);
    return found == count;
}

static bool read_physical(OsMemoryStatus* s) {
    static const char* const keys[] = {"MemTotal", "MemAvailable", "SwapTotal", "SwapFree"};
    uint64_t kb[4] = {};
    if (read_meminfo_kb("/proc/meminfo", keys, kb, 4)) {
        s->total_physical = kb[0] * 1024;
        s->free_physical = kb[1] * 1024;
        // Paging figures are memory and swap together: 8 GB of memory with 2 GB of swap gives 10
        // GB.
        s->total_paging = (kb[0] + kb[2]) * 1024;
        s->free_paging = (kb[1] + kb[3]) * 1024;
        return true;
    }
    // Used when /proc/meminfo cannot be read or lacks a key. There is no count of reclaimable
    // cache here, so free memory is just the free and buffer pages.
    struct sysinfo si;
    if (sysinfo(&si) != 0) return false;
    uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    s->total_physical = (uint64_t)si.totalram * unit;
    s->free_physical = (uint64_t)(si.freeram + si.bufferram) * unit;
    s->total_paging = s->total_physical + (uint64_t)si.totalswap * unit;
    s->free_paging = s->free_physical + (uint64_t)si.freeswap * unit;
    return true;
}

static void read_virtual(OsMemoryStatus* s) {
    uint64_t total = USER_ADDRESS_SPACE;
    struct rlimit rl;
    // A limit on the process's address space lowers the total, since mappings beyond it are
    // refused.
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < total)
        total = rl.rlim_cur;
    static const char* const keys[] = {"VmSize"};
    uint64_t kb[1] = {};
    uint64_t used = read_meminfo_kb("/proc/self/status", keys, kb, 1) ? kb[0] * 1024 : 0;
    s->total_virtual = total;
    // An unreadable VmSize counts as nothing used; usage at or above the total gives 0 instead of
    // wrapping.
    s->free_virtual = used < total ? total - used : 0;
}

int os_memory_status(OsMemoryStatus* status) {
    memset(status, 0, sizeof *status);
    // A total of zero is a failure too, because it is the divisor below.
    if (!read_physical(status) || status->total_physical == 0) {
        memset(status, 0, sizeof *status);
        return 1;
    }
    // Keeps the subtraction from wrapping and the percentage within 0 to 100. With 16 GB in all
    // and 4 GB free, 12 GB are used and the result is 75.
    if (status->free_physical > status->total_physical) status->free_physical = status->total_physical;
    uint64_t used = status->total_physical - status->free_physical;
    status->percent_in_use = (uint32_t)(used * 100 / status->total_physical);
    read_virtual(status);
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
