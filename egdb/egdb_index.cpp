/*
 * Ranks a position inside its slice and turns the rank back into a position. The rank is a
 * mixed-radix number: the men placement is the top digit, then the black kings, then the white
 * kings, and inside a digit each set of squares is a sum of binomials. A group counts only the
 * squares that earlier groups leave free, so both directions must take the groups in the same
 * order. Both read the two shared tables, and the binomial table must be filled before the offset
 * table, which is built from it.
 */
#include "egdb/egdb_index.h"

u32 binomial_table[51][9];
i64 slice_offset_table[216];

static u64 men_of(u64 side, u64 kings) { return side & ~kings; }

// Bits below the given bit.
static u64 bits_below(int bit) { return (1ULL << bit) - 1; }

void init_binomial_table() {
    for (int n = 0; n <= 50; ++n) {
        for (int k = 0; k <= 8; ++k) binomial_table[n][k] = 0;
        binomial_table[n][0] = 1;
        // The largest entry, 50 choose 8, is 536878650, so 32 bits hold them all.
        for (int k = 1; k <= n && k <= 8; ++k) binomial_table[n][k] = static_cast<u32>(binomial(n, k));
    }
}

i64 binomial(u32 n, int k) {
    if (k == 0) return 1;
    i64 product = 1;
    // Multiplying first keeps each division exact, since k consecutive factors contain k!. For n
    // below k one factor is 0, and so is the result.
    for (i64 f = static_cast<i64>(n) - k + 1; f <= static_cast<i64>(n); ++f) product *= f;
    for (int d = k; d >= 1; --d) product /= d;
    return product;
}

void init_slice_offset_table() {
    for (int bm = 0; bm <= 5; ++bm) {
        for (int wm = 0; wm <= 5; ++wm) {
            i64 sum = 0;
            for (int b0 = bm < 5 ? bm : 5; b0 >= 0; --b0) {
                slice_offset_table[(bm * 6 + wm) * 6 + b0] = sum;
                // White men have the 45 squares from index 5 up, less the black men there. With bm
                // = wm = 1, group b0 = 1 starts at 0 and holds 5 * 45 = 225 placements, so b0 = 0
                // starts at 225. The 64-bit cast matters: two factors of 40 choose 5 already
                // overflow 32 bits.
                sum += static_cast<i64>(binomial_table[5][b0]) * binomial_table[40][bm - b0] *
                       binomial_table[45 - (bm - b0)][wm];
            }
        }
    }
}

// One man each gives 40 * 44 + 5 * 45 = 1985 positions; a black king added multiplies that by the
// 48 squares left.
u64 slice_size(int bm, int bk, int wm, int wk) {
    u64 men = 0;
    for (int b0 = 0; b0 <= bm && b0 <= 5; ++b0)
        men += static_cast<u64>(binomial_table[5][b0]) * binomial_table[40][bm - b0] *
               binomial_table[45 - (bm - b0)][wm];
    return static_cast<u64>(binomial_table[50 - bm - wm][bk]) * binomial_table[50 - bm - bk - wm][wk] * men;
}

int subslices_for_size(u64 size) {
    if (size <= EGDB_SUBSLICE_SIZE) return 1;
    return static_cast<int>((size + EGDB_SUBSLICE_SIZE - 1) >> EGDB_SUBSLICE_SHIFT);
}

int subslice_count(int bm, int bk, int wm, int wk) { return subslices_for_size(slice_size(bm, bk, wm, wk)); }

int egdb_slice_number(int bm, int bk, int wm, int wk, int color) {
    // Each count is a base-6 digit and must stay within 0 to 5; 5, 5, 5, 5 with color 1 gives
    // 2591, the last slot.
    return (((bm * 6 + bk) * 6 + wm) * 6 + wk) * 2 + color;
}

// Example with two men: black on square index 7 and white on 48 give b0 = 0, r_other = 2 and
// r_white = 1, so the index is 225 + 2 + 40 * 1 = 267. The digits stay in range only while no
// black man stands on index 45 or above and no white man below 5.
u64 egdb_position_index(const Position* pos, int bm, int bk, int wm, int wk) {
    const u64 black_men = men_of(pos->black, pos->kings);
    const u64 white_men = men_of(pos->white, pos->kings);
    const u64 all_men = black_men | white_men;

    int b0 = 0;
    u64 r_back = 0, r_other = 0;
    int i_other = 0;
    for (u64 x = black_men; x; x = clear_lowest_bit(x)) {
        int sq = square_index_of_bit(lsb_index(x));
        if (sq < 5) {
            ++b0;
            r_back += binomial_table[sq][b0];
        } else {
            ++i_other;
            r_other += binomial_table[sq - 5][i_other];
        }
    }

    // White men from square 50 downwards over the squares black men leave.
    u64 r_white = 0;
    int i = 0;
    for (u64 x = white_men; x; ++i) {
        int bit = msb_index(x);
        x ^= 1ULL << bit;
        // Only black men are subtracted: white men are numbered among the squares black leaves,
        // their own included.
        int above = popcount64(black_men & ~bits_below(bit + 1));
        r_white += binomial_table[49 - square_index_of_bit(bit) - above][i + 1];
    }

    u64 k_black = 0;
    i = 0;
    for (u64 x = pos->black & pos->kings; x; x = clear_lowest_bit(x)) {
        int bit = lsb_index(x);
        k_black += binomial_table[square_index_of_bit(bit) - popcount64(all_men & bits_below(bit))][++i];
    }
    u64 k_white = 0;
    i = 0;
    const u64 below_white_kings = all_men | (pos->black & pos->kings);
    for (u64 x = pos->white & pos->kings; x; x = clear_lowest_bit(x)) {
        int bit = lsb_index(x);
        k_white += binomial_table[square_index_of_bit(bit) - popcount64(below_white_kings & bits_below(bit))][++i];
    }

    u64 men_index = static_cast<u64>(slice_offset_table[(bm * 6 + wm) * 6 + b0]) + r_back +
                    binomial_table[5][b0] * (r_other + binomial_table[40][bm - b0] * r_white);
    return (men_index * binomial_table[50 - bm - wm][bk] + k_black) * binomial_table[50 - bm - wm - bk][wk] + k_white;
}

u64 reverse_bitboard(u64 x) {
    u64 r = 0;
    // Bit 0 swaps with bit 53, so turning twice restores the board; a bit above 53 would make the
    // shift negative.
    for (; x; x = clear_lowest_bit(x)) r |= 1ULL << (53 - lsb_index(x));
    return r;
}

void reverse_position(Position* out, const Position* in) {
    // Built in a local first, so out and in may be the same position.
    Position r;
    r.black = reverse_bitboard(in->white);
    r.white = reverse_bitboard(in->black);
    r.kings = reverse_bitboard(in->kings);
    *out = r;
}

// The stored side has more pieces, or as many with at least as many kings; with identical material
// only black to move is kept.
int egdb_reverse_colors_needed(int bm, int bk, int wm, int wk, int color) {
    int nb = bm + bk, nw = wm + wk;
    if (nb < nw) return 1;
    if (nb == nw && wk > bk) return 1;
    if (bm == wm && bk == wk && color == WHITE) return 1;
    return 0;
}

int egdb_find_index(int lo, int hi, const u32* a, u32 key) {
    // a[lo] <= key holds throughout, and a[hi] is above key or past the range, so among equal
    // entries the last is found.
    while (hi > lo + 1) {
        int mid = lo + (hi - lo) / 2;
        if (a[mid] <= key)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

void unrank_combination(u64 rank, int k, int* positions) {
    for (int i = k; i >= 1; --i) {
        // Starts where the binomial is 0, so some c fits any rank. Rank 7 with k = 2 takes c = 4
        // (6 of the 7), then c = 1, giving positions 1 and 4.
        int c = i - 1;
        while (c + 1 <= 49 && binomial_table[c + 1][i] <= rank) ++c;
        rank -= binomial_table[c][i];
        positions[i - 1] = c;
    }
}

int nth_free_square_up(u64 taken, int n) {
    for (int sq = 0; sq < NUM_SQUARES; ++sq) {
        if (taken & (1ULL << square_to_bit(sq))) continue;
        if (n-- == 0) return sq;
    }
    return -1;
}

int nth_free_square_down(u64 taken, int n) {
    for (int sq = NUM_SQUARES - 1; sq >= 0; --sq) {
        if (taken & (1ULL << square_to_bit(sq))) continue;
        if (n-- == 0) return sq;
    }
    return -1;
}

static u64 square_bitboard(int sq) { return 1ULL << square_to_bit(sq); }

// Peels the digits off in reverse, white kings first. The index must be below the slice size. For
// the two men of index 267, offset 225 selects b0 = 0; the remaining 42 splits into 42 % 40 = 2,
// black index 7, and 42 / 40 = 1, the second free square from the top, 48.
void index_to_position(u64 index, int bm, int bk, int wm, int wk, Position* out) {
    const u64 white_king_places = binomial_table[50 - bm - wm - bk][wk];
    const u64 black_king_places = binomial_table[50 - bm - wm][bk];
    u64 k_white = index % white_king_places;
    index /= white_king_places;
    u64 k_black = index % black_king_places;
    u64 men_index = index / black_king_places;

    // The groups are stored with the most black men on squares 1-5 first.
    int b0 = bm < 5 ? bm : 5;
    while (b0 > 0 && static_cast<u64>(slice_offset_table[(bm * 6 + wm) * 6 + b0 - 1]) <= men_index) --b0;
    u64 r = men_index - static_cast<u64>(slice_offset_table[(bm * 6 + wm) * 6 + b0]);
    u64 r_back = r % binomial_table[5][b0];
    r /= binomial_table[5][b0];
    u64 r_other = r % binomial_table[40][bm - b0];
    u64 r_white = r / binomial_table[40][bm - b0];

    int c[5];
    u64 black_men = 0, white_men = 0, black_kings = 0, white_kings = 0;
    unrank_combination(r_back, b0, c);
    for (int i = 0; i < b0; ++i) black_men |= square_bitboard(c[i]);
    unrank_combination(r_other, bm - b0, c);
    for (int i = 0; i < bm - b0; ++i) black_men |= square_bitboard(c[i] + 5);
    unrank_combination(r_white, wm, c);
    // The squares taken stay fixed during the loop because c already numbers the whole group;
    // adding each placed white man would shift the next ones.
    for (int i = 0; i < wm; ++i) white_men |= square_bitboard(nth_free_square_down(black_men, c[i]));
    const u64 men = black_men | white_men;
    unrank_combination(k_black, bk, c);
    for (int i = 0; i < bk; ++i) black_kings |= square_bitboard(nth_free_square_up(men, c[i]));
    unrank_combination(k_white, wk, c);
    for (int i = 0; i < wk; ++i) white_kings |= square_bitboard(nth_free_square_up(men | black_kings, c[i]));

    out->black = black_men | black_kings;
    out->white = white_men | white_kings;
    out->kings = black_kings | white_kings;
}
