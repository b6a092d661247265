/*
 * Settles a position as win, loss or draw where one probe of the WLD database is not enough.
 * Passes of growing depth run a recursive alpha-beta search, whose values are ranked by tables so
 * that partial answers such as draw or loss can be compared too. EgdbInfo carries the driver, the
 * line of positions, the node counter and the abort flag from node to node, so it serves one
 * search at a time. A spent node budget unwinds the whole recursion.
 */
#include "engine/egdb_lookup_search.h"

#include <cstdio>

#include "base/fen.h"
#include "egdb/egdb_formats.h"
#include "engine/movegen.h"

int wld_negate(int v) {
    switch (v) {
    case EGDB_WIN: return EGDB_LOSS;
    case EGDB_LOSS: return EGDB_WIN;
    case EGDB_DRAW_OR_LOSS: return EGDB_WIN_OR_DRAW;
    case EGDB_WIN_OR_DRAW: return EGDB_DRAW_OR_LOSS;
    default: return v;
    }
}

// Rows and columns in the order -2, 0, 1, 2, 3, 4, 5.
static int column(int v) { return v == EGDB_SUBDB_UNAVAILABLE ? 0 : v >= 0 && v <= 5 ? v + 1 : 1; }

// The row is v, the column best. The result keeps what is certain: unknown against draw gives win
// or draw, since the draw is already in hand.
static const signed char max_table[7][7] = {
    {-2, 0, 1, -2, 5, -2, 5}, {-2, 0, 1, 0, 5, 0, 5}, {1, 1, 1, 1, 1, 1, 1}, {-2, 0, 1, 2, 3, 4, 5},
    {5, 5, 1, 3, 3, 3, 5},    {-2, 0, 1, 4, 3, 4, 5}, {5, 5, 1, 5, 5, 5, 5},
};
static const signed char improves_table[7][7] = {
    {0, 0, 0, 1, 0, 1, 0}, {0, 0, 0, 1, 0, 1, 0}, {1, 1, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 1, 0, 1, 0}, {1, 1, 0, 1, 0, 1, 0}, {1, 1, 0, 1, 1, 1, 0},
};
static const signed char cutoff_table[7][7] = {
    {1, 1, 0, 1, 0, 0, 0}, {1, 1, 0, 1, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 0, 0, 0},
    {1, 1, 0, 1, 1, 1, 0}, {1, 1, 0, 1, 0, 1, 0}, {1, 1, 0, 1, 1, 1, 1},
};

int wld_max(int v, int best) { return max_table[column(v)][column(best)]; }
int wld_improves(int new_best, int old_best) { return improves_table[column(new_best)][column(old_best)]; }
int wld_cutoff(int v, int bound) { return cutoff_table[column(v)][column(bound)]; }

bool egdb_excludes_opp_captures(const EgdbInfo* info, const Position* pos) {
    return info->is_cpr1 && egdb_capture_untrusted(popcount64(pos->black | pos->white), popcount64(pos->kings));
}

// An equal position with the same side to move lies at least four plies back, hence ply - 4 and
// the step of 2. Men never move back, so once they differ no older position can match.
bool lookup_search_repetition(const Position* history, const Position* pos, int ply) {
    const u64 men = (pos->black | pos->white) & ~pos->kings;
    for (int k = ply - 4; k >= 0; k -= 2) {
        const Position& h = history[k];
        if (((h.black | h.white) & ~h.kings) != men) return false;
        if (h == *pos) return true;
    }
    return false;
}

void set_egdb_node_limit(EgdbInfo* info, int limit) { info->node_limit = limit; }

static int probe(EgdbInfo* info, const Position* pos, int color) {
    EgdbDriver* d = info->driver;
    return d ? d->egdb_lookup(d, pos, color, 0) : EGDB_UNKNOWN;
}

int egdb_search_wld(EgdbInfo* info, const Position* pos, int color, int ply, int max_ply, int bound, int cut) {
    if (info->aborted) return EGDB_UNKNOWN;
    if (ply >= EGDB_SEARCH_HISTORY) return EGDB_UNKNOWN;  // cannot happen within 9 pieces
    info->history[ply] = *pos;
    if (++info->node_count > info->node_limit) {
        info->aborted = true;
        return EGDB_UNKNOWN;
    }
    if (!pos->black) return color == BLACK ? EGDB_LOSS : EGDB_WIN;
    if (!pos->white) return color == WHITE ? EGDB_LOSS : EGDB_WIN;
    if (lookup_search_repetition(info->history, pos, ply)) return EGDB_DRAW;
    MoveList moves;
    int count;
    if (has_capture(*pos, color)) {
        count = gen_captures(*pos, moves, color);
    } else {
        // Here the probe's answer ends the node even when it is unknown.
        if (!egdb_excludes_opp_captures(info, pos)) return probe(info, pos, color);
        if (!has_capture(*pos, color ^ 1)) {
            int r = probe(info, pos, color);
            if (r != 0) return r;
        }
        // Tested only at quiet nodes, so capture sequences are played out beyond max_ply.
        if (ply >= max_ply) return EGDB_UNKNOWN;
        count = gen_noncaptures(*pos, moves, color);
    }
    if (count == 0) return EGDB_LOSS;
    int best = EGDB_LOSS;
    for (int i = 0; i < count; ++i) {
        int v = wld_negate(
            egdb_search_wld(info, &moves.moves[i], color ^ 1, ply + 1, max_ply, wld_negate(cut), wld_negate(bound)));
        // After an abort v means nothing and must not reach best.
        if (info->aborted) return EGDB_UNKNOWN;
        if (wld_cutoff(v, cut)) return wld_max(v, cut);
        best = wld_max(v, best);
        if (wld_improves(best, bound)) bound = best;
    }
    return best;
}

int egdb_lookup_with_search(EgdbInfo* info, const Position* pos, int color, int max_depth) {
    int settled;
    return egdb_lookup_with_search_depth(info, pos, color, max_depth, &settled);
}

int egdb_lookup_with_search_depth(EgdbInfo* info, const Position* pos, int color, int max_depth, int* settled) {
    *settled = 0;
    // Reset once and not per pass: all depths share one budget.
    info->node_count = 0;
    info->aborted = false;
    int r = EGDB_UNKNOWN;
    // d reaches 64 at most, which leaves the last history entries to captures beyond the limit.
    for (int d = 1; d < max_depth && d < EGDB_SEARCH_HISTORY - 8; ++d) {
        r = egdb_search_wld(info, pos, color, 0, d, EGDB_LOSS, EGDB_WIN);
        if (info->aborted) {
            char fen[FEN_TEXT_SIZE];
            print_fen(*pos, (Color)color, fen, sizeof fen);
            printf("lookup max node count exceeded (not an error): %s\n", fen);
            return EGDB_UNKNOWN;
        }
        // The pass at limit d is first run by a call with max_depth d + 1, so settling at d = 3
        // reports 4.
        if (r == EGDB_WIN || r == EGDB_LOSS || r == EGDB_DRAW) {
            *settled = d + 1;
            return r;
        }
    }
    // The last pass may have given a partial value such as draw or loss, so callers must test for
    // an exact one.
    return r;
}
