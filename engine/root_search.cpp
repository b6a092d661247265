/*
 * Supplies the steps a root driver loops over: preparing a search, searching a list of root moves
 * at one depth, moving the window and choosing the next depth. begin_root_search comes first,
 * resetting the shared search state and perhaps settling the move at once. set_search_root must
 * then build the parent chain, because search_root_depth hangs every child from its first node.
 * Windows and scores pass between driver and root search in Black's view.
 */
#include "engine/root_search.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "engine/book.h"
#include "engine/egdb_root.h"
#include "engine/egdb_state.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/search_egdb.h"
#include "engine/search_request.h"
#include "os/clock.h"

RootSearchState root_search_state;

// Only the pointer is kept, so the records must live until set_search_root has copied them.
void set_root_history(const RepetitionRecord* history, u32 count) {
    root_search_state.root_history = history;
    root_search_state.root_history_count = count;
}

// With a setting of 8 and 4 threads available this gives 4, or 3 while the database initializes; a
// setting of 1 stays 1 even then.
int search_threads_wanted() {
    const int setting = (int)search_options.search_threads;
    const int available = search_threads_available();
    int wanted = setting < available ? setting : available;
    if (egdb_current_state() == EGDB_INITIALIZING) --wanted;
    return wanted < 1 ? 1 : wanted;
}

void set_search_root(const Position& root, Color side) {
    RootSearchState& s = root_search_state;
    repetition_chain_for_root(root, side, s.root_history, s.root_history_count, s.chain);
    // Taken anew on each call, as rebuilding the chain may move its storage.
    s.root_record = &s.chain[0];
}

// Narrows lower..upper around the true value with null windows. From value 20 the window is
// 19..20; a result of 25 makes lower 25 and the next window 25..26. If that also returns 25, upper
// becomes 25 and the loop closes.
int update_aspiration_window(SearchWindow* w, i32 r) {
    auto min = [](int a, int b) { return a < b ? a : b; };
    auto max = [](int a, int b) { return a > b ? a : b; };
    if (r >= w->beta) {
        w->lower = min(r, w->upper);
        // The step doubles, capped by half the gap, max_step and a tenth of the bound. It must be
        // at least 2: with 1, beta would equal lower and the search would repeat a settled
        // question.
        w->step = max(2, min(min(2 * w->step, (w->upper - w->lower) / 2), min(w->max_step, abs(w->lower) / 10)));
        w->beta = w->lower - 1 + w->step;
        w->alpha = w->beta - 1;
        return w->lower;
    }
    w->upper = max(r, w->lower);
    w->step = max(2, min(min(2 * w->step, (w->upper - w->lower) / 2), min(w->max_step, abs(w->upper) / 10)));
    w->alpha = w->upper - w->step + 1;
    w->beta = w->alpha + 1;
    return w->upper;
}

bool window_is_closed(const SearchWindow* w) { return w->lower >= w->upper; }

// What a stopped root search returns: no caller uses it.
constexpr i32 ROOT_SEARCH_STOPPED = 2147483647;

int search_root_depth(const Position* root, MoveList* moves, i32 alpha, i32 beta, i32 side, i32* best_move) {
    const int capture = has_capture(*root, side) ? 1 : 0;
    const int count = (int)moves->count;
    i32 keys[MAX_MOVES];
    i8 order[MAX_MOVES];
    const u8* killer = thread_pool_state.thread_blocks[0].killers[0];
    for (int i = 0; i < count; ++i) {
        order[i] = (i8)i;
        // On entry *best_move is the index to rank by HASH_MOVE_KEY; on return it is the best
        // move's index. Sorting permutes order, never the move list.
        if (i == *best_move) {
            keys[i] = HASH_MOVE_KEY;
            continue;
        }
        int from, to;
        move_from_to(*root, moves->moves[i], side, from, to);
        keys[i] = move_order_key(from, to, killer);
    }
    sort_moves_by_score(keys, order, count);

    // White's window is negated and swapped: 19..20 in Black's view becomes -20..-19.
    if (side == WHITE) {
        int a = alpha;
        alpha = -beta;
        beta = -a;
    }
    const int depth = search_state.root_depth * PLY;
    int best = -WIN_SCORE;
    int n = 0;
    int best_position = 0;
    for (; n < count && best < beta; ++n) {
        SearchNode child;
        i32 x;
        make_child_node(root_search_state.root_record, &child, &moves->moves[order[n]], capture);
        int r = lmr_reduction(&child, depth, n, 1, capture);
        int v = -search(&child, 1, depth - r - PLY, -beta, -alpha, 1, &x, 0);
        // A reduced search that beats alpha is repeated at full depth before its value may count.
        if (r > 0 && v > alpha) v = -search(&child, 1, depth - PLY, -beta, -alpha, 1, &x, 0);
        if (search_stopped()) return ROOT_SEARCH_STOPPED;
        if (v > best) {
            best = v;
            *best_move = order[n];
            best_position = n;
        }
        if (best > alpha) alpha = best;
    }
    // Only a cutoff among several moves teaches killers and history, so one-move lists leave both
    // alone. Moves tried before the cutoff move are bumped down.
    if (best >= beta && count >= 2) {
        int from, to;
        move_from_to(*root, moves->moves[*best_move], side, from, to);
        thread_pool_state.thread_blocks[0].killers[0][0] = (u8)from;
        thread_pool_state.thread_blocks[0].killers[0][1] = (u8)to;
        history_bump_up(from, to);
        for (int k = 0; k < best_position; ++k) {
            int f, t;
            move_from_to(*root, moves->moves[order[k]], side, f, t);
            history_bump_down(f, t);
        }
    }
    return side == WHITE ? -best : best;
}

bool begin_root_search(Position* pos, i32 side, MoveList* moves, char* text, Position* result, i32* scored,
                       i32* value) {
    hash_new_search_pass();
    history_clear();
    memset(thread_pool_state.thread_blocks[0].killers, 0, sizeof thread_pool_state.thread_blocks[0].killers);
    thread_pool_state.thread_blocks[0].stop = 0;
    clear_db_lookups();
    search_state.search_start_ms = os_tick_ms();
    search_state.nodes_since_time_check = 0;
    gen_legal_moves(*pos, *moves, side);

    i32 chosen = 0;
    *value = 0;
    const u32 mode = search_options.book_mode;
    bool from_book = mode != BOOK_OFF && book_is_loaded() &&
                     book_choose_move(*pos, side, *moves, mode, &chosen, value, text, GETMOVE_TEXT_SIZE);
    if (from_book || egdb_root_move(pos, side, moves, &chosen, value, text)) {
        *result = moves->moves[chosen];
        log_printf("%s\n", text);
        *scored = 1;
        return true;
    }
    // The side without a move has lost, and the score says so in Black's view.
    if (moves->count == 0) {
        load_text(IDS_NO_MOVES, "no moves", text, GETMOVE_TEXT_SIZE);
        *result = *pos;
        *scored = 1;
        *value = side == BLACK ? -WIN_SCORE : WIN_SCORE;
        return true;
    }
    return false;
}

int next_iteration_depth(int depth, f64 seconds, bool at_mintime_too) {
    // The minimum is tested first: with mintime 5 and maxtime 3, a search 4 seconds old still goes
    // on.
    const bool two_plies =
        at_mintime_too ? seconds <= search_state.search_limits.mintime : seconds < search_state.search_limits.mintime;
    int next;
    if (two_plies)
        next = depth + 2;
    else if (seconds < search_state.search_limits.maxtime)
        next = depth + 1;
    else
        return 0;
    const int limit = search_state.search_limits.depth;
    // With limit 10, depth 9 plus two is cut from 11 to 10. From the limit itself nothing is cut,
    // since that would repeat a depth.
    if (limit > 0 && next > limit && depth < limit) next = limit;
    return next;
}

// Follows every capture sequence to its quiet end. The first end reached is stored in *first,
// where all zeros mean none yet, and any different end returns 1.
int capture_lines_diverge(const Position* p, i32 side, Position* first) {
    if (has_capture(*p, side)) {
        MoveList moves;
        gen_captures(*p, moves, side);
        for (u32 i = 0; i < moves.count; ++i)
            if (capture_lines_diverge(&moves.moves[i], side ^ 1, first)) return 1;
        return 0;
    }
    if (first->black == 0 && first->white == 0 && first->kings == 0) {
        *first = *p;
        return 0;
    }
    return !(*first == *p);
}

// Several captures still count as forced when all their lines, replies included, end in the same
// position. Without a capture the answer is 0, even if only one move is legal.
int is_forced_capture(const Position* pos, i32 side) {
    MoveList moves;
    int n = gen_captures(*pos, moves, side);
    if (n == 1) return 1;
    if (n == 0) return 0;
    Position first{0, 0, 0};
    for (int i = 0; i < n; ++i)
        if (capture_lines_diverge(&moves.moves[i], side ^ 1, &first)) return 0;
    return 1;
}
