/*
 * Scores a position for the side to move from weights over patterns of men and a few counts. Each
 * region is read twice, as it stands and with the board turned and the colours swapped, and its
 * men become a base-3 index into the weights. Opening and ending sums are blended by a phase taken
 * from how far the men have advanced, then damped in endings where both sides have kings.
 * init_eval_tables must run before the first evaluation, and an EvalRecord must be filled from the
 * position it is evaluated with.
 */
#include "engine/eval.h"

#include <immintrin.h>

#include <cstdio>
#include <cstdlib>

#include "engine/cpu_features.h"
#include "engine/weights_image.h"

i32 pow3[13];
u32* ternary_index_table;
u32* ternary_index_table_mirrored;
u64 region_masks[2 * PATTERN_REGIONS];
PatternDescriptor pattern_descriptors[PATTERN_REGIONS];

static constexpr u64 REGION_OWN_MASKS[PATTERN_REGIONS] = {0x738e7, 0x1ce39c, 0xe39c70000, 0x738e7000};

// Turns the board by half: bit b goes to 53 - b, so square 1 (bit 0) and square 50 (bit 53) change
// places.
static constexpr u64 mirror_bits(u64 m) {
    u64 r = 0;
    for (int b = 0; b < 54; ++b)
        if ((m >> b) & 1) r |= 1ULL << (53 - b);
    return r;
}

// Even entries are the own views, odd ones the mirrored views; the idx arrays and terms.index keep
// the same order.
static constexpr u64 MASK_OF_VIEW[2 * PATTERN_REGIONS] = {
    REGION_OWN_MASKS[0], mirror_bits(REGION_OWN_MASKS[0]), REGION_OWN_MASKS[1], mirror_bits(REGION_OWN_MASKS[1]),
    REGION_OWN_MASKS[2], mirror_bits(REGION_OWN_MASKS[2]), REGION_OWN_MASKS[3], mirror_bits(REGION_OWN_MASKS[3])};

// A region is four runs of three neighbouring bits (three squares of a row),
// so compacting it takes one shift and mask per run instead of a bit loop.
struct GatherPlan {
    int runs;
    int shift[4];
    u64 run_mask[4];  // the run's bits after the shift
};

// Packs the masked bits together in ascending order, as pext does. Region 0 has runs at bits 0, 5,
// 11 and 16 that go to 0, 3, 6 and 9, so its shifts are 0, 2, 5 and 7.
static constexpr GatherPlan gather_plan(u64 mask) {
    GatherPlan p{};
    int out = 0;
    for (int b = 0; b < 64;) {
        if (!((mask >> b) & 1)) {
            ++b;
            continue;
        }
        int len = 0;
        while (b + len < 64 && ((mask >> (b + len)) & 1)) ++len;
        p.shift[p.runs] = b - out;
        p.run_mask[p.runs] = ((1ULL << len) - 1) << out;
        ++p.runs;
        out += len;
        b += len;
    }
    return p;
}

static constexpr GatherPlan GATHER_PLANS[2 * PATTERN_REGIONS] = {
    gather_plan(MASK_OF_VIEW[0]), gather_plan(MASK_OF_VIEW[1]), gather_plan(MASK_OF_VIEW[2]),
    gather_plan(MASK_OF_VIEW[3]), gather_plan(MASK_OF_VIEW[4]), gather_plan(MASK_OF_VIEW[5]),
    gather_plan(MASK_OF_VIEW[6]), gather_plan(MASK_OF_VIEW[7])};

// region_gather reads exactly four runs, so a mask with more would silently lose squares.
static_assert(GATHER_PLANS[0].runs == 4 && GATHER_PLANS[1].runs == 4 && GATHER_PLANS[2].runs == 4 &&
                  GATHER_PLANS[3].runs == 4 && GATHER_PLANS[4].runs == 4 && GATHER_PLANS[5].runs == 4 &&
                  GATHER_PLANS[6].runs == 4 && GATHER_PLANS[7].runs == 4,
              "every region view is four runs of squares");

template <int V>
static inline u32 region_gather(u64 board) {
    constexpr GatherPlan p = GATHER_PLANS[V];
    return (u32)(((board >> p.shift[0]) & p.run_mask[0]) | ((board >> p.shift[1]) & p.run_mask[1]) |
                 ((board >> p.shift[2]) & p.run_mask[2]) | ((board >> p.shift[3]) & p.run_mask[3]));
}

// Rows of two: bits 11k..11k+9 hold squares 10k+1..10k+10, so one 1024-entry
// table gives the column weights and the row counts of any pair of rows.
struct RowPairInfo {
    i16 balance;
    u8 low_row;   // men on row 2k+1
    u8 high_row;  // men on row 2k+2
};
static RowPairInfo row_pair_info[1024];

// Twice the column (0 to 9) less nine. Entries j and 9 - j are opposite, so turning the board only
// changes the sign of the balance.
static constexpr int COLUMN_WEIGHT[10] = {-7, -3, 1, 5, 9, -9, -5, -1, 3, 7};

static constexpr u64 squares_between(int first, int last) {
    u64 m = 0;
    for (int s = first; s <= last; ++s) m |= square_mask(s);
    return m;
}
static constexpr u64 SQUARES_1_20 = squares_between(1, 20);
static constexpr u64 SQUARES_21_45 = squares_between(21, 45);
static constexpr u64 SQUARES_31_50 = squares_between(31, 50);
static constexpr u64 SQUARES_6_30 = squares_between(6, 30);

static void init_row_pair_info() {
    for (int x = 0; x < 1024; ++x) {
        RowPairInfo info{0, 0, 0};
        for (int j = 0; j < 10; ++j) {
            if (!((x >> j) & 1)) continue;
            info.balance = (i16)(info.balance + COLUMN_WEIGHT[j]);
            if (j < 5)
                ++info.low_row;
            else
                ++info.high_row;
        }
        row_pair_info[x] = info;
    }
}

// Adding (3^n - 1) / 2 shifts all digits from -1..1 to 0..2 at once. With n = 2, digits 1 and -1
// give 3 - 1 = 2, and 2 + 4 = 6, which is 20 in base 3.
static int pattern_index_of_digits(const int* digits, int n) {
    // digits[k] in -1..1, digit 0 most significant
    int index = 0;
    for (int k = 0; k < n; ++k) index = index * 3 + digits[k];
    return index + pow3[n] / 2;
}

// The plain form of the index, square by square. The mirrored view looks up square k at 53 - bit
// and counts White's men as +1.
int pattern_index_by_loop(const Position& pos, int region, int mirrored) {
    u64 black_men = pos.black & ~pos.kings, white_men = pos.white & ~pos.kings;
    const PatternDescriptor& d = pattern_descriptors[region];
    int digits[12];
    for (int k = 0; k < d.n; ++k) {
        if (!mirrored) {
            u64 m = 1ULL << d.bit[k];
            digits[k] = ((black_men & m) ? 1 : 0) - ((white_men & m) ? 1 : 0);
        } else {
            u64 m = 1ULL << (53 - d.bit[k]);
            digits[k] = ((white_men & m) ? 1 : 0) - ((black_men & m) ? 1 : 0);
        }
    }
    return pattern_index_of_digits(digits, d.n);
}

// The inverse of the own index: digit 0 is a white man, 1 an empty square, 2 a black man. The last
// digit is the least significant, so the squares are filled from the end.
static Position pattern_index_to_position(int index, const PatternDescriptor& d) {
    Position pos{0, 0, 0};
    for (int k = d.n - 1; k >= 0; --k) {
        int digit = index % 3;
        index /= 3;
        if (digit == 0) pos.white |= 1ULL << d.bit[k];
        if (digit == 2) pos.black |= 1ULL << d.bit[k];
    }
    return pos;
}

// The colours change places too, so the mirrored view of the result equals the own view of pos.
Position mirror_position(const Position& pos) {
    return Position{mirror_bits(pos.white), mirror_bits(pos.black), mirror_bits(pos.kings)};
}

// Runs through all 3^12 = 531441 patterns of the region. The first mismatch is printed and ends
// the test, but start-up goes on. It exercises the loop form, not the gather or pext forms.
static void pattern_index_selftest(int region) {
    const PatternDescriptor& d = pattern_descriptors[region];
    for (int i = 0; i < d.pow3[d.n]; ++i) {
        Position pos = pattern_index_to_position(i, d);
        int own = pattern_index_by_loop(pos, region, 0);
        if (own != i) {
            printf("Error: symmetric index %d, symmetric return index %d\n", i, own);
            return;
        }
        int mirror = pattern_index_by_loop(mirror_position(pos), region, 1);
        if (mirror != i) {
            printf("symmetric Mirror error: index %d, return index %d\n", i, mirror);
            return;
        }
    }
}

// Bits are stored in ascending order, which makes the region's lowest square the most significant
// digit.
static void init_pattern_descriptor(PatternDescriptor& d, u64 mask) {
    d.n = 0;
    for (int b = 0; b < 54; ++b)
        if ((mask >> b) & 1) d.bit[d.n++] = b;
    for (int k = 0; k <= d.n; ++k) d.pow3[k] = pow3[k];
}

void init_eval_tables() {
    if (ternary_index_table) return;
    // Must come first: the ternary tables, the descriptors and the self-test all read pow3.
    pow3[0] = 1;
    for (int k = 1; k <= 12; ++k) pow3[k] = pow3[k - 1] * 3;
    u32* own = (u32*)malloc(4096 * sizeof(u32));
    u32* mirrored = (u32*)malloc(4096 * sizeof(u32));
    for (u32 x = 0; x < 4096; ++x) {
        u32 a = 0, b = 0;
        for (int bit = 0; bit < 12; ++bit) {
            if (!((x >> bit) & 1)) continue;
            // Bit 0 is the top digit, worth 3^11 = 177147. The mirrored view packs the region's
            // squares in reverse order, so there bit 0 is worth 1, and a region square has the
            // same digit in both views.
            a += pow3[11 - bit];
            b += pow3[bit];
        }
        own[x] = a;
        mirrored[x] = b;
    }
    ternary_index_table_mirrored = mirrored;
    ternary_index_table = own;
    init_row_pair_info();
    for (int r = 0; r < PATTERN_REGIONS; ++r) {
        init_pattern_descriptor(pattern_descriptors[r], REGION_OWN_MASKS[r]);
        region_masks[2 * r] = REGION_OWN_MASKS[r];
        region_masks[2 * r + 1] = mirror_bits(REGION_OWN_MASKS[r]);
        pattern_index_selftest(r);
    }
}

void eval_record_from_position(const Position& pos, EvalRecord& er) {
    er.black_men_bb = pos.black & ~pos.kings;
    er.black_kings_bb = pos.black & pos.kings;
    er.white_men_bb = pos.white & ~pos.kings;
    er.white_kings_bb = pos.white & pos.kings;
    er.black_men = popcount64(er.black_men_bb);
    er.black_kings = popcount64(er.black_kings_bb);
    er.white_men = popcount64(er.white_men_bb);
    er.white_kings = popcount64(er.white_kings_bb);
    er.black_total = er.black_men + er.black_kings;
    er.white_total = er.white_men + er.white_kings;
    er.total = er.black_total + er.white_total;
    er.max_side_total = er.black_total > er.white_total ? er.black_total : er.white_total;
    er.cached_eval = EVAL_NOT_COMPUTED;
}

// The eight indices in the order region 0 own, region 0 mirrored, region 1 own, ...
template <int V>
static inline int gather_index(u64 black_men, u64 white_men) {
    if (V % 2 == 0)
        return PATTERN_INDEX_OFFSET + (int)ternary_index_table[region_gather<V>(black_men)] -
               (int)ternary_index_table[region_gather<V>(white_men)];
    // The signs are reversed because White's men are the positive digits in this view.
    return PATTERN_INDEX_OFFSET - ((int)ternary_index_table_mirrored[region_gather<V>(black_men)] -
                                   (int)ternary_index_table_mirrored[region_gather<V>(white_men)]);
}

static void region_indices_gather(u64 bm, u64 wm, int idx[8]) {
    idx[0] = gather_index<0>(bm, wm);
    idx[1] = gather_index<1>(bm, wm);
    idx[2] = gather_index<2>(bm, wm);
    idx[3] = gather_index<3>(bm, wm);
    idx[4] = gather_index<4>(bm, wm);
    idx[5] = gather_index<5>(bm, wm);
    idx[6] = gather_index<6>(bm, wm);
    idx[7] = gather_index<7>(bm, wm);
}

// Needs a CPU with BMI2, as the instruction faults elsewhere. evaluate and eval_terms ask use_pext
// first; direct callers of the pext functions must make sure themselves.
__attribute__((target("bmi2"))) static void region_indices_pext(u64 bm, u64 wm, int idx[8]) {
    for (int v = 0; v < 8; v += 2) {
        u64 own = MASK_OF_VIEW[v], mir = MASK_OF_VIEW[v + 1];
        idx[v] = PATTERN_INDEX_OFFSET + (int)ternary_index_table[_pext_u64(bm, own)] -
                 (int)ternary_index_table[_pext_u64(wm, own)];
        idx[v + 1] = PATTERN_INDEX_OFFSET - ((int)ternary_index_table_mirrored[_pext_u64(bm, mir)] -
                                             (int)ternary_index_table_mirrored[_pext_u64(wm, mir)]);
    }
}

int pattern_index_gather(const Position& pos, int region, int mirrored) {
    int idx[8];
    region_indices_gather(pos.black & ~pos.kings, pos.white & ~pos.kings, idx);
    return idx[2 * region + mirrored];
}

int pattern_index_pext(const Position& pos, int region, int mirrored) {
    int idx[8];
    region_indices_pext(pos.black & ~pos.kings, pos.white & ~pos.kings, idx);
    return idx[2 * region + mirrored];
}

// Integer division cuts toward zero, so half the divisor is added away from zero: 2000 gives 1,
// -2000 gives -1, 1999 gives 0. Both colours thus round alike.
static inline int div_round(i32 t) { return t >= 0 ? (t + 2000) / 4000 : (t - 2000) / 4000; }

// The men-only terms of the evaluation: phase, pattern indices and the
// counts the scalar weights multiply, all from Black's point of view.
static inline void terms_with_indices(const EvalRecord& er, const int idx[8], EvalTerms& terms) {
    const u64 bm = er.black_men_bb, wm = er.white_men_bb;
    // A man counts 2 on its side's first four rows and 1 further on, so the 40 men of the starting
    // position give 80 and a board without men gives 0.
    terms.phase = 2 * (popcount64(bm & SQUARES_1_20) + popcount64(wm & SQUARES_31_50)) +
                  popcount64(bm & SQUARES_21_45) + popcount64(wm & SQUARES_6_30);
    for (int v = 0; v < 2 * PATTERN_REGIONS; ++v) terms.index[v] = idx[v];

    int black_balance = 0, white_balance = 0, black_tempo = 0, white_tempo = 0;
    for (int k = 0; k < 5; ++k) {
        // The mask drops the unused bit between two row pairs.
        const RowPairInfo& b = row_pair_info[(bm >> (11 * k)) & 0x3ff];
        const RowPairInfo& w = row_pair_info[(wm >> (11 * k)) & 0x3ff];
        black_balance += b.balance;
        white_balance += w.balance;
        // Rows advanced from each side's own back row: on square 16 (k = 1, high row) a black man
        // counts 3, a white man 6.
        black_tempo += 2 * k * b.low_row + (2 * k + 1) * b.high_row;
        white_tempo += (9 - 2 * k) * w.low_row + (8 - 2 * k) * w.high_row;
    }
    terms.scalar[BALANCE_TERM] = abs(white_balance) - abs(black_balance);
    terms.scalar[TEMPO_TERM] = black_tempo - white_tempo;
    terms.scalar[MEN_TERM] = er.black_men - er.white_men;
    // The first king is left to HAS_KING_TERM: three black kings against one white give 2 here and
    // 0 there.
    terms.scalar[EXTRA_KINGS_TERM] =
        (er.black_kings > 1 ? er.black_kings - 1 : 0) - (er.white_kings > 1 ? er.white_kings - 1 : 0);
    terms.scalar[HAS_KING_TERM] = (er.black_kings > 0 ? 1 : 0) - (er.white_kings > 0 ? 1 : 0);
}

static_assert(BALANCE_ENDING == 2 * BALANCE_TERM + 1 && TEMPO_OPENING == 2 * TEMPO_TERM && MEN_OPENING == 2 * MEN_TERM &&
                  EXTRA_KINGS_OPENING == 2 * EXTRA_KINGS_TERM && HAS_KING_ENDING == 2 * HAS_KING_TERM + 1,
              "scalar weight pairs follow the terms");

static inline i32 tapered_sum(const EvalTerms& terms, const WeightsImage& w) {
    i32 o = 0, e = 0;
    for (int r = 0; r < PATTERN_REGIONS; ++r) {
        const PatternWeight& own = w.pattern_weights[r][terms.index[2 * r]];
        const PatternWeight& mir = w.pattern_weights[r][terms.index[2 * r + 1]];
        // Both views use the same weights and the mirrored one is subtracted, so turning the board
        // and swapping the colours negates the sum.
        o += own.opening - mir.opening;
        e += own.ending - mir.ending;
    }
    const i16* s = w.scalar_weights;
    for (int k = 0; k < EVAL_SCALAR_TERMS; ++k) {
        o += s[2 * k] * terms.scalar[k];
        e += s[2 * k + 1] * terms.scalar[k];
    }
    // Left undivided, at 80 times the weights' scale: phase 80 uses the opening sum alone, phase 0
    // the ending sum alone.
    return o * terms.phase + e * (80 - terms.phase);
}

static inline int evaluate_with_indices(const Position& pos, Color side, EvalRecord& er, const int idx[8]) {
    EvalTerms terms;
    terms_with_indices(er, idx, terms);
    const int phase = terms.phase;
    int v = div_round(tapered_sum(terms, weights));
    if (v > 1500)
        v = 1500 + v / 8;
    else if (v < -1500)
        v = v / 8 - 1500;

    // Damping needs kings on both sides. With one king each 3/4 of the score is left, with three
    // each half of it.
    if (phase <= 40 && pos.kings) {
        int mk = er.black_kings < er.white_kings ? er.black_kings : er.white_kings;
        if (mk > 0) {
            v = 3 * v / (mk + 3);
            if (abs(er.black_total - er.white_total) < 3) {
                // One step for two or more kings on both sides, one for equal numbers of kings.
                // With four pieces against three and two kings each, a is 2: v = 400 becomes 240,
                // then 15, and Black gets 14.
                int a = (mk > 1 ? 1 : 0) + (er.black_kings == er.white_kings ? 1 : 0);
                int most = er.max_side_total;
                if (most <= 3) {
                    int own = side == BLACK ? er.black_total : er.white_total;
                    int other = side == BLACK ? er.white_total : er.black_total;
                    // With at most three pieces a side the weights no longer matter: the side to
                    // move gets 1 or -1, and equal totals give 1 whichever side that is.
                    er.cached_eval = own >= other ? 1 : -1;
                    return er.cached_eval;
                }
                if (most == 4)
                    v = a == 0 ? v / 2 : a == 1 ? v / 4 : v / 16;
                else if (most == 5)
                    v = a == 0 ? v : a == 1 ? v / 2 : v / 4;
            }
        }
    }

    // Drops the lowest bit toward zero, so 7 gives 6 and -7 gives -6, then turns the sign for
    // White.
    int r = side == BLACK ? 2 * (v / 2) : -2 * (v / 2);
    // Extreme weights must not reach the decided-game range, nor overflow the
    // hashtable's 13-bit value.
    if (r > EVAL_LIMIT) r = EVAL_LIMIT;
    if (r < -EVAL_LIMIT) r = -EVAL_LIMIT;
    // The cached value is seen from `side`, so it does not hold for the other side to move.
    er.cached_eval = r;
    return r;
}

int evaluate_gather(const Position& pos, Color side, EvalRecord& er) {
    int idx[8];
    region_indices_gather(er.black_men_bb, er.white_men_bb, idx);
    return evaluate_with_indices(pos, side, er, idx);
}

int evaluate_pext(const Position& pos, Color side, EvalRecord& er) {
    int idx[8];
    region_indices_pext(er.black_men_bb, er.white_men_bb, idx);
    return evaluate_with_indices(pos, side, er, idx);
}

int evaluate(const Position& pos, Color side, EvalRecord& er) {
    int idx[8];
    if (use_pext)
        region_indices_pext(er.black_men_bb, er.white_men_bb, idx);
    else
        region_indices_gather(er.black_men_bb, er.white_men_bb, idx);
    return evaluate_with_indices(pos, side, er, idx);
}

// Stops before any weight is applied, so tapered_eval can score the same terms with any weight
// set.
void eval_terms(const EvalRecord& er, EvalTerms& terms) {
    int idx[8];
    if (use_pext)
        region_indices_pext(er.black_men_bb, er.white_men_bb, idx);
    else
        region_indices_gather(er.black_men_bb, er.white_men_bb, idx);
    terms_with_indices(er, idx, terms);
}

i32 tapered_eval(const EvalTerms& terms, const WeightsImage& w) { return tapered_sum(terms, w); }

// The raw blend from Black's point of view, before the division by 4000, the king damping and the
// clamping.
i32 evaluate_tapered(const EvalRecord& er) {
    EvalTerms terms;
    eval_terms(er, terms);
    return tapered_sum(terms, weights);
}
