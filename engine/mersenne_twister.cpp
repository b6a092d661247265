#include "engine/mersenne_twister.h"

static constexpr int MT_N = 624;
static constexpr int MT_M = 397;
static constexpr u32 MATRIX_A = 0x9908b0dfu;
static constexpr u32 UPPER_MASK = 0x80000000u;
static constexpr u32 LOWER_MASK = 0x7fffffffu;

static u32 mt_state[MT_N];
// MT_N + 1 marks a generator that was never seeded.
static int mt_index = MT_N + 1;

void mt_seed(u32 seed) {
    mt_state[0] = seed;
    for (int i = 1; i < MT_N; ++i) mt_state[i] = 69069u * mt_state[i - 1];
    mt_index = MT_N;
}

static u32 twist(u32 upper, u32 lower, u32 far) {
    u32 y = (upper & UPPER_MASK) | (lower & LOWER_MASK);
    return far ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
}

static void regenerate() {
    int k = 0;
    for (; k < MT_N - MT_M; ++k) mt_state[k] = twist(mt_state[k], mt_state[k + 1], mt_state[k + MT_M]);
    for (; k < MT_N - 1; ++k) mt_state[k] = twist(mt_state[k], mt_state[k + 1], mt_state[k + MT_M - MT_N]);
    mt_state[MT_N - 1] = twist(mt_state[MT_N - 1], mt_state[0], mt_state[MT_M - 1]);
    mt_index = 0;
}

u32 genrand_int32() {
    if (mt_index > MT_N) mt_seed(4357);
    if (mt_index == MT_N) regenerate();
    u32 y = mt_state[mt_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}
