// The position of a game of international draughts: 50 squares held in a
// 54-bit word (square n is bit (n-1)+(n-1)/10, so diagonal neighbours lie 5 or
// 6 bits apart and no edge tables are needed), the side to move, the start
// position, square/bit conversion tables and the bit helpers.
#pragma once
#include <cstdint>

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
using i8 = int8_t;
using i16 = int16_t;
using i32 = int32_t;
using i64 = int64_t;
using f64 = double;

struct Position {
    u64 black;  // black men and kings
    u64 white;  // white men and kings
    u64 kings;  // kings of both colours
};

using Color = u32;
constexpr Color BLACK = 0;  // men move towards squares 46-50
constexpr Color WHITE = 1;  // men move towards squares 1-5; moves first

constexpr int NUM_SQUARES = 50;
constexpr u64 BOARD_MASK = 0x3ff7feffdffbffULL;
constexpr u64 BLACK_PROMOTION_MASK = 0x3e000000000000ULL;  // squares 46-50
constexpr u64 WHITE_PROMOTION_MASK = 0x1fULL;              // squares 1-5
constexpr u64 START_BLACK = 0x1ffbffULL;                   // squares 1-20
constexpr u64 START_WHITE = 0x3ff7fe00000000ULL;           // squares 31-50

// Bit number of square n (1..50), usable in constant expressions.
constexpr int square_bit(int n) { return (n - 1) + (n - 1) / 10; }
constexpr u64 square_mask(int n) { return 1ULL << square_bit(n); }

extern const u64 square_to_mask_table[NUM_SQUARES];
extern const u8 square_to_bit_table[NUM_SQUARES];
extern const i8 bit_to_square_index_table[54];

extern i8 popcount16_table[65536];
extern u8 has_popcnt;

// Executes CPUID for the POPCNT flag and fills popcount16_table.
void init_popcount();

inline int lsb_index(u64 x) { return x ? __builtin_ctzll(x) : 0; }
inline int lsb_index(u32 x) { return x ? __builtin_ctz(x) : 0; }
inline int msb_index(u64 x) { return x ? 63 - __builtin_clzll(x) : 0; }
inline int msb_index(u32 x) { return x ? 31 - __builtin_clz(x) : 0; }
inline u64 clear_lowest_bit(u64 x) { return x & (x - 1); }
inline u32 clear_lowest_bit(u32 x) { return x & (x - 1); }

int popcount64_hw(u64 x);  // the POPCNT instruction; only when has_popcnt
inline int popcount64_table(u64 x) {
    return popcount16_table[x & 0xffff] + popcount16_table[(x >> 16) & 0xffff] +
           popcount16_table[(x >> 32) & 0xffff] + popcount16_table[x >> 48];
}
inline int popcount64(u64 x) { return has_popcnt ? popcount64_hw(x) : popcount64_table(x); }
inline int popcount32(u32 x) { return popcount16_table[x & 0xffff] + popcount16_table[x >> 16]; }

inline int square_to_bit(int square_index) { return square_to_bit_table[square_index]; }
inline int square_index_of_bit(int bit) { return bit_to_square_index_table[bit]; }
inline int lowest_square_index(u64 x) { return bit_to_square_index_table[lsb_index(x)]; }
inline int bit_to_square(u64 x) { return lowest_square_index(x) + 1; }

bool is_legal_setup(const Position& pos);
bool is_irreversible_step(const Position& before, const Position& after);
bool is_standard_start_position(const Position& pos, Color side);
int positions_differ(const Position& a, Color side_a, const Position& b, Color side_b);

inline bool operator==(const Position& a, const Position& b) {
    return a.black == b.black && a.white == b.white && a.kings == b.kings;
}

Position start_position();

// A random position of n pieces (2..40) for tests and tools; uses rand().
Position random_position(int n);
