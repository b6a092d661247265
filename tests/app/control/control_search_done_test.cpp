// Playing a finished search, and the adjudication after each engine move.
#include "control_fixture.h"
#include "engine/capture_path.h"

using namespace control_test;

namespace {

// Each test sets up a root position, lets the fake engine answer it and checks what search_done
// leaves in the game and in the recorded effects.
struct SearchDone : ControlFixture {
    // Runs one engine search on the board's position that answers `result`.
    void engine_answers(const Position& result, i32 score = 0, i32 scored = 1) {
        // The answer is set before start_search, since the search thread may call the fake as soon
        // as the start is handed over.
        fake.use_result = true;
        fake.result = result;
        fake.score = score;
        fake.scored = scored;
        ASSERT_EQ(start_search(), START_SEARCH_OK);
        ASSERT_TRUE(finish_search());
    }
};

TEST_F(SearchDone, ThreePieceCaptureFramesItsEndsAndIsSentWhole) {
    // 32x3 over 28, 18 and 8.
    const Position root = squares({28, 18, 8, 10}, {32, 49});
    MoveList moves;
    CapturePath paths[MAX_MOVES];
    // The man on 32 jumps 28 to 23, 18 to 12 and 8 to 3. The black man on 10 is not taken, so
    // Black still has a piece afterwards.
    ASSERT_EQ(gen_captures_with_paths(root, moves, WHITE, paths), 1);
    ASSERT_EQ(paths[0].steps, 3);
    set_game_start_position(root, WHITE);
    current_position = root;
    engine_answers(moves.moves[0]);
    // The frame goes straight from 32 to 3, without the landing squares 23 and 12. The pair 0, 0
    // clears it.
    EXPECT_EQ(record.highlights.front(), (std::pair<int, int>{32, 3}));
    EXPECT_EQ(record.highlights.back(), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(record.pauses, std::vector<u32>{SEARCH_DONE_PAUSE_MS});
    EXPECT_EQ(current_position, moves.moves[0]);
    EXPECT_EQ(side_to_move, BLACK);

    // In DamExchange play the move is played unframed and handed on whole
    // for the peer; the frame's clearing follows the sending.
    record.highlights.clear();
    record.pauses.clear();
    set_game_start_position(root, WHITE);
    current_position = root;
    // The first half left Black to move, so the side is set back before the same root is searched
    // again.
    set_side_to_move(WHITE);
    gui_mode = DXP_MODE;
    fake.result = moves.moves[0];
    ASSERT_EQ(start_search(), START_SEARCH_OK);
    // The result is waited for, taken, played and carried out in separate steps, so that the state
    // between search_done and carry_out can be checked: the move is already on the board, but no
    // highlight call has been made.
    ASSERT_TRUE(wait_for_result());
    ASSERT_TRUE(take_search_result());
    EXPECT_EQ(search_done(), SEARCH_DONE_SEND_MOVE);
    EXPECT_EQ(played_move.captured, 3);
    EXPECT_EQ(played_move.from, square_mask(32));
    EXPECT_EQ(played_move.to, square_mask(3));
    EXPECT_EQ(current_position, moves.moves[0]);
    EXPECT_TRUE(record.highlights.empty());
    carry_out(SEARCH_DONE_SEND_MOVE);
    EXPECT_EQ(record.highlights, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_TRUE(record.pauses.empty());
}

TEST_F(SearchDone, AnalysisResultIsShownNotPlayed) {
    gui_mode = ANALYSIS_MODE;
    fake.line = "value 12, depth 9";
    ASSERT_EQ(start_search(), START_SEARCH_OK);
    ASSERT_TRUE(finish_search());
    EXPECT_EQ(record.status.back(), "value 12, depth 9");
    // The history holds the start position alone; a played move would make it 2.
    EXPECT_EQ(game_history_length, 1u);
    EXPECT_EQ(current_position, start_position());
}

TEST_F(SearchDone, NoLegalMoveIsGameOverAndPlaysNothing) {
    // White to move is blocked: its man on 46 faces black men on 41 and 37.
    const Position root = squares({41, 37}, {46});
    set_game_start_position(root, WHITE);
    current_position = root;
    gui_mode = AUTOPLAY_MODE;
    // With no move to make, the engine hands back the root itself. For White a score of 4000 is a
    // lost game.
    engine_answers(root, 4000, 1);
    EXPECT_EQ(record.status.back(), "Game over");
    EXPECT_EQ(current_position, root);
    EXPECT_EQ(game_history_length, 1u);
    EXPECT_EQ(gui_mode, (u32)NORMAL_MODE);
    EXPECT_EQ(engine_result, (u32)ADJUDICATION_ENGINE_LOSES);
}

TEST_F(SearchDone, UnmatchedCaptureIsReportedAndNotPlayed) {
    const Position root = squares({28, 18, 8, 10}, {32, 49});
    set_game_start_position(root, WHITE);
    current_position = root;
    // The answer moves 32 to 27 and leaves the black men standing, although 32 must capture over
    // 28, so it equals no legal capture result.
    engine_answers(squares({28, 18, 8, 10}, {27, 49}));
    EXPECT_EQ(record.messages, std::vector<std::string>{"Error|Cannot match moves on return from search."});
    EXPECT_EQ(current_position, root);
    EXPECT_EQ(game_history_length, 1u);
}

TEST_F(SearchDone, AutoplayStopsOnlyWithSixPiecesAndADraw) {
    // Kings only, so every scored drawish result counts; six in a row draw.
    for (int pieces : {7, 6}) {
        SCOPED_TRACE(pieces);
        Position root = pieces == 7 ? squares({1, 2, 3}, {46, 47, 48, 49}, {1, 2, 3, 46, 47, 48, 49})
                                    : squares({1, 2, 3}, {46, 47, 48}, {1, 2, 3, 46, 47, 48});
        set_game_start_position(root, WHITE);
        current_position = root;
        set_side_to_move(WHITE);
        // Five results are already counted, so the one search below brings the sixth. Both piece
        // counts give the draw verdict, but only six pieces end autoplay.
        adjudication_draw_count = 5;
        gui_mode = AUTOPLAY_MODE;
        size_t calls = engine_calls();
        fake.score = 1;
        fake.scored = 1;
        ASSERT_EQ(start_search(), START_SEARCH_OK);
        ASSERT_TRUE(finish_search());
        EXPECT_EQ(engine_result, (u32)ADJUDICATION_DRAW);
        if (pieces == 7) {
            EXPECT_EQ(gui_mode, (u32)AUTOPLAY_MODE);
            EXPECT_TRUE(wait_for_calls(calls + 2));  // the next move is searched
            // Autoplay has started a further search, which must be ended before the next turn of
            // the loop sets up its own root.
            stop_and_discard_search(true);
            ASSERT_TRUE(finish_search());
        } else {
            EXPECT_EQ(gui_mode, (u32)NORMAL_MODE);
            EXPECT_EQ(record.status.back(), "Draw declared");
        }
    }
}

// These tests call adjudicate_result directly with chosen scores, so no search thread is needed.
struct Adjudication : ControlFixture {
    void SetUp() override {
        with_thread = false;
        ControlFixture::SetUp();
        settings.control_moves = 90;
        settings2.match_incremental_time = 0;
    }
};

TEST_F(Adjudication, DecidedScoresAndTheMoveLimit) {
    // A positive score favours Black whichever colour the engine plays: 3999 loses for a White
    // engine and wins for a Black one.
    struct Case {
        Position root;
        Color engine;
        u32 played;
        i32 score, scored;
        u32 verdict;
    };
    const Position full = start_position();
    // A score of 3999 decides at once, 3998 does not. With a limit of 90 moves, 89 on the clock is
    // enough for the lower bounds: 2001 decides even unscored, 1500 only when scored. A side
    // without pieces has lost even at score 0.
    const Case cases[] = {
        {full, WHITE, 0, 3999, 1, ADJUDICATION_ENGINE_LOSES},
        {full, WHITE, 0, -3999, 1, ADJUDICATION_ENGINE_WINS},
        {full, BLACK, 0, 3999, 0, ADJUDICATION_ENGINE_WINS},
        {full, WHITE, 0, 3998, 1, ADJUDICATION_GOES_ON},
        {full, WHITE, 89, 2001, 0, ADJUDICATION_ENGINE_LOSES},
        {full, WHITE, 88, 2001, 0, ADJUDICATION_GOES_ON},
        {full, WHITE, 89, 1500, 1, ADJUDICATION_ENGINE_LOSES},
        {full, WHITE, 89, 1500, 0, ADJUDICATION_GOES_ON},
        {full, BLACK, 89, -1500, 1, ADJUDICATION_ENGINE_LOSES},
        {squares({}, {32}), BLACK, 0, 0, 1, ADJUDICATION_ENGINE_LOSES},
        {squares({12}, {}), BLACK, 0, 0, 1, ADJUDICATION_ENGINE_WINS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        game_clock.clock_moves_played = c.played;
        EXPECT_EQ(adjudicate_result(c.root, c.engine, c.score, c.scored), c.verdict);
    }
    // With an increment the limit of 90 no longer applies: 129 moves played still go on, and 130
    // decide.
    settings2.match_incremental_time = 1;
    game_clock.clock_moves_played = 129;
    EXPECT_EQ(adjudicate_result(full, WHITE, 2001, 1), (u32)ADJUDICATION_GOES_ON);
    game_clock.clock_moves_played = 130;
    EXPECT_EQ(adjudicate_result(full, WHITE, 2001, 1), (u32)ADJUDICATION_ENGINE_LOSES);
}

TEST_F(Adjudication, SixDrawishResultsInARowDraw) {
    // 16 pieces.
    const Position root = squares({1, 2, 3, 4, 5, 6, 7, 8}, {43, 44, 45, 46, 47, 48, 49, 50});
    // The count of drawish results carries over from call to call, so each new sequence needs
    // reset_adjudication first.
    auto verdicts = [&](std::vector<std::pair<i32, i32>> results) {
        std::vector<u32> out;
        for (auto [score, scored] : results) out.push_back(adjudicate_result(root, WHITE, score, scored));
        return out;
    };
    const u32 on = ADJUDICATION_GOES_ON, draw = ADJUDICATION_DRAW;
    EXPECT_EQ(verdicts({{1, 1}, {-3, 1}, {5, 1}, {7, 1}, {-1, 1}, {3, 1}}),
              (std::vector<u32>{on, on, on, on, on, draw}));
    reset_adjudication();
    // The 9 is not drawish and starts the count again, so the six results after it are needed and
    // the draw comes at the ninth.
    EXPECT_EQ(verdicts({{1, 1}, {-3, 1}, {9, 1}, {5, 1}, {7, 1}, {-1, 1}, {3, 1}, {1, 1}, {-5, 1}}),
              (std::vector<u32>{on, on, on, on, on, on, on, on, draw}));
    reset_adjudication();
    // An unscored result neither counts nor breaks the row: the seventh entry is the sixth drawish
    // one. The last entry still gives a draw, because the count stands at six.
    EXPECT_EQ(verdicts({{1, 1}, {-3, 1}, {5, 1}, {40, 0}, {7, 1}, {-1, 1}, {3, 1}, {40, 0}}),
              (std::vector<u32>{on, on, on, on, on, on, draw, draw}));
    // More than 16 pieces: never counted.
    reset_adjudication();
    // Eight results are two more than a draw needs with fewer pieces.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(adjudicate_result(start_position(), WHITE, 1, 1), on);
    EXPECT_TRUE(is_drawish_score(-7));
    EXPECT_FALSE(is_drawish_score(8));
    EXPECT_FALSE(is_drawish_score(9));
}

TEST_F(Adjudication, EveryNewGameCountsAfresh) {
    const Position root = squares({1, 2}, {49, 50});
    // Three results on four pieces leave a count that is not zero yet below the six of a draw, so
    // a following 0 can only come from the command under test.
    auto count_three = [&] {
        reset_adjudication();
        for (int i = 0; i < 3; ++i) adjudicate_result(root, WHITE, 1, 1);
        ASSERT_EQ(adjudication_draw_count, 3u);
    };
    count_three();
    new_game_command();
    EXPECT_EQ(adjudication_draw_count, 0u);
    count_three();
    set_gui_mode(SETUP_MODE);
    EXPECT_EQ(adjudication_draw_count, 0u);
    set_gui_mode(NORMAL_MODE);
    count_three();
    EXPECT_EQ(prepare_load(), 0);
    EXPECT_EQ(adjudication_draw_count, 0u);
    count_three();
    paste_command();
    EXPECT_EQ(adjudication_draw_count, 0u);
}

}  // namespace
