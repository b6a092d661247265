// Narrows the test to one processor while it lives, as taskset or a
// container's CPU list would, and gives the old affinity back at the end: the
// process's on Windows, the calling thread's (the one that counts) elsewhere.
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

struct OneProcessor {
    bool pinned = false;
#ifdef _WIN32
    DWORD_PTR saved = 0;
    OneProcessor() {
        DWORD_PTR system = 0;
        if (GetProcessAffinityMask(GetCurrentProcess(), &saved, &system))
            pinned = SetProcessAffinityMask(GetCurrentProcess(), saved & (~saved + 1)) != 0;
    }
    ~OneProcessor() {
        if (pinned) SetProcessAffinityMask(GetCurrentProcess(), saved);
    }
#else
    cpu_set_t saved;
    OneProcessor() {
        if (sched_getaffinity(0, sizeof saved, &saved) != 0) return;
        int first = 0;
        while (!CPU_ISSET(first, &saved)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor() {
        if (pinned) sched_setaffinity(0, sizeof saved, &saved);
    }
#endif
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;
};
