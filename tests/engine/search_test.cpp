/*
 * Checks the search on small positions where the right value, stored entry or node count is known
 * beforehand. Tests call search, quiescence, lmr_reduction and the history functions directly on
 * thread 0, then read the result from the return value, the best index, the hash table or the
 * thread's node counter. All of these share global state (weights, hash table, history, limits,
 * stop flag), so the fixture resets it before each test. Depths are in eighths of a ply, and the
 * table stores a depth one higher than the one searched.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/eval.h"
#include "engine/hashtable.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/search.h"
#include "engine/weights.h"
#include "tests/base/diagram.h"

namespace {

// Moves a king without capturing and keeps the colour board and the kings board in step. The from
// square must hold a king and the to square must be empty; if Black is not on from, the piece is
// taken to be White's.
Position move_king(const Position& p, int from, int to) {
    Position q = p;
    u64 f = square_mask(from), t = square_mask(to);
    u64& side = (p.black & f) ? q.black : q.white;
    side = (side & ~f) | t;
    q.kings = (q.kings & ~f) | t;
    return q;
}

class Search : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        init_search_threads();
        // Loaded again for each test because the margin test overwrites the global weights.
        ASSERT_EQ(load_weights_file(VELMORA_SOURCE_DIR "/data/weights.bin"), 0);
        ASSERT_EQ(alloc_hashtable(4), 0);
        history_clear();
        memset(&thread_pool_state.thread_blocks[0], 0, sizeof thread_pool_state.thread_blocks[0]);
        // One thread in use keeps the node counts exact, since no helper can take a share of the
        // moves.
        thread_pool_state.threads_in_use = 1;
        // Some tests point this at a local flag that is gone once they return, so it has to be
        // cleared before the next search.
        search_state.stop_flag_ptr = nullptr;
        search_state.root_depth = 1;
        // With so large a hard time and a node limit of 0, meaning none, the time checks do not
        // end a search unless a test sets its own limit.
        search_state.search_limits.hardtime = 1e9;
        search_state.search_limits.nodes = 0;
        search_state.nodes_since_time_check = 0;
        search_state.time_check_interval = 2000;
    }
    static SearchNode node_of(const Position& p, Color side) { return SearchNode{p, (i32)side, 0, nullptr}; }
};

TEST_F(Search, NoPieceOrNoMoveAtPly3IsALossIn3) {
    // White to move: no pieces at all, and blocked men with no move.
    Position no_pieces = from_squares({20}, {}, {}, {});
    Position blocked = from_squares({1, 2}, {}, {7}, {});  // 7 cannot step to 1 or 2, nor capture
    for (const Position& p : {no_pieces, blocked}) {
        SearchNode n = node_of(p, WHITE);
        i32 best;
        // A loss is -4000 plus the ply, here -4000 + 3, so a side that must lose prefers the later
        // loss.
        EXPECT_EQ(search(&n, 3, 16, -4000, 4000, 1, &best, 0), -3997);
    }
}

TEST_F(Search, KingShufflingBackToTheSamePositionIsARepetition) {
    Position p0 = from_squares({}, {1}, {}, {50});
    Position p1 = move_king(p0, 1, 7);
    Position p2 = move_king(p1, 50, 44);
    Position p3 = move_king(p2, 7, 1);
    Position p4 = move_king(p3, 44, 50);  // equals p0, Black to move again
    SearchNode n0{p0, BLACK, 0, nullptr};
    SearchNode n1, n2, n3, n4;
    // Each child is linked to the node before it and counts one more reversible ply, because only
    // kings move. All five nodes must stay alive while n4 is searched.
    make_child_node(&n0, &n1, &p1, 0);
    make_child_node(&n1, &n2, &p2, 0);
    make_child_node(&n2, &n3, &p3, 0);
    make_child_node(&n3, &n4, &p4, 0);
    EXPECT_EQ(n4.reversible_count, 4);
    i32 best;
    EXPECT_EQ(search(&n4, 4, 16, -4000, 4000, 1, &best, 0), REPETITION_SCORE);
    // Three reversible plies are not enough to look back four.
    n4.reversible_count = 3;
    // The chain of positions is unchanged and only the count differs, so it is the count that
    // bounds how far back the search looks.
    EXPECT_NE(search(&n4, 4, 16, -4000, 4000, 1, &best, 0), REPETITION_SCORE);
}

TEST_F(Search, SingleMoveIsExtendedByHalfAPlyOrAWholeOne) {
    // Black's only move is 5-10; the child then has moves of its own.
    Position p = from_squares({5}, {}, {36, 37, 38}, {});
    MoveList moves;
    gen_legal_moves(p, moves, BLACK);
    ASSERT_EQ(moves.count, 1u);
    // A ply is 8, so depth 16 would normally leave the child 8. The half-ply extension makes that
    // 12 and the whole one 16, stored as 13 and 17.
    struct Case {
        u8 prune;
        int child_depth;
    } cases[] = {{1, 16 - 4}, {0, 16}};
    for (const Case& c : cases) {
        // A new table for each case, so that the entry read below was written by this search and
        // not by the one before.
        alloc_hashtable(4);
        SearchNode n = node_of(p, BLACK);
        i32 best;
        search(&n, 1, 16, -4000, 4000, c.prune, &best, 0);
        HashEntry copy;
        HashKey key;
        ASSERT_NE(hashtable_probe(moves.moves[0], WHITE, copy, key), nullptr);
        EXPECT_EQ(hash_entry_depth(copy.data), c.child_depth + 1) << "prune " << (int)c.prune;
    }
}

TEST_F(Search, PvEntryOfEqualDepthDoesNotCutOff) {
    Position p = start_position();
    for (bool pv : {false, true}) {
        alloc_hashtable(4);
        // The entry is exact and just deep enough for the search below, so without the pv mark its
        // 1234 is returned at once.
        HashKey key = hash_key(p, WHITE);
        hash_store(key, 1234, 16 + 1, HASH_EXACT, 0);
        if (pv) {
            HashEntry copy;
            HashEntry* slot = hashtable_probe_key(key, copy);
            // The slot's first word is the key's high half XORed with the data, so setting the
            // flag means writing both words; with the data alone changed, the probe would no
            // longer recognise the entry.
            u32 data = copy.data | HASH_PV_FLAG;
            *slot = HashEntry{key.high ^ data, data};
        }
        SearchNode n = node_of(p, WHITE);
        i32 best;
        int v = search(&n, 1, 16, -4000, 4000, 1, &best, 0);
        if (pv)
            EXPECT_NE(v, 1234);
        else
            EXPECT_EQ(v, 1234);
    }
}

TEST_F(Search, MarginCutoffReturnsTheVerifiedValueLessTheMargin) {
    // Men only, 5400 a man: one man up evaluates to 108.
    memset(&weights, 0, sizeof weights);
    weights.scalar_weights[MEN_OPENING] = weights.scalar_weights[MEN_ENDING] = 5400;
    Position p = from_squares({1, 2, 3, 4, 5, 6}, {}, {46, 47, 48, 49, 50}, {});
    EvalRecord er;
    eval_record_from_position(p, er);
    ASSERT_EQ(evaluate(p, BLACK, er), 108);
    // The verification search (depth 9, window 120..121) finds 123 in the table.
    HashKey key = hash_key(p, BLACK);
    // A lower bound of 123 is enough to fail high at 121. The entry is too shallow to answer the
    // depth 24 search itself, so the value can only arrive through the verification.
    hash_store(key, 123, 9 + 1, HASH_LOWER, 0);
    SearchNode n = node_of(p, BLACK);
    i32 best;
    // The verification window tops out at 121 against a beta of 100, a margin of 21. The result is
    // 123 - 21 = 102, which still reaches beta.
    EXPECT_EQ(search(&n, 1, 24, 99, 100, 1, &best, 0), 102);
}

TEST_F(Search, LateMovesAreReducedOutsideCapturesAndPromotions) {
    Position p = from_squares({12, 13}, {}, {40}, {});
    Position quiet = p;
    quiet.black = (quiet.black & ~square_mask(12)) | square_mask(17);
    SearchNode parent = node_of(p, BLACK), child;
    make_child_node(&parent, &child, &quiet, 0);
    // Move numbers start at 0 and the first move keeps its full depth. At depth 16, move 1 loses
    // one ply and move 4 loses two; a pv node reduces later and by less, and below depth 16
    // nothing is reduced.
    struct Case {
        int depth, move_number, pv, capture, reduction;
    } cases[] = {
        {16, 1, 0, 0, 8}, {16, 0, 0, 0, 0}, {16, 4, 0, 0, 16}, {15, 4, 0, 0, 0},
        {16, 3, 1, 0, 0}, {16, 4, 1, 0, 8}, {40, 5, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lmr_reduction(&child, c.depth, c.move_number, c.pv, c.capture), c.reduction)
            << "depth " << c.depth << " move " << c.move_number << " pv " << c.pv;
    Position promoting = from_squares({42}, {}, {10}, {});
    Position crowned = from_squares({}, {47}, {10}, {});
    SearchNode pp = node_of(promoting, BLACK), pc;
    make_child_node(&pp, &pc, &crowned, 0);
    // Depth and move number would both allow a reduction. Unlike a capture, the promotion is not
    // passed as an argument and must be recognised from the node.
    EXPECT_EQ(lmr_reduction(&pc, 40, 6, 0, 0), 0);
}

TEST_F(Search, QuiescenceUnderThreatSearchesAPlyUnlessTooDeep) {
    // White to move, no capture (21 blocks 32x21); Black's 27 threatens 32 (38 is empty).
    Position p = from_squares({21, 27, 1}, {}, {32, 50}, {});
    ASSERT_FALSE(has_capture(p, WHITE));
    ASSERT_TRUE(has_capture(p, BLACK));
    SearchNode n = node_of(p, WHITE);
    EvalRecord er;
    eval_record_from_position(p, er);
    int e = evaluate(p, WHITE, er);
    thread_pool_state.thread_blocks[0].nodes = 0;
    // Depth -8 is a whole ply below zero: the threat is no longer looked into and the static value
    // comes back with this node alone counted. At -7, one unit higher, the moves are still
    // searched.
    EXPECT_EQ(quiescence(&n, 2, -8, -4000, 4000, 0), e);
    EXPECT_EQ(thread_pool_state.thread_blocks[0].nodes, 1u);
    thread_pool_state.thread_blocks[0].nodes = 0;
    quiescence(&n, 2, -7, -4000, 4000, 0);
    EXPECT_GT(thread_pool_state.thread_blocks[0].nodes, 2u);
}

TEST_F(Search, QuietQuiescenceTriesShotsOnlyWithTwelvePieces) {
    // No kings, no captures either way; moving 28-22 or 28-23 offers a man.
    Position twelve = from_squares({6, 7, 8, 9, 10, 17}, {}, {28, 41, 42, 43, 44, 45}, {});
    // Taking off 45 leaves the offers by 28 as they were, so any difference in node count comes
    // from the number of pieces. A count of 1 means that no move was tried.
    Position eleven = twelve;
    eleven.white &= ~square_mask(45);
    for (const Position& p : {twelve, eleven}) {
        ASSERT_FALSE(has_capture(p, WHITE));
        ASSERT_FALSE(has_capture(p, BLACK));
        SearchNode n = node_of(p, WHITE);
        thread_pool_state.thread_blocks[0].nodes = 0;
        quiescence(&n, 2, 0, -4000, 4000, 0);
        if (popcount64(p.black | p.white) >= 12)
            EXPECT_GT(thread_pool_state.thread_blocks[0].nodes, 1u);
        else
            EXPECT_EQ(thread_pool_state.thread_blocks[0].nodes, 1u);
    }
}

TEST_F(Search, StoppedNodeStoresNothing) {
    u32 stop = 0;
    search_state.stop_flag_ptr = &stop;
    // Stops count only from root depth 5, so a lower value here would let the search run to its
    // end and store its result.
    search_state.root_depth = 5;
    search_state.search_limits.nodes = 100;  // raises the stop flag during the search
    // Looks at the limit at every node; with the usual interval of 2000 the search would run well
    // past 100 nodes before noticing.
    search_state.time_check_interval = 1;
    Position p = start_position();
    SearchNode n = node_of(p, WHITE);
    i32 best;
    search(&n, 1, 5 * PLY, -4000, 4000, 1, &best, 0);
    ASSERT_EQ(stop, 1u);
    HashEntry copy;
    HashKey key;
    // The table was empty at the start, so finding nothing for the root shows that its unfinished
    // value was not stored.
    EXPECT_EQ(hashtable_probe(p, WHITE, copy, key), nullptr);
}

// A caller reads the best index of every search it makes, the internal
// deepening inside search itself too: a search that stops at its very first
// node must still say it found no move, or the caller indexes its move list
// with whatever the variable held.
TEST_F(Search, SearchStoppedAtItsFirstNodeFindsNoMove) {
    struct Case {
        const char* name;
        u32 stop;             // the stop flag already raised
        u64 node_limit;       // or the node limit reached at this node
    };
    const Case cases[] = {
        {"stop flag", 1, 0},
        {"node limit", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        u32 stop = c.stop;
        search_state.stop_flag_ptr = &stop;
        search_state.root_depth = 5;
        search_state.search_limits.nodes = c.node_limit;
        search_state.time_check_interval = 1;
        search_state.nodes_since_time_check = 0;
        // The node limit is compared with this counter, so it must start from 0 for a limit of 1
        // to be reached at the first node.
        thread_pool_state.thread_blocks[0].nodes = 0;
        SearchNode n = node_of(start_position(), WHITE);
        // No move list has such an index, so reading -1 afterwards proves that search wrote the
        // variable itself.
        i32 best = 2000000000;
        search(&n, 1, 8 * PLY, -4000, 4000, 1, &best, 0);
        EXPECT_EQ(stop, 1u);
        EXPECT_EQ(best, -1);
    }
}

TEST_F(Search, StopFlagIsIgnoredBeforeIterationFive) {
    u32 stop = 1;
    search_state.stop_flag_ptr = &stop;
    search_state.root_depth = 4;
    SearchNode n = node_of(start_position(), WHITE);
    i32 best;
    search(&n, 1, 4 * PLY, -4000, 4000, 1, &best, 0);
    // The flag is up from the start, yet at root depth 4 the search finishes, finds a move and
    // stores its entry. A stop given at once therefore still leaves completed iterations to pick a
    // move from.
    EXPECT_GE(best, 0);
    HashEntry copy;
    HashKey key;
    EXPECT_NE(hashtable_probe(start_position(), WHITE, copy, key), nullptr);
}

TEST_F(Search, HistoryMovesTowardsItsBoundsAndSortKeepsTies) {
    history_clear();
    history_bump_up(3, 9);
    // A cleared entry stands at 4096 and the first bump moves it by 32, to 4128 going up or 4064
    // going down.
    EXPECT_EQ(search_state.history_table[3][9], 4096 + 4096 / 128);
    history_bump_down(3, 8);
    EXPECT_EQ(search_state.history_table[3][8], 4096 - 4096 / 128);
    i32 keys[5] = {5, 9, 5, 9, 1};
    i8 order[5] = {0, 1, 2, 3, 4};
    // Highest key first: the two 9s (moves 1 and 3) come before the two 5s (0 and 2), each pair in
    // its earlier order, and the 1 goes last.
    sort_moves_by_score(keys, order, 5);
    i8 expected[5] = {1, 3, 0, 2, 4};
    EXPECT_EQ(memcmp(order, expected, 5), 0);
}

}  // namespace
