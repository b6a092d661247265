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
i32 last_search_depth;

static SearchNode* root_record;

// The status words in the current language, looked up at each search; the
// English text stands where no string table supplies one.
struct StatusWords {
    char value[64], depth[64], knps[64], pv[64], sec[64];
};
static StatusWords words;

static void load_status_words() {
    load_text(IDS_WORD_VALUE, "value", words.value, sizeof words.value);
    load_text(IDS_WORD_DEPTH, "depth", words.depth, sizeof words.depth);
    load_text(IDS_WORD_KNPS, "kN/s", words.knps, sizeof words.knps);
    load_text(IDS_WORD_PV, "pv", words.pv, sizeof words.pv);
    load_text(IDS_WORD_SEC, "sec", words.sec, sizeof words.sec);
}

static void set_text(char* text, const char* s) { snprintf(text, GETMOVE_TEXT_SIZE, "%s", s); }

// The game's positions before the root of the search in progress.
static const RepetitionRecord* root_history;
static u32 root_history_count;

int getmove(Position* pos, i32 side, const GetmoveRequest* request, char* text, u32* stop, Position* result,
            i32* scored) {
    std::lock_guard<std::mutex> one_search(getmove_busy);
    search_limits = request->limits;
    // The caller's copy, whole, for the entire search: a publish meanwhile
    // waits for the next one.
    search_options = request->options;
    root_history = request->repetition_history;
    root_history_count = request->repetition_count;
    load_text(IDS_THINKING, "Thinking...", text, GETMOVE_TEXT_SIZE);
    stop_flag_ptr = stop;
    if (!is_legal_setup(*pos)) {
        set_text(text, "Illegal position");
        *result = *pos;
        *scored = 0;
        return 0;
    }
    egdb_update_state(search_options, text);
    // The search must never run without a table, also when no option ever
    // asked for one.
    if (!hashtable) alloc_hashtable(search_options.hashtable_mb);
    return (search_limits.flags & GETMOVE_ALLSCORES) ? search_root_allscores(pos, side, text, result, scored)
                                                     : search_root_iterative(pos, side, text, result, scored);
}

int search_threads_wanted() {
    const int setting = (int)search_options.search_threads;
    int wanted = setting < max_threads ? setting : max_threads;
    if (egdb_state == EGDB_INITIALIZING) --wanted;
    return wanted < 1 ? 1 : wanted;
}

void set_search_root(const Position& root, Color side) {
    static std::vector<SearchNode> chain;
    repetition_chain_for_root(root, side, root_history, root_history_count, chain);
    root_record = &chain[0];
}

int update_aspiration_window(SearchWindow* w, i32 r) {
    auto min = [](int a, int b) { return a < b ? a : b; };
    auto max = [](int a, int b) { return a > b ? a : b; };
    if (r >= w->beta) {
        w->lower = min(r, w->upper);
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

int search_root_depth(const Position* root, MoveList* moves, i32 alpha, i32 beta, i32 side, i32* best_move) {
    const int capture = has_capture(*root, side) ? 1 : 0;
    const int count = (int)moves->count;
    i32 keys[MAX_MOVES];
    i8 order[MAX_MOVES];
    const u8* killer = thread_blocks[0].killers[0];
    for (int i = 0; i < count; ++i) {
        order[i] = (i8)i;
        if (i == *best_move) {
            keys[i] = 2000000000;
            continue;
        }
        int from, to;
        move_from_to(*root, moves->moves[i], side, from, to);
        keys[i] = history_value(from, to) - 4096 + ((from == killer[0] && to == killer[1]) ? 120 : 0);
    }
    sort_moves_by_score(keys, order, count);

    if (side == WHITE) {
        int a = alpha;
        alpha = -beta;
        beta = -a;
    }
    const int depth = root_depth * PLY;
    int best = -WIN_SCORE;
    int n = 0;
    int best_position = 0;
    for (; n < count && best < beta; ++n) {
        SearchNode child;
        i32 x;
        make_child_node(root_record, &child, &moves->moves[order[n]], capture);
        int r = lmr_reduction(&child, depth, n, 1, capture);
        int v = -search(&child, 1, depth - r - PLY, -beta, -alpha, 1, &x, 0);
        if (r > 0 && v > alpha) v = -search(&child, 1, depth - PLY, -beta, -alpha, 1, &x, 0);
        if (search_stopped()) return 2147483647;
        if (v > best) {
            best = v;
            *best_move = order[n];
            best_position = n;
        }
        if (best > alpha) alpha = best;
    }
    if (best >= beta && count >= 2) {
        int from, to;
        move_from_to(*root, moves->moves[*best_move], side, from, to);
        thread_blocks[0].killers[0][0] = (u8)from;
        thread_blocks[0].killers[0][1] = (u8)to;
        history_bump_up(from, to);
        for (int k = 0; k < best_position; ++k) {
            int f, t;
            move_from_to(*root, moves->moves[order[k]], side, f, t);
            history_bump_down(f, t);
        }
    }
    return side == WHITE ? -best : best;
}

void format_search_log_line(char* buffer, f64 seconds, float average_depth, i32 value, u64 nodes,
                            const Position* root, const Position* best_move, const char* pv_text) {
    char move[MOVE_TEXT_SIZE];
    snprintf(buffer, SEARCH_LOG_LINE_SIZE,
             "best %s, value %d, depth %d/%.1f/%d, nodes %llu, time %.2f, %.0f kN/s, db %u, %s\n",
             move_text_from_positions(move, *root, *best_move), value, root_depth, (double)average_depth,
             max_ply_reached, (unsigned long long)nodes, seconds, nodes / (seconds * 1000.0), db_lookups, pv_text);
}

static float average_leaf_ply() {
    u64 leaves = sum_thread_depth_samples();
    return leaves ? (float)((double)sum_thread_depth_total() / (double)leaves) : 0.0f;
}

static void write_status(char* text, const char* sign, int v, const char* pv_text) {
    double seconds = elapsed_ms() / 1000.0;
    snprintf(text, GETMOVE_TEXT_SIZE, "%s%s%d,  %s %d/%.1f/%d,  %.1f %s,  %.0f %s,  %s", words.value, sign, v,
             words.depth, root_depth, (double)average_leaf_ply(), max_ply_reached, seconds, words.sec,
             sum_thread_nodes() / (seconds * 1000.0), words.knps, pv_text);
    if (search_limits.text_written) search_limits.text_written(text);
}

bool begin_root_search(Position* pos, i32 side, MoveList* moves, char* text, Position* result, i32* scored,
                       i32* value) {
    hash_new_search_pass();
    history_clear();
    memset(thread_blocks[0].killers, 0, sizeof thread_blocks[0].killers);
    thread_blocks[0].stop = 0;
    db_lookups = 0;
    search_start_ms = os_tick_ms();
    nodes_since_time_check = 0;
    gen_legal_moves(*pos, *moves, side);

    i32 chosen = 0;
    *value = 0;
    const u32 mode = search_options.book_mode;
    bool from_book = mode != BOOK_OFF && book_loaded &&
                     book_choose_move(*pos, side, *moves, mode, &chosen, value, text, GETMOVE_TEXT_SIZE);
    if (from_book || egdb_root_move(pos, side, moves, &chosen, value, text)) {
        *result = moves->moves[chosen];
        log_string(text);
        log_printf("\n");
        *scored = 1;
        return true;
    }
    if (moves->count == 0) {
        load_text(IDS_NO_MOVES, "no moves", text, GETMOVE_TEXT_SIZE);
        *result = *pos;
        *scored = 1;
        *value = side == BLACK ? -WIN_SCORE : WIN_SCORE;
        return true;
    }
    return false;
}

int search_root_iterative(Position* pos, i32 side, char* text, Position* result, i32* scored) {
    const u32 flags = search_limits.flags;
    load_status_words();
    if (!(flags & GETMOVE_NO_LOG)) {
        log_board(*pos);
        log_fen(*pos, side);
    }
    char pv_text[PV_TEXT_SIZE] = "";
    char log_line[SEARCH_LOG_LINE_SIZE] = "";
    *scored = 1;
    MoveList moves;
    i32 best_move = 0, value = 0;
    if (begin_root_search(pos, side, &moves, text, result, scored, &value)) return value;
    int depth_limit = MAX_PLY;
    if (!(flags & GETMOVE_NO_FORCED_SHORTCUT) && is_forced_capture(pos, side)) {
        *scored = 0;
        depth_limit = 1;
    }

    threads_in_use = search_threads_wanted();
    start_helper_threads();
    clear_thread_node_counts();
    set_search_root(*pos, (Color)side);

    int v = 0;
    best_move = 0;
    int last_value = 0, last_move = 0;
    last_search_depth = 0;
    set_egdb_probe_margin(*pos);

    for (int d = 1;;) {
        root_depth = d;
        if (d > 5 && (d > depth_limit || elapsed_ms() / 1000.0 > search_limits.maxtime)) break;
        if (search_limits.depth > 0 && d > search_limits.depth) break;
        SearchWindow w{128, -WIN_SCORE, WIN_SCORE, v - 1, v, 1, 2};
        bool stopped = false;
        do {
            reset_depth_stats();
            i32 m = best_move;
            int r = search_root_depth(pos, &moves, w.alpha, w.beta, side, &m);
            if (search_stopped()) {
                stopped = true;
                break;
            }
            if (root_depth > 5)
                format_pv(side, *pos, moves.moves[best_move], pv_text, 0, d + d / 5, words.pv);
            else
                pv_text[0] = 0;
            if ((side == BLACK && r > w.alpha) || (side == WHITE && r < w.beta)) best_move = m;
            const char* sign = r >= w.beta ? ">" : "<";
            v = update_aspiration_window(&w, r);
            write_status(text, sign, v, pv_text);
            if (root_depth > 7) hashtable_mark_pv(side, moves.moves[best_move], d + d / 5);
        } while (w.lower < w.upper);

        format_pv(side, *pos, moves.moves[best_move], pv_text, 0, d + d / 5, words.pv);
        if (stopped) {
            best_move = last_move;
            v = last_value;
            break;
        }
        last_move = best_move;
        last_value = v;
        last_search_depth = d;
        format_search_log_line(log_line, elapsed_ms() / 1000.0, average_leaf_ply(), v, sum_thread_nodes(), pos,
                               &moves.moves[best_move], pv_text);
        write_status(text, "=", v, pv_text);

        double seconds = elapsed_ms() / 1000.0;
        if (search_limits.nodes && sum_thread_nodes() >= search_limits.nodes) break;
        int next;
        if (seconds <= search_limits.mintime)
            next = d + 2;
        else if (seconds < search_limits.maxtime)
            next = d + 1;
        else
            break;
        if (search_limits.depth > 0 && next > search_limits.depth && d < search_limits.depth) next = d + 1;
        d = next;
    }

    *result = moves.moves[best_move];
    if (stop_flag_ptr) __atomic_store_n(stop_flag_ptr, 0u, __ATOMIC_RELAXED);
    stop_helper_threads();

    if (!(flags & GETMOVE_NO_LOG))
        log_string(log_line);
    else if (search_limits.hardtime < 1.0)
        return v;
    i32 new_move;
    if (egdb_correct_best_move(side, pos, &moves, best_move, &new_move)) {
        if (flags & GETMOVE_NO_LOG) log_fen(*pos, side);
        char from[MOVE_TEXT_SIZE], to[MOVE_TEXT_SIZE];
        log_printf("egdb move changed from %s to %s\n", move_text_from_positions(from, *pos, moves.moves[best_move]),
                   move_text_from_positions(to, *pos, moves.moves[new_move]));
        *result = moves.moves[new_move];
    }
    return v;
}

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
