/*
 * Runs processor detection against a cpuid function that answers from one global record, so each
 * table row can pose as another machine. The record must be filled before the construct call,
 * which queries it through the function pointer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/cpu_features.h"

namespace {

// A fake processor: vendor, highest standard leaf and leaf 7 EBX.
struct FakeCpu {
    const char* vendor;
    u32 highest_leaf;
    u32 leaf7_ebx;
};
FakeCpu fake;

void fake_cpuid(u32 leaf, u32 subleaf, u32 regs[4]) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    if (leaf == 0) {
        regs[0] = fake.highest_leaf;
        // Leaf 0 spreads the vendor over EBX, EDX and ECX in that order, hence indexes 1, 3, 2:
        // "Genu", "ineI", "ntel".
        memcpy(&regs[1], fake.vendor + 0, 4);
        memcpy(&regs[3], fake.vendor + 4, 4);
        memcpy(&regs[2], fake.vendor + 8, 4);
    } else if (leaf == 7) {
        regs[1] = fake.leaf7_ebx;  // answered even when beyond the highest leaf
    }
}

TEST(CpuFeatures, PextOnlyForIntelWithBmi2) {
    struct Case {
        FakeCpu cpu;
        bool pext;
    } cases[] = {
        {{"GenuineIntel", 7, 1u << 8}, true},
        {{"AuthenticAMD", 7, 1u << 8}, false},
        {{"GenuineIntel", 7, 0}, false},
        {{"GenuineIntel", 6, 1u << 8}, false},  // leaf 7 not offered
    };
    for (const Case& c : cases) {
        fake = c.cpu;
        CpuInfo info;
        cpu_info_construct(info, fake_cpuid);
        EXPECT_EQ(cpu_has_fast_pext(info), c.pext) << c.cpu.vendor << " leaf " << c.cpu.highest_leaf;
        EXPECT_STREQ(info.vendor, c.cpu.vendor);
        // Leaves count from 0, so a highest leaf of 7 gives 8 entries.
        EXPECT_EQ(info.standard_leaves.size(), c.cpu.highest_leaf + 1);
    }
}

}  // namespace
