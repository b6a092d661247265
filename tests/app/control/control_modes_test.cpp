// Modes, the hand-over to the search thread and start_search.
#include "control_fixture.h"

using namespace control_test;

namespace {

struct ControlModes : ControlFixture {};

// Runs one search per mode and compares what the engine was given. With the fixture's time
// settings each mode gets the same maxtime and hardtime; the two ANALYSIS modes have no minimum
// time, and the all-scores modes add their flag.
TEST_F(ControlModes, LimitsAndFlagsFollowTheMode) {
    struct Case {
        u32 mode;
        f64 maxtime, mintime, hardtime;
        u32 flags;
    };
    const Case cases[] = {
        {NORMAL_MODE, 6.5, 4.0, 40.0, 0},
        {ANALYSIS_MODE, 6.5, 0.0, 40.0, GETMOVE_ANALYSIS},
        {ANALYSIS_ALLSCORES_MODE, 6.5, 0.0, 40.0, GETMOVE_ANALYSIS | GETMOVE_ALLSCORES},
        {AUTOPLAY_MODE, 6.5, 4.0, 40.0, 0},
        {ANALYZE_GAME_ALLSCORES_MODE, 6.5, 4.0, 40.0, GETMOVE_ALLSCORES},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        gui_mode = c.mode;
        ASSERT_EQ(start_search(), START_SEARCH_OK);
        // The fake engine's call count runs on through the cases, so the expected number grows
        // with each one.
        ASSERT_TRUE(wait_for_calls(++n));
        EngineCall call = last_call();
        EXPECT_TRUE(call.on_search_thread);
        EXPECT_DOUBLE_EQ(call.maxtime, c.maxtime);
        EXPECT_DOUBLE_EQ(call.mintime, c.mintime);
        EXPECT_DOUBLE_EQ(call.hardtime, c.hardtime);
        EXPECT_EQ(call.flags, c.flags);
        // A plain discard: the result must not move anything in the next case.
        stop_and_discard_search(true);
        ASSERT_TRUE(finish_search());
    }
    // Only the start position is left, so none of the five results was played.
    EXPECT_EQ(game_history_length, 1u);
}

// The bound itself is still logged: 0.1 s sets the flag in DXP_MODE and 0.2 s does not. In
// NORMAL_MODE even 0.1 s leaves it clear.
TEST_F(ControlModes, DamExchangeSearchesUnderTwoTenthsAreNotLogged) {
    EXPECT_EQ(getmove_flags_for_mode(DXP_MODE, 0.1), GETMOVE_NO_LOG);
    EXPECT_EQ(getmove_flags_for_mode(DXP_MODE, 0.2), 0u);
    EXPECT_EQ(getmove_flags_for_mode(NORMAL_MODE, 0.1), 0u);
}

TEST_F(ControlModes, RepetitionHistoryReachesBackToTheLastIrreversibleStep) {
    // A white man move, then four king moves.
    const Position p0 = squares({1}, {45}, {1}), p1 = squares({1}, {40}, {1});
    set_game_start_position(p0, WHITE);
    addto_game_history(p1, BLACK, 0);
    std::vector<RepetitionRecord> h;
    build_repetition_history(h);
    // The man's move 45-40 cannot be undone, so the position before it can never come back and
    // only p1 is recorded.
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].older_count, 0u);
    EXPECT_EQ(h[0].next, nullptr);

    // Then king moves only: 1-7 and back for Black, 50-44 and back for White.
    const Position kings[] = {squares({7}, {40, 50}, {7, 50}), squares({7}, {40, 44}, {7, 44}),
                              squares({1}, {40, 44}, {1, 44}), squares({1}, {40, 50}, {1, 50})};
    // The same man's move again, now with a white king on the board, followed by four king moves.
    // Of the six positions in the game the first is cut off, which leaves five records.
    set_game_start_position(squares({1}, {45, 50}, {1, 50}), WHITE);
    addto_game_history(squares({1}, {40, 50}, {1, 50}), BLACK, 0);
    for (int i = 0; i < 4; ++i) addto_game_history(kings[i], i % 2 ? BLACK : WHITE, 0);
    // The board is set to the last history entry because the search below starts from the board.
    current_position = kings[3];
    set_side_to_move(BLACK);
    build_repetition_history(h);
    ASSERT_EQ(h.size(), 5u);
    // Records run from newest to oldest. The newest has 4 older ones and links to the next; the
    // oldest has 0 and ends the chain with a null pointer.
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(h[k].position, game_history[game_history_current - 1 - k].position);
        EXPECT_EQ(h[k].older_count, 4 - k);
        EXPECT_EQ(h[k].next, k < 4 ? &h[k + 1] : nullptr);
    }
    // The search sees the same records.
    ASSERT_EQ(start_search(), START_SEARCH_OK);
    ASSERT_TRUE(wait_for_calls(1));
    EngineCall call = last_call();
    ASSERT_EQ(call.history.size(), 5u);
    // The fake copied the records, so their next pointers do not lead into this copy; only
    // positions and counts are compared.
    EXPECT_EQ(call.history[0].position, kings[3]);
    EXPECT_EQ(call.history[4].older_count, 0u);
}

TEST_F(ControlModes, HeldPonderResultSurvivesOnlyASwitchToNormal) {
    // The mode is assigned directly so that set_gui_mode has no chance to clear the flag before
    // the switch under test.
    gui_mode = ANALYSIS_MODE;
    ponder_result_ready = 1;
    set_gui_mode(NORMAL_MODE);
    EXPECT_EQ(ponder_result_ready.load(), 1u);
    set_gui_mode(AUTOPLAY_MODE);
    EXPECT_EQ(ponder_result_ready.load(), 0u);
}

// Entering Setup cuts the history to one entry, also when Setup is already on. Leaving it keeps a
// single entry, marked as set up, with the position then on the board.
TEST_F(ControlModes, SetupRestartsTheGameAtTheBoardsPosition) {
    addto_game_history(squares({1}, {50}), BLACK, 0);
    set_gui_mode(SETUP_MODE);
    EXPECT_EQ(game_history_length, 1u);
    EXPECT_EQ(record.status.back(),
              "Setup mode: use left mouse button for black pieces, right button for white.");
    current_position = squares({3}, {48});
    addto_game_history(current_position, BLACK, 0);
    set_gui_mode(SETUP_MODE);
    EXPECT_EQ(game_history_length, 1u);
    set_gui_mode(NORMAL_MODE);
    EXPECT_EQ(game_history_length, 1u);
    EXPECT_EQ(game_history[0].position, squares({3}, {48}));
    EXPECT_EQ(game_history[0].setup, 1u);
}

// Setup's help leaves the status bar with Setup, whichever mode follows;
// a text written after it stays.
TEST_F(ControlModes, SetupHelpLeavesTheStatusBarWithSetup) {
    for (u32 next : {NORMAL_MODE, ANALYSIS_MODE, TWO_PLAYERS_MODE}) {
        set_gui_mode(SETUP_MODE);
        set_gui_mode(next);
        EXPECT_EQ(record.status.back(), "") << next;
    }
    set_gui_mode(SETUP_MODE);
    ui_status_text("2 games read");
    // The number of texts is compared rather than the last text, so that even writing the same
    // text again would be noticed.
    const size_t texts = record.status.size();
    set_gui_mode(NORMAL_MODE);
    EXPECT_EQ(record.status.size(), texts);
    // Leaving a mode other than Setup leaves the status bar alone.
    set_gui_mode(ANALYSIS_MODE);
    set_gui_mode(NORMAL_MODE);
    EXPECT_EQ(record.status.size(), texts);
}

TEST_F(ControlModes, ModesWithoutSearchRefuseWithTheirMessage) {
    gui_mode = TWO_PLAYERS_MODE;
    EXPECT_EQ(start_search(), START_SEARCH_REFUSED);
    gui_mode = SETUP_MODE;
    EXPECT_EQ(start_search(), START_SEARCH_REFUSED);
    // A number that is no mode must be refused as well, with a message of its own.
    gui_mode = 42;
    EXPECT_EQ(start_search(), START_SEARCH_REFUSED);
    EXPECT_EQ(record.messages, (std::vector<std::string>{"Error|start_search() called in TWO_PLAYERS_MODE",
                                                         "Error|start_search() called in SETUP_MODE",
                                                         "Error|start_search() called and gui_mode is undefined"}));
    // A refused start must not leave this flag set, or a later wait for the result would run to
    // its limit.
    EXPECT_EQ(search_running.load(), 0u);
    char text[32];
    gui_mode_text(42, false, text, sizeof text);
    EXPECT_STREQ(text, "Unknown");
}

// Covers a start made while the old search still runs. The new input has to wait, the old result
// has to be dropped, and the new search must then run from the new position without another start.
TEST_F(ControlModes, StartAfterATimedOutWaitRunsOnceTheOldSearchEnds) {
    fake.hold = true;
    fake.honour_stop = false;  // deaf to the stop, as before its fifth iteration
    // Keeps the wait that is meant to fail short; the fixture's own limit is two minutes.
    idle_wait_ms = 20;
    ASSERT_EQ(start_search(), START_SEARCH_OK);
    ASSERT_TRUE(wait_for_calls(1));
    const Position first_root = current_position;

    // The user takes the move back and makes another: the wait times out.
    stop_search();
    EXPECT_FALSE(wait_search_idle());
    MoveList moves;
    generate_legal_moves(moves);
    // Move 3 is taken because the fake engine answers with move 0. If the old result were played
    // by mistake, the board would differ.
    current_position = moves.moves[3];
    set_side_to_move(BLACK);
    addto_game_history(current_position, BLACK, 0);
    ASSERT_EQ(start_search(), START_SEARCH_OK);
    EXPECT_EQ(engine_calls(), 1u);  // the new input waits

    release_engine();  // the old search ends; its result must not be played
    ASSERT_TRUE(wait_for_calls(2));
    EngineCall second = last_call();
    EXPECT_EQ(second.root, moves.moves[3]);
    EXPECT_EQ(second.side, BLACK);
    EXPECT_NE(second.root, first_root);
    // The second search is held too: it began after the first release and needs one of its own.
    // The running flag therefore stays set, and the poll finds no result.
    EXPECT_EQ(search_running.load(), 1u);
    poll_search();  // nothing to play yet
    EXPECT_EQ(game_history_length, 2u);

    release_engine();
    ASSERT_TRUE(finish_search());
    // The start position, the user's move and the reply to it; the first search added nothing.
    ASSERT_EQ(game_history_length, 3u);
    MoveList replies;
    gen_legal_moves(moves.moves[3], replies, BLACK);
    EXPECT_EQ(current_position, replies.moves[0]);
}

TEST_F(ControlModes, DiscardedResultChangesNothing) {
    settings.sound = 1;
    fake.hold = true;
    ASSERT_EQ(start_search(), START_SEARCH_OK);
    ASSERT_TRUE(wait_for_calls(1));
    stop_and_discard_search(true);
    // The fake engine honours the stop here, so the search ends without a release. The poll that
    // follows takes the result and must drop it.
    ASSERT_TRUE(wait_search_idle());
    ASSERT_TRUE(finish_search());
    EXPECT_EQ(game_history_length, 1u);
    EXPECT_EQ(current_position, start_position());
    // Sound is on, so playing the engine's move could have added a second sound; only the one from
    // the start is there.
    EXPECT_EQ(record.sounds, std::vector<std::string>{"start.wav"});
    EXPECT_TRUE(record.highlights.empty());
    // The abort mark has to be cleared with the dropped result, or it could spoil the next search.
    EXPECT_EQ(this_search_aborted.load(), 0u);
}

// The search is held so that the first poll finds it still running and shows its interim text.
// After the release the same poll shows the engine's final line. The toolbar image changes once to
// stop and once back to go.
TEST_F(ControlModes, InfoTextOfTheRunningSearchIsShownByThePoll) {
    fake.hold = true;
    ASSERT_EQ(start_search(), START_SEARCH_OK);
    ASSERT_TRUE(wait_for_calls(1));
    poll_search();
    ASSERT_FALSE(record.status.empty());
    EXPECT_EQ(record.status.back(), "Thinking...");
    EXPECT_EQ(record.toolbar_stop.load(), 1);
    release_engine();
    ASSERT_TRUE(finish_search());
    EXPECT_EQ(record.status.back(), "value 0");
    EXPECT_EQ(record.toolbar_go.load(), 1);
}

struct NoSearchThread : ControlFixture {
    void SetUp() override {
        // The base SetUp reads this flag, so it has to be cleared first.
        with_thread = false;
        ControlFixture::SetUp();
    }
};

TEST_F(NoSearchThread, StartSearchRefusesAndWaitsReturn) {
    EXPECT_EQ(start_search(), START_SEARCH_REFUSED);
    EXPECT_EQ(search_running.load(), 0u);
    // Without a thread there is nothing to wait for, so this must report idle at once instead of
    // using up idle_wait_ms.
    EXPECT_TRUE(wait_search_idle());
    EXPECT_EQ(engine_calls(), 0u);
}

}  // namespace
