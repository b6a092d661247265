/*
 * Checks the capture generator that records the board after each jump, and the helpers that read
 * squares back from those records. Step 0 is the position before the capture and the last step is
 * the generated move, so the mover's squares come from comparing side words of neighbouring steps.
 * Random games compare the results with the generator that keeps no paths; fixed diagrams pin down
 * list order, the free squares a king passes and the lookup by written squares.
 */
#include <cstdlib>
#include <vector>

#include "engine/capture_path.h"
#include "tests/engine/move_texts.h"

static u64 side_word(const Position& p, Color side) { return side == WHITE ? p.white : p.black; }
static u64 opponent_word(const Position& p, Color side) { return side == WHITE ? p.black : p.white; }

TEST(CapturePath, PathsAgreeWithCapturesOverRandomGames) {
    // Positions without a capture run no inner check, so captures are counted and must exceed 1000
    // for the test to mean anything.
    int checked = 0;
    for (const GamePosition& g : random_game_positions(300, 5)) {
        MoveList plain, with;
        CapturePath paths[MAX_MOVES];
        int n = gen_captures(g.pos, plain, g.side);
        ASSERT_EQ(gen_captures_with_paths(g.pos, with, g.side, paths), n);
        ASSERT_EQ(with.count, plain.count);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(with.moves[i], plain.moves[i]);
            const CapturePath& path = paths[i];
            int taken = popcount64(opponent_word(g.pos, g.side)) - popcount64(opponent_word(plain.moves[i], g.side));
            ASSERT_EQ(path.steps, taken);
            ASSERT_EQ(path.step[0], g.pos);
            ASSERT_EQ(path.step[path.steps], plain.moves[i]);
            // The square held in step 0 but not in step 1. It tells a king, whose bit is set from
            // the start, from a man, who may show it only at the end.
            u64 origin = side_word(path.step[0], g.side) & ~side_word(path.step[1], g.side);
            for (int j = 1; j <= path.steps; ++j) {
                // Each jump moves the capturing piece and removes one piece.
                u64 at = side_word(path.step[j], g.side) & ~side_word(path.step[j - 1], g.side);
                ASSERT_EQ(popcount64(at), 1);
                ASSERT_EQ(popcount64(opponent_word(path.step[j - 1], g.side) & ~opponent_word(path.step[j], g.side)), 1);
                if (j < path.steps && !(origin & g.pos.kings)) {
                    ASSERT_EQ(path.step[j].kings & at, 0u) << "crowned before the last step";
                }
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

// The king takes 37 and 23 on one line, turns on 19 and takes 24.
class StraightThenTurningKing : public ::testing::Test {
protected:
    Position pos = diagram("K46", "37 23 24");
    MoveList list;
    CapturePath paths[MAX_MOVES];
    // Behind 24 both 30 and 35 are free, which gives two captures that differ only in their last
    // step. A failed assertion here keeps the test body from running, so the tests can index both
    // paths.
    void SetUp() override { ASSERT_EQ(gen_captures_with_paths(pos, list, WHITE, paths), 2); }
};

TEST_F(StraightThenTurningKing, StepsShowFirstFreeSquareThenTurningSquare) {
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(paths[i].steps, 3);
        EXPECT_EQ(paths[i].step[1], diagram("K32", "23 24"));
        EXPECT_EQ(paths[i].step[2], diagram("K19", "24"));
    }
    EXPECT_EQ(paths[0].step[3], diagram("K30", ""));
    EXPECT_EQ(paths[1].step[3], diagram("K35", ""));
    u64 from, to;
    move_from_to_bits(3, 1, WHITE, pos, list, paths, from, to);
    EXPECT_EQ(from, square_mask(46));
    EXPECT_EQ(to, square_mask(35));
}

TEST_F(StraightThenTurningKing, StepPassesAnyFreeSquareBetweenPiecesOnALine) {
    // Jump 0 takes 37 and the next piece, 23, is on the same line, so 32 and 28 are passed, while
    // 41 comes before 37 and 19 belongs to jump 1. Squares 0 and 51 are off the board and must
    // give 0.
    struct Case {
        int jump, square, passes;
    } cases[] = {
        {0, 32, 1}, {0, 28, 1}, {0, 37, 0}, {0, 23, 0}, {0, 19, 0}, {0, 41, 0}, {0, 0, 0}, {0, 51, 0},
        {1, 19, 1}, {1, 14, 0}, {1, 24, 0},  // turned on 19: only 19 itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(capture_step_passes(paths[0], c.jump, WHITE, c.square), c.passes)
            << "jump " << c.jump << " square " << c.square;
    EXPECT_EQ(capture_path_matches(3, 0, WHITE, paths, 28), 1);
    EXPECT_EQ(capture_path_matches(3, 0, WHITE, paths, 19), 1);
    EXPECT_EQ(capture_path_matches(3, 0, WHITE, paths, 30), 0);  // the last square is not in between
    EXPECT_EQ(capture_path_matches(3, 0, WHITE, paths, 14), 0);
}

// Squares written as "46x28x35" for find_capture_by_path.
static std::vector<u8> path_squares(const char* text) {
    std::vector<u8> squares;
    for (const char* p = text; *p;) {
        char* end;
        squares.push_back((u8)strtol(p, &end, 10));
        // Steps over one separator of any kind, or stays on the terminator so that the loop ends:
        // "46x28x35" gives 46, 28, 35.
        p = *end ? end + 1 : end;
    }
    return squares;
}

static int capture_named_by(const char* text, int count, const CapturePath* paths) {
    std::vector<u8> squares = path_squares(text);
    return find_capture_by_path(count, WHITE, paths, squares.data(), (int)squares.size());
}

TEST_F(StraightThenTurningKing, ShortenedPathMayNameAFreeSquareOnTheLine) {
    EXPECT_EQ(capture_named_by("46x28x35", 2, paths), 1);
    EXPECT_EQ(capture_named_by("46x19x30", 2, paths), 0);
    EXPECT_EQ(capture_named_by("46x41x30", 2, paths), -1);  // 41 lies before the first piece
}

TEST_F(StraightThenTurningKing, HasSquareNamesTheTakenPieces) {
    for (int square = 1; square <= 50; ++square) {
        bool taken = square == 37 || square == 23 || square == 24;
        EXPECT_EQ(capture_path_has_square(3, 1, WHITE, paths, square_mask(square)), taken) << square;
    }
}

// A man passes 3 on its crowning row and 14, then ends crowned on 5.
// The king on 4 takes four pieces two ways, 4x31x42x29x45 and 4x36x47x29x45:
// both start on 4, pass 29 and end on 45.
TEST(CapturePath, WrittenPathNamesTheOneCaptureThatFitsIt) {
    // One capture takes 18, 37, 33 and 40, the other 18, 41, 33 and 40. The second also crosses 42
    // on its way from 47, but before it takes 33, so 42 names only the first.
    Position pos = diagram("K4", "18 33 37 40 41");
    MoveList list;
    CapturePath paths[MAX_MOVES];
    ASSERT_EQ(gen_captures_with_paths(pos, list, WHITE, paths), 2);
    struct Case {
        const char* path;
        int capture;
    } cases[] = {
        {"4x31x42x29x45", 0}, {"4x36x47x29x45", 1},  // every landing
        {"4x31x45", 0},       {"4x42x29x45", 0},      // some landings, one capture fits
        {"4x47x45", 1},       {"4x36x29x45", 1},
        {"4x29x45", -1},      {"4x45", -1},           // both captures fit
        {"4x42x31x45", -1},   {"4x29x47x45", -1},     // landings out of order
        {"4x30x45", -1},      {"4x31x47x45", -1},     // no capture fits
        {"5x31x45", -1},      {"4x31x44", -1},        // other ends
        {"4x31x42x29x36x45", -1},                     // more squares than landings
        {"4x31x0x45", -1},    {"0x31x45", -1},        {"4x31x51", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(capture_named_by(c.path, 2, paths), c.capture) << c.path;
}

TEST(CapturePath, ManShowsItsCrownInTheLastStepOnly) {
    Position pos = diagram("12", "8 9 10");
    MoveList list;
    CapturePath paths[MAX_MOVES];
    ASSERT_EQ(gen_captures_with_paths(pos, list, WHITE, paths), 1);
    ASSERT_EQ(paths[0].steps, 3);
    EXPECT_EQ(paths[0].step[1], diagram("3", "9 10"));
    EXPECT_EQ(paths[0].step[2], diagram("14", "10"));
    EXPECT_EQ(paths[0].step[3], diagram("K5", ""));
    // A man never gets the lenient straight-line rule.
    EXPECT_EQ(capture_step_passes(paths[0], 0, WHITE, 3), 1);
    EXPECT_EQ(capture_step_passes(paths[0], 1, WHITE, 14), 1);
    EXPECT_EQ(capture_step_passes(paths[0], 1, WHITE, 19), 0);
}

TEST(CapturePath, CaptureBackToOriginHasEqualEnds) {
    Position pos = diagram("32", "17 18 27 28");
    MoveList list;
    CapturePath paths[MAX_MOVES];
    // The man can go round by 23, 12 and 21 or the other way, and both leave the same position,
    // listed once. White's word ends as it began, so its difference shows no ends and the path
    // must supply them.
    ASSERT_EQ(gen_captures_with_paths(pos, list, WHITE, paths), 1);
    u64 from, to;
    move_from_to_bits(4, 0, WHITE, pos, list, paths, from, to);
    EXPECT_EQ(from, square_mask(32));
    EXPECT_EQ(to, square_mask(32));
}

TEST(CapturePath, FullListKeepsPathsInBounds) {
    Position pos = diagram("K1 K3 K4 K6 K10 K20 K25 K26 K31 K34 K41 K42 K46", "7 17 18 21 23 29 30 37 39 40 43 45");
    MoveList list;
    CapturePath paths[MAX_MOVES];
    int n = gen_captures_with_paths(pos, list, WHITE, paths);
    // The list is filled to one below the array size, and each path up to the last index must
    // still end in its own move.
    ASSERT_EQ(n, MAX_MOVES - 1);
    for (int i = 0; i < n; ++i) EXPECT_EQ(paths[i].step[paths[i].steps], list.moves[i]);
}

TEST(CapturePath, NonCaptureEndsFromTheSideWords) {
    Position before = start_position();
    MoveList list;
    gen_noncaptures(before, list, WHITE);
    u64 from, to;
    // With 0 pieces taken no paths are needed: 32 is set only in the old white word, 28 only in
    // the new one.
    move_from_to_bits(0, 1, WHITE, before, list, nullptr, from, to);  // 32-28
    EXPECT_EQ(from, square_mask(32));
    EXPECT_EQ(to, square_mask(28));
    int f, t;
    move_from_to_index(before, list.moves[1], WHITE, f, t);
    EXPECT_EQ(f, square_bit(32));
    EXPECT_EQ(t, square_bit(28));
}

// With square 1 at the top left, 0 is down-right, 1 down-left, 2 up-right and 3 up-left, at any
// distance along the diagonal. Opposite directions add up to 3: 32 to 19 is 2, and 19 to 32 is 1.
TEST(CapturePath, DirectionBetweenSquares) {
    struct Case {
        int a, b, direction;
    } cases[] = {
        {1, 7, 0},   {1, 45, 0}, {5, 10, 1}, {5, 46, 1}, {46, 41, 2}, {46, 5, 2},
        {50, 44, 3}, {50, 6, 3}, {32, 19, 2}, {19, 32, 1}, {28, 17, 3}, {28, 39, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(direction_between_squares(c.a, c.b), c.direction) << c.a << " to " << c.b;
}
