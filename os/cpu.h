// Processor facts: CPUID and the number of logical processors.
#pragma once
#include <cstdint>

// Executes CPUID with the leaf and sub-leaf; regs receives EAX, EBX, ECX, EDX.
void os_cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
int os_logical_processor_count();
