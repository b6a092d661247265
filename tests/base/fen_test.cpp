/*
 * Checks the FEN text of a position, bare, as a tag and as a line. The expected strings give the
 * side to move, White's list, then Black's. Positions are written as black, white and kings masks,
 * in that order, which squares() builds from square numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "base/fen.h"

static u64 squares(std::initializer_list<int> list) {
    u64 m = 0;
    for (int sq : list) m |= square_mask(sq);
    return m;
}

// The returned length must leave out the terminator.
static std::string fen_of(const Position& pos, Color side) {
    char buffer[FEN_TEXT_SIZE];
    int len = print_fen(pos, side, buffer);
    EXPECT_EQ((size_t)len, std::string(buffer).size());
    return buffer;
}

TEST(Fen, StartPositionListsEverySquareAscending) {
    EXPECT_EQ(fen_of(start_position(), WHITE),
              "W:W31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50"
              ":B1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20");
}

TEST(Fen, SideKingsAndEmptyLists) {
    // A king's square is set in its side's mask and in the kings mask: 45 is in both, so it prints
    // as K45.
    struct Case {
        Position pos;
        Color side;
        const char* fen;
    } cases[] = {
        {{squares({1, 2}), squares({31, 32, 45}), squares({45})}, WHITE, "W:W31,32,K45:B1,2"},
        {{squares({5}), squares({31}), 0}, BLACK, "B:W31:B5"},
        {{squares({3, 50}), 0, squares({3, 50})}, WHITE, "W:W:BK3,K50"},
        {{0, squares({1, 46}), squares({1})}, BLACK, "B:WK1,46:B"},
        {{0, 0, 0}, WHITE, "W:W:B"},
    };
    for (const Case& c : cases) EXPECT_EQ(fen_of(c.pos, c.side), c.fen);
}

TEST(Fen, FullBoardOfKingsFitsTheTextSize) {
    u64 black = 0;
    std::string whites, blacks;
    for (int sq = 1; sq <= 50; ++sq) {
        std::string& list = sq <= 25 ? blacks : whites;
        if (!list.empty()) list += ",";
        list += 'K';
        list += std::to_string(sq);
        if (sq <= 25) black |= square_mask(sq);
    }
    Position pos{black, BOARD_MASK & ~black, BOARD_MASK};
    std::string fen = fen_of(pos, BLACK);
    EXPECT_EQ(fen, "B:W" + whites + ":B" + blacks);
    // The text takes 194 characters: 141 for the kings, 48 commas and 5 for the letters and
    // colons. Strictly less leaves room for the terminator.
    EXPECT_LT(fen.size(), FEN_TEXT_SIZE);
}

TEST(Fen, TagAndLineWrapTheFen) {
    Position pos{squares({1, 2}), squares({31, 32, 45}), squares({45})};
    char buffer[FEN_TAG_SIZE];
    int len = print_fen_tag(pos, WHITE, buffer, "\r\n");
    EXPECT_STREQ(buffer, "[FEN \"W:W31,32,K45:B1,2\"]\r\n");
    // 6 characters before the FEN, its 17, 2 after it and 2 for the line end.
    EXPECT_EQ(len, 27);
    print_fen_tag(pos, WHITE, buffer, "");
    EXPECT_STREQ(buffer, "[FEN \"W:W31,32,K45:B1,2\"]");
    len = print_fen_line(pos, BLACK, buffer);
    EXPECT_STREQ(buffer, "B:W31,32,K45:B1,2\n");
    EXPECT_EQ(len, 18);
}

TEST(Fen, ShortBufferIsCutAndTerminated) {
    char buffer[8];
    // The fill makes a missing terminator show. Eight bytes hold 7 characters and the terminator,
    // and the length returned is that of the cut text.
    memset(buffer, 'x', sizeof buffer);
    int len = print_fen(start_position(), WHITE, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "W:W31,3");
    EXPECT_EQ(len, 7);
    len = print_fen_tag(start_position(), WHITE, buffer, "\n", sizeof buffer);
    EXPECT_STREQ(buffer, "[FEN \"W");
    EXPECT_EQ(len, 7);
}
