/*
 * Checks the bitboard basics: how squares map to bits, the bit and counting helpers, and the rules
 * for legal, changed and random positions. Each side is a 64-bit word, and a third word marks
 * which pieces are kings. The fifty squares lie on bits 0 to 53, with an unused gap bit after each
 * of the first four groups of ten. Most positions are written with diagram(), White's squares
 * first and a K before a king. Tests that count bits call init_popcount() first.
 */
#include <gtest/gtest.h>

#include "base/board.h"
#include "tests/base/diagram.h"

TEST(Board, StartPositionWords) {
    Position p = start_position();
    EXPECT_EQ(p.black, 0x1ffbffULL);
    EXPECT_EQ(p.white, 0x3ff7fe00000000ULL);
    // The same pieces count as the standard start only with White to move.
    EXPECT_TRUE(is_standard_start_position(p, WHITE));
    EXPECT_FALSE(is_standard_start_position(p, BLACK));
    EXPECT_EQ(p, diagram("31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 47 48 49 50",
                         "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20"));
}

TEST(Board, SquareTablesAgree) {
    u64 all = 0;
    // i counts from 0 while squares are numbered from 1. Square 11 has index 10 and, past the
    // first gap, bit 11; square 50 has index 49 and bit 53.
    for (int i = 0; i < NUM_SQUARES; ++i) {
        EXPECT_EQ(square_to_mask_table[i], 1ULL << square_to_bit(i));
        EXPECT_EQ(square_index_of_bit(square_to_bit(i)), i);
        EXPECT_EQ(bit_to_square(square_to_mask_table[i]), i + 1);
        all |= square_to_mask_table[i];
    }
    EXPECT_EQ(all, BOARD_MASK);
    // A gap bit gives index 0, the same answer as square 1, so the result alone doesn't tell them
    // apart.
    for (int gap : {10, 21, 32, 43}) EXPECT_EQ(square_index_of_bit(gap), 0);
}

// An empty word gives 0, just like a word whose only bit is bit 0, and bit_to_square(0) gives 1.
// Callers have to test for an empty word first.
TEST(Board, BitHelpersOnEmptyAndEdgeWords) {
    EXPECT_EQ(lsb_index(u64{0}), 0);
    EXPECT_EQ(lsb_index(u64{1}), 0);
    EXPECT_EQ(msb_index(u64{0}), 0);
    EXPECT_EQ(msb_index(u64{0x8000000000000001ULL}), 63);
    EXPECT_EQ(lsb_index(0u), 0);
    EXPECT_EQ(msb_index(0x80000000u), 31);
    EXPECT_EQ(bit_to_square(square_mask(50)), 50);
    EXPECT_EQ(bit_to_square(0), 1);
    EXPECT_EQ(clear_lowest_bit(u64{0b1100}), u64{0b1000});
}

TEST(Board, PopcountSameWithAndWithoutInstruction) {
    init_popcount();
    const u64 words[] = {0, 1, BOARD_MASK, ~0ULL, 0xffc0000000000000ULL, 0x8000000000000001ULL, 0x123456789abcdefULL};
    for (u64 w : words) {
        int expected = 0;
        // Clears the lowest set bit each round, which gives a count that depends on neither
        // routine under test.
        for (u64 v = w; v; v &= v - 1) ++expected;
        EXPECT_EQ(popcount64_table(w), expected);
        // The instruction faults on a processor that lacks it, so the hardware version is called
        // only where it was detected.
        if (has_popcnt) {
            EXPECT_EQ(popcount64_hw(w), expected);
        }
        EXPECT_EQ(popcount64(w), expected);
        EXPECT_EQ(popcount32((u32)w), popcount64(w & 0xffffffff));
    }
}

TEST(Board, LegalSetup) {
    // A man may not stand on its own crowning row, Black's on 46 or White's on 1, but a king may.
    // Bits 10 and 43 are gaps and 54 is the first bit past square 50. An empty board passes.
    struct Case {
        Position pos;
        bool legal;
    } cases[] = {
        {Position{0, 0, 0}, true},
        {diagram("", "K46"), true},
        {diagram("K1", ""), true},
        {diagram("", "46"), false},
        {diagram("1", ""), false},
        {Position{1ULL << 10, 0, 0}, false},
        {Position{0, 1ULL << 43, 0}, false},
        {Position{0, 1ULL << 54, 0}, false},
        {Position{square_mask(20), square_mask(20), 0}, false},
        {Position{0, square_mask(30), square_mask(31)}, false},  // a king bit on an empty square
        {start_position(), true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_legal_setup(c.pos), c.legal) << std::hex << c.pos.black << " " << c.pos.white;
}

// Of these steps just the plain king move can be taken back. Any man move, crowning or capture is
// final.
TEST(Board, IrreversibleSteps) {
    struct Case {
        Position before, after;
        bool irreversible;
    } cases[] = {
        {diagram("K32", "1"), diagram("K28", "1"), false},  // king move
        {diagram("32", "1"), diagram("28", "1"), true},     // man move
        {diagram("7", "40"), diagram("K2", "40"), true},    // crowning
        {diagram("K28", "22"), diagram("K17", ""), true},   // king capture
        {diagram("28", "22"), diagram("17", ""), true},     // man capture
        {diagram("32", "1"), diagram("32", "1"), true},     // nothing emptied
    };
    init_popcount();
    for (const Case& c : cases) EXPECT_EQ(is_irreversible_step(c.before, c.after), c.irreversible);
}

TEST(Board, PositionsDiffer) {
    Position p = start_position();
    Position q = p;
    EXPECT_EQ(positions_differ(p, WHITE, q, WHITE), 0);
    EXPECT_NE(positions_differ(p, WHITE, q, BLACK), 0);
    q.kings = square_mask(1);
    EXPECT_NE(positions_differ(p, WHITE, q, WHITE), 0);
}

TEST(Board, RandomPositionsAreLegalWithTheirPieceCount) {
    srand(1);
    init_popcount();
    for (int i = 0; i < 500; ++i) {
        // Runs through every piece count from 2 to 40: i = 0 gives 2, i = 38 gives 40, and i = 39
        // starts again at 2. Two is the least that leaves each side a piece.
        int n = 2 + i % 39;
        Position p = random_position(n);
        ASSERT_TRUE(is_legal_setup(p));
        ASSERT_EQ(popcount64(p.black | p.white), n);
        ASSERT_GE(popcount64(p.black), 1);
        ASSERT_GE(popcount64(p.white), 1);
        ASSERT_EQ(p.kings & ~(p.black | p.white), 0u);
    }
}
