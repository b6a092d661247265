/*
 * Checks how a root move is picked from endgame databases, using two fake drivers: one judges win,
 * loss or draw by piece count, the other computes a distance from the position. The fixture puts
 * them into the engine's global database state and restores the old state afterwards. Tests pass
 * the legal moves to the root function and compare its move and score with values worked out from
 * the same fakes. A return of 0 leaves the choice to the search.
 */
#include "engine/egdb_root.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/egdb_state.h"
#include "engine/eval.h"
#include "engine/getmove.h"
#include "engine/movegen.h"
#include "engine/search_egdb.h"
#include "tests/base/diagram.h"

namespace {

// Stand-in databases: more pieces win, equal material draws; the distance is
// an even number taken from the position.
int by_material(EgdbDriver*, const Position* p, int color, int) {
    // The color passed in is the side to move, so one position gives opposite answers: two black
    // pieces against one is a win for BLACK and a loss for WHITE.
    int mover = popcount64(color == BLACK ? p->black : p->white);
    int other = popcount64(color == BLACK ? p->white : p->black);
    return mover > other ? EGDB_WIN : mover < other ? EGDB_LOSS : EGDB_DRAW;
}
// The remainder is at most 39, so distances run from 12 to 90, clear of the short ones at which a
// lost root is declined.
int distance(EgdbDriver*, const Position* p, int, int) { return (int)((p->black * 7 + p->white * 13) % 40) * 2 + 12; }
int short_distance(EgdbDriver*, const Position*, int, int) { return 4; }

class EgdbRoot : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        saved = egdb_info;
        saved_mtc = egdb_runtime.mtc_driver;
        wld.egdb_lookup = by_material;
        mtc.egdb_lookup = distance;
        egdb_info = EgdbInfo{};
        egdb_info.driver = &wld;
        egdb_info.maxpieces = 8;
        egdb_info.maxpieces_1side = 5;
        egdb_runtime.mtc_driver = &mtc;
    }
    // The globals point at wld and mtc, which die with the fixture, so without this step later
    // code would use dangling drivers.
    void TearDown() override {
        egdb_info = saved;
        egdb_runtime.mtc_driver = saved_mtc;
    }
    EgdbDriver wld{}, mtc{};
    EgdbInfo saved;
    EgdbDriver* saved_mtc;
};

TEST(EgdbRootSort, ResultThenDistanceAndFlagThenDistance) {
    EgdbRootMove e[4] = {{0, 8, EGDB_DRAW, 0}, {1, 30, EGDB_LOSS, 1}, {2, 12, EGDB_LOSS, 0}, {3, 2, EGDB_WIN, 0}};
    // A result belongs to the opponent, who moves next, so losses sort to the front, the shortest
    // first: 12 before 30.
    qsort(e, 4, sizeof e[0], cmp_root_mtc_by_result);
    EXPECT_EQ(e[0].move, 2);
    EXPECT_EQ(e[1].move, 1);
    EgdbRootMove f[4] = {{0, 8, EGDB_WIN, 1}, {1, 30, EGDB_WIN, 0}, {2, 12, EGDB_WIN, 0}, {3, 40, EGDB_WIN, 1}};
    qsort(f, 4, sizeof f[0], cmp_root_mtc_by_flag);
    // Unflagged moves lead whatever their distance, and within a group the longest comes first:
    // 30, 12, then the flagged 40, 8.
    EXPECT_EQ(f[0].move, 1);
    EXPECT_EQ(f[1].move, 2);
    EXPECT_EQ(f[2].move, 3);
    EXPECT_EQ(f[3].move, 0);
    EXPECT_EQ(egdb_root_win_depth_limit(5), 17);
    EXPECT_EQ(egdb_root_win_depth_limit(30), 30);
    EXPECT_EQ(egdb_root_loss_depth_limit(12), 12);
}

TEST_F(EgdbRoot, AWonRootPlaysTheFastestWinWithADecisiveScore) {
    Position p = from_squares({}, {23, 28}, {45}, {});
    MoveList moves;
    gen_legal_moves(p, moves, BLACK);
    i32 best = -1, value = 0;
    char text[GETMOVE_TEXT_SIZE];
    ASSERT_EQ(egdb_root_move(&p, BLACK, &moves, &best, &value, text), 1);
    int fastest = 1000;
    for (u32 i = 0; i < moves.count; ++i) fastest = std::min(fastest, distance(nullptr, &moves.moves[i], WHITE, 0));
    EXPECT_EQ(distance(nullptr, &moves.moves[best], WHITE, 0), fastest);
    EvalRecord er;
    eval_record_from_position(p, er);
    EXPECT_EQ(value, db_win_score_black(er));
    EXPECT_EQ(value % 2, 0);  // never a draw score
    EXPECT_GT(value, 2000);
    EXPECT_LT(value, 3999);
    EXPECT_NE(strchr(text, '*'), nullptr) << text;
    // The same position with White to move and winning scores for White.
    Position q = from_squares({6}, {}, {}, {23, 28});
    gen_legal_moves(q, moves, WHITE);
    ASSERT_EQ(egdb_root_move(&q, WHITE, &moves, &best, &value, text), 1);
    eval_record_from_position(q, er);
    EXPECT_EQ(value, db_win_score_white(er));
    // Scores are counted from Black's side whoever moves, so White's win is negative.
    EXPECT_LT(value, -2000);
}

TEST_F(EgdbRoot, ALostRootWithShortDistancesIsLeftToTheSearch) {
    mtc.egdb_lookup = short_distance;
    Position p = from_squares({}, {23, 28}, {45}, {});
    MoveList moves;
    gen_legal_moves(p, moves, WHITE);
    i32 best = -1, value = 0;
    char text[GETMOVE_TEXT_SIZE];
    // Root and moves are the same for both calls, so the distance alone, 4 against at least 12,
    // decides between 0 and 1.
    EXPECT_EQ(egdb_root_move(&p, WHITE, &moves, &best, &value, text), 0);
    mtc.egdb_lookup = distance;
    ASSERT_EQ(egdb_root_move(&p, WHITE, &moves, &best, &value, text), 1);
    EvalRecord er;
    eval_record_from_position(p, er);
    EXPECT_EQ(value, db_win_score_black(er));  // Black wins: the loser's score is Black's win
}

TEST_F(EgdbRoot, DrawnOrTooLargeRootsAndMissingDatabasesLeaveTheChoice) {
    Position drawn = from_squares({}, {23}, {}, {45});
    MoveList moves;
    gen_legal_moves(drawn, moves, BLACK);
    i32 best = -1, value = 0;
    char text[GETMOVE_TEXT_SIZE];
    EXPECT_EQ(egdb_root_move(&drawn, BLACK, &moves, &best, &value, text), 0);
    // Nine pieces exceed maxpieces of 8, though neither side exceeds its own limit of 5. By count
    // Black would win 5 to 4, so a skipped size check would show.
    Position nine = from_squares({1, 2, 3, 4, 5}, {}, {46, 47, 48, 49}, {});
    gen_legal_moves(nine, moves, BLACK);
    EXPECT_EQ(egdb_root_move(&nine, BLACK, &moves, &best, &value, text), 0);
    egdb_runtime.mtc_driver = nullptr;
    Position won = from_squares({}, {23, 28}, {45}, {});
    gen_legal_moves(won, moves, BLACK);
    EXPECT_EQ(egdb_root_move(&won, BLACK, &moves, &best, &value, text), 0);
}

// A stand-in that calls the position after one king move a draw.
Position drawing_move;
int material_but_one_draw(EgdbDriver* d, const Position* p, int color, int c) {
    if (*p == drawing_move) return EGDB_DRAW;
    return by_material(d, p, color, c);
}

TEST_F(EgdbRoot, TheCheckReplacesAMoveThatLetsTheWinGo) {
    wld.egdb_lookup = material_but_one_draw;
    Position p = from_squares({}, {23, 28}, {45}, {});
    MoveList moves;
    gen_legal_moves(p, moves, BLACK);
    // Must be set before the check runs, because material_but_one_draw compares positions with it.
    // Index 0, passed below as the searched move, thereby becomes a draw while the other
    // successors stay 2 to 1 for Black.
    drawing_move = moves.moves[0];
    i32 new_move = -1;
    ASSERT_EQ(egdb_correct_best_move(BLACK, &p, &moves, 0, &new_move), 1);
    EXPECT_EQ(new_move, 1);
    int keeps = -1;  // a move that keeps the win: the white man gets no capture
    for (u32 i = 1; i < moves.count && keeps < 0; ++i)
        if (!has_capture(moves.moves[i], WHITE)) keeps = (int)i;
    ASSERT_GE(keeps, 0);
    EXPECT_EQ(egdb_correct_best_move(BLACK, &p, &moves, keeps, &new_move), 0);
}

}  // namespace
