// The time of every kind of search: the fixed time per move, the game clock,
// incremental time, the ponder search, the predicted reply and the tools.
#include <cmath>

#include "app/control/time_allocation.h"
#include "control_fixture.h"
#include "engine/getmove.h"

using namespace control_test;

namespace {

// Makes the engine White, so that clock_white_used is the engine's own used time in all the tests
// below. The values are set after the base SetUp so that nothing it does can overwrite them, while
// with_thread has to be in place before it runs.
struct TimeAllocation : ControlFixture {
    void SetUp() override {
        with_thread = false;
        ControlFixture::SetUp();
        settings.operator_seconds = 0;
        game_clock.engine_side = WHITE;
    }
};

// One row for allocate_search_time. Two fields change meaning with increment: minutes and a move
// count for a game clock, initial seconds and seconds per move for incremental time.
struct Allocation {
    const char* name;
    bool increment;
    f64 minutes_or_initial;
    u32 moves_or_increment;
    u32 played;
    f64 used;
    int pieces;
    // Rows are filled by position and maxtime comes before mintime here, while the table of
    // EveryModeGetsItsBudgetToTheBit has mintime first. Copying numbers from one table to the
    // other swaps the two.
    f64 seconds, maxtime, mintime, hardtime;
    bool adapts;
};

TEST_F(TimeAllocation, AllocationFollowsTheGameClockAndIncrementalTime) {
    const Allocation cases[] = {
        {"90 moves in 7 minutes, move 0", false, 7, 90, 0, 0, 40, 11.833, 7.691, 4.733, 47.33, true},
        {"90 moves in 7 minutes, past the control", false, 7, 90, 90, 0, 40, 4.667, 3.033, 1.867, 18.667, false},
        {"60 s plus 1 s per move, 20 pieces", true, 60, 1, 0, 0, 20, 4.794, 3.116, 1.917, 12.464, true},
        {"more time used than available", true, 60, 1, 10, 200, 20, 0.002, 0.002, 0, 0.005, false},
    };
    // Within a row the limits follow from the search time: 11.833 s gives a mintime of 0.4 times
    // that (4.733), a maxtime of 0.65 times (7.691) and a hardtime of 4 times (47.33). Under
    // incremental time hardtime is 4 times maxtime instead: 4 * 3.116 = 12.464 for a search time
    // of 4.794. With the time used up the limits are tiny fixed values, not negative ones.
    for (const Allocation& c : cases) {
        SCOPED_TRACE(c.name);
        settings2.increment_mode = c.increment;
        if (c.increment) {
            settings2.initial_seconds = c.minutes_or_initial;
            settings2.increment_seconds = c.moves_or_increment;
        } else {
            settings.control_minutes = c.minutes_or_initial;
            settings.control_moves = c.moves_or_increment;
        }
        game_clock.clock_moves_played = c.played;
        game_clock.clock_white_used = c.used;
        // Only the piece count is passed in; the rest is read from the global settings and clock,
        // which therefore have to be filled in first.
        SearchTime b = allocate_search_time(c.pieces);
        EXPECT_NEAR(b.search_seconds, c.seconds, 0.01);
        EXPECT_NEAR(b.limits.maxtime, c.maxtime, 0.01);
        EXPECT_NEAR(b.limits.mintime, c.mintime, 0.01);
        EXPECT_NEAR(b.limits.hardtime, c.hardtime, 0.01);
        EXPECT_EQ(b.adapt_hashtable != 0, c.adapts);
    }
}

// Zero moves and zero pieces are the inputs that could end up as divisors. A floating-point
// division by zero doesn't stop the program but yields infinity or NaN, and an infinite limit
// would pass the check for at least 0, hence the separate isfinite check.
TEST_F(TimeAllocation, AllocationStaysFiniteWithoutMoveCountOrPieces) {
    for (u32 moves : {0u, 90u})
        for (int pieces : {0, 1, 40})
            for (bool increment : {false, true}) {
                settings.control_moves = moves;
                settings.control_minutes = 7;
                settings2.increment_mode = increment;
                settings2.initial_seconds = 60;
                settings2.increment_seconds = 0;
                SearchTime b = allocate_search_time(pieces);
                for (f64 v : {b.search_seconds, b.limits.maxtime, b.limits.mintime, b.limits.hardtime}) {
                    EXPECT_TRUE(std::isfinite(v)) << moves << " moves, " << pieces << " pieces";
                    EXPECT_GE(v, 0);
                }
                // Mintime may be 0, but hardtime must stay above it. The upper bound is the 420 s
                // of the control plus the 60 s of initial time, one figure that serves both kinds
                // of clock.
                EXPECT_GT(b.limits.hardtime, 0);
                EXPECT_LE(b.limits.hardtime, 7 * 60.0 + 60);
            }
}

// The operator time is set aside for each move still to play. At move 40 of 90 with 200 s used, 50
// moves are left and 50 s are reserved: (420 - 200 - 50) / 50 = 3.4 s. Past the control the count
// starts afresh with all 90 moves and the whole 420 s, and the 500 s used no longer matter: (420 -
// 90) / 90. Without the game clock the time per move comes back unchanged, whatever the clock
// says.
TEST_F(TimeAllocation, AverageTimeLeftSpreadsWhatIsLeftOfTheControl) {
    const struct {
        const char* name;
        u32 use_game_clock;
        u32 operator_seconds;
        u32 played;
        f64 used;
        f64 average;
    } cases[] = {
        {"fixed time per move", 0, 1, 10, 100, 3.0},
        {"90 moves in 7 minutes, move 0", 1, 0, 0, 0, 420.0 / 90},
        {"move 40, 200 s used, 1 s operator time", 1, 1, 40, 200, (420.0 - 200 - 50) / 50},
        {"past the control", 1, 1, 95, 500, (420.0 - 90) / 90},
    };
    settings.seconds_per_move = 3;
    settings.control_minutes = 7;
    settings.control_moves = 90;
    for (const auto& c : cases) {
        settings.use_game_clock = c.use_game_clock;
        settings.operator_seconds = c.operator_seconds;
        game_clock.clock_moves_played = c.played;
        game_clock.clock_white_used = c.used;
        EXPECT_DOUBLE_EQ(average_time_left(), c.average) << c.name;
    }
    // The value 1000000 comes back as 0, whereas an ordinary long time such as an hour passes
    // through unchanged.
    EXPECT_EQ(infinite_time_as_zero(1000000), 0);
    EXPECT_EQ(infinite_time_as_zero(3600), 3600);
}

// The factors are 0.4, 0.65 and 4 for mintime, maxtime and hardtime. Analysis differs in mintime
// alone, which is 0.
TEST_F(TimeAllocation, FixedBudgetByMode) {
    const SearchLimits normal = fixed_search_budget(10, false).limits, analysis = fixed_search_budget(10, true).limits;
    EXPECT_DOUBLE_EQ(normal.maxtime, 6.5);
    EXPECT_DOUBLE_EQ(normal.mintime, 4.0);
    EXPECT_DOUBLE_EQ(normal.hardtime, 40.0);
    EXPECT_DOUBLE_EQ(analysis.maxtime, 6.5);
    EXPECT_DOUBLE_EQ(analysis.mintime, 0.0);
    EXPECT_DOUBLE_EQ(analysis.hardtime, 40.0);
}

// The settings and the clock a search is started with.
struct ClockState {
    // The helpers below fill this struct by position, so a field added or moved here has to be
    // added or moved in each of them too. The control is in minutes, the other times are in
    // seconds.
    u32 use_game_clock;
    f64 seconds_per_move;
    u32 increment_mode;
    f64 control_minutes;
    u32 control_moves;
    f64 initial_seconds;
    f64 increment_seconds;
    u32 operator_seconds;
    u32 moves_played;
    f64 engine_used;
    u32 pondering;
};

ClockState per_move(f64 seconds) { return ClockState{0, seconds, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }
// The game clock: `moves` in `minutes`, the engine at move `played` with
// `used` seconds gone.
ClockState clock(f64 minutes, u32 moves, u32 played, f64 used, u32 op = 0, u32 pondering = 0) {
    // The 10 s per move is set although the clock is on: a mode that wrongly took the fixed time
    // would come out at 4, 6.5 and 40 s, which no clock row expects. The increment helper does the
    // same.
    return ClockState{1, 10, 0, minutes, moves, 0, 0, op, played, used, pondering};
}
ClockState increment(f64 initial, f64 inc, u32 played, f64 used, u32 pondering = 0) {
    return ClockState{1, 10, 1, 0, 0, initial, inc, 0, played, used, pondering};
}

// Writes every field of the state, zeros included, so that no row of a table depends on the row
// before it.
void set_clock_state(const ClockState& s) {
    settings.use_game_clock = s.use_game_clock;
    settings.seconds_per_move = s.seconds_per_move;
    settings2.increment_mode = s.increment_mode;
    settings.control_minutes = s.control_minutes;
    settings.control_moves = s.control_moves;
    settings2.initial_seconds = s.initial_seconds;
    settings2.increment_seconds = s.increment_seconds;
    settings.operator_seconds = s.operator_seconds;
    settings.pondering = s.pondering;
    game_clock.clock_moves_played = s.moves_played;
    game_clock.clock_white_used = s.engine_used;  // the engine plays White
}

// Every mode's limits to the bit: a change of a formula, a constant or the
// order of an operation shows here, and so does a mode that takes another
// rule.
TEST_F(TimeAllocation, EveryModeGetsItsBudgetToTheBit) {
    const ClockState fixed10 = per_move(10), fixed01 = per_move(0.1), fixed1 = per_move(1), fixed5 = per_move(5);
    const struct {
        const char* name;
        u32 mode;
        bool ponder;
        ClockState state;
        int pieces;
        // Hexadecimal literals give the exact double: 0x1.ap+2 is 1.625 * 4 = 6.5. Decimal ones
        // would not always do, because the expected value includes the rounding of the
        // computation. For 0.1 s a move, 0.4 * 0.1 ends in ...47cp-5, one step above the double
        // nearest to 0.04, which ends in ...47bp-5.
        f64 mintime, maxtime, hardtime;
        u32 flags;
        f64 search_seconds;
        u32 adapt_hashtable;
    } cases[] = {
        {"normal, 10 s a move", NORMAL_MODE, false, fixed10, 40, 0x1p+2, 0x1.ap+2, 0x1.4p+5, 0, 10, 1},
        {"normal, 0.1 s a move", NORMAL_MODE, false, fixed01, 40, 0x1.47ae147ae147cp-5, 0x1.0a3d70a3d70a4p-4,
         0x1.999999999999ap-2, 0, 0.1, 1},
        {"normal, 3 s a move", NORMAL_MODE, false, per_move(3), 40, 0x1.3333333333334p+0, 0x1.f333333333334p+0, 0x1.8p+3, 0,
         3, 1},
        {"analysis", ANALYSIS_MODE, false, fixed10, 40, 0, 0x1.ap+2, 0x1.4p+5, GETMOVE_ANALYSIS, 10, 1},
        {"analysis allscores", ANALYSIS_ALLSCORES_MODE, false, per_move(0.7), 40, 0, 0x1.d1eb851eb851ep-2,
         0x1.6666666666666p+1, GETMOVE_ANALYSIS | GETMOVE_ALLSCORES, 0.7, 1},
        {"autoplay keeps the time per move under the clock", AUTOPLAY_MODE, false, ClockState{1, 2, 0, 7, 90, 0, 0, 0, 0, 0, 0}, 40,
         0x1.999999999999ap-1, 0x1.4cccccccccccdp+0, 0x1p+3, 0, 2, 1},
        {"analyze game", ANALYZE_GAME_MODE, false, fixed1, 40, 0x1.999999999999ap-2, 0x1.4cccccccccccdp-1, 0x1p+2, 0,
         1, 1},
        {"analyze PDN", ANALYZE_PDN_MODE, false, fixed1, 40, 0x1.999999999999ap-2, 0x1.4cccccccccccdp-1, 0x1p+2, 0, 1,
         1},
        {"analyze game allscores", ANALYZE_GAME_ALLSCORES_MODE, false, fixed5, 40, 0x1p+1, 0x1.ap+1, 0x1.4p+4,
         GETMOVE_ALLSCORES, 5, 1},
        {"analyze PDN allscores", ANALYZE_PDN_ALLSCORES_MODE, false, fixed5, 40, 0x1p+1, 0x1.ap+1, 0x1.4p+4,
         GETMOVE_ALLSCORES, 5, 1},
        {"clock, 90 moves in 7 minutes, move 0", NORMAL_MODE, false, clock(7, 90, 0, 0), 40, 0x1.2ef1a03ad47a4p+2,
         0x1.ec48a45f9946bp+2, 0x1.7aae08498998dp+5, 0, 0x1.7aae08498998dp+3, 1},
        {"clock, move 20, 100 s used, 1 s operator time, pondering", NORMAL_MODE, false,
         clock(7, 90, 20, 100, 1, 1), 40, 0x1.be241a199fb25p+1, 0x1.6a7d5534d1c0ep+2,
         0x1.16d6905003cf7p+5, 0, 0x1.16d6905003cf7p+3, 0},
        {"clock, past the control", NORMAL_MODE, false, clock(7, 90, 90, 300), 40,
         0x1.ddddddddddddfp+0, 0x1.8444444444445p+1, 0x1.2aaaaaaaaaaabp+4, 0, 0x1.2aaaaaaaaaaabp+2, 0},
        {"clock, move 55 of 75 in an hour, 20 pieces", NORMAL_MODE, false,
         clock(60, 75, 55, 1800), 20, 0x1.d19999999999ap+4, 0x1.7a4cccccccccdp+5, 0x1.23p+8,
         0, 0x1.23p+6, 1},
        {"clock, 12 moves left", NORMAL_MODE, false, clock(5, 50, 38, 200), 40,
         0x1.e8f5c28f5c29p+0, 0x1.8d47ae147ae15p+1, 0x1.319999999999ap+4, 0, 0x1.319999999999ap+2, 0},
        {"clock, 3 moves left and no time", NORMAL_MODE, false, clock(5, 50, 47, 299, 2), 40, 0,
         0x1.0624dd2f1a9fcp-9, 0x1.47ae147ae147bp-8, 0, 0x1.0624dd2f1a9fcp-9, 0},
        {"increment, 60 s plus 1 s", NORMAL_MODE, false, increment(60, 1, 0, 0), 40, 0x1.2f5e5acd39125p+0,
         0x1.ecf9538d7cbdbp+0, 0x1.ecf9538d7cbdbp+2, 0, 0x1.7b35f1808756dp+1, 1},
        {"DamExchange, a minute without a move count", DXP_MODE, false, clock(1, 0, 0, 0), 40,
         0x1.5a38b71ea9b05p-1, 0x1.194e14c8e9df4p+0, 0x1.b0c6e4e6541c6p+2, 0, 0x1.b0c6e4e6541c6p+0, 1},
        {"DamExchange, 75 moves in 2 minutes, move 30", DXP_MODE, false, clock(2, 75, 30, 50),
         40, 0x1.8f880dcb04caap-1, 0x1.449e8b34f3e4ap+0, 0x1.f36a113dc5fd4p+2, 0, 0x1.f36a113dc5fd4p+0, 0},
        {"DamExchange, 60 s plus 1 s, pondering", DXP_MODE, false, increment(60, 1, 0, 0, 1), 40,
         0x1.7b35f1808756ep+0, 0x1.341bd4386df69p+1, 0x1.341bd4386df69p+3, 0, 0x1.da036de0a92c9p+1, 1},
        {"DamExchange, 2 s plus 0.02 s at move 40, unlogged", DXP_MODE, false,
         increment(2, 0.02, 40, 1.5), 40, 0x1.970ee0cc770a9p-6, 0x1.4abc16a620b89p-5,
         0x1.4abc16a620b89p-3, GETMOVE_NO_LOG, 0x1.fcd298ff94cd2p-5, 0},
        {"DamExchange, more time used than there is", DXP_MODE, false,
         increment(60, 1, 10, 200), 40, 0, 0x1.0624dd2f1a9fcp-9, 0x1.47ae147ae147bp-8,
         GETMOVE_NO_LOG, 0x1.0624dd2f1a9fcp-9, 0},
        {"ponder, 10 s a move: the hashtable stays", NORMAL_MODE, true, fixed10, 40, 0x1p+2, 0x1.ap+2, 0x1.4p+5, 0, 10,
         0},
        {"ponder, 0.1 s a move", NORMAL_MODE, true, fixed01, 40, 0x1.47ae147ae147cp-5, 0x1.0a3d70a3d70a4p-4,
         0x1.999999999999ap-2, 0, 0.1, 0},
        {"ponder, clock at move 1", NORMAL_MODE, true, clock(7, 90, 1, 0, 0, 1), 40,
         0x1.7aae08498998ep+2, 0x1.33ad66bbbfcc3p+3, 0x1.d9598a5bebff1p+5, 0, 0x1.d9598a5bebff1p+3, 1},
        {"ponder, clock at move 31", NORMAL_MODE, true, clock(7, 90, 31, 150, 0, 1), 40,
         0x1.e2c14627e985p+1, 0x1.883d09006dbc1p+2, 0x1.2db8cbd8f1f32p+5, 0, 0x1.2db8cbd8f1f32p+3, 0},
        {"ponder in DamExchange play, unlogged", DXP_MODE, true, increment(2, 0.02, 40, 1.5), 40,
         0x1.970ee0cc770a9p-6, 0x1.4abc16a620b89p-5, 0x1.4abc16a620b89p-3, GETMOVE_NO_LOG, 0x1.fcd298ff94cd2p-5, 0},
    };
    // Pairs of rows show what separates the modes. At a fixed time per move a ponder search has
    // the limits of the normal search, and only adapt_hashtable goes from 1 to 0. With 0.002 s
    // left, DamExchange play carries GETMOVE_NO_LOG, while normal play has no flags. Autoplay uses
    // its 2 s per move even with the game clock on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_clock_state(c.state);
        // Both functions read the state set just above, so the order of these two statements
        // matters.
        const SearchTime t = c.ponder ? ponder_search_time(c.mode, c.pieces) : search_time_for_mode(c.mode, c.pieces);
        // EXPECT_EQ compares doubles exactly, whereas EXPECT_DOUBLE_EQ would let a difference of a
        // few units in the last place through.
        EXPECT_EQ(t.limits.mintime, c.mintime);
        EXPECT_EQ(t.limits.maxtime, c.maxtime);
        EXPECT_EQ(t.limits.hardtime, c.hardtime);
        EXPECT_EQ(t.limits.flags, c.flags);
        EXPECT_EQ(t.search_seconds, c.search_seconds);
        EXPECT_EQ(t.adapt_hashtable, c.adapt_hashtable);
        // In every row the search is given times only; depth and nodes stay 0.
        EXPECT_EQ(t.limits.depth, 0);
        EXPECT_EQ(t.limits.nodes, 0u);
    }
}

// The searches outside play: the predicted reply's short search, the tools'
// time per move (every selfplay match at a time per move plays by it) and
// their measuring searches.
TEST_F(TimeAllocation, SearchesOutsidePlayKeepTheirLimits) {
    // The reply search has no minimum, and its maxtime and hardtime are the same 0.02 s, so there
    // is no room to run on past maxtime.
    const SearchLimits reply = predicted_reply_limits();
    EXPECT_EQ(reply.mintime, 0);
    EXPECT_EQ(reply.maxtime, 0x1.47ae147ae147bp-6);
    EXPECT_EQ(reply.hardtime, 0x1.47ae147ae147bp-6);
    EXPECT_EQ(reply.flags, 0u);

    // Inside this test the array's name hides the per_move helper above. The factors are those of
    // normal play: 1 s gives 0.4, 0.65 and 4 s.
    const struct {
        f64 seconds, mintime, maxtime, hardtime;
    } per_move[] = {
        {0.1, 0x1.47ae147ae147cp-5, 0x1.0a3d70a3d70a4p-4, 0x1.999999999999ap-2},
        {0.2, 0x1.47ae147ae147cp-4, 0x1.0a3d70a3d70a4p-3, 0x1.999999999999ap-1},
        {1, 0x1.999999999999ap-2, 0x1.4cccccccccccdp-1, 0x1p+2},
    };
    for (const auto& c : per_move) {
        SCOPED_TRACE(c.seconds);
        const SearchLimits l = fixed_search_budget(c.seconds, false).limits;
        EXPECT_EQ(l.mintime, c.mintime);
        EXPECT_EQ(l.maxtime, c.maxtime);
        EXPECT_EQ(l.hardtime, c.hardtime);
    }

    // A measuring search is bounded by depth or by time. For depth 15 the time is 1e9 s, more than
    // 30 years, so that depth decides; for one second the depth is 0. Maxtime equals hardtime in
    // both, which keeps the measured time from stretching.
    const SearchLimits depth = measuring_limits(15, 1e9), second = measuring_limits(0, 1.0);
    EXPECT_EQ(depth.depth, 15);
    EXPECT_EQ(depth.mintime, 0);
    EXPECT_EQ(depth.maxtime, 1e9);
    EXPECT_EQ(depth.hardtime, 1e9);
    EXPECT_EQ(second.depth, 0);
    EXPECT_EQ(second.maxtime, 1.0);
    EXPECT_EQ(second.hardtime, 1.0);
    EXPECT_EQ(second.flags, GETMOVE_NO_LOG | GETMOVE_NO_FORCED_SHORTCUT);
}

}  // namespace
