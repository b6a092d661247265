// A disk that is full for this process: no file may grow past `limit` bytes
// while the record lives (RLIMIT_FSIZE; a write past it fails with EFBIG,
// after what fitted was written, as on a disk that fills). Files already
// larger keep their size. Not on Windows, where the tests that use it skip.
#pragma once
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

struct FullDisk {
    rlimit old_limit{};
    struct sigaction old_action{};
    explicit FullDisk(uint64_t limit) {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &old_action);
        getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit now = old_limit;
        now.rlim_cur = (rlim_t)limit;
        setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old_limit);
        sigaction(SIGXFSZ, &old_action, nullptr);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
};
#define VELMORA_FULL_DISK_TESTS 1
#endif
