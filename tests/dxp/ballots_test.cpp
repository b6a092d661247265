/*
 * Checks the two-move and three-move opening ballots against the move generator and the exclusion
 * list. Both lists are read through functions of one shape, which fill a Ballot and return 0 for a
 * valid index and 1 outside the range. The helpers take such a function as a pointer, so the same
 * walk serves either list, and names gathered in sets show duplicates and excluded openings.
 */
#include "dxp/ballots.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/movegen.h"
#include "engine/notation.h"

namespace {

std::string name_of(int (*ballot)(int, Ballot*), int i) {
    Ballot b;
    return ballot(i, &b) == 0 ? b.name : "<past the end>";
}

// Stops at the first index that is refused, so a gap in the list would show as too small a count.
int count_of(int (*ballot)(int, Ballot*)) {
    Ballot b;
    int n = 0;
    while (ballot(n, &b) == 0) ++n;
    return n;
}

}  // namespace

TEST(Ballots, ThereAre79TwoMoveAnd494ThreeMoveBallots) {
    EXPECT_EQ(count_of(two_move_ballot), TWO_MOVE_BALLOT_COUNT);
    EXPECT_EQ(count_of(three_move_ballot), THREE_MOVE_BALLOT_COUNT);
    Ballot b;
    EXPECT_EQ(two_move_ballot(-1, &b), 1);
    EXPECT_EQ(three_move_ballot(THREE_MOVE_BALLOT_COUNT, &b), 1);
}

TEST(Ballots, FollowTheGeneratorsOrderAndLeaveTheExclusionsOut) {
    // Every pair of plies in generation order but the two excluded ones.
    MoveList white, black;
    gen_legal_moves(start_position(), white, WHITE);
    int n = 0;
    for (u32 a = 0; a < white.count; ++a) {
        gen_legal_moves(white.moves[a], black, BLACK);
        for (u32 b = 0; b < black.count; ++b) {
            char t1[MOVE_TEXT_SIZE], t2[MOVE_TEXT_SIZE];
            std::string name = std::string(move_text_from_positions(t1, start_position(), white.moves[a])) + " " +
                               move_text_from_positions(t2, white.moves[a], black.moves[b]);
            // The skip comes before ++n, so n stays the index of the next ballot expected;
            // counting an excluded pair would shift every later comparison.
            if (name == "31-27 16-21" || name == "32-27 16-21") continue;
            Ballot ballot;
            ASSERT_EQ(two_move_ballot(n, &ballot), 0);
            EXPECT_TRUE(ballot.position == black.moves[b]) << n;
            EXPECT_EQ(ballot.name, name) << n;
            EXPECT_EQ(ballot.side, WHITE);
            ++n;
        }
    }
    EXPECT_EQ(n, TWO_MOVE_BALLOT_COUNT);

    std::set<std::string> two, three;
    for (int i = 0; i < TWO_MOVE_BALLOT_COUNT; ++i) two.insert(name_of(two_move_ballot, i));
    for (int i = 0; i < THREE_MOVE_BALLOT_COUNT; ++i) three.insert(name_of(three_move_ballot, i));
    EXPECT_EQ(two.size(), (size_t)TWO_MOVE_BALLOT_COUNT) << "every ballot differs";
    EXPECT_EQ(three.size(), (size_t)THREE_MOVE_BALLOT_COUNT);
    EXPECT_EQ(two.count("31-27 16-21"), 0u);
    EXPECT_EQ(two.count("32-27 16-21"), 0u);
    EXPECT_EQ(two.count("32-28 19-23"), 1u);
    for (const auto& row : three_move_exclusions) {
        char text[64];
        // Rows are spelled with hyphens only, so an excluded line that ends in a capture needs its
        // own check below.
        snprintf(text, sizeof text, "%d-%d %d-%d %d-%d", row[0], row[1], row[2], row[3], row[4], row[5]);
        EXPECT_EQ(three.count(text), 0u) << text;
    }
    EXPECT_EQ(three.count("31-27 16-21 27x16"), 0u) << "an excluded capture";
}

TEST(Ballots, ThirteenThreeMoveBallotsEndInACaptureAndSayIt) {
    int captures = 0;
    for (int i = 0; i < THREE_MOVE_BALLOT_COUNT; ++i) {
        Ballot b;
        ASSERT_EQ(three_move_ballot(i, &b), 0);
        EXPECT_EQ(b.side, BLACK);
        // White plays the first and third plies and Black the second, so with all 20 white men
        // still there, an x can only be White's capture on the last ply, which leaves Black 19.
        EXPECT_EQ(popcount64(b.position.white), 20);
        std::string name = b.name;
        if (name.find('x') != std::string::npos) {
            ++captures;
            EXPECT_EQ(popcount64(b.position.black), 19) << name;
        }
    }
    EXPECT_EQ(captures, 13);
    std::set<std::string> names;
    for (int i = 0; i < THREE_MOVE_BALLOT_COUNT; ++i) names.insert(name_of(three_move_ballot, i));
    EXPECT_EQ(names.count("31-26 17-21 26x17"), 1u);
}
