/*
 * Produces 32-bit random numbers from one shared array of 624 words, which is renewed in place
 * when its words run out; each draw scrambles the next word on its way out.
 */
#include "engine/mersenne_twister.h"

static constexpr int MT_N = 624;
static constexpr int MT_M = 397;
static constexpr u32 MATRIX_A = 0x9908b0dfu;
static constexpr u32 UPPER_MASK = 0x80000000u;
static constexpr u32 LOWER_MASK = 0x7fffffffu;

// The generator's words and the next one to temper; MT_N + 1 marks a
// generator that was never seeded.
struct MtGenerator {
    u32 words[MT_N];
    int index = MT_N + 1;
};
static MtGenerator mt_generator;

void mt_seed(u32 seed) {
    u32* w = mt_generator.words;
    w[0] = seed;
    for (int i = 1; i < MT_N; ++i) w[i] = 69069u * w[i - 1];
    // Marks the words as used up, so the first draw renews them.
    mt_generator.index = MT_N;
}

static u32 twist(u32 upper, u32 lower, u32 far) {
    u32 y = (upper & UPPER_MASK) | (lower & LOWER_MASK);
    return far ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
}

static void regenerate() {
    u32* w = mt_generator.words;
    int k = 0;
    for (; k < MT_N - MT_M; ++k) w[k] = twist(w[k], w[k + 1], w[k + MT_M]);
    // From k = 227 the far word is one already renewed in this pass, w[0] first, so the loops must
    // run in ascending order.
    for (; k < MT_N - 1; ++k) w[k] = twist(w[k], w[k + 1], w[k + MT_M - MT_N]);
    w[MT_N - 1] = twist(w[MT_N - 1], w[0], w[MT_M - 1]);
    mt_generator.index = 0;
}

u32 genrand_int32() {
    if (mt_generator.index > MT_N) mt_seed(4357);
    if (mt_generator.index == MT_N) regenerate();
    u32 y = mt_generator.words[mt_generator.index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}
