#include <gtest/gtest.h>

#include "app/game/fen_read.h"

namespace {

u64 squares(std::initializer_list<int> list) {
    u64 m = 0;
    for (int s : list) m |= square_mask(s);
    return m;
}

u64 range(int a, int b) {
    u64 m = 0;
    for (int s = a; s <= b; ++s) m |= square_mask(s);
    return m;
}

}  // namespace

TEST(FenRead, ReadsSidesColoursKingsAndRanges) {
    struct Case {
        const char* text;
        Color side;
        u64 white, black, kings;
    } cases[] = {
        {"B:W31,32:BK1-3", BLACK, squares({31, 32}), squares({1, 2, 3}), squares({1, 2, 3})},
        {"W:W31-50:B1-20", WHITE, range(31, 50), range(1, 20), 0},
        {"  \"w:wk45,30:b10.\"", WHITE, squares({45, 30}), squares({10}), squares({45})},
        {"W:W31:B", WHITE, squares({31}), 0, 0},
        {"B", BLACK, 0, 0, 0},
        {"W:", WHITE, 0, 0, 0},
        {"W:12,13", WHITE, 0, squares({12, 13}), 0},          // before any colour letter: black
        {"W:W0,5-3,51,31", WHITE, squares({31}), 0, 0},       // zero, reversed range, off board
        {"W:W45-60", WHITE, range(45, 50), 0, 0},             // a range stops at the last square
        {"W:W31;32", WHITE, squares({31}), 0, 0},             // an unknown character ends the reading
        {"W:W31,K", WHITE, squares({31}), 0, 0},
        {"W:W1-4294967295", WHITE, range(1, 50), 0, 0},
        {"B:W:B32,K1", BLACK, 0, squares({32, 1}), squares({1})},  // as written when White has no pieces
    };
    for (const Case& c : cases) {
        Position pos{1, 1, 1};
        Color side = 7;
        ASSERT_EQ(parse_fen(c.text, pos, side), 0) << c.text;
        EXPECT_EQ(side, c.side) << c.text;
        EXPECT_EQ(pos.white, c.white) << c.text;
        EXPECT_EQ(pos.black, c.black) << c.text;
        EXPECT_EQ(pos.kings, c.kings) << c.text;
    }
}

TEST(FenRead, MissingSideLetterChangesNothing) {
    for (const char* text : {"", "   ", "X:W31", "\"", "31,32"}) {
        Position pos{5, 6, 7};
        Color side = 9;
        EXPECT_EQ(parse_fen(text, pos, side), 1) << text;
        EXPECT_EQ(pos.black, 5u);
        EXPECT_EQ(side, 9u);
    }
}

TEST(FenRead, LengthBoundsTheText) {
    Position pos;
    Color side;
    ASSERT_EQ(parse_fen_n("W:W31,32", 6, pos, side), 0);
    EXPECT_EQ(pos.white, squares({31}));
}

TEST(FenRead, AcceptablePositionsForTheBoard) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"W:W31-50:B1-20", true},
        {"W:W31:B31", false},          // a square given twice
        {"W:W1-21", false},            // 21 white pieces (and men on 1-5)
        {"W:WK1-21", false},           // 21 white kings
        {"W:WK1-20:BK21-40", true},
        {"W:W3:B20", false},           // white man on its crowning row
        {"W:W30:B47", false},          // black man on its crowning row
        {"W:WK3:BK47", true},
    };
    for (const Case& c : cases) {
        Position pos;
        Color side;
        ASSERT_EQ(parse_fen(c.text, pos, side), 0);
        EXPECT_EQ(fen_position_acceptable(pos), c.ok) << c.text;
    }
}
