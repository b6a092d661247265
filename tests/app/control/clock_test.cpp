/*
 * Tests the game clock: which modes may start it, how time is charged to a side and how a reading
 * is shown as text. Time comes from fake_now in milliseconds, which the tests move forward by
 * hand, so the sums are exact. The first group runs without a search thread; the second holds a
 * real search open while time passes.
 */
#include "app/control/game_clock.h"
#include "control_fixture.h"

using namespace control_test;

namespace {

struct ClockTest : ControlFixture {
    void SetUp() override {
        // Has to be set before the base SetUp, which reads it to decide whether to create the
        // thread.
        with_thread = false;
        ControlFixture::SetUp();
        settings.operator_seconds = 0;
        game_clock.engine_side = WHITE;
    }
};

TEST_F(ClockTest, TimeMenuStartRunsTheClockOnlyInNormalAndDamExchangePlay) {
    for (u32 mode : {ANALYSIS_MODE, TWO_PLAYERS_MODE, AUTOPLAY_MODE, SETUP_MODE, ANALYZE_PDN_MODE}) {
        gui_mode = mode;
        clock_start_command();
        EXPECT_FALSE(game_clock_running()) << mode;
    }
    for (u32 mode : {NORMAL_MODE, DXP_MODE}) {
        // Stops the clock left running by the mode before, so each mode has to start it itself.
        game_clock_control(CLOCK_RESET);
        gui_mode = mode;
        clock_start_command();
        EXPECT_TRUE(game_clock_running()) << mode;
    }
}

TEST_F(ClockTest, OpponentTimeIsChargedWhenTheMoveIsEntered) {
    // With the engine on Black, White is the opponent and also the side to move in a new game, so
    // White is charged.
    game_clock.engine_side = BLACK;
    game_clock_control(CLOCK_START);
    fake_now += 2500;
    charge_opponent_time();
    EXPECT_DOUBLE_EQ(game_clock.clock_white_used, 2.5);
    fake_now += 1000;
    ClockReading r;
    read_game_clock(r, false);
    EXPECT_DOUBLE_EQ(r.white_seconds, 3.5);  // the running interval is shown, not stored
    EXPECT_DOUBLE_EQ(game_clock.clock_white_used, 2.5);
    game_clock_control(CLOCK_RESET);
    EXPECT_EQ(game_clock.clock_white_used, 0);
    EXPECT_FALSE(game_clock_running());
}

TEST_F(ClockTest, ClockTextShowsWholeSeconds) {
    char text[128];
    // Fractions are cut off, not rounded: 59.9 shows as 00:59, and 754.2 is 12 * 60 + 34, so
    // 12:34.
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
    // Only the 4000 ms that passed are charged; the 3 operator seconds would have made it 7.
    EXPECT_DOUBLE_EQ(game_clock.clock_white_used, 4.0);
    release_engine();
    ASSERT_TRUE(finish_search());
    EXPECT_DOUBLE_EQ(game_clock.clock_white_used, 4.0);  // the search's own charge is skipped
}

TEST_F(ClockWithSearch, EngineSearchIsChargedWithOperatorTime) {
    settings.operator_seconds = 3;
    fake.hold = true;
    ASSERT_EQ(start_search(), START_SEARCH_OK);
    ASSERT_TRUE(wait_for_calls(1));
    // The search is held, so these 2000 ms fall inside it. With the 3 operator seconds the charge
    // is 5.
    fake_now += 2000;
    release_engine();
    ASSERT_TRUE(finish_search());
    EXPECT_DOUBLE_EQ(game_clock.clock_white_used, 5.0);
    EXPECT_EQ(game_clock.clock_moves_played, 1u);
}

}  // namespace
