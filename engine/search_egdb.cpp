/*
 * Decides whether the endgame database may be asked about a position and turns its answers into
 * search scores. Callers check the piece counts and, where needed, that no capture is pending,
 * then probe and pass the result to db_result_score, which scores for the side to move. The two
 * win helpers count from Black's viewpoint and rely on the sign change there. An unknown answer
 * ends as the ordinary evaluation.
 */
#include "engine/search_egdb.h"

#include "egdb/egdb_formats.h"
#include "engine/movegen.h"

SearchEgdbState search_egdb_state;

// Indexed by balance + 20. db_draw_score never reads the 0 in the middle, as it gives 1 for an
// even balance.
const i8 draw_score_table[41] = {
    -5, -5, -5, -5, -5, -5, -5, -5, -5, -5, -5, -5, -5, -5, -5, -5, -5,  // balance -20..-4
    -3, -3, -3,                                                          // -3..-1
    0,                                                                   //
    3,  3,  3,                                                           // 1..3
    5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5,  5};  // 4..20

bool egdb_counts_in_range(const EgdbInfo& info, const EvalRecord& er) {
    if (er.total > info.maxpieces) return false;
    if (er.max_side_total > info.maxpieces_1side) return false;
    // Kings are limited per side at 8 pieces but for both sides together at 9.
    if (er.total == 8 && (er.black_kings > info.maxkings_1side_8pcs || er.white_kings > info.maxkings_1side_8pcs))
        return false;
    if (er.total == 9 && er.black_kings + er.white_kings > info.maxkings_9pcs) return false;
    return true;
}

bool egdb_probe_needs_no_capture_test(const EgdbInfo& info, const EvalRecord& er) {
    return !info.is_cpr1 || !egdb_capture_untrusted(er.total, er.black_kings + er.white_kings);
}

bool egdb_probe_allowed(const EgdbInfo& info, const Position& pos, Color side, const EvalRecord& er) {
    if (!egdb_counts_in_range(info, er)) return false;
    return egdb_probe_needs_no_capture_test(info, er) || !has_capture(pos, side ^ 1);
}

// With maxpieces 8, up to 18 pieces give 5, 20 give 14 - 10 = 4 and 28 give 0. From there on
// search no longer restricts its probes to memory.
void set_egdb_probe_margin(const Position& root) {
    int n = popcount64(root.black | root.white);
    switch (egdb_info.maxpieces) {
    case 6: search_egdb_state.egdb_probe_margin = n <= 12 ? 2 : 14 - n; break;
    case 7: search_egdb_state.egdb_probe_margin = n <= 17 ? 4 : 21 - n; break;
    case 8:
    case 9: search_egdb_state.egdb_probe_margin = n <= 18 ? 5 : 14 - n / 2; break;
    default: search_egdb_state.egdb_probe_margin = -5;
    }
}

int egdb_probe(const Position& pos, Color side, int conditional) {
    // Every search thread counts here; a lost increment only blurs a statistic.
    u32* lookups = &search_egdb_state.db_lookups;
    __atomic_store_n(lookups, __atomic_load_n(lookups, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
    EgdbDriver* d = egdb_info.driver;
    if (!d) return EGDB_UNKNOWN;
    return d->egdb_lookup(d, &pos, (int)side, conditional);
}

// Two points per row: a man on square 3 gives 0, on 20 gives 6, on 48 gives 18. advancement_white
// counts from the other end.
static int advancement_black(u64 men) {
    int a = 0;
    for (u64 m = men; m; m = clear_lowest_bit(m)) a += 2 * ((bit_to_square(m) - 1) / 5);
    return a;
}

static int advancement_white(u64 men) {
    int a = 0;
    for (u64 m = men; m; m = clear_lowest_bit(m)) a += 2 * (9 - (bit_to_square(m) - 1) / 5);
    return a;
}

static int material_left(const EvalRecord& er) {
    return 2 * (er.black_men + er.white_men) + er.black_kings + er.white_kings;
}

// Two kings against one score 2900 - 90 = 2810. A man costs 60 and earns at most 18 by advancing,
// so trades and promotions raise the score, which stays below wins found on the board (4000 minus
// ply).
int db_win_score_black(const EvalRecord& er) {
    int a = advancement_black(er.black_men_bb);
    if (er.black_total == er.white_total && er.white_men) a += advancement_white(er.white_men_bb);
    return 2900 - 30 * material_left(er) + a;
}

// Negative, because a White win is bad for Black.
int db_win_score_white(const EvalRecord& er) {
    int a = advancement_white(er.white_men_bb);
    if (er.black_total == er.white_total && er.black_men) a += advancement_black(er.black_men_bb);
    return -(2900 - 30 * material_left(er) + a);
}

// A king counts 3 and a man 1: a black king against two white men is balance 1, so 3 for Black and
// -3 for White.
int db_draw_score(Color side, const EvalRecord& er) {
    int balance = 3 * (er.black_kings - er.white_kings) + (er.black_men - er.white_men);
    if (balance < -20) balance = -20;
    if (balance > 20) balance = 20;
    int d = balance == 0 ? 1 : draw_score_table[balance + 20];
    return side == BLACK ? d : -d;
}

static int eval_of_record(const Position& pos, Color side, EvalRecord& er) {
    return er.cached_eval != EVAL_NOT_COMPUTED ? er.cached_eval : evaluate(pos, side, er);
}

int db_result_score(const Position& pos, Color side, int result, EvalRecord& er) {
    switch (result) {
    case EGDB_WIN: return side == BLACK ? db_win_score_black(er) : -db_win_score_white(er);
    case EGDB_LOSS: return side == BLACK ? db_win_score_white(er) : -db_win_score_black(er);
    case EGDB_DRAW: return db_draw_score(side, er);
    case EGDB_DRAW_OR_LOSS: {
        // The side to move cannot win, so 35 becomes 0 while -12 stays. The capped score replaces
        // cached_eval, and later readers of this record get it too.
        int v = eval_of_record(pos, side, er);
        if (v > 0) v = 0;
        return er.cached_eval = v;
    }
    case EGDB_WIN_OR_DRAW: {
        int v = eval_of_record(pos, side, er);
        if (v < 0) v = 0;
        return er.cached_eval = v;
    }
    default: return eval_of_record(pos, side, er);
    }
}
