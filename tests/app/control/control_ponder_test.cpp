// The predicted reply, the ponder search, and the reply to the user's move.
#include "control_fixture.h"
#include "engine/book_write.h"
#include "engine/hashtable.h"
#include "engine/options.h"

using namespace control_test;

namespace {

// A book of one entry: from the start, White's second move.
void load_book_with_second_move() {
    BookSource entry{start_position(), WHITE, 1, BOOK_NO_SECOND, 0};
    BookParts parts;
    ASSERT_EQ(place_book_entries(&entry, 1, 0, &parts), BOOK_WRITE_OK);
    std::vector<u8> image = encode_book_image(parts);
    ASSERT_EQ(load_opening_book_image("test.odb", image.data(), image.size()), 0);
}

struct Pondering : ControlFixture {
    void SetUp() override {
        ControlFixture::SetUp();
        settings.pondering = 1;
        set_book_mode(BOOK_OFF);
    }
    void TearDown() override {
        free_opening_book();
        ControlFixture::TearDown();
    }
    // The engine (White) plays its first move; a ponder search on Black's
    // predicted reply follows (held when the fake holds).
    void engine_moves_and_ponders() {
        ASSERT_EQ(start_search(), START_SEARCH_OK);
        ASSERT_TRUE(wait_for_calls(1));
        release_engine();
        ASSERT_TRUE(finish_search());
        ASSERT_EQ(game_history_length, 2u);
        ASSERT_EQ(ponder_search_running.load(), 1u);
        ASSERT_TRUE(wait_for_calls(3));  // engine move, short search, ponder search
    }
    static Position black_reply(int index) {
        MoveList moves;
        gen_legal_moves(current_position, moves, BLACK);
        return moves.moves[index];
    }
    void user_plays(const Position& p) {
        current_position = p;
        set_side_to_move(side_to_move ^ 1);
        after_user_move();
    }
};

TEST_F(Pondering, OneLegalReplyIsThePrediction) {
    // Black's only move is the capture 28x37 of White's man.
    current_position = squares({28, 1}, {32, 50});
    set_side_to_move(BLACK);
    Position reply;
    ASSERT_EQ(get_ponder_position(current_position, reply), 0);
    MoveList moves;
    ASSERT_EQ(gen_legal_moves(current_position, moves, BLACK), 1);
    EXPECT_EQ(reply, moves.moves[0]);
    EXPECT_EQ(engine_calls(), 0u);
}

TEST_F(Pondering, NoLegalReplyMeansNoPonderSearch) {
    current_position = squares({}, {32});
    set_side_to_move(BLACK);
    Position reply;
    EXPECT_EQ(get_ponder_position(current_position, reply), 1);
    start_ponder_search();
    EXPECT_EQ(ponder_search_running.load(), 0u);
    EXPECT_EQ(engine_calls(), 0u);
}

TEST_F(Pondering, BookChoosesWhenOn) {
    set_side_to_move(WHITE);
    load_book_with_second_move();
    set_book_mode(BOOK_BEST);
    Position reply;
    ASSERT_EQ(get_ponder_position(start_position(), reply), 0);
    MoveList moves;
    gen_legal_moves(start_position(), moves, WHITE);
    EXPECT_EQ(reply, moves.moves[1]);
    set_book_mode(BOOK_OFF);
    ASSERT_EQ(get_ponder_position(start_position(), reply), 0);
    EXPECT_EQ(reply, moves.moves[0]);  // the short search's (the fake's) choice
    EXPECT_FALSE(last_call().on_search_thread);
}

TEST_F(Pondering, HashtableMoveCountsFromEightPlies) {
    ASSERT_EQ(alloc_hashtable(1), 0);
    set_side_to_move(WHITE);
    MoveList moves;
    gen_legal_moves(start_position(), moves, WHITE);
    for (int field : {64, 65}) {
        SCOPED_TRACE(field);
        hash_store(hash_key(start_position(), WHITE), 0, field, HASH_EXACT, 5);
        size_t calls = engine_calls();
        Position reply;
        ASSERT_EQ(get_ponder_position(start_position(), reply), 0);
        if (field == 64) {
            EXPECT_EQ(reply, moves.moves[0]);
            EXPECT_EQ(engine_calls(), calls + 1);
        } else {
            EXPECT_EQ(reply, moves.moves[5]);
            EXPECT_EQ(engine_calls(), calls);
        }
    }
    free_hashtable();
}

TEST_F(Pondering, PredictedReplyIsNotPartOfTheGame) {
    fake.hold = true;
    engine_moves_and_ponders();
    EXPECT_EQ(game_history_length, 2u);
    EXPECT_EQ(game_history_current, 2u);
    EXPECT_EQ(side_to_move, BLACK);
    EXPECT_EQ(last_search().search_root, black_reply(0));
    EXPECT_EQ(last_search().search_root_side, WHITE);
    EngineCall ponder = last_call();
    EXPECT_TRUE(ponder.on_search_thread);
    EXPECT_EQ(ponder.root, black_reply(0));
    ASSERT_EQ(ponder.history.size(), 1u);  // the reply is a man's move
    EXPECT_EQ(ponder.history[0].position, black_reply(0));
}

TEST_F(Pondering, HitWhileRunningBecomesTheNormalSearch) {
    fake.hold = true;
    engine_moves_and_ponders();
    EXPECT_TRUE(record.status.empty() || record.status.back() != "Thinking...");

    fake_now += 7000;
    const u32 hit_at = fake_now;
    user_plays(last_search().search_root);
    EXPECT_EQ(ponder_search_running.load(), 0u);
    EXPECT_EQ(search_running.load(), 1u);
    EXPECT_EQ(engine_calls(), 3u);  // no second search
    EXPECT_EQ(game_clock.clock_search_start, hit_at);
    EXPECT_TRUE(game_clock_running());
    EXPECT_TRUE(record.pauses.empty() || record.pauses.back() != AFTER_USER_MOVE_PAUSE_MS);

    fake_now += 1500;
    release_engine();
    ASSERT_TRUE(finish_search());
    EXPECT_EQ(game_history_length, 4u);  // the engine's answer is played
    EXPECT_NEAR(game_clock.clock_white_used, 1.5, 1e-9);
}

TEST_F(Pondering, HitAfterThePonderSearchEndedPlaysAtOnce) {
    engine_moves_and_ponders();
    const Position predicted = last_search().search_root;
    settings.sound = 1;
    ASSERT_TRUE(finish_search());  // the ponder search ends: its result is held
    EXPECT_EQ(ponder_result_ready.load(), 1u);
    EXPECT_TRUE(record.sounds.empty());
    EXPECT_EQ(game_history_length, 2u);
    const size_t calls = engine_calls();

    user_plays(predicted);
    EXPECT_EQ(game_history_length, 4u);  // the held move was played at once
    MoveList moves;
    gen_legal_moves(predicted, moves, WHITE);
    EXPECT_EQ(game_history[2].position, predicted);
    EXPECT_EQ(game_history[3].position, moves.moves[0]);
    EXPECT_TRUE(wait_for_calls(calls + 2));  // the next prediction and its ponder search
    EXPECT_EQ(ponder_search_running.load(), 1u);
}

TEST_F(Pondering, MissStopsThePonderSearchAndSearchesTheNewPosition) {
    fake.hold = true;
    engine_moves_and_ponders();
    const Position other = black_reply(4);
    ASSERT_NE(other, last_search().search_root);

    user_plays(other);  // the stop ends the held ponder search
    ASSERT_TRUE(wait_for_calls(4));
    EngineCall normal = last_call();
    EXPECT_EQ(normal.root, other);
    EXPECT_EQ(ponder_search_running.load(), 0u);
    release_engine();
    ASSERT_TRUE(finish_search());
    ASSERT_EQ(game_history_length, 4u);
    EXPECT_EQ(game_history[2].position, other);
    MoveList moves;
    gen_legal_moves(other, moves, WHITE);
    EXPECT_EQ(game_history[3].position, moves.moves[0]);
}

TEST_F(Pondering, TwoPlayerMovesAreOnlyRecorded) {
    gui_mode = TWO_PLAYERS_MODE;
    MoveList moves;
    gen_legal_moves(start_position(), moves, WHITE);
    user_plays(moves.moves[2]);
    EXPECT_EQ(game_history_length, 2u);
    EXPECT_EQ(engine_calls(), 0u);
    EXPECT_EQ(record.pauses, std::vector<u32>{AFTER_USER_MOVE_PAUSE_MS});
}

}  // namespace

namespace {

// A move entered while the engine's finished result waits for the timer would
// be overwritten when the result is played; a held ponder result is only a
// guess and must never keep the user from moving.
TEST_F(Pondering, BoardClicksWaitForTheEnginesMoveButNotForAPonderResult) {
    fake.hold = true;
    ASSERT_EQ(start_search(), START_SEARCH_OK);
    ASSERT_TRUE(wait_for_calls(1));
    EXPECT_FALSE(board_accepts_clicks());  // the engine thinks
    release_engine();
    for (int i = 0; i < WAIT_LIMIT_MS && search_running.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(search_running.load(), 0u);
    ASSERT_EQ(search_result_ready.load(), 1u);
    EXPECT_FALSE(board_accepts_clicks());  // its move waits for the timer
    poll_search();
    ASSERT_EQ(game_history_length, 2u);
    ASSERT_TRUE(wait_for_calls(3));
    ASSERT_EQ(ponder_search_running.load(), 1u);
    EXPECT_TRUE(board_accepts_clicks());  // pondering on the user's time
    release_engine();
    ASSERT_TRUE(finish_search());
    ASSERT_EQ(ponder_result_ready.load(), 1u);
    EXPECT_TRUE(board_accepts_clicks());  // the held ponder result
}

TEST_F(Pondering, BoardClicksCountOnlyInModesWhereTheUserMoves) {
    const struct {
        u32 mode;
        bool accepted;
    } cases[] = {{NORMAL_MODE, true},     {TWO_PLAYERS_MODE, true}, {ANALYSIS_MODE, true},
                 {SETUP_MODE, true},      {AUTOPLAY_MODE, false},   {DXP_MODE, false},
                 {ANALYZE_GAME_MODE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        gui_mode = c.mode;
        EXPECT_EQ(board_accepts_clicks(), c.accepted);
    }
    gui_mode = NORMAL_MODE;
}

}  // namespace
