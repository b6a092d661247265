/*
 * Checks the global game history: adding moves and set-up positions, stepping through them, and
 * the text the game window builds from them. Entry 1 is the start position and each later entry
 * holds the position and side to move after one more step, so a game of n moves has n + 1 entries.
 * The current entry decides where the next one goes and which part of the text is coloured. As the
 * history is shared, each test begins with a new game.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "app/game/fen_read.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "engine/notation.h"

namespace {

// Plays the legal move with this text from the current entry.
void play(const char* text) {
    // game_history_current counts from 1, so the current entry is at index current - 1.
    const GameHistoryEntry& e = game_history[game_history_current - 1];
    MoveList list;
    int n = gen_legal_moves(e.position, list, e.side);
    for (int i = 0; i < n; ++i) {
        char t[MOVE_TEXT_SIZE];
        move_to_text(e.position, list.moves[i], e.side, t);
        if (std::string(t) == text) {
            ASSERT_EQ(addto_game_history(list.moves[i], e.side == WHITE ? BLACK : WHITE, 0), 0);
            return;
        }
    }
    // A fatal failure here returns from this helper only; the calling test goes on with the
    // history unchanged.
    FAIL() << "no move " << text;
}

void start_from_fen(const char* fen) {
    Position p;
    Color side;
    ASSERT_EQ(parse_fen(fen, p, side), 0);
    set_game_start_position(p, side);
}

GameWindowText pane() {
    GameWindowText t;
    build_game_window_text(t);
    return t;
}

// The coloured part runs from start up to but not including end. Both are 0 when nothing is
// coloured.
std::string coloured(const GameWindowText& t) { return t.text.substr(t.start, t.end - t.start); }

struct GameHistory : ::testing::Test {
    void SetUp() override { new_game(); }
};

}  // namespace

TEST_F(GameHistory, NewGameHasOneEntryAnEmptyPaneAndTodaysDate) {
    EXPECT_EQ(game_history_length, 1u);
    EXPECT_EQ(game_history_current, 1u);
    EXPECT_EQ(game_history[0].setup, 0u);
    EXPECT_EQ(side_to_move, WHITE);
    EXPECT_TRUE(current_position == start_position());
    GameWindowText t = pane();
    EXPECT_EQ(t.text, "");
    EXPECT_EQ(t.start, 0);
    EXPECT_EQ(t.end, 0);
    // Only the form of the date is checked, so the test doesn't depend on the day it runs.
    EXPECT_TRUE(std::regex_match(pdn_header.date, std::regex("[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}"))) << pdn_header.date;
    EXPECT_STREQ(pdn_header.event, "");
    EXPECT_EQ(pdn_header.result, 0u);
}

TEST_F(GameHistory, PaneListsMovesInPairsAndColoursTheCurrentOne) {
    play("31-27");
    play("19-23");
    GameWindowText t = pane();
    EXPECT_EQ(t.text, "1. 31-27  19-23\n");
    EXPECT_EQ(coloured(t), "19-23");
    play("36-31");
    t = pane();
    EXPECT_EQ(t.text, "1. 31-27  19-23  \n2. 36-31");
    EXPECT_EQ(coloured(t), "36-31");
    // The 5 is the length of "36-31", the last text in the pane.
    EXPECT_EQ(t.start, (int)t.text.size() - 5);
    // Entry 2 is the position after the first move, so 31-27 is coloured. Entry 1 has no move
    // leading to it, hence the empty range below.
    move_in_game_history(2);
    EXPECT_EQ(coloured(pane()), "31-27");
    move_in_game_history(1);
    t = pane();
    EXPECT_EQ(t.start, 0);
    EXPECT_EQ(t.end, 0);
}

TEST_F(GameHistory, SetupGameWithBlackToMoveNumbersWithDots) {
    start_from_fen("B:W31,32:B18,19");
    GameWindowText t = pane();
    EXPECT_EQ(t.text, "FEN\n");
    EXPECT_EQ(coloured(t), "FEN\n");
    play("18-22");
    t = pane();
    EXPECT_EQ(t.text, "FEN\n1. ... 18-22\n");
    EXPECT_EQ(coloured(t), "18-22");
}

TEST_F(GameHistory, EmbeddedSetupStandsAloneOnItsLine) {
    play("32-28");
    Position p;
    Color side;
    ASSERT_EQ(parse_fen("W:W40:B5", p, side), 0);
    // The last argument marks the entry as a set-up position. It becomes entry 3, after the start
    // and 32-28, and takes no move number: White's next move is number 2.
    ASSERT_EQ(addto_game_history(p, side, 1), 0);
    play("40-35");
    GameWindowText t = pane();
    EXPECT_EQ(t.text, "1. 32-28  \nFEN\n2. 40-35");
    move_in_game_history(3);
    EXPECT_EQ(coloured(pane()), "FEN\n");
}

TEST_F(GameHistory, MoveFromAnEarlierEntryCutsTheGame) {
    for (int i = 0; i < 9; ++i) {
        const GameHistoryEntry& e = game_history[game_history_current - 1];
        MoveList list;
        ASSERT_GT(gen_legal_moves(e.position, list, e.side), 0);
        addto_game_history(list.moves[0], e.side == WHITE ? BLACK : WHITE, 0);
    }
    // The start position plus nine moves.
    ASSERT_EQ(game_history_length, 10u);
    ASSERT_EQ(move_in_game_history(3), 0);
    EXPECT_EQ(side_to_move, WHITE);
    EXPECT_TRUE(current_position == game_history[2].position);
    // Going back to entry 3 dropped nothing yet; this add does. It writes entry 4 and the six
    // entries after it are gone.
    addto_game_history(game_history[1].position, BLACK, 0);
    EXPECT_EQ(game_history_length, 4u);
    EXPECT_EQ(game_history_current, 4u);
}

TEST_F(GameHistory, NavigationOutsideTheGameChangesNothing) {
    play("32-28");
    // With two entries the valid numbers are 1 and 2, so 0 and 3 lie just outside on either side.
    for (u32 n : {0u, 3u, 800u}) {
        EXPECT_EQ(move_in_game_history(n), 1);
        EXPECT_EQ(game_history_current, 2u);
    }
}

TEST_F(GameHistory, FullGameReportsToItsCaller) {
    Position p = start_position();
    // Starts at 1 because the start position already fills one entry.
    for (u32 i = 1; i < GAME_HISTORY_SIZE; ++i) ASSERT_EQ(addto_game_history(p, i % 2 ? BLACK : WHITE, 0), 0);
    EXPECT_EQ(game_history_length, GAME_HISTORY_SIZE);
    // Differs from p, so that an add that overwrote the last entry would be noticed.
    Position other{1, 2, 0};
    EXPECT_EQ(addto_game_history(other, WHITE, 0), GAME_HISTORY_FULL);
    EXPECT_EQ(game_history_length, GAME_HISTORY_SIZE);
    EXPECT_EQ(game_history_current, GAME_HISTORY_SIZE);
    EXPECT_TRUE(game_history[GAME_HISTORY_SIZE - 1].position == p);
}

// Only the normal start position with White to move counts as no set-up. Another side to move, or
// a single piece turned into a king, is enough to set the flag.
TEST_F(GameHistory, StartFlagFollowsPositionAndSide) {
    set_game_start_position(start_position(), BLACK);
    EXPECT_EQ(game_history[0].setup, 1u);
    set_game_start_position(start_position(), WHITE);
    EXPECT_EQ(game_history[0].setup, 0u);
    Position p = start_position();
    p.kings = square_mask(1);
    set_game_start_position(p, WHITE);
    EXPECT_EQ(game_history[0].setup, 1u);
}

TEST_F(GameHistory, LongGamePaneHoldsEveryMove) {
    // Kings shuffling back and forth: 799 moves, far beyond a 10,000-character text.
    start_from_fen("W:WK46:BK5");
    for (int i = 0; i < 799; ++i) {
        const GameHistoryEntry& e = game_history[game_history_current - 1];
        MoveList list;
        gen_legal_moves(e.position, list, e.side);
        ASSERT_EQ(addto_game_history(list.moves[0], e.side == WHITE ? BLACK : WHITE, 0), 0);
    }
    GameWindowText t = pane();
    EXPECT_GT(t.text.size(), 5000u);
    // Move 799 is White's 400th, so the text ends with the current move and no newline follows it.
    EXPECT_EQ(t.end, (int)t.text.size());
    EXPECT_NE(t.text.find("400. "), std::string::npos);
}
