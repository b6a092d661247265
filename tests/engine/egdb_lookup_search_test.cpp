#include "engine/egdb_lookup_search.h"

#include <gtest/gtest.h>

#include "engine/movegen.h"
#include "tests/base/diagram.h"

namespace {

// A stand-in database: the side with more pieces wins, equal material draws;
// it counts its probes.
int probes;
int by_material(EgdbDriver*, const Position* p, int color, int) {
    ++probes;
    int mover = popcount64(color == BLACK ? p->black : p->white);
    int other = popcount64(color == BLACK ? p->white : p->black);
    return mover > other ? EGDB_WIN : mover < other ? EGDB_LOSS : EGDB_DRAW;
}
int knows_nothing(EgdbDriver*, const Position*, int, int) {
    ++probes;
    return EGDB_UNKNOWN;
}

class LookupSearch : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        probes = 0;
        driver.egdb_lookup = by_material;
        info.driver = &driver;
        info.node_limit = 1000000;
    }
    EgdbDriver driver{};
    EgdbInfo info{};
};

TEST_F(LookupSearch, AQuietPositionIsAnsweredByTheProbeAtTheRoot) {
    Position p = from_squares({12, 13}, {}, {40}, {});
    EXPECT_EQ(egdb_lookup_with_search(&info, &p, BLACK, 2), EGDB_WIN);
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(info.node_count, 1);
}

TEST_F(LookupSearch, ACaptureIsSearchedThroughThePositionsItLeadsTo) {
    Position p = from_squares({28, 10}, {}, {33, 45}, {});
    ASSERT_TRUE(has_capture(p, BLACK));
    int r = egdb_lookup_with_search(&info, &p, BLACK, 2);
    EXPECT_TRUE(r == EGDB_WIN || r == EGDB_LOSS || r == EGDB_DRAW) << r;
    EXPECT_GE(info.node_count, 2);  // the root did not probe: it searched its captures
}

TEST_F(LookupSearch, DepthOneAndNodeBudget) {
    Position p = from_squares({12, 13}, {}, {40}, {});
    EXPECT_EQ(egdb_lookup_with_search(&info, &p, BLACK, 1), EGDB_UNKNOWN);
    EXPECT_EQ(probes, 0);
    // A database that answers nothing, of the kind that leaves out positions
    // with captures for the side not to move: the search has to play on.
    driver.egdb_lookup = knows_nothing;
    info.is_cpr1 = 1;
    info.node_limit = 10;
    Position seven = from_squares({1, 2, 3}, {22}, {48, 49}, {35});
    testing::internal::CaptureStdout();
    EXPECT_EQ(egdb_lookup_with_search(&info, &seven, BLACK, 30), EGDB_UNKNOWN);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("lookup max node count exceeded (not an error): "), std::string::npos) << out;
    EXPECT_EQ(info.node_count, 11);
}

TEST_F(LookupSearch, ASideWithoutMovesLoses) {
    driver.egdb_lookup = knows_nothing;
    info.is_cpr1 = 1;
    // Seven pieces with kings, so the probe's unknown does not end the node:
    // White's only man, on 6, is blocked by the black man on 1.
    Position p = from_squares({1}, {46, 47, 48, 49, 50}, {6}, {});
    MoveList moves;
    ASSERT_EQ(gen_legal_moves(p, moves, WHITE), 0);
    EXPECT_EQ(egdb_search_wld(&info, &p, WHITE, 0, 4, EGDB_LOSS, EGDB_WIN), EGDB_LOSS);
}

// One call with the deepest limit gives what the deepening calls 2, 3, ...
// give, and the limit of the first that settles, also when the budget ends.
TEST_F(LookupSearch, OneDeepCallEqualsTheDeepeningCalls) {
    struct Case {
        Position pos;
        Color side;
        bool knows_nothing;
        int node_limit;
    } cases[] = {
        {from_squares({12, 13}, {}, {40}, {}), BLACK, false, 1000000},
        {from_squares({28, 10}, {}, {33, 45}, {}), BLACK, false, 1000000},
        {from_squares({1, 2, 3}, {22}, {48, 49}, {35}), BLACK, true, 3000},
        {from_squares({1}, {46, 47, 48, 49, 50}, {6}, {}), WHITE, true, 1000000},
    };
    for (const Case& c : cases) {
        driver.egdb_lookup = c.knows_nothing ? knows_nothing : by_material;
        info.is_cpr1 = c.knows_nothing ? 1 : 0;
        info.node_limit = c.node_limit;
        testing::internal::CaptureStdout();
        int loop_r = EGDB_UNKNOWN, loop_d = 0;
        for (int d = 2; d <= 12; ++d) {
            loop_r = egdb_lookup_with_search(&info, &c.pos, c.side, d);
            if (loop_r == EGDB_WIN || loop_r == EGDB_LOSS || loop_r == EGDB_DRAW) {
                loop_d = d;
                break;
            }
        }
        int settled = -1;
        int r = egdb_lookup_with_search_depth(&info, &c.pos, c.side, 12, &settled);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, loop_r);
        EXPECT_EQ(settled, loop_d);
    }
}

TEST(LookupSearchRepetition, SameMenAndPositionFourPliesBack) {
    Position h[8];
    Position a = from_squares({1}, {20}, {50}, {30});
    Position b = from_squares({1}, {25}, {50}, {30});
    Position c = from_squares({1}, {25}, {50}, {35});
    Position d = from_squares({1}, {20}, {50}, {35});
    h[0] = a, h[1] = b, h[2] = c, h[3] = d;
    EXPECT_TRUE(lookup_search_repetition(h, &a, 4));
    EXPECT_FALSE(lookup_search_repetition(h, &b, 4));
    Position moved = from_squares({7}, {20}, {50}, {30});  // a man moved since
    h[2] = from_squares({7}, {25}, {50}, {35});
    EXPECT_FALSE(lookup_search_repetition(h, &moved, 4));
    h[0] = from_squares({1}, {20}, {50}, {30});
    Position after_man_move = a;
    EXPECT_FALSE(lookup_search_repetition(h, &after_man_move, 3));  // only the same side to move counts
}

TEST(WldLattice, NegationAndOrder) {
    for (int v : {-2, 0, 1, 2, 3, 4, 5}) EXPECT_EQ(wld_negate(wld_negate(v)), v);
    // A win cuts any bound; a loss never improves; max keeps the better value.
    for (int b : {-2, 0, 1, 2, 3, 4, 5}) {
        EXPECT_EQ(wld_cutoff(EGDB_WIN, b), 1);
        EXPECT_EQ(wld_improves(EGDB_LOSS, b), 0);
        EXPECT_EQ(wld_max(EGDB_WIN, b), EGDB_WIN);
        EXPECT_EQ(wld_max(EGDB_LOSS, b), b);
    }
    EXPECT_EQ(wld_max(EGDB_DRAW, EGDB_DRAW_OR_LOSS), EGDB_DRAW);
    EXPECT_EQ(wld_max(EGDB_UNKNOWN, EGDB_DRAW), EGDB_WIN_OR_DRAW);
    EXPECT_EQ(wld_max(EGDB_SUBDB_UNAVAILABLE, EGDB_LOSS), EGDB_SUBDB_UNAVAILABLE);
}

}  // namespace
