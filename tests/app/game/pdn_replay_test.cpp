/*
 * Replays parsed games into the shared game history and checks the entries, the sides and the
 * point where a replay stops. Most tests call replay() and then read the history globals, which
 * keep their contents from one call to the next. Entry 0 is the start position, so a replay that
 * returns n leaves n + 1 entries.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "app/game/fen_read.h"
#include "app/game/game_state.h"
#include "app/game/pdn_commands.h"
#include "app/game/pdn_replay.h"

namespace {

Position fen(const char* text) {
    Position p;
    Color side;
    EXPECT_EQ(parse_fen(text, p, side), 0);
    return p;
}

// Replays the one game of the text into the history; returns what the
// replay returned.
int replay(const char* text) {
    PdnNode* game = parse_one_game(text);
    int n = replay_game_into_history(game);
    free_pdn_game(game);
    return n;
}

}  // namespace

TEST(PdnReplay, MovesAndCapturesAreMatchedToLegalMoves) {
    EXPECT_EQ(replay("1. 32-28 19-23 2. 28x19 14x23 *"), 4);
    EXPECT_EQ(game_history_length, 5u);
    // The current index counts from one: 5 means entry 4 is on the board.
    EXPECT_EQ(game_history_current, 5u);
    EXPECT_EQ(side_to_move, WHITE);
    EXPECT_TRUE(current_position == game_history[4].position);
    // The two captures take one man each from the 40 of the start position.
    EXPECT_EQ(std::popcount(current_position.black | current_position.white), 38);
}

TEST(PdnReplay, UnplayableMoveEndsTheGameWithoutARepeatedEntry) {
    // Each text goes wrong at its third move. In the last one 33-29 would be a normal step, but
    // 28x19 is possible and capturing is compulsory.
    const char* texts[] = {"1. 32-28 19-23 2. 45-50 33-29 *", "1. 32-28 19-23 2. 32-300 *",
                           "1. 32-28 19-23 2. 28x300 *", "1. 32-28 19-23 2. 33-29 *"};
    for (const char* t : texts) {
        EXPECT_EQ(replay(t), 2) << t;
        EXPECT_EQ(game_history_length, 3u) << t;
        EXPECT_FALSE(game_history[2].position == game_history[1].position);
    }
}

// The king on 4 has two captures from 4 to 45, one over 31 and 42, the other
// over 36 and 47; both pass 29. Files from other programs may leave landings out.
TEST(PdnReplay, CapturePathWithSomeLandingsPlaysWhenOneCaptureFits) {
    const char* fen_tag = "[FEN \"W:WK4:B18,33,37,40,41\"] ";
    // Black's reply shows which capture was played: the one over 31 and 42 leaves the man on 41,
    // the one over 36 and 47 leaves the man on 37.
    struct Case {
        const char* moves;
        int played;
    } cases[] = {
        {"1. 4x31x42x29x45 41-47 *", 2},
        {"1. 4x31x45 41-47 *", 2},
        {"1. 4x47x29x45 37-42 *", 2},
        {"1. 4x29x45 41-47 *", 0},
        {"1. 4x42x31x45 41-47 *", 0},
    };
    // 4x29x45 fits both captures and 4x42x31x45 names landings in the wrong order, so neither is
    // played.
    for (const Case& c : cases) {
        std::string text = std::string(fen_tag) + c.moves;
        EXPECT_EQ(replay(text.c_str()), c.played) << c.moves;
    }
}

TEST(PdnReplay, StartPositionFromTagOrEmbeddedFen) {
    EXPECT_EQ(replay("[FEN \"B:W31:B5\"] 1. ... 5-10 *"), 1);
    EXPECT_EQ(game_history[0].setup, 1u);
    EXPECT_EQ(game_history[0].side, BLACK);
    EXPECT_TRUE(game_history[1].position == fen("W:W31:B10"));

    // An embedded FEN before the first move replaces the tag's position and is not counted as a
    // played entry.
    EXPECT_EQ(replay("[fen \"W:W31:B5\"] /FEN \"B:W31,32:BK1-3\"/ 1-7 *"), 1);
    EXPECT_TRUE(game_history[0].position == fen("B:W31,32:BK1-3"));
    EXPECT_EQ(game_history[0].side, BLACK);
}

TEST(PdnReplay, EmbeddedFenInTheMovesIsASetupEntry) {
    // After a move the FEN does count: 32-28, the setup and 1-7 make three.
    EXPECT_EQ(replay("1. 32-28 /FEN \"B:W31,32:BK1-3\"/ 1-7 *"), 3);
    EXPECT_EQ(game_history[2].setup, 1u);
    EXPECT_EQ(game_history[2].side, BLACK);
    EXPECT_EQ(game_history[3].setup, 0u);
    EXPECT_TRUE((game_history[3].position.kings & square_mask(7)) != 0);
}

TEST(PdnReplay, PositionsTheBoardCannotHoldAreRefused) {
    new_game();
    // Start FEN with a square of both colours: the current game stays.
    replay("1. 32-28 *");
    EXPECT_EQ(replay("[FEN \"W:W31:B31\"] 1. 31-26 *"), -1);
    EXPECT_EQ(game_history_length, 2u);
    // Embedded: the game ends before it.
    EXPECT_EQ(replay("1. 32-28 /FEN \"W:W1-21:B40\"/ *"), 1);
    EXPECT_EQ(game_history_length, 2u);
}

TEST(PdnReplay, SidesAreRecordedOnTheMoveNodes) {
    PdnNode* game = parse_one_game("1. 32-28 19-23 *");
    GameHistoryEntry e;
    PdnNode* n = game_start_position(game, e);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->data.side, WHITE);
    PdnNode* second = next_move_node(n, e);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->data.side, BLACK);
    EXPECT_EQ(next_move_node(second, e), nullptr);
    // Once the moves run out, e stands after the last one, with White to move again.
    EXPECT_EQ(e.side, WHITE);
    free_pdn_game(game);
}

TEST(PdnReplay, NewMoveNodeNamesAPathOnlyWhenNeeded) {
    Position start = start_position();
    MoveList list;
    gen_legal_moves(start, list, WHITE);
    PdnNode* n = new_move_node(start, list.moves[0], WHITE);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->data.capture, 0);
    EXPECT_EQ(n->data.path, nullptr);
    free_pdn_game(n);
    // No legal move leaves the position unchanged, so no node is made.
    EXPECT_EQ(new_move_node(start, start, WHITE), nullptr);
}
