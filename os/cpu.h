// Processor facts: CPUID, its vendor and brand texts, and the number of
// logical processors.
#pragma once
#include <cstdint>

// Executes CPUID with the leaf and sub-leaf; regs receives EAX, EBX, ECX, EDX.
void os_cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
// The 12 characters of leaf 0 (EBX, EDX, ECX), NUL-terminated.
void os_cpu_vendor(char vendor[13]);
// The 48 characters of leaves 0x80000002..4, NUL-terminated; empty when the
// processor does not offer them.
void os_cpu_brand(char brand[49]);
int os_logical_processor_count();
// The logical processors this process may run on (its affinity, as a
// container's or taskset's CPU list narrows it); tools size their pools by it.
int os_usable_processor_count();
