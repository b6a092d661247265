/*
 * Turns a byte string into 32 bits: each twelve-byte block is added to three words that mix stirs
 * together, then the tail and the length go in before a last mix, whose third word is the result.
 */
#include "engine/lookup2.h"

static inline void mix(u32& a, u32& b, u32& c) {
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

// Builds the word low byte first, so the hash does not depend on the machine's byte order and k
// needs no alignment.
static inline u32 word_at(const u8* k) {
    return (u32)k[0] | ((u32)k[1] << 8) | ((u32)k[2] << 16) | ((u32)k[3] << 24);
}

u32 hash_bytes(const u8* k, size_t length, u32 initial) {
    u32 a = 0x9e3779b9u, b = 0x9e3779b9u, c = initial;
    size_t left = length;
    while (left >= 12) {
        a += word_at(k);
        b += word_at(k + 4);
        c += word_at(k + 8);
        mix(a, b, c);
        k += 12;
        left -= 12;
    }
    // The low byte of c is reserved for the length.
    c += (u32)length;
    // With 14 bytes, two are left after one block, so k[1] and k[0] go into a while c has gained
    // 14.
    switch (left) {
    case 11: c += (u32)k[10] << 24; [[fallthrough]];
    case 10: c += (u32)k[9] << 16; [[fallthrough]];
    case 9: c += (u32)k[8] << 8; [[fallthrough]];
    case 8: b += (u32)k[7] << 24; [[fallthrough]];
    case 7: b += (u32)k[6] << 16; [[fallthrough]];
    case 6: b += (u32)k[5] << 8; [[fallthrough]];
    case 5: b += k[4]; [[fallthrough]];
    case 4: a += (u32)k[3] << 24; [[fallthrough]];
    case 3: a += (u32)k[2] << 16; [[fallthrough]];
    case 2: a += (u32)k[1] << 8; [[fallthrough]];
    case 1: a += k[0]; break;
    default: break;
    }
    mix(a, b, c);
    return c;
}
