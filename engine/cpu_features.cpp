/*
 * Reads the processor's CPUID leaves into one global record during static initialisation and
 * derives from it whether to use PEXT. The record is filled through a function pointer, so the
 * same decoding works on any source of register values. The PEXT switch is separate: it stays 0
 * until detect_fast_bmi2 is called, which must happen after the record is built.
 */
#include "engine/cpu_features.h"

#include <cstring>

#include "os/cpu.h"

u8 use_pext;

static void os_cpuid_u32(u32 leaf, u32 subleaf, u32 regs[4]) { os_cpuid(leaf, subleaf, regs); }

static CpuInfo make_cpu_info() {
    CpuInfo info;
    cpu_info_construct(info, os_cpuid_u32);
    return info;
}

CpuInfo cpu_info = make_cpu_info();

static CpuidRegs read_leaf(void (*cpuid)(u32, u32, u32*), u32 leaf) {
    u32 r[4] = {0, 0, 0, 0};
    cpuid(leaf, 0, r);
    return CpuidRegs{r[0], r[1], r[2], r[3]};
}

void cpu_info_construct(CpuInfo& info, void (*cpuid)(u32 leaf, u32 subleaf, u32 regs[4])) {
    // Clearing first makes features of leaves the processor does not report read as absent.
    info = CpuInfo{};
    CpuidRegs leaf0 = read_leaf(cpuid, 0);
    info.highest_leaf = leaf0.eax;
    // Leaf 0 is read again so that a leaf's number is also its index. The cap of 0x100 bounds the
    // loop whatever the processor reports.
    for (u32 leaf = 0; leaf <= info.highest_leaf && leaf < 0x100; ++leaf)
        info.standard_leaves.push_back(read_leaf(cpuid, leaf));

    // CPUID spreads the vendor text over EBX, EDX, ECX in that order: "Genu", "ineI", "ntel".
    memcpy(info.vendor + 0, &leaf0.ebx, 4);
    memcpy(info.vendor + 4, &leaf0.edx, 4);
    memcpy(info.vendor + 8, &leaf0.ecx, 4);
    info.vendor[12] = 0;
    info.is_intel = strcmp(info.vendor, "GenuineIntel") == 0;
    info.is_amd = strcmp(info.vendor, "AuthenticAMD") == 0;

    if (info.highest_leaf >= 1) {
        info.leaf1_ecx = info.standard_leaves[1].ecx;
        info.leaf1_edx = info.standard_leaves[1].edx;
    }
    if (info.highest_leaf >= 7) {
        info.leaf7_ebx = info.standard_leaves[7].ebx;
        info.leaf7_ecx = info.standard_leaves[7].ecx;
    }

    info.highest_extended_leaf = read_leaf(cpuid, 0x80000000).eax;
    // A highest leaf outside this range means there are no usable extended leaves, and the brand
    // stays empty.
    if (info.highest_extended_leaf >= 0x80000000 && info.highest_extended_leaf < 0x80000100) {
        for (u32 leaf = 0x80000000; leaf <= info.highest_extended_leaf; ++leaf)
            info.extended_leaves.push_back(read_leaf(cpuid, leaf));
        if (info.highest_extended_leaf >= 0x80000001) {
            info.ext1_ecx = info.extended_leaves[1].ecx;
            info.ext1_edx = info.extended_leaves[1].edx;
        }
        if (info.highest_extended_leaf >= 0x80000004) {
            for (int i = 0; i < 3; ++i) {
                // Leaves 0x80000002 to 0x80000004 sit at indices 2 to 4 and give 16 characters
                // each, 48 in all before the terminator.
                const CpuidRegs& r = info.extended_leaves[2 + i];
                memcpy(info.brand + 16 * i + 0, &r.eax, 4);
                memcpy(info.brand + 16 * i + 4, &r.ebx, 4);
                memcpy(info.brand + 16 * i + 8, &r.ecx, 4);
                memcpy(info.brand + 16 * i + 12, &r.edx, 4);
            }
        }
    }
    info.brand[48] = 0;
}

// Bit 8 of EBX in leaf 7 is the BMI2 flag, the extension PEXT belongs to.
bool cpu_has_fast_pext(const CpuInfo& info) { return ((info.leaf7_ebx >> 8) & 1) && info.is_intel; }

void detect_fast_bmi2() { use_pext = cpu_has_fast_pext(cpu_info) ? 1 : 0; }
