/*
 * Scores a position by depth-first alpha-beta, negating each child's score. While depth remains,
 * search tries the hash table, the endgame database and a margin test before it orders the moves
 * and recurses. At depth 0 or less quiescence takes over, which may return to search for one ply
 * or pass captures to capture_quiescence. Cutoffs feed the history and killers that order later
 * moves. A stopped search returns a meaningless 0, so a caller must test for a stop before using a
 * score.
 */
#include "engine/search.h"

#include "engine/eval.h"
#include "engine/hashtable.h"
#include "engine/movegen.h"
#include "engine/parallel_search.h"
#include "engine/search_egdb.h"
#include "os/clock.h"

SearchState search_state;

static inline u32 read_stop_flag() {
    return __atomic_load_n(search_state.stop_flag_ptr ? search_state.stop_flag_ptr : &search_state.no_stop_flag,
                           __ATOMIC_RELAXED);
}

static inline void raise_stop_flag() {
    if (search_state.stop_flag_ptr) __atomic_store_n(search_state.stop_flag_ptr, 1u, __ATOMIC_RELAXED);
}

// Both time limits are 1e9 seconds, beyond a 32-bit millisecond count (about 4.3 million seconds),
// so of these limits only depth and nodes can take effect.
SearchLimits depth_limits(i32 depth, u64 nodes, u32 flags) {
    return SearchLimits{0, 1e9, 1e9, depth, nodes, flags, nullptr};
}

bool search_stopped() { return search_state.root_depth >= FIRST_STOPPABLE_DEPTH && read_stop_flag() != 0; }

// A negative tick difference is moved back into the positive range, and 0 becomes 1, so a caller
// may divide by the result.
u32 elapsed_ms() {
    i32 d = (i32)(os_tick_ms() - search_state.search_start_ms);
    if (d < 0) d += 2147483647;
    return d == 0 ? 1 : (u32)d;
}

// search calls this once per time_check_interval of thread 0's calls, so the node limit can be
// overshot by that many calls and the quiescence nodes between them.
bool search_check_hard_time() {
    if (search_state.root_depth >= FIRST_STOPPABLE_DEPTH &&
        (elapsed_ms() / 1000.0 > search_state.search_limits.hardtime ||
         (search_state.search_limits.nodes &&
          thread_pool_state.thread_blocks[0].nodes >= search_state.search_limits.nodes))) {
        raise_stop_flag();
        return true;
    }
    return false;
}

static inline void note_ply(int ply) {
    if (ply > __atomic_load_n(&search_state.max_ply_reached, __ATOMIC_RELAXED))
        __atomic_store_n(&search_state.max_ply_reached, ply, __ATOMIC_RELAXED);
}

static inline void count_leaf(int thread, int ply) {
    thread_pool_state.thread_blocks[thread].leaf_count += 1;
    thread_pool_state.thread_blocks[thread].leaf_ply_sum += ply;
}

static inline u64 side_pieces(const Position& p, int side) { return side == BLACK ? p.black : p.white; }

void move_from_to(const Position& before, const Position& after, Color side, int& from, int& to) {
    u64 b = side_pieces(before, side), a = side_pieces(after, side);
    from = lsb_index(b & ~a);
    to = lsb_index(~b & a);
}

// The child points to its parent, which must outlive the child's search. An unchanged set of men
// means a king moved and extends reversible_count; a man's move, promotion or capture resets it,
// since no earlier position can recur.
void make_child_node(SearchNode* parent, SearchNode* child, const Position* move, i32 capture) {
    child->pos = *move;
    child->side = parent->side ^ 1;
    child->parent = parent;
    u64 men_before = side_pieces(parent->pos, parent->side) & ~parent->pos.kings;
    u64 men_after = side_pieces(*move, parent->side) & ~move->kings;
    child->reversible_count = (!capture && men_before == men_after) ? parent->reversible_count + 1 : 0;
}

// A vacated square that held no king was left by a man; a king on a newly filled square is then
// that man crowned.
bool is_promotion(const Position& parent, const Position& child, Color side) {
    u64 before = side_pieces(parent, side), after = side_pieces(child, side);
    u64 left = before & ~after;
    if (!(left & ~parent.kings)) return false;
    return (after & child.kings & ~before) != 0;
}

// Late moves are searched shallower from two plies of depth on: by a ply
// from the fifth move on in a pv node; elsewhere by a ply from the second
// move and by two from the fifth.
constexpr int LMR_MIN_DEPTH = 2 * PLY;
constexpr int LMR_LATE_MOVE = 4;

// Call make_child_node first, since the parent's position is read through the child. move_number
// counts from 0. At depth 24 outside a pv node the fifth move gets 16, so it is tried at 24 - 16 -
// 8 = 0, which is quiescence.
int lmr_reduction(const SearchNode* child, i32 depth, i32 move_number, i32 pv, i32 capture) {
    if (depth < LMR_MIN_DEPTH || capture) return 0;
    if (is_promotion(child->parent->pos, child->pos, child->parent->side)) return 0;
    if (pv) return move_number >= LMR_LATE_MOVE ? PLY : 0;
    if (move_number >= LMR_LATE_MOVE) return 2 * PLY;
    return move_number >= 1 ? PLY : 0;
}

// Steps shrink towards the bound: from the neutral 4096 the first adds 4096 / 128 = 32, the second
// 4064 / 128 = 31. Integer division stops the climb at 8065 and the fall in history_bump_down at
// 127.
void history_bump_up(int from, int to) {
    int e = history_value(from, to);
    __atomic_store_n(&search_state.history_table[from][to], (i16)(e + (HISTORY_MAX - e) / HISTORY_STEPS),
                     __ATOMIC_RELAXED);
}

void history_bump_down(int from, int to) {
    int e = history_value(from, to);
    __atomic_store_n(&search_state.history_table[from][to], (i16)(e - e / HISTORY_STEPS), __ATOMIC_RELAXED);
}

void history_clear() {
    for (auto& row : search_state.history_table)
        for (i16& e : row) __atomic_store_n(&e, (i16)HISTORY_NEUTRAL, __ATOMIC_RELAXED);
}

// Insertion sort, highest key first. keys is indexed by move number and stays put; only order is
// permuted. The strict comparison leaves equal keys in generated order.
void sort_moves_by_score(const i32* keys, i8* order, i32 n) {
    for (int i = 1; i < n; ++i) {
        i8 item = order[i];
        int j = i;
        while (j > 0 && keys[order[j - 1]] < keys[item]) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = item;
    }
}

// Four, six, eight... plies back the same side was to move; only king moves
// without capture lie between, so the colour words decide.
static bool is_repetition(const SearchNode* node) {
    if (node->reversible_count < 4) return false;
    const SearchNode* p = node->parent;
    if (!p) return false;
    p = p->parent;
    // p starts two plies back and goes two further each round, so a count of 6 tests the nodes 4
    // and 6 plies back.
    for (int distance = 4; distance <= node->reversible_count; distance += 2) {
        if (!p || !p->parent) return false;
        p = p->parent->parent;
        if (!p) return false;
        if (p->pos.black == node->pos.black && p->pos.white == node->pos.white) return true;
    }
    return false;
}

// Either the thread's own stop (a cutoff at a split point) or the caller's stop flag.
static inline bool node_must_stop(int thread) { return thread_should_stop(thread) || search_stopped(); }

static inline int eval_cached(const Position& pos, Color side, EvalRecord& er) {
    return er.cached_eval != EVAL_NOT_COMPUTED ? er.cached_eval : evaluate(pos, side, er);
}

// A pv node is searched this many eighths of a ply deeper.
constexpr int PV_EXTENSION = 2;
// The margin cutoff test: from three plies of depth, a static score above
// beta by a third of the margin (7/8 of a point per eighth of a ply of
// depth) is trusted when a null-window search 40% as deep at beta plus the
// margin confirms it.
constexpr int MARGIN_CUT_MIN_DEPTH = 3 * PLY;
constexpr int MARGIN_PER_DEPTH_NUMERATOR = 7, MARGIN_PER_DEPTH_DENOMINATOR = 8;
constexpr int MARGIN_TRIGGER_DIVISOR = 3;
constexpr int MARGIN_VERIFY_DEPTH_PERCENT = 40;
// A node's only move is searched half a ply deeper than a move among others
// (a whole ply inside the margin cutoff's verification).
constexpr int SINGLE_MOVE_EXTENSION = PLY / 2;
// Internal deepening, from six plies of depth on, four plies shallower.
constexpr int IID_MIN_DEPTH = 6 * PLY;
constexpr int IID_REDUCTION = 4 * PLY;

// With prune 0 the margin test is off here and in all nodes below, and forced moves are extended
// further. The score may lie outside alpha and beta. best_index is an index into the generated
// move list and can stay -1 when the node returns early.
int search(SearchNode* node, i32 ply, i32 depth, i32 alpha, i32 beta, u8 prune, i32* best_index, i32 thread) {
    ThreadBlock& tb = thread_pool_state.thread_blocks[thread];
    tb.nodes += 1;
    // Before any return: the internal deepening below reads the index of a
    // search that may have stopped at its first node.
    *best_index = -1;
    if (search_stopped()) return 0;
    if (thread == 0 && ++search_state.nodes_since_time_check >= search_state.time_check_interval) {
        search_state.nodes_since_time_check = 0;
        if (search_check_hard_time()) return 0;
    }
    note_ply(ply);

    const Position& pos = node->pos;
    const Color side = (Color)node->side;
    if (!side_pieces(pos, side)) {
        count_leaf(thread, ply);
        // A loss at ply 5 scores -3995 and at ply 9 -3991, so the loser prefers the longer line
        // and the winner the shorter.
        return ply - WIN_SCORE;
    }
    // This must precede the table probe: the key covers position and side, not the path that led
    // here.
    if (is_repetition(node)) {
        count_leaf(thread, ply);
        return REPETITION_SCORE;
    }
    if (depth <= 0) return quiescence(node, ply, depth, alpha, beta, thread);

    EvalRecord er;
    eval_record_from_position(pos, er);
    const bool db_eligible = egdb_counts_in_range(egdb_info, er);

    // The table gets the depth asked for, without the pv extension. A pv entry stored for depth 24
    // therefore does not answer a new request for 24, which has become 26, and the node is
    // searched again.
    const int entry_depth = depth;
    int hash_move = -1;
    bool pv = false;
    HashEntry copy;
    HashKey key = hash_key(pos, side);
    if (hashtable_probe_key(key, copy)) {
        hash_move = hash_entry_move(copy.data);
        if (hash_entry_pv(copy.data)) {
            pv = true;
            depth += PV_EXTENSION;
        }
        if (hash_entry_depth(copy.data) - 1 >= depth) {
            int v = hash_entry_value(copy.data);
            int bound = hash_entry_bound(copy.data);
            // A lower bound cuts only at or above beta, an upper bound only at or below alpha; an
            // exact score holds for any window.
            if ((bound == HASH_LOWER && v >= beta) || bound == HASH_EXACT || (bound == HASH_UPPER && v <= alpha)) {
                count_leaf(thread, ply);
                return v;
            }
        }
    }

    if (ply > MAX_PLY) {
        count_leaf(thread, ply);
        return evaluate(pos, side, er);
    }

    const int capture = has_capture(pos, side) ? 1 : 0;
    int best = -WIN_SCORE;
    int upper_limit = WIN_SCORE;

    if (!capture && db_eligible &&
        (egdb_probe_needs_no_capture_test(egdb_info, er) || !has_capture(pos, side ^ 1))) {
        // With a margin of 5, nodes outside the pv with depth up to 40 ask memory only. A margin
        // of 0 or less never limits a probe here, since depth is positive.
        int conditional = (depth <= search_egdb_state.egdb_probe_margin * PLY && !pv) ? 1 : 0;
        int result = egdb_probe(pos, side, conditional);
        if (result == EGDB_DRAW) {
            count_leaf(thread, ply);
            return db_draw_score(side, er);
        }
        if (result == EGDB_WIN) {
            int w = db_result_score(pos, side, result, er);
            if (w >= beta) {
                count_leaf(thread, ply);
                return w;
            }
            // A win below beta is only a floor: the moves are still searched for a better score.
            best = w;
        } else if (result == EGDB_LOSS) {
            int l = db_result_score(pos, side, result, er);
            if (l <= alpha) {
                count_leaf(thread, ply);
                return l;
            }
            upper_limit = l;
        }
    }

    // A high static score is trusted when a shallow search above beta by a
    // margin confirms it.
    if (depth >= MARGIN_CUT_MIN_DEPTH && prune && !db_eligible && !pv) {
        // At depth 24 m is 21: a static score more than 7 above beta starts a search at depth 9
        // with the window beta + 20 to beta + 21. Passing prune 0 keeps it from starting
        // verifications of its own.
        int m = MARGIN_PER_DEPTH_NUMERATOR * depth / MARGIN_PER_DEPTH_DENOMINATOR;
        int e = eval_cached(pos, side, er);
        if (e > beta + m / MARGIN_TRIGGER_DIVISOR) {
            int v = search(node, ply, MARGIN_VERIFY_DEPTH_PERCENT * depth / 100, beta + m - 1, beta + m, 0, best_index,
                           thread);
            // Removes the margin and rounds up to an even score, which cannot fall below beta:
            // with beta 10 and m 21, v = 31 gives 10 and v = 32 gives 12.
            if (v >= beta + m) return (v - m + 1) & ~1;
        }
    }

    MoveList moves;
    if (capture)
        gen_captures(pos, moves, side);
    else
        gen_noncaptures(pos, moves, side);
    const int count = (int)moves.count;
    if (count == 0) {
        count_leaf(thread, ply);
        return ply - WIN_SCORE;
    }

    SearchNode child;
    i32 child_best;
    int best_move = 0;
    i8 order[MAX_MOVES];
    i32 keys[MAX_MOVES];
    int searched_first = 0;

    if (count == 1) {
        make_child_node(node, &child, &moves.moves[0], capture);
        // A forced move costs half a ply: 24 becomes 20. With prune 0 it costs nothing, and a
        // chain of forced moves ends at the latest when ply passes MAX_PLY.
        const int child_depth = prune ? depth - PLY + SINGLE_MOVE_EXTENSION : depth;
        int v = -search(&child, ply + 1, child_depth, -beta, -alpha, prune, &child_best, thread);
        if (v > best) best = v;
        best_move = 0;
        order[0] = 0;
    } else {
        int walpha = alpha;
        // The table holds a move as its index in the generated list, so the generators must list a
        // position in the same order every time.
        if (hash_move >= count) hash_move = -1;
        if (hash_move < 0 && depth >= IID_MIN_DEPTH) {
            i32 iid_best;
            // Searches this same node, at depth 48 for instance with 16, just for its best index;
            // the score is dropped. If the index comes back as -1, history and killer alone order
            // the moves.
            search(node, ply, depth - IID_REDUCTION, alpha, beta, prune, &iid_best, thread);
            hash_move = iid_best;
        }
        const u8* killer = tb.killers[ply < KILLER_PLIES ? ply : KILLER_PLIES - 1];
        for (int i = 0; i < count; ++i) {
            order[i] = (i8)i;
            if (i == hash_move) {
                keys[i] = HASH_MOVE_KEY;
                continue;
            }
            int from, to;
            move_from_to(pos, moves.moves[i], side, from, to);
            // An untouched move has key 0. The killer bonus of 120 outweighs three bumps up from
            // neutral (94) but not four (125).
            keys[i] = move_order_key(from, to, killer);
        }
        sort_moves_by_score(keys, order, count);

        // The hash move is searched without reduction or split. Its key put it at order[0], so the
        // loop below starts at 1.
        if (hash_move >= 0) {
            make_child_node(node, &child, &moves.moves[hash_move], capture);
            int v = -search(&child, ply + 1, depth - PLY, -beta, -walpha, prune, &child_best, thread);
            if (v > best) best = v;
            best_move = hash_move;
            if (v > walpha) walpha = best;
            searched_first = 1;
        }

        for (int n = searched_first; n < count && best < beta; ++n) {
            if (node_must_stop(thread)) return 0;
            // The break relies on try_split having dealt with all remaining moves and left the
            // outcome in best and best_move.
            if (depth >= SPLIT_MIN_DEPTH && thread_pool_state.threads_in_use > 1 && count - n > 1 &&
                any_thread_available(thread) && !read_stop_flag() &&
                try_split(node, n, order, keys, &moves, ply, depth, prune, walpha, beta, &best, &best_move, capture,
                          pv ? 1 : 0, thread))
                break;
            make_child_node(node, &child, &moves.moves[order[n]], capture);
            // A reduced search that beats walpha is repeated at full depth, and the second score
            // counts. Outside a pv node at depth 32, the second move runs at 16 and then, if
            // needed, at 24.
            int r = lmr_reduction(&child, depth, n, pv, capture);
            int v = -search(&child, ply + 1, depth - r - PLY, -beta, -walpha, prune, &child_best, thread);
            if (r > 0 && v > walpha)
                v = -search(&child, ply + 1, depth - PLY, -beta, -walpha, prune, &child_best, thread);
            if (v > best) {
                best = v;
                best_move = order[n];
                if (v > walpha) walpha = v;
            }
        }
        if (best > upper_limit) best = upper_limit;
    }

    // Nothing from a stopped node may reach the table, the history or the killers.
    if (node_must_stop(thread)) return 0;
    *best_index = best_move;
    // Compare with the caller's alpha, not walpha: walpha has risen with best, so an exact score
    // would be stored as an upper bound.
    int bound = best >= beta ? HASH_LOWER : best <= alpha ? HASH_UPPER : HASH_EXACT;
    hash_store(key, best, entry_depth + 1, bound, best_move);

    if (best >= beta && count >= 2) {
        int from, to;
        move_from_to(pos, moves.moves[best_move], side, from, to);
        history_bump_up(from, to);
        // Moves ordered ahead of the cutoff move lose history; those behind it are left alone.
        for (int n = 0; n < count && order[n] != best_move; ++n) {
            int f, t;
            move_from_to(pos, moves.moves[order[n]], side, f, t);
            history_bump_down(f, t);
        }
        if (!capture && ply < KILLER_PLIES) {
            tb.killers[ply][0] = (u8)from;
            tb.killers[ply][1] = (u8)to;
        }
    }
    return best;
}

// Shot moves (sacrifices that force a capture) are tried in quiet positions
// without kings and with this many pieces at least, unless the static score
// is below alpha by the margin.
constexpr int SHOT_MIN_PIECES = 12;
constexpr int SHOT_MARGIN = 40;

// Takes the cases in order: a capture for the side to move, a capture threatened by the opponent,
// shots, and last a database or static score. depth matters only in the second case.
int quiescence(SearchNode* node, i32 ply, i32 depth, i32 alpha, i32 beta, i32 thread) {
    thread_pool_state.thread_blocks[thread].nodes += 1;
    const Position& pos = node->pos;
    const Color side = (Color)node->side;
    if (!side_pieces(pos, side)) {
        count_leaf(thread, ply);
        return ply - WIN_SCORE;
    }
    EvalRecord er;
    eval_record_from_position(pos, er);
    if (ply > MAX_PLY) {
        count_leaf(thread, ply);
        return evaluate(pos, side, er);
    }
    // A capture is compulsory, so standing pat is no option.
    if (has_capture(pos, side)) return capture_quiescence(&pos, ply, alpha, beta, side, thread);

    const bool db_eligible = egdb_counts_in_range(egdb_info, er);
    if (has_capture(pos, side ^ 1)) {
        if (db_eligible && egdb_probe_needs_no_capture_test(egdb_info, er)) {
            int result = egdb_probe(pos, side, 1);
            count_leaf(thread, ply);
            return db_result_score(pos, side, result, er);
        }
        // Stops heavily reduced moves from being searched again: a fifth move at depth 16 outside
        // the pv arrives with 16 - 16 - 8 = -8 and is evaluated as it stands.
        if (depth <= -PLY) return evaluate(pos, side, er);
        i32 x;
        return search(node, ply, PLY, alpha, beta, 0, &x, thread);
    }

    if (!pos.kings && er.total >= SHOT_MIN_PIECES && !db_eligible) {
        int e = evaluate(pos, side, er);
        if (e >= beta || e <= alpha - SHOT_MARGIN) {
            count_leaf(thread, ply);
            return e;
        }
        // Neither side can capture here, so the static score stands as a floor that a shot has to
        // beat.
        int best = e;
        bool shot = false;
        MoveList moves;
        gen_noncaptures(pos, moves, side);
        for (u32 i = 0; i < moves.count; ++i) {
            const Position& m = moves.moves[i];
            if (!has_capture(m, side ^ 1)) continue;
            shot = true;
            int v = -capture_quiescence(&m, ply + 1, -beta, -alpha, side ^ 1, thread);
            if (v > best) {
                if (v >= beta) return v;
                best = v;
                if (v > alpha) alpha = v;
            }
        }
        // If shots were tried, their capture lines have counted their own leaves.
        if (!shot) count_leaf(thread, ply);
        return best;
    }

    count_leaf(thread, ply);
    if (db_eligible) return db_result_score(pos, side, egdb_probe(pos, side, 1), er);
    return evaluate(pos, side, er);
}

// Follows compulsory captures on bare positions, without table, repetition or stop test. The line
// must end, because each capture removes a piece. While the side to move can capture, no static
// score is used as a floor.
int capture_quiescence(const Position* pos, i32 ply, i32 alpha, i32 beta, i32 side, i32 thread) {
    thread_pool_state.thread_blocks[thread].nodes += 1;
    if (!side_pieces(*pos, side)) {
        count_leaf(thread, ply);
        return ply - WIN_SCORE;
    }
    note_ply(ply);
    EvalRecord er;
    eval_record_from_position(*pos, er);
    if (ply > MAX_PLY) {
        count_leaf(thread, ply);
        return evaluate(*pos, side, er);
    }
    if (has_capture(*pos, side)) {
        MoveList moves;
        gen_captures(*pos, moves, side);
        int best = -WIN_SCORE;
        for (u32 i = 0; i < moves.count; ++i) {
            int v = -capture_quiescence(&moves.moves[i], ply + 1, -beta, -alpha, side ^ 1, thread);
            if (v > best) {
                if (v >= beta) return v;
                best = v;
                if (v > alpha) alpha = v;
            }
        }
        return best;
    }
    int v;
    if (egdb_probe_allowed(egdb_info, *pos, side, er))
        v = db_result_score(*pos, side, egdb_probe(*pos, side, 1), er);
    else
        v = evaluate(*pos, side, er);
    count_leaf(thread, ply);
    return v;
}
