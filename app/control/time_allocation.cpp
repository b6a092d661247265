#include "app/control/time_allocation.h"

#include <algorithm>

#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/settings/settings.h"
#include "engine/getmove.h"

constexpr f64 SECONDS_PER_MINUTE = 60;

// The moves still to play with P pieces on the board: the line through 7
// moves at 6 pieces and 43 moves at 40.
constexpr f64 MOVES_TO_GO_PER_PIECE = 1.0588235294117647;
constexpr f64 MOVES_TO_GO_AT_NO_PIECE = 0.6470588235294112;
// What the engine may spend beyond an even share of its time: more when it
// ponders, since it then also thinks on the opponent's time.
constexpr f64 PONDER_FACTOR = 1.5375;
constexpr f64 NO_PONDER_FACTOR = 1.23;

// Incremental time: the hard limit is this many times the time allotted.
constexpr f64 INCREMENT_HARDTIME_FACTOR = 2.6;
// Kept back from the time at hand for the move's own overhead: a share of
// the increment and a few milliseconds...
constexpr f64 INCREMENT_MARGIN_SHARE = 0.02;
constexpr f64 INCREMENT_MARGIN_SECONDS = 0.035;
// ...and for each move to go, a share of its increment.
constexpr f64 INCREMENT_OVERHEAD_SHARE = 0.01;

// The game clock: the hard limit is this many times an even share of the
// time left, and the time allotted that share of the hard limit.
constexpr f64 CLOCK_HARDTIME_FACTOR = 4.0;
constexpr f64 CLOCK_SECONDS_SHARE = 0.25;
// Shares of the control's time never allotted: once for the game, and for
// each move left of the control.
constexpr f64 CONTROL_RESERVE_SHARE = 0.015;
constexpr f64 MOVE_RESERVE_SHARE = 0.0009;
// The hard limit is at most a share of the time left, the larger the fewer
// moves are to go: a sixth with more than CAP_SIXTH_ABOVE_MOVES, a fifth from
// CAP_FIFTH_FROM_MOVES on, a quarter below.
constexpr int CAP_SIXTH_ABOVE_MOVES = 15;
constexpr int CAP_FIFTH_FROM_MOVES = 11;
constexpr f64 CAP_DIVISOR_MANY_MOVES = 6;
constexpr f64 CAP_DIVISOR_SOME_MOVES = 5;
constexpr f64 CAP_DIVISOR_FEW_MOVES = 4;
// Past the control every move gets its share of a whole control, at least
// this much.
constexpr f64 PAST_CONTROL_MIN_SECONDS = 0.1;

// However short the time, a search may run this long...
constexpr f64 MIN_HARDTIME = 0.005;
// ...and the time allotted and the iteration limit are at least this; a
// deepening time below it is none.
constexpr f64 MIN_LIMIT_SECONDS = 0.002;

// The hashtable's size in use follows the time of the first moves and again
// once the game has gone this far.
constexpr u32 HASHTABLE_ADAPT_FIRST_MOVES = 3;
constexpr u32 HASHTABLE_ADAPT_MOVE = 55;

static SearchTime make_search_time(f64 seconds, f64 mintime, f64 maxtime, f64 hardtime) {
    SearchTime t{};
    t.limits.mintime = mintime;
    t.limits.maxtime = maxtime;
    t.limits.hardtime = hardtime;
    t.search_seconds = seconds;
    return t;
}

SearchTime fixed_search_budget(f64 t, bool analysis) {
    return make_search_time(t, analysis ? 0.0 : MINTIME_SHARE * t, MAXTIME_SHARE * t, HARDTIME_FACTOR * t);
}

static SearchTime incremental_budget(int n, f64 f) {
    const f64 inc = settings2.increment_seconds, init = settings2.initial_seconds;
    const f64 op = settings.operator_seconds;
    const u32 m = game_clock.clock_moves_played;
    f64 avail = (m + 1) * inc + init - engine_time_used();
    f64 cap = std::max(avail - (INCREMENT_MARGIN_SHARE * inc + INCREMENT_MARGIN_SECONDS) - op, 0.0);
    f64 hard = (avail + n * inc - n * (INCREMENT_OVERHEAD_SHARE * inc + op)) / n * f * INCREMENT_HARDTIME_FACTOR;
    if (cap <= hard) hard = cap;
    if (hard <= MIN_HARDTIME) hard = MIN_HARDTIME;
    f64 seconds = hard / INCREMENT_HARDTIME_FACTOR;
    f64 maxtime = seconds * MAXTIME_SHARE;
    if (maxtime <= MIN_LIMIT_SECONDS) maxtime = MIN_LIMIT_SECONDS;
    f64 mintime = maxtime * MINTIME_SHARE / MAXTIME_SHARE;
    if (mintime < MIN_LIMIT_SECONDS) mintime = 0;
    if (seconds <= MIN_LIMIT_SECONDS) seconds = MIN_LIMIT_SECONDS;
    return make_search_time(seconds, mintime, maxtime, hard);
}

static SearchTime game_clock_budget(int n, f64 f, bool& past_control) {
    const u32 moves = settings.control_moves;
    const f64 minutes = settings.control_minutes, op = settings.operator_seconds;
    const u32 m = game_clock.clock_moves_played;
    // A control without a move count has no "past the control": the whole
    // time is spread over the expected moves.
    if (moves > 0 && m >= moves) {
        f64 t = minutes * SECONDS_PER_MINUTE / moves - op;
        if (t <= PAST_CONTROL_MIN_SECONDS) t = PAST_CONTROL_MIN_SECONDS;
        past_control = true;
        return fixed_search_budget(t, false);
    }
    const int left = moves > 0 ? (int)(moves - m) : n;
    const int k = std::min(n, left);
    f64 T = minutes * SECONDS_PER_MINUTE - engine_time_used() - op * left -
            minutes * CONTROL_RESERVE_SHARE * SECONDS_PER_MINUTE;
    f64 hard = std::max(T / k, 0.0) * f * CLOCK_HARDTIME_FACTOR;
    f64 cap = k > CAP_SIXTH_ABOVE_MOVES  ? T / CAP_DIVISOR_MANY_MOVES
              : k >= CAP_FIFTH_FROM_MOVES ? T / CAP_DIVISOR_SOME_MOVES
                                          : T / CAP_DIVISOR_FEW_MOVES;
    if (hard > cap) hard = cap;
    f64 r = minutes * MOVE_RESERVE_SHARE * SECONDS_PER_MINUTE * left;
    if (r > T - hard) hard = T - r;
    if (hard <= MIN_HARDTIME) hard = MIN_HARDTIME;
    f64 seconds = hard * CLOCK_SECONDS_SHARE;
    if (seconds <= MIN_LIMIT_SECONDS) seconds = MIN_LIMIT_SECONDS;
    f64 maxtime = seconds * MAXTIME_SHARE;
    if (maxtime <= MIN_LIMIT_SECONDS) maxtime = MIN_LIMIT_SECONDS;
    f64 mintime = seconds * MINTIME_SHARE;
    if (mintime < MIN_LIMIT_SECONDS) mintime = 0;
    return make_search_time(seconds, mintime, maxtime, hard);
}

SearchTime allocate_search_time(int pieces) {
    // At least one move to go, also on an empty board: the budgets divide by it.
    int n = (int)(MOVES_TO_GO_PER_PIECE * pieces + MOVES_TO_GO_AT_NO_PIECE);
    if (n < 1) n = 1;
    const f64 f = settings.pondering ? PONDER_FACTOR : NO_PONDER_FACTOR;
    bool past_control = false;
    SearchTime t = settings2.increment_mode ? incremental_budget(n, f) : game_clock_budget(n, f, past_control);
    const u32 m = game_clock.clock_moves_played;
    t.adapt_hashtable = !past_control && (m == HASHTABLE_ADAPT_MOVE || m <= HASHTABLE_ADAPT_FIRST_MOVES);
    return t;
}

static SearchTime with_mode_flags(SearchTime t, u32 mode) {
    t.limits.flags = getmove_flags_for_mode(mode, t.search_seconds);
    return t;
}

// Under a time per move a normal search adapts the hashtable's size in use
// to its time; a ponder search leaves it as the engine's last search set it.
// (Under the clock both follow the clock's own rule above.)
static u32 per_move_adapts_hashtable(bool ponder) { return ponder ? 0 : 1; }

static SearchTime per_move_time(bool analysis, bool ponder) {
    SearchTime t = fixed_search_budget(settings.seconds_per_move, analysis);
    t.adapt_hashtable = per_move_adapts_hashtable(ponder);
    return t;
}

SearchTime search_time_for_mode(u32 mode, int pieces) {
    // Autoplay and the game analyses keep to the time per move whatever the
    // clock setting says; DamExchange play always goes by the clock.
    const bool clock = mode == DXP_MODE || (mode == NORMAL_MODE && settings.use_game_clock);
    const SearchTime t = clock ? allocate_search_time(pieces) : per_move_time(is_analysis_mode(mode), false);
    return with_mode_flags(t, mode);
}

SearchTime ponder_search_time(u32 mode, int pieces) {
    const SearchTime t = settings.use_game_clock ? allocate_search_time(pieces) : per_move_time(false, true);
    return with_mode_flags(t, mode);
}

SearchLimits predicted_reply_limits() {
    return SearchLimits{0, PREDICTED_REPLY_SECONDS, PREDICTED_REPLY_SECONDS, 0, 0, 0, nullptr};
}

SearchLimits measuring_limits(i32 depth, f64 seconds) {
    return SearchLimits{0, seconds, seconds, depth, 0, GETMOVE_NO_LOG | GETMOVE_NO_FORCED_SHORTCUT, nullptr};
}

f64 average_time_left() {
    if (!settings.use_game_clock) return settings.seconds_per_move;
    const f64 control = settings.control_minutes * SECONDS_PER_MINUTE;
    const f64 op = settings.operator_seconds;
    // A stored control of no moves is read as one move.
    const u32 moves = settings.control_moves ? settings.control_moves : 1;
    if (game_clock.clock_moves_played >= moves) return (control - op * moves) / moves;
    const u32 left = moves - game_clock.clock_moves_played;
    return (control - engine_time_used() - op * left) / left;
}

f64 infinite_time_as_zero(f64 seconds) { return seconds == INFINITE_SECONDS_PER_MOVE ? 0 : seconds; }
