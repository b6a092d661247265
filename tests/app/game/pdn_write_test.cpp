/*
 * Checks the two ways a game becomes PDN text: the compact form, written from the shared game
 * history, and the file form, written from a list of nodes. History tests set a start position
 * first and then play moves onto it. Node tests chain their lists by hand and free them through
 * the first node.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/game/fen_read.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/pdn_replay.h"
#include "app/game/pdn_write.h"

namespace {

void start_from(const char* fen) {
    Position p;
    Color side;
    ASSERT_EQ(parse_fen(fen, p, side), 0);
    set_game_start_position(p, side);
}

// Plays the first generated move n times, each from the current entry, which is the one at
// game_history_current - 1.
void play_first_moves(int n) {
    for (int i = 0; i < n; ++i) {
        const GameHistoryEntry& e = game_history[game_history_current - 1];
        MoveList list;
        ASSERT_GT(gen_legal_moves(e.position, list, e.side), 0);
        addto_game_history(list.moves[0], e.side == WHITE ? BLACK : WHITE, 0);
    }
}

PdnNode* move_node(int from, int to, Color side) {
    PdnNode* n = parse_one_game(std::to_string(from).append("-").append(std::to_string(to)).c_str());
    // A parsed move does not know who played it, and the file form needs the side to choose
    // between a move number and an indent.
    n->data.side = (u8)side;
    return n;
}

}  // namespace

TEST(PdnWrite, ResultStrings) {
    EXPECT_STREQ(result_string(0), "*");
    EXPECT_STREQ(result_string(1), "2-0");
    EXPECT_STREQ(result_string(2), "0-2");
    EXPECT_STREQ(result_string(3), "1-1");
}

TEST(PdnWrite, CompactGameWithoutMoves) {
    new_game();
    std::string text;
    // Black's name is passed before White's, although the White tag is written first.
    game_to_pdn_text(text, "Club", "2026.12.18", "Bea", "Wim", "*", "\r\n");
    EXPECT_EQ(text,
              "[Event \"Club\"]\r\n[Date \"2026.12.18\"]\r\n[White \"Wim\"]\r\n[Black \"Bea\"]\r\n"
              "[Result \"*\"]\r\n *\r\n\r\n");
}

TEST(PdnWrite, CompactGameNumbersMovesAndNamesSetups) {
    start_from("B:W31,32:B18,19");
    // Black starts, so the three moves are numbered 1, 2 and 2. The setup then gives White the
    // turn, and the next move opens number 3.
    play_first_moves(3);
    Position p;
    Color side;
    parse_fen("W:W40:B5", p, side);
    addto_game_history(p, side, 1);
    play_first_moves(1);
    std::string text;
    game_to_pdn_text(text, "", "", "", "", "1-1", "\n");
    size_t moves = text.find("[FEN \"B:W31,32:B18,19\"]\n");
    ASSERT_NE(moves, std::string::npos);
    std::string movetext = text.substr(moves + std::strlen("[FEN \"B:W31,32:B18,19\"]\n"));
    EXPECT_EQ(movetext.substr(0, 9), "1. ... 18");
    EXPECT_NE(movetext.find(" 2. "), std::string::npos);
    EXPECT_NE(movetext.find(" /FEN \"W:W40:B5\"/ 3. 40-"), std::string::npos) << movetext;
    // The result 1-1 goes into its tag, while the moves still end with a star.
    EXPECT_EQ(movetext.substr(movetext.size() - 4), " *\n\n");
    EXPECT_NE(text.find("[Result \"1-1\"]"), std::string::npos);
}

TEST(PdnWrite, FileFormOfAGameWithoutMoves) {
    PdnNode* game = new_header_node("Event", "x");
    std::string text;
    pdn_game_file_text(text, game, 0);
    EXPECT_EQ(text, "[Event \"x\"]\n*\n\n\n");
    free_pdn_game(game);
}

TEST(PdnWrite, FileFormFirstMoveByBlack) {
    PdnNode* game = move_node(18, 22, BLACK);
    std::string text;
    pdn_game_file_text(text, game, 0);
    // The indent is as wide as the number before it, three characters for "1. ".
    EXPECT_EQ(text, "1. ...\n   18-22\n*\n\n\n");
    free_pdn_game(game);
}

TEST(PdnWrite, FileFormIndentsCommentsUnderTheirMove) {
    PdnNode* game = move_node(32, 28, WHITE);
    game->next = new_comment_node("{a}");
    game->next->next = new_comment_node("{b}");
    game->next->next->next = move_node(19, 23, BLACK);
    game->next->next->next->next = move_node(37, 32, WHITE);
    std::string text;
    pdn_game_file_text(text, game, SAVE_PDN_COMMENT_LINES);
    // The second comment is indented by nine: three for the number and six for "32-28 ".
    EXPECT_EQ(text, "1. 32-28 {a}\n         {b}\n   19-23\n2. 37-32\n*\n\n\n");
    // The string still holds the earlier output. The call replaces it rather than adding to it.
    pdn_game_file_text(text, game, 0);
    EXPECT_EQ(text, "1. 32-28 {a} {b}\n   19-23\n2. 37-32\n*\n\n\n");
    free_pdn_game(game);
}

// The width is the digits plus a dot and a blank, so 10 needs 4.
TEST(PdnWrite, MoveIndentMatchesTheNumberWidth) {
    struct Case {
        int number;
        size_t width;
    } cases[] = {{1, 3}, {9, 3}, {10, 4}, {99, 4}, {100, 5}, {400, 5}};
    for (const Case& c : cases) {
        std::string s;
        write_move_indent(s, c.number);
        EXPECT_EQ(s.size(), c.width) << c.number;
    }
}

TEST(PdnWrite, MoveTextWritesPathsWhole) {
    PdnNode* game = parse_one_game("12x23x34 5x14 5-10");
    std::string s;
    for (PdnNode* n = game; n; n = n->next) {
        // Unlike pdn_game_file_text, this appends, so the moves collect in s.
        write_move_text(s, n);
        s += ' ';
    }
    EXPECT_EQ(s, "12x23x34 5x14 5-10 ");
    free_pdn_game(game);
}

TEST(PdnWrite, HistoryAsNodesCarriesTagsAndMoves) {
    start_from("W:W31,32,K45:B5,K10");
    std::strcpy(pdn_header.event, "E");
    pdn_header.result = RESULT_BLACK_WIN;
    play_first_moves(2);
    PdnNode* game = game_history_to_pdn_game();
    std::string text;
    pdn_game_file_text(text, game, 0);
    // The 14 characters are the Event line with its line break, 12 in all, and the first two of
    // the next tag.
    EXPECT_EQ(text.substr(0, 14), "[Event \"E\"]\n[D");
    EXPECT_NE(text.find("[Result \"0-2\"]\n[FEN \"W:W31,32,K45:B5,K10\"]\n1. "), std::string::npos) << text;
    free_pdn_game(game);
}
