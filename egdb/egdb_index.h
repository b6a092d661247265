// The numbering every endgame database is built on: slices (material and side
// to move), subslices of at most 2^31 positions, the combinatorial index of a
// position inside its slice and its inverse, and the colour normalisation
// that maps a position onto the stored half of the colour-symmetric ones.
// The index counts pieces with popcount64: init_popcount must have run.
#pragma once
#include "base/board.h"

constexpr int EGDB_SLICE_SLOTS = 2592;  // 6^4 materials x 2 sides to move
constexpr int EGDB_SUBSLICE_SHIFT = 31;
constexpr u64 EGDB_SUBSLICE_SIZE = 1ULL << EGDB_SUBSLICE_SHIFT;

// Entry [n][k] is n choose k (0 when k > n).
extern u32 binomial_table[51][9];
// Men placements of a slice that come before the group with b0 black men on
// squares 1-5, indexed (bm * 6 + wm) * 6 + b0.
extern i64 slice_offset_table[216];

void init_binomial_table();
i64 binomial(u32 n, int k);
void init_slice_offset_table();

u64 slice_size(int bm, int bk, int wm, int wk);
int subslice_count(int bm, int bk, int wm, int wk);
int subslices_for_size(u64 size);
int egdb_slice_number(int bm, int bk, int wm, int wk, int color);

// The counts passed must be those of the position; it must be normalised
// when the index is used to read a database.
u64 egdb_position_index(const Position* pos, int bm, int bk, int wm, int wk);

// The 180-degree turn of the board: square n becomes square 51 - n.
u64 reverse_bitboard(u64 x);
void reverse_position(Position* out, const Position* in);
// 1 when a position of this material and side to move is stored reversed.
int egdb_reverse_colors_needed(int bm, int bk, int wm, int wk, int color);

// The last i in [lo, hi) with a[i] <= key, given a[lo] <= key.
int egdb_find_index(int lo, int hi, const u32* a, u32 key);

// The inverse of egdb_position_index.
void index_to_position(u64 index, int bm, int bk, int wm, int wk, Position* out);
// The k square positions c_k > ... > c_1 whose ranks binom(c_i, i) sum to rank,
// lowest first.
void unrank_combination(u64 rank, int k, int* positions);
// The square index of the n-th (from 0) square not in taken, counted upwards
// from square index 0, or downwards from square index 49.
int nth_free_square_up(u64 taken, int n);
int nth_free_square_down(u64 taken, int n);
