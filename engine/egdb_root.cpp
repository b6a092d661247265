#include "engine/egdb_root.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/egdb_lookup_search.h"
#include "engine/eval.h"
#include "engine/search_request.h"
#include "engine/notation.h"
#include "engine/search_egdb.h"

int cmp_root_mtc_by_result(const void* a, const void* b) {
    const EgdbRootMove* x = (const EgdbRootMove*)a;
    const EgdbRootMove* y = (const EgdbRootMove*)b;
    bool xl = x->wld == EGDB_LOSS, yl = y->wld == EGDB_LOSS;
    if (xl != yl) return xl ? -1 : 1;
    if (xl && x->mtc != y->mtc) return x->mtc < y->mtc ? -1 : 1;
    return 0;
}

int cmp_root_mtc_by_flag(const void* a, const void* b) {
    const EgdbRootMove* x = (const EgdbRootMove*)a;
    const EgdbRootMove* y = (const EgdbRootMove*)b;
    if (x->flag != y->flag) return x->flag < y->flag ? -1 : 1;
    if (x->mtc != y->mtc) return x->mtc > y->mtc ? -1 : 1;
    return 0;
}

int egdb_root_win_depth_limit(int root_depth) { return root_depth > 17 ? root_depth : 17; }
int egdb_root_loss_depth_limit(int root_depth) { return root_depth > 10 ? root_depth : 10; }

static bool settled(int r) { return r == EGDB_WIN || r == EGDB_LOSS || r == EGDB_DRAW; }

static int mtc_of(const Position* pos, int color) {
    return egdb_runtime.mtc_driver->egdb_lookup(egdb_runtime.mtc_driver, pos, color, 0);
}

// A database win of Part's kind: worth less the more material is left, even,
// far from the draw scores and below the decided-game range, from Black's
// point of view.
static int root_database_score(const Position* pos, i32 side, bool won) {
    EvalRecord er;
    eval_record_from_position(*pos, er);
    bool black_wins = won == (side == BLACK);
    return black_wins ? db_win_score_black(er) : db_win_score_white(er);
}

static void append(char* text, const char* s) {
    size_t n = strlen(text);
    snprintf(text + n, GETMOVE_TEXT_SIZE - n, "%s", s);
}

int egdb_root_move(const Position* pos, i32 side, MoveList* moves, i32* best_move, i32* value, char* text) {
    if (!egdb_info.driver || !egdb_runtime.mtc_driver || moves->count == 0) return 0;
    int limit = egdb_info.maxpieces < 8 ? egdb_info.maxpieces : 8;
    if (popcount64(pos->black | pos->white) > limit) return 0;
    int m0 = mtc_of(pos, side);
    if (m0 == MTC_UNKNOWN) return 0;
    egdb_info.node_limit = 1000000;
    // The search is deterministic: the first of the calls with depth limits
    // 2, 3, ..., 65 that settles gives what one call with 65 gives, and a call
    // that runs out of nodes is followed only by calls that run out sooner.
    // One call spares the repeated shallow searches (up to 64 budgets).
    int d = 0;
    int r = egdb_lookup_with_search_depth(&egdb_info, pos, side, 65, &d);
    if (!settled(r)) return 0;
    text[0] = 0;
    if (r == EGDB_DRAW) return 0;
    const int count = (int)moves->count;
    EgdbRootMove entries[MAX_MOVES];
    const bool won = r == EGDB_WIN;
    const int last_depth = won ? egdb_root_win_depth_limit(d) : egdb_root_loss_depth_limit(d);
    for (int i = 0; i < count; ++i) {
        EgdbRootMove& e = entries[i];
        e = EgdbRootMove{(u16)i, 0, EGDB_UNKNOWN, (u16)(is_irreversible_step(*pos, moves->moves[i]) ? 1 : 0)};
        const Position* child = &moves->moves[i];
        // One call for the deepening from d to last_depth, as at the root: a
        // value settled at a shallower depth comes back at every deeper one.
        int w = egdb_lookup_with_search(&egdb_info, child, side ^ 1, last_depth);
        e.wld = (u16)(w < 0 ? EGDB_UNKNOWN : w);
        if (won) {
            if (!settled(w)) return 0;
            if (w == EGDB_LOSS) {
                int m = mtc_of(child, side ^ 1);
                if (m == MTC_UNKNOWN) return 0;
                e.mtc = (i16)m;
            }
        } else if (w == EGDB_WIN) {
            e.mtc = (i16)mtc_of(child, side ^ 1);
        }
    }
    qsort(entries, (size_t)count, sizeof entries[0], won ? cmp_root_mtc_by_result : cmp_root_mtc_by_flag);
    const int first = entries[0].mtc;
    if (!won && first < 10) return 0;
    const int k = m0 == first ? -1 : 0;
    for (int i = 0; i < count; ++i) {
        const EgdbRootMove& e = entries[i];
        if (won && e.wld != EGDB_LOSS) continue;
        char move[MOVE_TEXT_SIZE], item[MOVE_TEXT_SIZE + 32];
        move_text_from_positions(move, *pos, moves->moves[e.move]);
        if (!won && e.mtc < 10)
            snprintf(item, sizeof item, "%s(?)  ", move);
        else
            snprintf(item, sizeof item, "%s(%d)%s  ", move, e.mtc + k, e.mtc == first ? "*" : "");
        append(text, item);
    }
    *best_move = entries[0].move;
    *value = root_database_score(pos, side, won);
    return 1;
}

int egdb_correct_best_move(i32 side, const Position* pos, MoveList* moves, i32 chosen, i32* new_move) {
    if (!egdb_info.driver) return 0;
    if (popcount64(pos->black | pos->white) > egdb_info.maxpieces) return 0;
    egdb_info.node_limit = 100000;
    int r = egdb_lookup_with_search(&egdb_info, pos, side, 64);
    if (r == EGDB_UNKNOWN || r == EGDB_SUBDB_UNAVAILABLE) return 0;
    int c = egdb_lookup_with_search(&egdb_info, &moves->moves[chosen], side ^ 1, 64);
    if (!settled(c)) return 0;
    int wanted;
    if (r == EGDB_WIN && c != EGDB_LOSS)
        wanted = EGDB_LOSS;
    else if (r == EGDB_DRAW && c != EGDB_DRAW)
        wanted = EGDB_DRAW;
    else
        return 0;
    for (int i = 0; i < (int)moves->count; ++i)
        if (egdb_lookup_with_search(&egdb_info, &moves->moves[i], side ^ 1, 64) == wanted) {
            *new_move = i;
            return 1;
        }
    return 0;
}
