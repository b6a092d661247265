// How long a search may run, for every kind of search: a fixed time per move
// (play, analysis, Autoplay, the tools), the game clock and incremental time
// (play and DamExchange), the ponder search and the predicted reply's short
// search. Each comes as the engine's limits record, ready for getmove.
#pragma once
#include "engine/search.h"

// A time per move t: the next iteration goes two plies deeper while under
// MINTIME_SHARE t, no iteration starts after MAXTIME_SHARE t, and the search
// is stopped at HARDTIME_FACTOR t.
constexpr f64 MINTIME_SHARE = 0.4;
constexpr f64 MAXTIME_SHARE = 0.65;
constexpr f64 HARDTIME_FACTOR = 4.0;

// The predicted reply's search, run on the GUI thread before pondering.
constexpr f64 PREDICTED_REPLY_SECONDS = 0.02;

// A search's time: the engine's limits (with the getmove flags of its mode)
// and the time allotted to it, to which the search thread first adapts the
// hashtable's size in use when `adapt_hashtable` is set.
struct SearchTime {
    SearchLimits limits;
    f64 search_seconds;
    u32 adapt_hashtable;
};

// The fixed budget of a time per move; in the analysis modes every
// iteration is one ply deeper. Adapts no hashtable by itself.
SearchTime fixed_search_budget(f64 seconds_per_move, bool analysis);
// Under the game clock or incremental time, for `pieces` on the board (both
// colours), from the settings and the engine's time used so far; the
// hashtable is adapted at the first moves and at move 55.
SearchTime allocate_search_time(int pieces);

// A normal search started in `mode` (one of the modes that search), and a
// ponder search started in Normal mode or DamExchange play, with `pieces`
// on the board. They differ in one rule: under a time per move only the
// normal search adapts the hashtable.
SearchTime search_time_for_mode(u32 mode, int pieces);
SearchTime ponder_search_time(u32 mode, int pieces);
SearchLimits predicted_reply_limits();

// The tools' searches that measure the engine: to `depth` plies (0: no
// limit) or until `seconds`, one ply deeper each iteration, without a log
// line and with a forced capture searched like any other position.
SearchLimits measuring_limits(i32 depth, f64 seconds);

// The time per move still at hand, in seconds: under the game clock the
// control's time that is left after the operator time, spread over the moves
// still to play (past the control, over a whole control); without it the
// fixed time per move.
f64 average_time_left();
// The fixed time per move with "Infinite" (1,000,000 s) read as 0.
f64 infinite_time_as_zero(f64 seconds);
