// Static evaluation: four 12-square pattern tables seen from both sides plus
// balance, tempo, men and king terms, tapered by game phase; the per-node
// material record that the search fills before it evaluates.
#pragma once
#include "base/board.h"
#include "engine/weights_image.h"

constexpr i32 EVAL_NOT_COMPUTED = 0x7fffffff;
constexpr int PATTERN_INDEX_OFFSET = 265720;  // (3^12 - 1) / 2: a region without men
constexpr int PATTERN_REGIONS = 4;
constexpr int EVAL_LIMIT = 2500;  // below the decided-game range and the table's 13-bit value

struct EvalRecord {
    i32 black_men;
    i32 black_kings;
    i32 white_men;
    i32 white_kings;
    i32 black_total;
    i32 white_total;
    i32 total;
    i32 max_side_total;
    u64 black_men_bb;
    u64 black_kings_bb;
    u64 white_men_bb;
    u64 white_kings_bb;
    i32 cached_eval;
};

// The counts that the scalar weights multiply; weight pair k is
// {opening, ending} at scalar_weights[2k], [2k + 1].
enum EvalScalarTerm { BALANCE_TERM, TEMPO_TERM, MEN_TERM, EXTRA_KINGS_TERM, HAS_KING_TERM, EVAL_SCALAR_TERMS };

// Everything the linear part of the evaluation reads from a position, from
// Black's point of view: T = O * phase + E * (80 - phase), where O and E sum
// table[r][index[2r]] - table[r][index[2r + 1]] over the regions and the
// scalar weights times their counts.
struct EvalTerms {
    i32 phase;
    i32 index[2 * PATTERN_REGIONS];  // [2r] own view, [2r + 1] mirrored view
    i32 scalar[EVAL_SCALAR_TERMS];
};

struct PatternDescriptor {
    i32 n;
    i32 bit[12];
    i32 pow3[13];
};

extern i32 pow3[13];
extern u32* ternary_index_table;           // own view: bit b weighs 3^(11-b)
extern u32* ternary_index_table_mirrored;  // mirrored view: bit b weighs 3^b
extern u64 region_masks[2 * PATTERN_REGIONS];  // [2r] own, [2r + 1] mirrored
extern PatternDescriptor pattern_descriptors[PATTERN_REGIONS];

void eval_record_from_position(const Position& pos, EvalRecord& er);

void init_eval_tables();

// Score for the side to move, even except the +1/-1 of small king endings;
// also stored in er.cached_eval. Uses the PEXT path when use_pext is set.
int evaluate(const Position& pos, Color side, EvalRecord& er);
int evaluate_pext(const Position& pos, Color side, EvalRecord& er);
int evaluate_gather(const Position& pos, Color side, EvalRecord& er);

// The linear part that evaluate rounds, compresses and scales: the weight
// trainer fits it, so it shares evaluate's code. Black's point of view.
void eval_terms(const EvalRecord& er, EvalTerms& terms);
i32 tapered_eval(const EvalTerms& terms, const WeightsImage& w);
i32 evaluate_tapered(const EvalRecord& er);  // with the loaded weights

// The pattern index of region r (own view when mirrored is 0), by the loop
// over the region's squares; the reference the fast paths are checked against.
int pattern_index_by_loop(const Position& pos, int region, int mirrored);
// The pattern index by the fast extraction (PEXT or gather).
int pattern_index_pext(const Position& pos, int region, int mirrored);
int pattern_index_gather(const Position& pos, int region, int mirrored);

// The board turned half a turn with the colours exchanged.
Position mirror_position(const Position& pos);
