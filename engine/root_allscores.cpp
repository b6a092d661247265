/*
 * Deepens iteratively, searching every root move as a one-move list in its own aspiration loop, so
 * each ends with a value of its own rather than a bound set by the best move. After each completed
 * depth the moves are sorted and the list goes to the caller's text. Past PV_MARK_AFTER_DEPTH, a
 * move's flagged hash entries are lifted out after its search and put back before its next one,
 * which keeps the lines apart in the shared table. A stopped iteration is discarded in favour of
 * the last completed one.
 */
#include "engine/root_allscores.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "engine/book.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/root_search.h"
#include "engine/search.h"
#include "engine/search_egdb.h"
#include "engine/search_request.h"
#include "os/clock.h"

// A move's line is kept apart from the iteration after PV_MARK_AFTER_DEPTH
// on, and written back into the table before its searches from the one after.
constexpr int PV_RESTORE_AFTER_DEPTH = PV_MARK_AFTER_DEPTH + 1;

struct AllScoresWords {
    char depth[64], sec[64], pv[64];
};

// Appends with the buffer's bound: a long move list is cut, never overrun.
static void append_text(char* text, size_t size, const char* s) {
    // A full or unterminated buffer gives a length of size - 1 or size, and then nothing is
    // appended.
    size_t len = strnlen(text, size);
    if (len + 1 >= size) return;
    snprintf(text + len, size - len, "%s", s);
}

static bool save_pv_slot(void* context, HashEntry* slot, const HashEntry& copy, HashKey key, const Position&,
                         const Position*) {
    RootMove& move = *(RootMove*)context;
    // The lock is the high key XORed with the data, so each change of the flag needs a new lock;
    // here one version goes to the saved copy and another back into the slot.
    u32 with_pv = copy.data | HASH_PV_FLAG;
    SavedHashEntry record{key.high ^ with_pv, with_pv, key.low, key.high};
    // A position met again, at a later window or depth, replaces its record. The list is not
    // emptied between iterations, so records of earlier lines stay and are restored too.
    auto same = std::find_if(move.saved.begin(), move.saved.end(),
                             [&](const SavedHashEntry& s) { return s.key_high == key.high; });
    if (same != move.saved.end())
        *same = record;
    else
        move.saved.push_back(record);
    u32 without_pv = copy.data & ~HASH_PV_FLAG;
    hash_slot_write(slot, HashEntry{key.high ^ without_pv, without_pv});
    return true;
}

void save_root_move_pv(RootMove& move, Color root_side, int plies) {
    walk_hash_pv(root_side, move.position, plies, save_pv_slot, &move);
}

void restore_root_move_pv(const RootMove& move) {
    for (const SavedHashEntry& s : move.saved) hash_store_entry(HashKey{s.key_low, s.key_high}, HashEntry{s.lock, s.data});
}

static std::string move_list_text(const Position& root, const RootMove* moves, int count) {
    std::string list;
    char move[MOVE_TEXT_SIZE];
    char item[MOVE_TEXT_SIZE + 32];
    for (int i = 0; i < count; ++i) {
        snprintf(item, sizeof item, "%s,%d  ", move_text_from_positions(move, root, moves[i].position),
                 moves[i].value);
        list += item;
    }
    return list;
}

int search_root_allscores(Position* pos, i32 side, char* text, Position* result, i32* scored) {
    AllScoresWords words;
    load_text(IDS_WORD_DEPTH, "depth", words.depth, sizeof words.depth);
    load_text(IDS_WORD_SEC, "sec", words.sec, sizeof words.sec);
    load_text(IDS_WORD_PV, "pv", words.pv, sizeof words.pv);
    log_board(*pos);
    log_fen(*pos, side);
    set_egdb_probe_margin(*pos);
    std::string log_line;
    // Emptied before begin_root_search, whose early return would otherwise leave the previous
    // search's list standing.
    root_search_state.last_allscores_count = 0;
    MoveList moves;
    i32 chosen = 0, value = 0;
    if (begin_root_search(pos, side, &moves, text, result, scored, &value)) return value;

    // A forced capture's limit of 1 takes effect only once d also exceeds LIMITS_AFTER_DEPTH: with
    // two-ply steps the depths run 1, 3, 5, 7 and end after 7, if no other limit ends them sooner.
    const int max_depth = is_forced_capture(pos, side) ? 1 : MAX_PLY;
    set_threads_in_use(search_threads_wanted());
    set_search_root(*pos, (Color)side);

    const int count = (int)moves.count;
    std::vector<RootMove> roots(count);
    for (int i = 0; i < count; ++i) {
        roots[i].position = moves.moves[i];
        roots[i].value = roots[i].prev_value = 0;
        roots[i].move_index = i;
    }
    start_helper_threads();
    clear_thread_node_counts();
    root_search_state.last_search_depth = 0;

    int d = 1;
    for (;;) {
        search_state.root_depth = d;
        reset_depth_stats();
        bool stopped = false;
        for (RootMove& rm : roots) {
            MoveList one;
            one.count = 1;
            one.moves[0] = rm.position;
            SearchWindow w = first_root_window(rm.value);
            // Once stopped, the remaining moves pass through here too; their
            // searches return at once.
            do {
                // Needed before every window, not just the first, because the save after the
                // previous window cleared the flags in the table. When depth 8 is skipped, saved
                // is still empty at first and this does nothing.
                if (d > PV_RESTORE_AFTER_DEPTH) restore_root_move_pv(rm);
                i32 first = 0;
                rm.value = search_root_depth(pos, &one, w.alpha, w.beta, side, &first);
                // Tested before the window update, since a stopped search returns a sentinel that
                // must not become a bound.
                if (search_stopped()) {
                    stopped = true;
                    break;
                }
                rm.value = update_aspiration_window(&w, rm.value);
                if (d > PV_MARK_AFTER_DEPTH) save_root_move_pv(rm, (Color)side, pv_walk_plies(d));
            } while (w.lower < w.upper);
        }
        if (stopped) {
            // Some moves may already hold values from the unfinished depth. The vector is still in
            // the order of the last completed sort, so putting prev_value back makes values and
            // order agree again. After a stop in the first iteration all values are 0.
            for (RootMove& rm : roots) rm.value = rm.prev_value;
            break;
        }
        for (RootMove& rm : roots) rm.prev_value = rm.value;
        // Values are Black's view: the best move for White has the lowest.
        std::stable_sort(roots.begin(), roots.end(), [side](const RootMove& a, const RootMove& b) {
            // The strict comparison and the stable sort leave equal moves in the order of the
            // previous depth.
            return side == BLACK ? a.value > b.value : a.value < b.value;
        });
        root_search_state.last_search_depth = d;
        double seconds = elapsed_ms() / 1000.0;
        std::string list = move_list_text(*pos, roots.data(), count);
        char head[120];
        snprintf(head, sizeof head, "time %.2fs, depth %d, nodes %llu, ", seconds, d,
                 (unsigned long long)sum_thread_nodes());
        log_line = head + list + "\n";
        snprintf(text, GETMOVE_TEXT_SIZE, "%s %d,  %.1f %s,  %s", words.depth, d, seconds, words.sec, list.c_str());
        // The caller shows each iteration's list while the search goes on.
        if (search_state.search_limits.text_written) search_state.search_limits.text_written(text);

        if (d > max_depth && d > LIMITS_AFTER_DEPTH) break;
        if (search_state.search_limits.depth > 0 && d >= search_state.search_limits.depth) break;
        // Node and depth limits are checked here only between iterations, so a completed depth may
        // overshoot the node limit.
        if (search_state.search_limits.nodes && sum_thread_nodes() >= search_state.search_limits.nodes) break;
        // Unlike the normal driver, a search that has used exactly its
        // minimum time goes one ply deeper, not two.
        const int next = next_iteration_depth(d, seconds, false);
        if (!next) break;
        d = next;
    }

    stop_helper_threads();
    // A stop seen here must not cut short the caller's next search.
    if (search_state.stop_flag_ptr) __atomic_store_n(search_state.stop_flag_ptr, 0u, __ATOMIC_RELAXED);
    for (int i = 0; i < count; ++i)
        root_search_state.last_allscores[i] = RootScore{roots[i].move_index, roots[i].value};
    root_search_state.last_allscores_count = count;
    const RootMove& best = roots[0];
    const int score = best.value;
    // The sort reordered roots but not moves, so the best move's index is found again by its
    // position.
    for (int i = 0; i < count; ++i)
        if (moves.moves[i] == best.position) chosen = i;
    *result = moves.moves[chosen];
    log_string(log_line.c_str());
    // Saving removed the flags of every move's line, so the best one is written back for format_pv
    // to follow.
    if (d > PV_RESTORE_AFTER_DEPTH) restore_root_move_pv(best);
    char pv_text[PV_TEXT_SIZE];
    format_pv((Color)side, *pos, best.position, pv_text, 0, pv_walk_plies(d), words.pv);
    append_text(text, GETMOVE_TEXT_SIZE, pv_text);
    log_printf("%s\n", pv_text);
    *scored = d > PV_MARK_AFTER_DEPTH ? 1 : 0;
    return score;
}
