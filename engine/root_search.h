// What the two root drivers share: the aspiration window, one search of the
// root's moves, the set-up before the first iteration, the threads and the
// root's parent chain into the game, and the depth of the next iteration.
#pragma once
#include <vector>

#include "engine/movegen.h"
#include "engine/repetition.h"
#include "engine/search.h"

// The time and depth limits and a forced move end the iterations only after
// this depth.
constexpr int LIMITS_AFTER_DEPTH = 5;
// After this depth each iteration marks its principal variation in the table
// (the all-scores driver keeps each move's line apart from then on), and its
// result counts as scored.
constexpr int PV_MARK_AFTER_DEPTH = 7;
// The plies of the line that a walk of the table follows after an iteration
// of `depth` plies.
inline int pv_walk_plies(int depth) { return depth + depth / 5; }

// The widest step a root window takes after a fail high or low.
constexpr i32 ASPIRATION_MAX_STEP = 128;

struct SearchWindow {
    i32 max_step;
    i32 lower;
    i32 upper;
    i32 alpha;
    i32 beta;
    i32 step;
    i32 mode;
};

// The first window of an iteration: a null window just below the value of
// the iteration before.
inline SearchWindow first_root_window(i32 value) {
    return SearchWindow{ASPIRATION_MAX_STEP, -WIN_SCORE, WIN_SCORE, value - 1, value, 1, 2};
}
int update_aspiration_window(SearchWindow* w, i32 value);
bool window_is_closed(const SearchWindow* w);

// One move of the all-scores driver's latest completed list, for the tools.
struct RootScore {
    i32 move_index;  // in the root's generation order
    i32 value;       // Black's view
};

// What the root drivers keep of a search, written by them only: the game's
// positions before the root (as the request handed them over) and the
// root's parent chain into them, whose first node is root_record; the last
// completed iteration; and the all-scores driver's list, best first, as it
// stood at its last completed iteration (empty after a book or database move
// or a position without moves).
struct RootSearchState {
    const RepetitionRecord* root_history;
    u32 root_history_count;
    std::vector<SearchNode> chain;
    SearchNode* root_record;
    i32 last_search_depth;
    int last_allscores_count;
    RootScore last_allscores[MAX_MOVES];
};
extern RootSearchState root_search_state;
// The last completed iteration of the latest search, as control reads it
// (while the search runs) to tell an iteration's line from the others.
inline i32 completed_search_depth() {
    return __atomic_load_n(&root_search_state.last_search_depth, __ATOMIC_RELAXED);
}

int search_root_depth(const Position* root, MoveList* moves, i32 alpha, i32 beta, i32 side, i32* best_move);

// The game's positions before the root of the search that starts (`count`
// records, record 0 the root; null for none), as its request hands them over.
void set_root_history(const RepetitionRecord* history, u32 count);
// The threads the next search may use (the setting, at most the threads
// there are, one fewer while the WLD database opens, at least one), and the
// root's parent chain into the earlier positions set above.
int search_threads_wanted();
void set_search_root(const Position& root, Color side);
// The start of either driver: the table aged, history, killers and counters
// cleared, the clock started and the legal moves generated. True when the
// book, the databases or the lack of a move decide at once: `result`, `text`,
// `scored` and `value` are then set.
bool begin_root_search(Position* pos, i32 side, MoveList* moves, char* text, Position* result, i32* scored,
                       i32* value);

// The depth of the iteration after `depth`, `seconds` into the search, or 0
// when none starts: two plies deeper while the search has used less than
// search_mintime (or as much, with `at_mintime_too`), one while it is under
// search_maxtime. An iteration below the depth limit is followed by one at
// the limit at the most.
int next_iteration_depth(int depth, f64 seconds, bool at_mintime_too);

int is_forced_capture(const Position* pos, i32 side);
int capture_lines_diverge(const Position* p, i32 side, Position* first);
