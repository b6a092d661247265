#include <cmath>

#include "app/control/game_clock.h"
#include "control_fixture.h"

using namespace control_test;

namespace {

struct Allocation {
    const char* name;
    bool increment;
    f64 minutes_or_initial;
    u32 moves_or_increment;
    u32 played;
    f64 used;
    int pieces;
    f64 seconds, maxtime, mintime, hardtime;
    bool adapts;
};

struct ClockTest : ControlFixture {
    void SetUp() override {
        with_thread = false;
        ControlFixture::SetUp();
        settings.operator_seconds = 0;
        engine_side = WHITE;
    }
};

TEST_F(ClockTest, AllocationFollowsTheGameClockAndIncrementalTime) {
    const Allocation cases[] = {
        {"90 moves in 7 minutes, move 0", false, 7, 90, 0, 0, 40, 11.833, 7.691, 4.733, 47.33, true},
        {"90 moves in 7 minutes, past the control", false, 7, 90, 90, 0, 40, 4.667, 3.033, 1.867, 18.667, false},
        {"60 s plus 1 s per move, 20 pieces", true, 60, 1, 0, 0, 20, 4.794, 3.116, 1.917, 12.464, true},
        {"more time used than available", true, 60, 1, 10, 200, 20, 0.002, 0.002, 0, 0.005, false},
    };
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
        clock_moves_played = c.played;
        clock_white_used = c.used;
        SearchBudget b = allocate_search_time(c.pieces);
        EXPECT_NEAR(b.seconds, c.seconds, 0.01);
        EXPECT_NEAR(b.maxtime, c.maxtime, 0.01);
        EXPECT_NEAR(b.mintime, c.mintime, 0.01);
        EXPECT_NEAR(b.hardtime, c.hardtime, 0.01);
        EXPECT_EQ(b.adapt_hashtable != 0, c.adapts);
    }
}

TEST_F(ClockTest, AllocationStaysFiniteWithoutMoveCountOrPieces) {
    for (u32 moves : {0u, 90u})
        for (int pieces : {0, 1, 40})
            for (bool increment : {false, true}) {
                settings.control_moves = moves;
                settings.control_minutes = 7;
                settings2.increment_mode = increment;
                settings2.initial_seconds = 60;
                settings2.increment_seconds = 0;
                SearchBudget b = allocate_search_time(pieces);
                for (f64 v : {b.seconds, b.maxtime, b.mintime, b.hardtime}) {
                    EXPECT_TRUE(std::isfinite(v)) << moves << " moves, " << pieces << " pieces";
                    EXPECT_GE(v, 0);
                }
                EXPECT_GT(b.hardtime, 0);
                EXPECT_LE(b.hardtime, 7 * 60.0 + 60);
            }
}

TEST_F(ClockTest, AverageTimeLeftSpreadsWhatIsLeftOfTheControl) {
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
        clock_moves_played = c.played;
        clock_white_used = c.used;
        EXPECT_DOUBLE_EQ(average_time_left(), c.average) << c.name;
    }
    EXPECT_EQ(infinite_time_as_zero(1000000), 0);
    EXPECT_EQ(infinite_time_as_zero(3600), 3600);
}

TEST_F(ClockTest, FixedBudgetByMode) {
    SearchBudget normal = fixed_search_budget(10, false), analysis = fixed_search_budget(10, true);
    EXPECT_DOUBLE_EQ(normal.maxtime, 6.5);
    EXPECT_DOUBLE_EQ(normal.mintime, 4.0);
    EXPECT_DOUBLE_EQ(normal.hardtime, 40.0);
    EXPECT_DOUBLE_EQ(analysis.maxtime, 6.5);
    EXPECT_DOUBLE_EQ(analysis.mintime, 0.0);
    EXPECT_DOUBLE_EQ(analysis.hardtime, 40.0);
}

TEST_F(ClockTest, TimeMenuStartRunsTheClockOnlyInNormalAndDamExchangePlay) {
    for (u32 mode : {ANALYSIS_MODE, TWO_PLAYERS_MODE, AUTOPLAY_MODE, SETUP_MODE, ANALYZE_PDN_MODE}) {
        gui_mode = mode;
        clock_start_command();
        EXPECT_FALSE(game_clock_running()) << mode;
    }
    for (u32 mode : {NORMAL_MODE, DXP_MODE}) {
        game_clock_control(CLOCK_RESET);
        gui_mode = mode;
        clock_start_command();
        EXPECT_TRUE(game_clock_running()) << mode;
    }
}

TEST_F(ClockTest, OpponentTimeIsChargedWhenTheMoveIsEntered) {
    engine_side = BLACK;
    game_clock_control(CLOCK_START);
    fake_now += 2500;
    charge_opponent_time();
    EXPECT_DOUBLE_EQ(clock_white_used, 2.5);
    fake_now += 1000;
    ClockReading r;
    read_game_clock(r, false);
    EXPECT_DOUBLE_EQ(r.white_seconds, 3.5);  // the running interval is shown, not stored
    EXPECT_DOUBLE_EQ(clock_white_used, 2.5);
    game_clock_control(CLOCK_RESET);
    EXPECT_EQ(clock_white_used, 0);
    EXPECT_FALSE(game_clock_running());
}

TEST_F(ClockTest, ClockTextShowsWholeSeconds) {
    char text[128];
    format_clock_text(ClockReading{59.9, 754.2, 3}, text, sizeof text);
    EXPECT_STREQ(text, "W 00:59   B 12:34\r\nmoves 3\r\n");
}

struct ClockWithSearch : ControlFixture {};

TEST_F(ClockWithSearch, StopDuringTheEngineSearchChargesWithoutOperatorTime) {
    settings.operator_seconds = 3;
    fake.hold = true;
    ASSERT_EQ(start_search(), START_SEARCH_OK);  // the engine plays White and its clock runs
    ASSERT_TRUE(wait_for_calls(1));
    fake_now += 4000;
    game_clock_control(CLOCK_STOP);
    EXPECT_DOUBLE_EQ(clock_white_used, 4.0);
    release_engine();
    ASSERT_TRUE(finish_search());
    EXPECT_DOUBLE_EQ(clock_white_used, 4.0);  // the search's own charge is skipped
}

TEST_F(ClockWithSearch, EngineSearchIsChargedWithOperatorTime) {
    settings.operator_seconds = 3;
    fake.hold = true;
    ASSERT_EQ(start_search(), START_SEARCH_OK);
    ASSERT_TRUE(wait_for_calls(1));
    fake_now += 2000;
    release_engine();
    ASSERT_TRUE(finish_search());
    EXPECT_DOUBLE_EQ(clock_white_used, 5.0);
    EXPECT_EQ(clock_moves_played, 1u);
}

}  // namespace
