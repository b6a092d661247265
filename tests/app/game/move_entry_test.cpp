/*
 * Checks how mouse input becomes a move: a pixel maps to a square index, and clicked squares
 * collect in a global highlight list until they single out one legal move. Entry bundles a
 * position with its generated moves and feeds clicks to enter_click, which reports the chosen move
 * through an index. Because the highlight list outlives each test, it must be cleared before a new
 * entry begins. The last test covers editing a position square by square.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/game/fen_read.h"
#include "app/game/move_entry.h"

namespace {

Position from_fen(const char* fen, Color* side) {
    Position p{};
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
    EXPECT_EQ(parse_fen(fen, p, *side), 0) << fen;
    return p;
}

struct Entry {
    Position pos;
    Color side;
    LegalMoves moves;
    int index = -1;

    explicit Entry(const char* fen) {
        pos = from_fen(fen, &side);
        generate_moves_with_paths(pos, side, moves);
        highlight_clear();
    }
    // Tests speak in square numbers 1 to 50, while enter_click takes indexes 0 to 49.
    ClickOutcome click(int square_number) { return enter_click(square_number - 1, pos, side, moves, &index); }
    // Call this only after CLICK_PLAY: index is -1 until a move is chosen. The list holds the
    // positions after each move, so the bits new to the mover's colour give the destination.
    u64 moved_to(Color who) const {
        const Position& after = moves.list.moves[index];
        u64 before = who == WHITE ? pos.white : pos.black;
        u64 now = who == WHITE ? after.white : after.black;
        return now & ~before;
    }
};

TEST(MoveEntry, PixelToSquareFollowsTheViewAndSkipsLightCells) {
    // Cells are 44 pixels wide, so 0 to 439 is on the board and 440 is the first coordinate past
    // it. The added 5 puts the point inside its cell.
    struct Case {
        int x, y;
        bool inverted;
        int square;  // index, -1 for none
    } cases[] = {
        {44 + 5, 5, false, 0},        // row 0 column 1: square 1
        {5, 5, false, -1},            // row 0 column 0 is light
        {5, 44 + 5, false, 5},        // row 1 column 0: square 6
        {9 * 44 + 5, 9 * 44 + 5, false, -1},
        {8 * 44 + 5, 9 * 44 + 5, false, 49},
        {5, 5, true, -1},             // inverted: the top left cell is row 9 column 9, light
        {44 + 5, 5, true, 49},        // inverted: square 50 shows at the top, one cell in
        {9 * 44 + 5, 9 * 44 + 5, true, -1},
        {8 * 44 + 5, 9 * 44 + 5, true, 0},  // inverted: square 1 at the bottom
        {-1, 5, false, -1},
        {440, 5, false, -1},
        {5, 440, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixel_to_square(c.x, c.y, 44, c.inverted), c.square) << c.x << "," << c.y << " inv " << c.inverted;
    EXPECT_EQ(pixel_to_square(3, 3, 0, false), -1);
}

TEST(MoveEntry, EveryDarkCellMapsBackToItsSquareInBothViews) {
    for (int inverted = 0; inverted < 2; ++inverted)
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 10; ++c) {
                int x, y;
                cell_origin(r, c, 30, inverted, &x, &y);
                // Dark cells have an odd row plus column. Row 1 column 0 gives 10 / 2 = 5, and row
                // 9 column 8 gives 98 / 2 = 49.
                int expect = (r + c) % 2 ? (10 * r + c) / 2 : -1;
                EXPECT_EQ(pixel_to_square(x + 15, y + 15, 30, inverted), expect) << r << "," << c;
            }
}

TEST(MoveEntry, SquareSizeIsTheNearestWholeSizeAndNeverTooSmall) {
    // Ten cells share the extent: 50.5 rounds up to 51, 50.4 down to 50.
    EXPECT_EQ(square_size_for_extent(505), 51);
    EXPECT_EQ(square_size_for_extent(504), 50);
    EXPECT_EQ(square_size_for_extent(440), 44);
    EXPECT_EQ(square_size_for_extent(4), MIN_BOARD_SQUARE_SIZE);
    EXPECT_EQ(square_size_for_extent(-30), MIN_BOARD_SQUARE_SIZE);
}

TEST(MoveEntry, HighlightListHoldsThirtySquares) {
    highlight_clear();
    // The 31st add, index 30, finds the list full and is dropped; the earlier entries stay.
    for (int i = 0; i < 31; ++i) add_highlight_square(i % 50);
    EXPECT_EQ(highlight_count(), HIGHLIGHT_CAPACITY);
    EXPECT_EQ(count_highlight_square(30), 0);
    EXPECT_EQ(highlight_square_at(0), 0);
    EXPECT_EQ(highlight_square_at(29), 29);
    EXPECT_EQ(highlight_square_at(30), -1);
    EXPECT_EQ(highlight_square_at(-1), -1);
    highlight_clear();
    EXPECT_EQ(highlight_count(), 0);
    EXPECT_EQ(highlight_square_at(0), -1);
}

TEST(MoveEntry, OneClickPlaysAPieceWithASingleMove) {
    Entry e("W:W46:B5");  // 46 can only go to 41
    ASSERT_EQ(e.moves.list.count, 1u);
    EXPECT_EQ(e.click(46), CLICK_PLAY);
    EXPECT_EQ(e.moved_to(WHITE), square_mask(41));
    // Without this the 46 already entered would still count, and 41 would not be tested as a first
    // click.
    highlight_clear();
    EXPECT_EQ(e.click(41), CLICK_PLAY);  // the only move that reaches it
}

TEST(MoveEntry, TwoMovesFromOnePieceWaitForTheDestination) {
    Entry e("W:W33:B5");
    // Both 28 and 29 are open to this man, so the piece alone does not settle the move.
    EXPECT_EQ(e.click(33), CLICK_PENDING);
    EXPECT_EQ(highlight_squares.count, 1);
    EXPECT_EQ(e.click(33), CLICK_PENDING);  // a second click on the piece adds it once more
    EXPECT_EQ(e.click(33), CLICK_IGNORED);  // a third is ignored
    EXPECT_EQ(highlight_squares.count, 2);
    EXPECT_EQ(e.click(29), CLICK_PLAY);
    EXPECT_EQ(e.moved_to(WHITE), square_mask(29));
}

TEST(MoveEntry, AnotherPieceRestartsTheEntry) {
    Entry e("W:W33,46:B5");
    EXPECT_EQ(e.click(33), CLICK_PENDING);
    // No move joins 33 and 46, so the list restarts with 46 alone.
    EXPECT_EQ(e.click(46), CLICK_PLAY);  // 46's only move, entered afresh
    EXPECT_EQ(e.moved_to(WHITE), square_mask(41));
}

TEST(MoveEntry, ClickOnNoMoveOrOffTheCellsClears) {
    Entry e("W:W33:B5");
    EXPECT_EQ(e.click(33), CLICK_PENDING);
    EXPECT_EQ(e.click(10), CLICK_CLEARED);  // fits no move alone either
    EXPECT_EQ(highlight_squares.count, 0);
    EXPECT_EQ(e.click(33), CLICK_PENDING);
    // -1 is what pixel_to_square gives for a light cell or a point off the board.
    EXPECT_EQ(enter_click(-1, e.pos, e.side, e.moves, &e.index), CLICK_CLEARED);
    EXPECT_EQ(highlight_squares.count, 0);
}

// Finds captures that share both ends but take different pieces; clicking a
// piece of one of them must pick it.
TEST(MoveEntry, CapturedPieceTellsApartCapturesWithTheSameEnds) {
    srand(12345);
    int found = 0;
    for (int attempt = 0; attempt < 200000 && found < 5; ++attempt) {
        Position pos = random_position(4 + attempt % 16);
        LegalMoves moves;
        generate_moves_with_paths(pos, WHITE, moves);
        // A single jump runs along one line, so equal ends would mean the same captured piece;
        // only longer captures can differ.
        if (moves.jumps < 2) continue;
        for (u32 a = 0; a < moves.list.count; ++a)
            for (u32 b = a + 1; b < moves.list.count; ++b) {
                u64 fa, ta, fb, tb;
                move_from_to_bits(moves.jumps, a, WHITE, pos, moves.list, moves.paths, fa, ta);
                move_from_to_bits(moves.jumps, b, WHITE, pos, moves.list, moves.paths, fb, tb);
                if (fa != fb || ta != tb) continue;
                // A piece that a takes and no other capture with these ends does.
                u64 only_a = pos.black & ~moves.list.moves[a].black;
                for (u32 c = 0; c < moves.list.count; ++c) {
                    u64 fc, tc;
                    move_from_to_bits(moves.jumps, c, WHITE, pos, moves.list, moves.paths, fc, tc);
                    // Keeps just the pieces that capture c leaves standing, so what remains is
                    // taken by a alone.
                    if (c != a && fc == fa && tc == ta) only_a &= moves.list.moves[c].black;
                }
                // With no such piece, no single click could tell a from its rivals.
                if (!only_a) continue;
                ++found;
                highlight_clear();
                int index = -1;
                EXPECT_NE(enter_click(lowest_square_index(fa), pos, WHITE, moves, &index), CLICK_PLAY);
                // A capture may end where it began; its one end square has then been clicked
                // already.
                if (fa != ta) {
                    EXPECT_NE(enter_click(lowest_square_index(ta), pos, WHITE, moves, &index), CLICK_PLAY);
                }
                ASSERT_EQ(enter_click(lowest_square_index(only_a), pos, WHITE, moves, &index), CLICK_PLAY);
                EXPECT_EQ(moves.list.moves[index], moves.list.moves[a]);
                // Ends both loops, so one position adds at most one to found.
                a = b = moves.list.count;
            }
    }
    // Guards against a pass in which no suitable position ever came up.
    EXPECT_GT(found, 0);
}

TEST(MoveEntry, SetupCyclesPiecesAndCrownsOnTheFarRow) {
    Position p{};
    // Clicks on one square cycle empty, man, king, empty. Index 22 is square 23, the number
    // square_mask takes.
    setup_cycle_black(p, 22);
    EXPECT_EQ(p.black, square_mask(23));
    EXPECT_EQ(p.kings, 0u);
    setup_cycle_black(p, 22);
    EXPECT_EQ(p.kings, square_mask(23));
    setup_cycle_black(p, 22);
    EXPECT_EQ(p.black | p.kings, 0u);

    setup_cycle_black(p, 47);  // square 48: crowned at once
    EXPECT_EQ(p.kings, square_mask(48));
    setup_cycle_white(p, 2);  // square 3: a white king first
    EXPECT_EQ(p.white, square_mask(3));
    // One kings mask serves both colours, so the black king's bit must survive the white edit.
    EXPECT_EQ(p.kings, square_mask(48) | square_mask(3));

    Position q{};
    setup_cycle_white(q, 30);
    setup_cycle_black(q, 30);  // a black man replaces the white one
    EXPECT_EQ(q.white, 0u);
    EXPECT_EQ(q.black, square_mask(31));
    EXPECT_EQ(q.kings, 0u);
}

}  // namespace
