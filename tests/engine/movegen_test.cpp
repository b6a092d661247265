#include <set>
#include <tuple>

#include "engine/movegen.h"
#include "engine/perft.h"
#include "tests/engine/move_texts.h"

TEST(Movegen, StartListsFollowGenerationOrder) {
    EXPECT_EQ(move_texts(start_position(), WHITE),
              (Texts{"31-27", "32-28", "33-29", "34-30", "31-26", "32-27", "33-28", "34-29", "35-30"}));
    EXPECT_EQ(move_texts(start_position(), BLACK),
              (Texts{"16-21", "17-22", "18-23", "19-24", "20-25", "17-21", "18-22", "19-23", "20-24"}));
}

TEST(Movegen, PerftFromStartMatchesPublishedCounts) {
    const u64 expected[] = {1, 9, 81, 658, 4265, 27117, 167140, 1049442, 6483961};
    for (int depth = 0; depth <= 8; ++depth)
        EXPECT_EQ(perft(start_position(), WHITE, depth), expected[depth]) << "depth " << depth;
}

// Men first (White: all -5 steps, then all -6), then kings by direction +6,
// +5, -5, -6, kings in ascending order, each ray nearest square first.
TEST(Movegen, NonCapturesMenFirstThenKingsByDirection) {
    Position pos = diagram("35 K3 K36 K48", "17 21");
    EXPECT_EQ(move_texts(pos, WHITE),
              (Texts{"35-30", "3-9",   "3-14",  "3-20",  "3-25",  "36-41", "36-47", "3-8",   "3-12",
                     "36-31", "36-27", "36-22", "36-18", "36-13", "36-9",  "36-4",  "48-43", "48-39",
                     "48-34", "48-30", "48-25", "48-42", "48-37", "48-31", "48-26"}));
}

TEST(Movegen, ManStepOntoCrowningRowCrowns) {
    MoveList list;
    ASSERT_EQ(gen_noncaptures(diagram("7", "50"), list, WHITE), 2);
    EXPECT_EQ(list.moves[0], diagram("K2", "50"));
    EXPECT_EQ(list.moves[1], diagram("K1", "50"));
    ASSERT_EQ(gen_noncaptures(diagram("1", "44"), list, BLACK), 2);
    EXPECT_EQ(list.moves[0], diagram("1", "K50"));
    EXPECT_EQ(list.moves[1], diagram("1", "K49"));
}

// 33x44 and 32x21 take one piece, 32x14 (over a king) and 33x31 take two:
// the shorter ones are dropped whether found before or after.
TEST(Movegen, MaximumCaptureIsCompulsoryKingsCountLikeMen) {
    Position pos = diagram("32 33", "27 28 39 K19");
    EXPECT_EQ(move_texts(pos, WHITE), (Texts{"32x14", "33x31"}));
    MoveList list;
    gen_captures(pos, list, WHITE);
    EXPECT_EQ(list.moves[0], diagram("14 33", "27 39"));
    EXPECT_EQ(list.moves[1], diagram("31 32", "39 K19"));
}

TEST(Movegen, KingLandsOnEverySquareBeyondNearestFirst) {
    EXPECT_EQ(move_texts(diagram("K46", "37"), WHITE),
              (Texts{"46x32", "46x28", "46x23", "46x19", "46x14", "46x10", "46x5"}));
    // From 19 the king can go on over 24: only the two longer captures remain.
    EXPECT_EQ(move_texts(diagram("K46", "37 24"), WHITE), (Texts{"46x30", "46x35"}));
}

TEST(Movegen, PromotionDependsOnTheFinalSquareOnly) {
    struct Case {
        const char *white, *black;
        Color side;
        Position after;
    } cases[] = {
        {"12", "8 9", WHITE, diagram("14", "")},    // passes 3 on the crowning row
        {"12", "8", WHITE, diagram("K3", "")},      // ends there
        {"12", "8 9 10", WHITE, diagram("K5", "")}, // passes 3, ends on 5
        {"44", "39", BLACK, diagram("", "K50")},
        {"44 43", "38", BLACK, diagram("", "40")},  // passes 49
    };
    for (const Case& c : cases) {
        MoveList list;
        ASSERT_EQ(gen_captures(diagram(c.white, c.black), list, c.side), 1) << c.white << " / " << c.black;
        EXPECT_EQ(list.moves[0], c.after) << c.white << " / " << c.black;
    }
}

// The man can go round 28-18-17-27 either way and lands on its own origin;
// going round does not let it take 27 or 28 a second time.
TEST(Movegen, CircularCaptureListedOnceAndEndsOnOrigin) {
    MoveList list;
    ASSERT_EQ(gen_captures(diagram("32", "17 18 27 28"), list, WHITE), 1);
    EXPECT_EQ(list.moves[0], diagram("32", ""));
    // A king going round the same four goes on past 32 along the line of the
    // last piece, which differs with the way round.
    Position kings = diagram("K32", "17 18 27 28");
    gen_captures(kings, list, WHITE);
    std::set<std::tuple<u64, u64, u64>> distinct;
    for (u32 i = 0; i < list.count; ++i) {
        EXPECT_EQ(list.moves[i].black, 0u);
        distinct.insert({list.moves[i].black, list.moves[i].white, list.moves[i].kings});
    }
    EXPECT_EQ(distinct.size(), list.count);
    EXPECT_EQ(move_texts(kings, WHITE), (Texts{"32x32", "32x38", "32x43", "32x49", "32x37", "32x41", "32x46"}));
}

TEST(Movegen, NoMovesWithoutPiecesOrWhenBlocked) {
    struct Case {
        const char *white, *black;
        Color side;
    } cases[] = {{"", "", WHITE}, {"31", "", BLACK}, {"36", "31 27", WHITE}, {"K46", "41 37", WHITE}, {"50", "45", BLACK}};
    for (const Case& c : cases) {
        Position pos = diagram(c.white, c.black);
        MoveList list;
        EXPECT_EQ(gen_captures(pos, list, c.side), 0);
        EXPECT_EQ(list.count, 0u);
        EXPECT_EQ(gen_noncaptures(pos, list, c.side), 0) << c.white << " / " << c.black;
        EXPECT_EQ(has_capture(pos, c.side), 0);
        EXPECT_EQ(count_legal_moves(pos, c.side), 0);
    }
}

// Eighteen kings on the edge squares have exactly 128 moves, the most any
// position gives: the list is full, nothing is written past it.
TEST(Movegen, EdgeKingsFillTheNonCaptureList) {
    Position pos = diagram("K1 K2 K3 K4 K5 K6 K15 K16 K25 K26 K35 K36 K45 K46 K47 K48 K49 K50", "");
    MoveList list;
    ASSERT_EQ(gen_noncaptures(pos, list, WHITE), MAX_MOVES);
    EXPECT_EQ(count_legal_moves(pos, WHITE), MAX_MOVES);
    std::set<u64> distinct;
    for (u32 i = 0; i < list.count; ++i) distinct.insert(list.moves[i].white);
    EXPECT_EQ(distinct.size(), (size_t)MAX_MOVES);
}

// This position has 128 maximal captures; captures stop at 127 so that the
// path being built always keeps a slot.
TEST(Movegen, CaptureListStopsOneBelowCapacity) {
    Position pos = diagram("K1 K3 K4 K6 K10 K20 K25 K26 K31 K34 K41 K42 K46", "7 17 18 21 23 29 30 37 39 40 43 45");
    MoveList list;
    EXPECT_EQ(gen_captures(pos, list, WHITE), MAX_MOVES - 1);
    EXPECT_EQ(count_legal_moves(pos, WHITE), MAX_MOVES - 1);
}

TEST(Movegen, CountsAgreeOverRandomGames) {
    for (const GamePosition& g : random_game_positions(300, 11)) {
        MoveList captures, legal;
        int n = gen_captures(g.pos, captures, g.side);
        ASSERT_EQ(has_capture(g.pos, g.side), n > 0);
        ASSERT_EQ(gen_legal_moves(g.pos, legal, g.side), n ? n : gen_noncaptures(g.pos, captures, g.side));
        ASSERT_EQ(count_legal_moves(g.pos, g.side), (int)legal.count);
        for (u32 i = 0; i < legal.count; ++i) {
            const Position& m = legal.moves[i];
            ASSERT_EQ(m.black & m.white, 0u);
            ASSERT_EQ(m.kings & ~(m.black | m.white), 0u);
            ASSERT_EQ((m.black | m.white) & ~BOARD_MASK, 0u);
        }
    }
}
