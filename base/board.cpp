/*
 * Builds the lookup tables that turn squares into bits and back, sets up bit counting, and tests,
 * compares or generates positions held as three bitboards. init_popcount must run before anything
 * that counts pieces, is_irreversible_step included: until then the flag and the 16-bit table are
 * zero and every count comes out as 0. The positions random_position draws keep to the rules
 * is_legal_setup tests.
 */
#include "base/board.h"

#include <cstdlib>
#include <initializer_list>

#include "os/cpu.h"

static constexpr u64 mask_of(int n) { return square_mask(n); }

#define SQ10(a) mask_of(a), mask_of(a + 1), mask_of(a + 2), mask_of(a + 3), mask_of(a + 4), \
                mask_of(a + 5), mask_of(a + 6), mask_of(a + 7), mask_of(a + 8), mask_of(a + 9)
// SQ10(41) ends at square 50. Entries are indexed from 0, so entry 10 is square 11, whose bit is
// 11 because bit 10 is skipped.
const u64 square_to_mask_table[NUM_SQUARES] = {SQ10(1), SQ10(11), SQ10(21), SQ10(31), SQ10(41)};
#undef SQ10

#define SQ10(a) square_bit(a), square_bit(a + 1), square_bit(a + 2), square_bit(a + 3), square_bit(a + 4), \
                square_bit(a + 5), square_bit(a + 6), square_bit(a + 7), square_bit(a + 8), square_bit(a + 9)
const u8 square_to_bit_table[NUM_SQUARES] = {SQ10(1), SQ10(11), SQ10(21), SQ10(31), SQ10(41)};
#undef SQ10

// Bits 10, 21, 32 and 43 belong to no square and map to 0.
const i8 bit_to_square_index_table[54] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  0,
    10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0,
    20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 0,
    30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 0,
    40, 41, 42, 43, 44, 45, 46, 47, 48, 49};

i8 popcount16_table[65536];
u8 has_popcnt;

// The target attribute lets this one function use the instruction while the rest keeps the build's
// baseline. On a CPU without it the call would fault, hence the has_popcnt test in popcount64.
__attribute__((target("popcnt"))) int popcount64_hw(u64 x) { return __builtin_popcountll(x); }

void init_popcount() {
    u32 regs[4];
    os_cpuid(1, 0, regs);
    has_popcnt = (regs[2] >> 23) & 1;
    for (u32 i = 0; i < 65536; ++i) {
        int n = 0;
        for (u32 v = i; v; v &= v - 1) ++n;
        popcount16_table[i] = (i8)n;
    }
}

bool is_legal_setup(const Position& pos) {
    if (pos.black & ~pos.kings & BLACK_PROMOTION_MASK) return false;
    if (pos.white & ~pos.kings & WHITE_PROMOTION_MASK) return false;
    if ((pos.black | pos.white) & ~BOARD_MASK) return false;
    if (pos.black & pos.white) return false;
    // A king bit on an empty square would crown a man that steps or captures
    // onto it, since men's moves leave the kings word alone there.
    if (pos.kings & ~(pos.black | pos.white)) return false;
    return true;
}

// A capture lowers the piece count. Otherwise the vacated square tells who moved: a man cannot go
// back, a king can. Equal occupancy vacates nothing and also gives true.
bool is_irreversible_step(const Position& before, const Position& after) {
    if (popcount64(before.black | before.white) > popcount64(after.black | after.white)) return true;
    u64 vacated = (before.black | before.white) & ~(after.black | after.white);
    return (vacated & before.kings) == 0;
}

Position start_position() { return Position{START_BLACK, START_WHITE, 0}; }

bool is_standard_start_position(const Position& pos, Color side) {
    return side == WHITE && pos == start_position();
}

int positions_differ(const Position& a, Color side_a, const Position& b, Color side_b) {
    return side_a != side_b || !(a == b);
}

static int random_between(int lo, int hi) { return lo + rand() % (hi - lo + 1); }

static u64 random_free_square(u64 occupied, int first, int last) {
    for (;;) {
        u64 m = square_mask(random_between(first, last));
        if (!(m & occupied)) return m;
    }
}

Position random_position(int n) {
    Position pos{0, 0, 0};
    // Leaves each side 1 to 20 pieces: n = 30 gives black 10 to 20 and white the rest.
    int nblack = random_between(n - 20 > 1 ? n - 20 : 1, n - 1 < 20 ? n - 1 : 20);
    int counts[2] = {nblack, n - nblack};
    for (Color c : {BLACK, WHITE}) {
        int kings = random_between(0, 100) <= 50 ? random_between(1, counts[c]) : 0;
        for (int i = 0; i < counts[c]; ++i) {
            u64 occupied = pos.black | pos.white;
            u64 m;
            // Kings are placed first and may stand anywhere; men stay off their promotion row. At
            // most 39 squares are taken, so the retry loop always has a free one to find.
            if (i < kings)
                m = random_free_square(occupied, 1, 50);
            else if (c == BLACK)
                m = random_free_square(occupied, 1, 45);
            else
                m = random_free_square(occupied, 6, 50);
            (c == BLACK ? pos.black : pos.white) |= m;
            if (i < kings) pos.kings |= m;
        }
    }
    return pos;
}
