/*
 * Runs one search from request to move. getmove copies the request into the engine's shared state,
 * gets databases and table ready and hands over to one of two root drivers. The iterative driver
 * here narrows a window around the value of one depth until it is settled, keeps that move as the
 * fallback, then goes deeper. Progress is written to the caller's text as windows and depths
 * complete. After the loop the helper threads are stopped, and the endgame database may still
 * replace the chosen move.
 */
#include "engine/getmove.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "engine/book.h"
#include "engine/egdb_root.h"
#include "engine/egdb_state.h"
#include "engine/hashtable.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/repetition.h"
#include "engine/root_allscores.h"
#include "engine/search.h"
#include "engine/search_egdb.h"
#include "os/clock.h"

// Held for the whole of a search: the engine's search state serves one
// caller at a time, and a second caller sleeps here until the first returns.
static std::mutex getmove_busy;

// The status words in the current language, looked up at each search; the
// English text stands where no string table supplies one.
struct StatusWords {
    char value[64], depth[64], knps[64], pv[64], sec[64];
};

static void load_status_words(StatusWords& words) {
    load_text(IDS_WORD_VALUE, "value", words.value, sizeof words.value);
    load_text(IDS_WORD_DEPTH, "depth", words.depth, sizeof words.depth);
    load_text(IDS_WORD_KNPS, "kN/s", words.knps, sizeof words.knps);
    load_text(IDS_WORD_PV, "pv", words.pv, sizeof words.pv);
    load_text(IDS_WORD_SEC, "sec", words.sec, sizeof words.sec);
}

static void set_text(char* text, const char* s) { snprintf(text, GETMOVE_TEXT_SIZE, "%s", s); }

int getmove(Position* pos, i32 side, const GetmoveRequest* request, char* text, u32* stop, Position* result,
            i32* scored) {
    // Taken before any shared state is written, so a waiting caller cannot change the limits,
    // options or stop flag of the search that is running.
    std::lock_guard<std::mutex> one_search(getmove_busy);
    search_state.search_limits = request->limits;
    // The caller's copy, whole, for the entire search: a publish meanwhile
    // waits for the next one.
    search_options = request->options;
    set_root_history(request->repetition_history, request->repetition_count);
    load_text(IDS_THINKING, "Thinking...", text, GETMOVE_TEXT_SIZE);
    search_state.stop_flag_ptr = stop;
    // An illegal setup returns before the databases or the table are touched: the caller gets its
    // own position back, with value 0.
    if (!is_legal_setup(*pos)) {
        set_text(text, "Illegal position");
        *result = *pos;
        *scored = 0;
        return 0;
    }
    egdb_update_state(search_options, text);
    // The search must never run without a table, also when no option ever
    // asked for one.
    if (!hashtable_allocated()) alloc_hashtable(search_options.hashtable_mb);
    return (search_state.search_limits.flags & GETMOVE_ALLSCORES)
               ? search_root_allscores(pos, side, text, result, scored)
               : search_root_iterative(pos, side, text, result, scored);
}

void format_search_log_line(char* buffer, f64 seconds, float average_depth, i32 value, u64 nodes,
                            const Position* root, const Position* best_move, const char* pv_text) {
    char move[MOVE_TEXT_SIZE];
    // The depth triple is the nominal depth, the average leaf ply and the deepest ply reached.
    // Speed is nodes per millisecond: 3,000,000 nodes in 2 seconds give 3,000,000 / 2000 = 1500
    // kN/s.
    snprintf(buffer, SEARCH_LOG_LINE_SIZE,
             "best %s, value %d, depth %d/%.1f/%d, nodes %llu, time %.2f, %.0f kN/s, db %u, %s\n",
             move_text_from_positions(move, *root, *best_move), value, search_state.root_depth, (double)average_depth,
             search_state.max_ply_reached, (unsigned long long)nodes, seconds, nodes / (seconds * 1000.0),
             search_egdb_state.db_lookups, pv_text);
}

// Averages over the samples of all threads; with no samples yet it gives 0 instead of dividing by
// zero.
static float average_leaf_ply() {
    u64 leaves = sum_thread_depth_samples();
    return leaves ? (float)((double)sum_thread_depth_total() / (double)leaves) : 0.0f;
}

// The sign says how to read v: "=" for the settled value of a finished depth, ">" or "<" while a
// window has only bounded it from one side.
static void write_status(char* text, const StatusWords& words, const char* sign, int v, const char* pv_text) {
    double seconds = elapsed_ms() / 1000.0;
    snprintf(text, GETMOVE_TEXT_SIZE, "%s%s%d,  %s %d/%.1f/%d,  %.1f %s,  %.0f %s,  %s", words.value, sign, v,
             words.depth, search_state.root_depth, (double)average_leaf_ply(), search_state.max_ply_reached, seconds,
             words.sec, sum_thread_nodes() / (seconds * 1000.0), words.knps, pv_text);
    // The callback runs inside the search, with getmove_busy held by this thread, so it must not
    // call getmove.
    if (search_state.search_limits.text_written) search_state.search_limits.text_written(text);
}

// The status line shows the principal variation from the root searches after
// this depth on.
constexpr int PV_TEXT_AFTER_DEPTH = 5;
// A quiet search (no log) of less hard time than this leaves its move to the
// search, unchecked by the WLD database.
constexpr f64 DB_CORRECTION_MIN_HARDTIME = 1.0;

int search_root_iterative(Position* pos, i32 side, char* text, Position* result, i32* scored) {
    const u32 flags = search_state.search_limits.flags;
    StatusWords words;
    load_status_words(words);
    if (!(flags & GETMOVE_NO_LOG)) {
        log_board(*pos);
        log_fen(*pos, side);
    }
    char pv_text[PV_TEXT_SIZE] = "";
    char log_line[SEARCH_LOG_LINE_SIZE] = "";
    *scored = 1;
    MoveList moves;
    i32 best_move = 0, value = 0;
    // A true return means the root is already decided, with result and value filled in. No helper
    // thread runs yet, so there is nothing to stop.
    if (begin_root_search(pos, side, &moves, text, result, scored, &value)) return value;
    int depth_limit = MAX_PLY;
    if (!(flags & GETMOVE_NO_FORCED_SHORTCUT) && is_forced_capture(pos, side)) {
        *scored = 0;
        // The limit is tested only past LIMITS_AFTER_DEPTH, so a forced capture is still searched
        // through that depth, not just to depth 1.
        depth_limit = 1;
    }

    set_threads_in_use(search_threads_wanted());
    // Every way out of the loop below is a break, so that stop_helper_threads is reached; a return
    // inside the loop would leave the helpers running.
    start_helper_threads();
    clear_thread_node_counts();
    set_search_root(*pos, (Color)side);

    int v = 0;
    best_move = 0;
    int last_value = 0, last_move = 0;
    root_search_state.last_search_depth = 0;
    set_egdb_probe_margin(*pos);

    for (int d = 1;;) {
        search_state.root_depth = d;
        // The first depths ignore maxtime, so even a tiny time limit yields a searched move unless
        // the search is stopped. The caller's own depth limit below holds from the start, and 0
        // there means no limit.
        if (d > LIMITS_AFTER_DEPTH && (d > depth_limit || elapsed_ms() / 1000.0 > search_state.search_limits.maxtime))
            break;
        if (search_state.search_limits.depth > 0 && d > search_state.search_limits.depth) break;
        SearchWindow w = first_root_window(v);
        bool stopped = false;
        do {
            reset_depth_stats();
            // The search writes to a copy, because its move counts only once the result has been
            // judged below.
            i32 m = best_move;
            int r = search_root_depth(pos, &moves, w.alpha, w.beta, side, &m);
            if (search_stopped()) {
                stopped = true;
                break;
            }
            if (search_state.root_depth > PV_TEXT_AFTER_DEPTH)
                format_pv(side, *pos, moves.moves[best_move], pv_text, 0, pv_walk_plies(d), words.pv);
            else
                pv_text[0] = 0;
            // Scores are from Black's view, so each side accepts a move only when it beat the
            // window its way. With alpha 10 and beta 11, a result of 11 lets Black take m and 10
            // lets White take it; otherwise the earlier move stays.
            if ((side == BLACK && r > w.alpha) || (side == WHITE && r < w.beta)) best_move = m;
            const char* sign = r >= w.beta ? ">" : "<";
            v = update_aspiration_window(&w, r);
            write_status(text, words, sign, v, pv_text);
            // hash_store prefers unmarked slots when it must overwrite, so marking the line now
            // helps it survive the searches that follow.
            if (search_state.root_depth > PV_MARK_AFTER_DEPTH)
                hashtable_mark_pv(side, moves.moves[best_move], pv_walk_plies(d));
        } while (w.lower < w.upper);

        format_pv(side, *pos, moves.moves[best_move], pv_text, 0, pv_walk_plies(d), words.pv);
        // An interrupted depth is dropped whole, including a better move from an earlier window of
        // it. A stop within the first depth leaves move 0 with value 0.
        if (stopped) {
            best_move = last_move;
            v = last_value;
            break;
        }
        last_move = best_move;
        last_value = v;
        root_search_state.last_search_depth = d;
        // Built here but logged after the loop, so the log describes the last finished depth, the
        // one the move comes from, even when a later depth is stopped.
        format_search_log_line(log_line, elapsed_ms() / 1000.0, average_leaf_ply(), v, sum_thread_nodes(), pos,
                               &moves.moves[best_move], pv_text);
        write_status(text, words, "=", v, pv_text);

        double seconds = elapsed_ms() / 1000.0;
        // This node budget is tested only between depths, so a search may run well past it; 0
        // means no budget.
        if (search_state.search_limits.nodes && sum_thread_nodes() >= search_state.search_limits.nodes) break;
        const int next = next_iteration_depth(d, seconds, true);
        if (!next) break;
        d = next;
    }

    *result = moves.moves[best_move];
    // Cleared however the search ended, so a stop request already raised does not carry over to
    // the next search using the same flag.
    if (search_state.stop_flag_ptr) __atomic_store_n(search_state.stop_flag_ptr, 0u, __ATOMIC_RELAXED);
    stop_helper_threads();

    if (!(flags & GETMOVE_NO_LOG))
        log_string(log_line);
    else if (search_state.search_limits.hardtime < DB_CORRECTION_MIN_HARDTIME)
        return v;
    i32 new_move;
    // Only the move is replaced: the value returned stays the one the search found.
    if (egdb_correct_best_move(side, pos, &moves, best_move, &new_move)) {
        // A quiet search has not logged its position, and the line about the changed move would
        // mean little without it.
        if (flags & GETMOVE_NO_LOG) log_fen(*pos, side);
        char from[MOVE_TEXT_SIZE], to[MOVE_TEXT_SIZE];
        log_printf("egdb move changed from %s to %s\n", move_text_from_positions(from, *pos, moves.moves[best_move]),
                   move_text_from_positions(to, *pos, moves.moves[new_move]));
        *result = moves.moves[new_move];
    }
    return v;
}

