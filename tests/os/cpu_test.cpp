/*
 * Checks the processor queries against raw CPUID leaves and against each other, and the usable
 * count once more with the process held to one processor.
 */
#include "os/cpu.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/one_processor.h"

TEST(Cpu, VendorIsTheTwelveCharactersOfLeafZero) {
    uint32_t r[4];
    os_cpuid(0, 0, r);
    char expect[13];
    // Leaf 0 spreads the vendor text over EBX, EDX and ECX in that order, hence the indexes 1, 3,
    // 2.
    memcpy(expect, &r[1], 4);
    memcpy(expect + 4, &r[3], 4);
    memcpy(expect + 8, &r[2], 4);
    expect[12] = 0;
    char vendor[13];
    // Filled with x so that the terminator can only come from the call.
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
    // Leaf 0x80000000 reports the highest extended leaf; the brand text takes 0x80000002 to
    // 0x80000004.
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
    OneProcessor one;
    ASSERT_TRUE(one.pinned);
    EXPECT_EQ(os_usable_processor_count(), 1);
}
