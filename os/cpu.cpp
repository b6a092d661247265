/*
 * Runs CPUID and copies the bytes of its registers out as text.
 */
#include "os/cpu.h"

#include <cpuid.h>

#include <cstring>

void os_cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subleaf, a, b, c, d);
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
}

void os_cpu_vendor(char vendor[13]) {
    uint32_t r[4];
    os_cpuid(0, 0, r);
    memcpy(vendor, &r[1], 4);
    memcpy(vendor + 4, &r[3], 4);
    memcpy(vendor + 8, &r[2], 4);
    vendor[12] = 0;
}

void os_cpu_brand(char brand[49]) {
    brand[0] = 0;
    uint32_t r[4];
    os_cpuid(0x80000000u, 0, r);
    // Leaf 0x80000000 returns the highest extended leaf; too low a value leaves the brand empty.
    if (r[0] < 0x80000004u) return;
    for (uint32_t i = 0; i < 3; ++i) {
        os_cpuid(0x80000002u + i, 0, r);
        // With i = 2 this fills bytes 32 to 47, just before the NUL.
        memcpy(brand + 16 * i, r, 16);
    }
    brand[48] = 0;
}
