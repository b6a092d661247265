// What the processor offers, read once from CPUID before the program starts,
// and the choice of the PEXT path for the evaluation's pattern indices.
#pragma once
#include <string>
#include <vector>

#include "base/board.h"

struct CpuidRegs {
    u32 eax, ebx, ecx, edx;
};

struct CpuInfo {
    u32 highest_leaf;
    u32 highest_extended_leaf;
    char vendor[13];
    char brand[49];
    bool is_intel;
    bool is_amd;
    u32 leaf1_ecx, leaf1_edx;
    u32 leaf7_ebx, leaf7_ecx;
    u32 ext1_ecx, ext1_edx;
    std::vector<CpuidRegs> standard_leaves;  // leaf 0 .. highest_leaf
    std::vector<CpuidRegs> extended_leaves;  // 0x80000000 .. highest_extended_leaf
};

extern CpuInfo cpu_info;
extern u8 use_pext;

// Fills the record from a CPUID function (the real instruction, or a fake in tests).
void cpu_info_construct(CpuInfo& info, void (*cpuid)(u32 leaf, u32 subleaf, u32 regs[4]));

// PEXT is fast only on Intel parts; AMD before Zen 3 microcodes it slowly.
bool cpu_has_fast_pext(const CpuInfo& info);

// Sets use_pext from cpu_info.
void detect_fast_bmi2();
