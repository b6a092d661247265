#include "os/cpu.h"

#include <gtest/gtest.h>

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

TEST(Cpu, VendorIsTheTwelveCharactersOfLeafZero) {
    uint32_t r[4];
    os_cpuid(0, 0, r);
    char expect[13];
    memcpy(expect, &r[1], 4);
    memcpy(expect + 4, &r[3], 4);
    memcpy(expect + 8, &r[2], 4);
    expect[12] = 0;
    char vendor[13];
    memset(vendor, 'x', sizeof vendor);
    os_cpu_vendor(vendor);
    EXPECT_STREQ(vendor, expect);
    EXPECT_EQ(strlen(vendor), 12u);
}

TEST(Cpu, BrandIsTerminatedAndPresentWhenOffered) {
    char brand[49];
    memset(brand, 'x', sizeof brand);
    os_cpu_brand(brand);
    EXPECT_LE(strlen(brand), 48u);
    uint32_t r[4];
    os_cpuid(0x80000000u, 0, r);
    if (r[0] >= 0x80000004u) {
        EXPECT_GT(strlen(brand), 0u);
    }
}

TEST(Cpu, AtLeastOneLogicalProcessor) {
    EXPECT_GE(os_logical_processor_count(), 1);
}

// A tool pinned to a few cores (taskset, a container's CPU list) must size
// its pool by them, not by the machine.
TEST(Cpu, UsableProcessorsFollowTheAffinity) {
    EXPECT_GE(os_usable_processor_count(), 1);
    EXPECT_LE(os_usable_processor_count(), os_logical_processor_count());
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process & (~process + 1)));
    EXPECT_EQ(os_usable_processor_count(), 1);
    SetProcessAffinityMask(GetCurrentProcess(), process);
#else
    cpu_set_t saved, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(os_usable_processor_count(), 1);
    sched_setaffinity(0, sizeof saved, &saved);
#endif
}
