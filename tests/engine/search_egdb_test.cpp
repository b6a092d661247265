/*
 * Checks when a search node may ask the endgame database and what score its answer becomes. The
 * counts in an EvalRecord decide whether a position is in range, the captures on the board can
 * still forbid the probe, and db_result_score turns a result into a score for the side given. The
 * last test follows the whole path through search() with a fake driver. Limits and driver sit in
 * the global egdb_info, which the fixture saves and puts back around each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/hashtable.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/search.h"
#include "engine/search_egdb.h"
#include "engine/weights.h"
#include "tests/base/diagram.h"

namespace {

EvalRecord record_of(const Position& p) {
    EvalRecord er;
    eval_record_from_position(p, er);
    return er;
}

class SearchEgdb : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        saved = egdb_info;
    }
    void TearDown() override { egdb_info = saved; }
    EgdbInfo saved;
};

TEST_F(SearchEgdb, PieceAndKingLimitsGateTheProbe) {
    // Reads as up to nine pieces, five a side, one king in all with nine pieces and two kings a
    // side with eight.
    EgdbInfo info{nullptr, 9, 5, 1, 2, 0, 0, 0, false, {}};
    // Nine pieces: at most one king in all.
    Position nine_one_king = from_squares({1, 2, 3, 4}, {}, {36, 37, 38, 39}, {50});
    Position nine_two_kings = from_squares({1, 2, 3}, {5}, {36, 37, 38, 39}, {50});
    EXPECT_TRUE(egdb_counts_in_range(info, record_of(nine_one_king)));
    EXPECT_FALSE(egdb_counts_in_range(info, record_of(nine_two_kings)));
    // Eight pieces: at most two kings a side.
    Position eight_three_kings = from_squares({1}, {2, 3, 4}, {36, 37, 38, 39}, {});
    EXPECT_FALSE(egdb_counts_in_range(info, record_of(eight_three_kings)));
    // More than five on a side.
    Position six_on_a_side = from_squares({1, 2, 3, 4, 5, 6}, {}, {40}, {});
    // Seven pieces in all would pass, so only the limit of five a side can refuse this one.
    EXPECT_FALSE(egdb_counts_in_range(info, record_of(six_on_a_side)));
    // An empty EgdbInfo has a piece limit of 0, so even one king against one is out of range.
    EgdbInfo none{};
    EXPECT_FALSE(egdb_counts_in_range(none, record_of(from_squares({}, {1}, {}, {50}))));
}

TEST_F(SearchEgdb, CompressedKindNeedsNoCaptureForTheOtherSide) {
    EgdbInfo cpr1{nullptr, 8, 5, 1, 2, 1, 0, 0, false, {}};
    // Seven pieces, two kings; White (not to move) can take 27 from 32.
    Position capture = from_squares({27, 3}, {5}, {32, 40, 41}, {50});
    Position quiet = from_squares({12, 3}, {5}, {32, 40, 41}, {50});
    EXPECT_FALSE(egdb_probe_allowed(cpr1, capture, BLACK, record_of(capture)));
    EXPECT_TRUE(egdb_probe_allowed(cpr1, quiet, BLACK, record_of(quiet)));
    // The same position passes once is_cpr1 is 0, which shows that the refusal came from White's
    // capture and not from the counts.
    EgdbInfo other = cpr1;
    other.is_cpr1 = 0;
    EXPECT_TRUE(egdb_probe_allowed(other, capture, BLACK, record_of(capture)));
}

TEST_F(SearchEgdb, DrawScoresAreOddAndFavourMaterial) {
    Position two_men_up = from_squares({1, 2, 3}, {}, {40}, {});
    EvalRecord er = record_of(two_men_up);
    // The same draw is worth 3 to Black and -3 to White. With equal men it is still not 0 but 1
    // for Black and -1 for White, so the two sides' scores stay exact negatives.
    EXPECT_EQ(db_result_score(two_men_up, BLACK, EGDB_DRAW, er), 3);
    EXPECT_EQ(db_draw_score(WHITE, er), -3);
    Position equal = from_squares({1}, {}, {40}, {});
    er = record_of(equal);
    EXPECT_EQ(db_draw_score(BLACK, er), 1);
    EXPECT_EQ(db_draw_score(WHITE, er), -1);
}

TEST_F(SearchEgdb, WinScoreFallsWithMaterialAndRisesWithAdvancement) {
    // Two black men on row 8 against one white man on row 6.
    Position p = from_squares({36, 37}, {}, {28}, {});
    EvalRecord er = record_of(p);
    // 2748 is 2900, less 60 for each of the three men, plus 14 for each black man seven rows from
    // its first row. White's man adds nothing here because the piece counts differ.
    EXPECT_EQ(db_result_score(p, BLACK, EGDB_WIN, er), 2748);
    EXPECT_EQ(db_result_score(p, WHITE, EGDB_LOSS, er), -2748);
    // Equal piece counts: the loser's men count too.
    Position q = from_squares({36}, {}, {28}, {});
    er = record_of(q);
    // Two men cost 120, Black's man seven rows on gives 14 and White's man four rows on gives 8,
    // which makes 2802.
    EXPECT_EQ(db_win_score_black(er), 2900 - 30 * 4 + 14 + 8);
}

TEST_F(SearchEgdb, PartialResultsCutTheEvaluationAtZero) {
    init_eval_tables();
    memset(&weights, 0, sizeof weights);
    // Equal opening and ending weights make one man up worth 100 in any phase of the game.
    weights.scalar_weights[MEN_OPENING] = weights.scalar_weights[MEN_ENDING] = 5000;
    Position up = from_squares({1, 2}, {}, {40}, {});
    EvalRecord er = record_of(up);
    EXPECT_EQ(db_result_score(up, BLACK, EGDB_DRAW_OR_LOSS, er), 0);
    // The cut value is also written back to the record, so the next case needs a fresh one to see
    // the uncut 100.
    EXPECT_EQ(er.cached_eval, 0);
    er = record_of(up);
    EXPECT_EQ(db_result_score(up, BLACK, EGDB_WIN_OR_DRAW, er), 100);
}

TEST_F(SearchEgdb, ProbeMarginFollowsDatabaseSizeAndRootPieces) {
    struct Case {
        int maxpieces, pieces, margin;
    } cases[] = {{6, 12, 2}, {6, 13, 1}, {7, 17, 4}, {7, 19, 2}, {8, 18, 5}, {8, 24, 2}, {9, 30, -1}, {0, 10, -5}};
    for (const Case& c : cases) {
        egdb_info.maxpieces = c.maxpieces;
        // Only the number of pieces matters here, not where they stand. For one database size the
        // margin shrinks as the root gets fuller: with eight pieces it is 5 at 18 and 2 at 24.
        Position root = random_position(c.pieces);
        set_egdb_probe_margin(root);
        EXPECT_EQ(search_egdb_state.egdb_probe_margin, c.margin) << c.maxpieces << " / " << c.pieces;
    }
}

int lookups_seen;
// Answers draw for any position and counts the calls, so a test can tell a score that came through
// the driver from one that was searched.
int always_draw(EgdbDriver*, const Position*, int, int) {
    ++lookups_seen;
    return EGDB_DRAW;
}

TEST_F(SearchEgdb, SearchReturnsTheDatabaseDrawScore) {
    init_eval_tables();
    init_search_threads();
    alloc_hashtable(1);
    search_state.stop_flag_ptr = nullptr;
    search_state.root_depth = 1;
    memset(&thread_pool_state.thread_blocks[0], 0, sizeof thread_pool_state.thread_blocks[0]);
    EgdbDriver driver{};
    driver.egdb_lookup = always_draw;
    egdb_info = EgdbInfo{&driver, 6, 5, 0, 0, 0, 0, 0, false, {}};
    Position p = from_squares({12}, {}, {40, 41}, {});  // no captures either way
    SearchNode n{p, BLACK, 0, nullptr};
    i32 best;
    lookups_seen = 0;
    clear_db_lookups();
    // One man against two is within the limits and has no captures, so the node is answered by a
    // single lookup and no child is searched.
    EXPECT_EQ(search(&n, 1, 24, -4000, 4000, 1, &best, 0), -3);  // Black a man down
    EXPECT_EQ(lookups_seen, 1);
    EXPECT_EQ(search_egdb_state.db_lookups, 1u);
    // Without a database nothing is probed.
    egdb_info = EgdbInfo{};
    clear_db_lookups();
    search(&n, 1, 24, -4000, 4000, 1, &best, 0);
    EXPECT_EQ(search_egdb_state.db_lookups, 0u);
}

}  // namespace
